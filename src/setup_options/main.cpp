// tovrset: applies the install options of the suite ("add") or takes them
// away again ("rem").
#include <QApplication>
#include <string>
#include <vector>

#include "platform/end_signals.h"
#include "platform/ending.h"
#include "setup_options/frmSetup.h"

// First of all, before the libraries' own start-up: a logout, a shutdown
// or a kill from now on ends the program through its ending.
CORVANE_TAKE_ENDING_SIGNALS_FIRST

int main(int argc, char** argv) {
  // The signals taken first end the program as its window's close does.
  platform::EndingSignals endingSignals;
  QApplication application(argc, argv);
  application.setApplicationName("tovrset");
  application.setApplicationVersion(CORVANE_VERSION);
  platform::Ending ending(endingSignals);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::RunSetup(args);
}
