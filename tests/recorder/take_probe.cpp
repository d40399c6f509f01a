// linecatch recording a disc, for the tests of what ends the program from
// outside: the program's own start, and once its window lists the disc's
// tracks, all of them selected and Start pressed. Before that, a question is
// answered No and any other box OK; once the take runs, nobody is there to
// answer: a box then ends the process with status 3. The program then runs
// until something ends it.
#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <unistd.h>

#include "platform/end_signals.h"
#include "platform/ending.h"
#include "recorder/frm1.h"
#include "support/box_answers.h"

int main(int argc, char** argv) {
  platform::EndingSignals endingSignals;
  QApplication application(argc, argv);
  platform::Ending ending(endingSignals);
  static bool started = false;
  testsupport::BoxAnswers answers([](const std::string&, platform::Buttons buttons) {
    if (started) ::_exit(3);
    return buttons == platform::Buttons::YesNo ? platform::Answer::No : platform::Answer::OK;
  });
  platform::setPrompter(&answers);
  QTimer start;
  start.setInterval(10);
  QObject::connect(&start, &QTimer::timeout, [&start] {
    if (!linecatch::frm1Loaded() || linecatch::frm1().lstTracks->count() == 0) return;
    start.stop();
    linecatch::frm1().cmdChoose_Click(0);
    linecatch::frm1().cmdStart_Click();
    started = true;
  });
  start.start();
  return linecatch::Main();
}
