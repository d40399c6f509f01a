/*
 * Keeps one record of the installed services, a pointer for each interface, behind plain getters
 * and setters, and shows the encoder settings dialog modally through the prompter. Every pointer
 * starts as nullptr, and each caller checks for that before use.
 */
#include "engine/services.h"

#include "platform/ending.h"
#include "platform/prompter.h"

namespace corvane {
namespace {

struct Installed {
  SourceDialog* source = nullptr;
  TagEditor* tag = nullptr;
  OnlineLookup* lookup = nullptr;
  EncoderSettingsDialog* encoderSettings = nullptr;
  OptionsDialog* options = nullptr;
  RecordSettingsDialog* recordSettings = nullptr;
  RunSteps* steps = nullptr;
};

// A function-local static, so the record exists at the first call from any file, whatever order
// the files' statics are built in.
Installed& installed() {
  static Installed s;
  return s;
}

}  // namespace

SourceDialog* sourceDialog() { return installed().source; }
TagEditor* tagEditor() { return installed().tag; }
OnlineLookup* onlineLookup() { return installed().lookup; }
EncoderSettingsDialog* encoderSettingsDialog() { return installed().encoderSettings; }
OptionsDialog* optionsDialog() { return installed().options; }
RecordSettingsDialog* recordSettingsDialog() { return installed().recordSettings; }
RunSteps* runSteps() { return installed().steps; }
void setSourceDialog(SourceDialog* dialog) { installed().source = dialog; }
void setTagEditor(TagEditor* editor) { installed().tag = editor; }
void setOnlineLookup(OnlineLookup* lookup) { installed().lookup = lookup; }
void setEncoderSettingsDialog(EncoderSettingsDialog* dialog) {
  installed().encoderSettings = dialog;
}
void setOptionsDialog(OptionsDialog* dialog) { installed().options = dialog; }
void setRecordSettingsDialog(RecordSettingsDialog* dialog) {
  installed().recordSettings = dialog;
}
// A later call replaces the earlier pointer without deleting it.
void setRunSteps(RunSteps* steps) { installed().steps = steps; }

void ShowEncoderSettings() {
  // Once the program has begun to end, the dialog is neither built nor shown,
  // whatever notice was answered unseen before it.
  if (platform::Ending::begun()) return;
  if (EncoderSettingsDialog* dialog = encoderSettingsDialog())
    platform::prompter().showModal(dialog->encoderSettings());
}

}  // namespace corvane
