// Closing the window: at once when idle; during a recording the run ends
// first, with its report, and then the window closes.
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <csignal>
#include <gtest/gtest.h>

#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/prompter.h"
#include "platform/waits.h"
#include "recorder_fixture.h"
#include "support/event_loop.h"
#include "support/modal_boxes.h"

namespace recordertest {
namespace {

using platform::Answer;
using testsupport::windowManagerClose;

TEST_F(RecorderTest, ClosingDuringARecordingEndsTheRunThenTheWindow) {
  for (const bool byButton : {false, true}) {
    SCOPED_TRACE(byButton ? "the close button" : "the title bar");
    std::filesystem::remove(appFolder() + "tovrt.tmp");
    std::filesystem::remove(waveFolder() + "Track02.wav");
    mainProgram();
    QPointer<class linecatch::frm1> window = &load();
    window->chkToCV->setChecked(true);
    select({2, 4, 6});
    window->cmdStart_Click();
    tick(5000);
    if (byButton)
      window->cmdClose->click();
    else
      EXPECT_FALSE(window->close()) << "the request waits for the run";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(linecatch::frm1Loaded());
    sent();
    prompter.tryClosingQuestions();  // the real question of the hand-over
    prompter.answerBox(Answer::OK);
    prompter.answerBox(Answer::Yes);
    tick(5000);
    EXPECT_TRUE(prompter.closedOnlyByAnAnswer());
    EXPECT_EQ(newBoxes(), (std::vector<std::string>{"Cancelled", "Cancelled"}));
    EXPECT_EQ(testsupport::readFile(appFolder() + "tovrt.tmp"), waveFolder() + "Track02.wav\r\n");
    for (const std::string& command : sent())
      EXPECT_NE(command, "open new type waveaudio alias capture") << "track 4 or 6 started";
    EXPECT_EQ(testsupport::filesIn(waveFolder()), std::vector<std::string>{"Track02.wav"});
    EXPECT_FALSE(linecatch::frm1Loaded());
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "the window is gone";
  }
}

TEST_F(RecorderTest, AnIdleWindowClosesAtOnce) {
  QPointer<class linecatch::frm1> window = &load();
  // The close event is refused; the close runs from the event loop, at its
  // next turn.
  EXPECT_FALSE(window->close());
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(linecatch::frm1Loaded());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
  EXPECT_TRUE(newBoxes().empty());
}

// The close during a recording through real boxes, answered from inside
// their own loops: whatever starts it (Close, the window's close(), the
// window manager's close, a signal) and whatever arrives while the run's
// report is open (another close, a signal), the take is saved, the report
// comes once with the window still there, and the window closes after it.
enum class Start { CloseButton, CloseCall, WindowManager, Signal };
enum class Arrival { Nothing, WindowManager, CloseCall, Signal };

struct Row {
  Start start;
  Arrival arrival;  // at the first box of the report
  bool handOver;    // the answer to the hand-over question
};

std::string name(const Row& r) {
  const char* starts[] = {"CloseButton", "CloseCall", "WindowManager", "Signal"};
  const char* arrivals[] = {"Nothing", "WindowManager", "CloseCall", "Signal"};
  return std::string(starts[static_cast<int>(r.start)]) + "_" +
         arrivals[static_cast<int>(r.arrival)] + (r.handOver ? "_Yes" : "_No");
}

void PrintTo(const Row& r, std::ostream* os) { *os << name(r); }


class ClosingTable : public RecorderTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ClosingTable, TheReportComesOnceWithTheWindowThereAndTheTakeIsSaved) {
  const Row row = GetParam();
  platform::EndingSignals endingSignals;
  platform::Ending ending(endingSignals);
  mainProgram();
  QPointer<class linecatch::frm1> window = &load();
  window->show();
  window->chkToCV->setChecked(true);
  select({2, 4});
  window->cmdStart_Click();
  tick(5000);
  sent();
  platform::setPrompter(nullptr);  // the real boxes from here on

  testsupport::ModalBoxes boxes;
  bool thereThroughout = true;
  auto look = [&] { thereThroughout = thereThroughout && window && window->isVisible(); };
  const bool signalled = row.start == Start::Signal || row.arrival == Arrival::Signal;
  if (row.start != Start::Signal) {
    boxes.then([&](QWidget& box) {
      look();
      switch (row.arrival) {
        case Arrival::Nothing: break;
        case Arrival::WindowManager: windowManagerClose(*window); break;
        case Arrival::CloseCall: window->close(); break;
        case Arrival::Signal: std::raise(SIGTERM); return;  // nobody answers
      }
      testsupport::spinFor(20);  // what the arrival set going has happened
      look();
      testsupport::ModalBoxes::press(box, QMessageBox::Ok);
    });
    if (!signalled)
      boxes.then([&](QWidget& box) {
        look();
        testsupport::ModalBoxes::press(box, row.handOver ? QMessageBox::Yes : QMessageBox::No);
      });
  }
  switch (row.start) {
    case Start::CloseButton: window->cmdClose->click(); break;
    case Start::CloseCall: window->close(); break;
    case Start::WindowManager: windowManagerClose(*window); break;
    case Start::Signal: std::raise(SIGTERM); break;
  }
  // The run ends at its next tick, the test's or its own timer's; the
  // window waits for it.
  ASSERT_TRUE(testsupport::spinUntil(
      [&] { return !window || window->EndPosition == 0 || !window->running(); }));
  if (window && window->running()) {
    EXPECT_TRUE(window->isVisible());
    tick(5000);
  }
  ASSERT_TRUE(testsupport::spinUntil([&] { return !linecatch::frm1Loaded(); }));
  EXPECT_TRUE(thereThroughout) << "the window was there while the report was open";
  const std::vector<std::string> report = {"Cancelled", "Cancelled"};
  EXPECT_EQ(boxes.seen(), row.start == Start::Signal ? std::vector<std::string>{}
                          : signalled ? std::vector<std::string>{"Cancelled"}
                                      : report)
      << "the report once";
  EXPECT_EQ(testsupport::filesIn(waveFolder()), std::vector<std::string>{"Track02.wav"})
      << "the take is saved";
  EXPECT_EQ(testsupport::readFile(appFolder() + "tovrt.tmp"),
            row.handOver && !signalled ? waveFolder() + "Track02.wav\r\n" : std::string());
  for (const std::string& command : sent())
    EXPECT_NE(command, "open new type waveaudio alias capture") << "track 4 started";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClosingTable,
    ::testing::Values(Row{Start::CloseButton, Arrival::Nothing, true},
                      Row{Start::CloseCall, Arrival::Nothing, false},
                      Row{Start::WindowManager, Arrival::Nothing, true},
                      Row{Start::CloseButton, Arrival::WindowManager, true},
                      Row{Start::WindowManager, Arrival::CloseCall, false},
                      Row{Start::CloseCall, Arrival::WindowManager, true},
                      Row{Start::CloseButton, Arrival::Signal, true},
                      Row{Start::Signal, Arrival::Nothing, true}),
    [](const ::testing::TestParamInfo<Row>& info) { return name(info.param); });

// A minimize and restore of the window (there is no second start to raise
// it: linecatch keeps no single instance) while a wait of the program is
// under way, then the title bar's close: the window closes once the wait
// has returned, never inside it. The waits: a box of Start's checks, and a
// pass of pumpMessages.
TEST_F(RecorderTest, ARestoreInsideAWaitLeavesTheCloseForAfterIt) {
  for (const bool box : {true, false}) {
    SCOPED_TRACE(box ? "a box" : "pumpMessages");
    QPointer<class linecatch::frm1> window = &load();
    window->txtFile->setText("Track");
    select({});
    bool thereAfterTheClose = false;
    auto restoreAndClose = [&] {
      testsupport::minimizeAndRestore(*window);
      windowManagerClose(*window);
      testsupport::spinFor(20);  // whatever the close set going has happened
      thereAfterTheClose = linecatch::frm1Loaded() && window && window->isVisible();
    };
    platform::setPrompter(nullptr);  // the real box
    {
      testsupport::ModalBoxes boxes;
      if (box) {
        boxes.then([&](QWidget& shown) {
          restoreAndClose();
          testsupport::ModalBoxes::press(shown, QMessageBox::Ok);
        });
        window->cmdStart_Click();  // "No Tracks Selected"
        EXPECT_EQ(boxes.seen(), std::vector<std::string>{"No Tracks Selected"});
      } else {
        QMetaObject::invokeMethod(window, restoreAndClose, Qt::QueuedConnection);
        platform::pumpMessages();
      }
    }
    platform::setPrompter(&prompter);
    EXPECT_TRUE(thereAfterTheClose) << "nothing closes inside the wait";
    EXPECT_TRUE(testsupport::spinUntil([] { return !linecatch::frm1Loaded(); }))
        << "the close takes effect after it";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
  }
}

}  // namespace
}  // namespace recordertest
