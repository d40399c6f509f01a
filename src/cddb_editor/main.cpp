// tovrlook: the CD database editor, which keeps the disc titles of
// cdplayer.ini and the online lookup's settings.
#include <QApplication>
#include <string>
#include <vector>

#include "cddb_editor/frmMain.h"
#include "cddb_editor/start.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/waits.h"

// First of all, before the libraries' own start-up: a logout, a shutdown
// or a kill from now on ends the program through its ending.
CORVANE_TAKE_ENDING_SIGNALS_FIRST

int main(int argc, char** argv) {
  // The signals taken first end the program as its Close does, asking nothing.
  platform::EndingSignals endingSignals;
  QApplication application(argc, argv);
  application.setApplicationName("tovrlook");
  application.setApplicationVersion(CORVANE_VERSION);
  platform::Ending ending(endingSignals);
  // The program ends when its main window has unloaded, however it closed.
  application.setQuitOnLastWindowClosed(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!tovrlook::Main(args)) return 0;
  QObject::connect(&tovrlook::frmMain(), &QObject::destroyed, &application, &QApplication::quit);
  // The main loop is the outermost one: every loop entered inside it is a
  // nested wait.
  return platform::runMainLoop([] { return QApplication::exec(); });
}
