// corvane: rips audio CDs and encodes sound files.
#include <QApplication>
#include <string>
#include <vector>

#include "common/script_selection.h"
#include "engine/online_lookup_window.h"
#include "engine/run_steps.h"
#include "engine/services.h"
#include "engine/start.h"
#include "engine/tag_editor_window.h"
#include "option_dialogs/frmEncSet2.h"
#include "option_dialogs/frmOption.h"
#include "sources/source_dialog.h"

int main(int argc, char** argv) {
  // Started as a Nautilus script, the program takes the chosen files from
  // the environment, where Nautilus lists them whole; the arguments, which
  // Nautilus rewrote, are not even read as Qt's options.
  const bool script = corvane::StartedAsNautilusScript(argv[0]);
  int qtArguments = script ? 1 : argc;
  QApplication application(qtArguments, argv);
  application.setApplicationName("corvane");
  application.setApplicationVersion(CORVANE_VERSION);
  corvane::EncoderRunSteps steps;
  corvane::setRunSteps(&steps);
  corvane::EncoderSettings encoderSettings;
  corvane::setEncoderSettingsDialog(&encoderSettings);
  corvane::OptionsWindow options;
  corvane::setOptionsDialog(&options);
  corvane::SourceDialogWindow source;
  corvane::setSourceDialog(&source);
  corvane::RecordSettingsWindow recordSettings;
  corvane::setRecordSettingsDialog(&recordSettings);
  corvane::TagEditorWindow tagEditor;
  corvane::setTagEditor(&tagEditor);
  corvane::OnlineLookupWindow onlineLookup;
  corvane::setOnlineLookup(&onlineLookup);
  const std::vector<std::string> args =
      script ? corvane::NautilusScriptArguments()
             : std::vector<std::string>(argv + 1, argv + qtArguments);
  return corvane::Main(args);
}
