// corvane: rips audio CDs and encodes sound files.
#include <QApplication>
#include <string>
#include <vector>

#include "engine/online_lookup_window.h"
#include "engine/run_steps.h"
#include "engine/services.h"
#include "engine/start.h"
#include "engine/tag_editor_window.h"
#include "option_dialogs/frmEncSet2.h"
#include "sources/source_dialog.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("corvane");
  application.setApplicationVersion(CORVANE_VERSION);
  corvane::EncoderRunSteps steps;
  corvane::setRunSteps(&steps);
  corvane::EncoderSettings encoderSettings;
  corvane::setEncoderSettingsDialog(&encoderSettings);
  corvane::SourceDialogWindow source;
  corvane::setSourceDialog(&source);
  corvane::RecordSettingsWindow recordSettings;
  corvane::setRecordSettingsDialog(&recordSettings);
  corvane::TagEditorWindow tagEditor;
  corvane::setTagEditor(&tagEditor);
  corvane::OnlineLookupWindow onlineLookup;
  corvane::setOnlineLookup(&onlineLookup);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::Main(args);
}
