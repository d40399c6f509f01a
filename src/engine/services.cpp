#include "engine/services.h"

namespace corvane {
namespace {

struct Installed {
  SourceDialog* source = nullptr;
  TagEditor* tag = nullptr;
  OnlineLookup* lookup = nullptr;
  SettingsDialogs* dialogs = nullptr;
  RunSteps* steps = nullptr;
};

Installed& installed() {
  static Installed s;
  return s;
}

}  // namespace

SourceDialog* sourceDialog() { return installed().source; }
TagEditor* tagEditor() { return installed().tag; }
OnlineLookup* onlineLookup() { return installed().lookup; }
SettingsDialogs* settingsDialogs() { return installed().dialogs; }
RunSteps* runSteps() { return installed().steps; }
void setSourceDialog(SourceDialog* dialog) { installed().source = dialog; }
void setTagEditor(TagEditor* editor) { installed().tag = editor; }
void setOnlineLookup(OnlineLookup* lookup) { installed().lookup = lookup; }
void setSettingsDialogs(SettingsDialogs* dialogs) { installed().dialogs = dialogs; }
void setRunSteps(RunSteps* steps) { installed().steps = steps; }

}  // namespace corvane
