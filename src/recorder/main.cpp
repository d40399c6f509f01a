// linecatch: records CD tracks through the sound input while the disc plays.
// It reads no command line.
#include <QApplication>

#include "platform/end_signals.h"
#include "platform/ending.h"
#include "recorder/frm1.h"

// First of all, before the libraries' own start-up: a logout, a shutdown
// or a kill from now on ends the program through its ending.
CORVANE_TAKE_ENDING_SIGNALS_FIRST

int main(int argc, char** argv) {
  // The signals taken first end the program as its Close does, asking
  // nothing (a take being recorded is saved first).
  platform::EndingSignals endingSignals;
  QApplication application(argc, argv);
  application.setApplicationName("linecatch");
  application.setApplicationVersion(CORVANE_VERSION);
  platform::Ending ending(endingSignals);
  return linecatch::Main();
}
