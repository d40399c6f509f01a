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
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "sources/source_dialog.h"

// First of all, before the libraries' own start-up: a logout, a shutdown
// or a kill from now on ends the program through its ending.
CORVANE_TAKE_ENDING_SIGNALS_FIRST

int main(int argc, char** argv) {
  // The signals taken first end the program as its Exit does, asking
  // nothing (a take being recorded is saved first); before the main window
  // is there, the start goes no further.
  platform::EndingSignals endingSignals;
  // Started as a Nautilus script, the program takes the chosen files from
  // the environment, where Nautilus lists them whole; the arguments, which
  // Nautilus rewrote, are not even read as Qt's options.
  const bool script = corvane::StartedAsNautilusScript(argv[0]);
  int qtArguments = script ? 1 : argc;
  QApplication application(qtArguments, argv);
  application.setApplicationName("corvane");
  application.setApplicationVersion(CORVANE_VERSION);
  platform::Ending ending(endingSignals);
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
