// tovrtest: tests the CD access layer and the CD drives, and records the drives
// for the main program.
#include <QApplication>

#include "common/helpers.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/waits.h"
#include "tester/frmTovrtest.h"

// First of all, before the libraries' own start-up: a logout, a shutdown
// or a kill from now on ends the program through its ending.
CORVANE_TAKE_ENDING_SIGNALS_FIRST

int main(int argc, char** argv) {
  // The signals taken first end the program as its close box does.
  platform::EndingSignals endingSignals;
  QApplication application(argc, argv);
  application.setApplicationName("tovrtest");
  application.setApplicationVersion(CORVANE_VERSION);
  platform::Ending ending(endingSignals);
  // The program ends when its window has unloaded, however it closed.
  application.setQuitOnLastWindowClosed(false);
  // One tester per settings folder: a second start brings the first to the
  // front and ends, since two would test, download and install into the same
  // folders. The claim is known by the program's name, by which the main
  // program follows a tester that runs.
  if (corvane::CheckPrevInstance(tovrtest::kCaption, tovrtest::kProgramTitle)) return 0;
  class tovrtest::frmTovrtest& window = tovrtest::frmTovrtest();
  QObject::connect(&window, &QObject::destroyed, &application, &QApplication::quit);
  window.show();
  // The main loop is the outermost one: every loop entered inside it is a
  // nested wait.
  return platform::runMainLoop([] { return QApplication::exec(); });
}
