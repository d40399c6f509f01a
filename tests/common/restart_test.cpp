/*
 * Tests the restart countdown window, the ways to cancel it, its use as a modal window, and how
 * session-end flags pick the kind of request. frmRestart() gives the window and frmRestartLoaded()
 * tells whether it is loaded. The shared run().RestartCancelled holds the outcome: accepting
 * clears it and any cancel sets it. After an unload, flushing deferred deletes lets the next
 * frmRestart() count from 10 again.
 */
#include "common/restart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "common/state.h"
#include "platform/session.h"
#include "support/scripted_prompter.h"

namespace corvane {
namespace {

class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetState();
    platform::clearRecordedSessionEnds();
  }
  void TearDown() override {
    // Unloads a window left loaded and flushes deferred deletes, so the next test does not get the
    // old window.
    if (frmRestartLoaded()) frmRestart().unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST_F(RestartTest, CountsDownFromTenAndAcceptsAtTheEleventhTick) {
  class frmRestart& w = frmRestart();
  EXPECT_EQ(w.windowTitle(), "Close Corvane and Re-Start computer");
  EXPECT_EQ(w.Label1->text(), "Press OK to close Corvane and Re-Start the computer, or Cancel");
  EXPECT_EQ(w.lblTime->text(), "Close and Re-Start in 10 second/s");
  EXPECT_TRUE(w.tmrRestart->isActive());
  EXPECT_EQ(w.tmrRestart->interval(), 1000);
  // Set to true first so the test shows that reaching zero clears it, rather than relying on its
  // starting value.
  run().RestartCancelled = true;
  // Ten ticks take the label from 10 down to 0, and the window stays loaded through each of them.
  for (int left = 9; left >= 0; --left) {
    w.tmrRestart_Timer();
    ASSERT_EQ(w.lblTime->text().toStdString(),
              "Close and Re-Start in " + std::to_string(left) + " second/s");
    ASSERT_TRUE(frmRestartLoaded());
  }
  // The eleventh tick comes with 0 seconds left: it accepts, unloading the window and clearing
  // RestartCancelled.
  w.tmrRestart_Timer();
  EXPECT_FALSE(frmRestartLoaded());
  EXPECT_FALSE(run().RestartCancelled);
}

TEST_F(RestartTest, CancelOrClosingTheWindowCancelsAtAnyMoment) {
  struct Case {
    const char* name;
    int ticks;
    std::function<void(class frmRestart&)> act;
  } cases[] = {
      {"Cancel at once", 0, [](class frmRestart& w) { w.cmdCancel->click(); }},
      {"Cancel at the last second", 10, [](class frmRestart& w) { w.cmdCancel->click(); }},
      {"close box", 3, [](class frmRestart& w) { w.close(); }},
      {"Esc", 5,
       [](class frmRestart& w) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&w, &esc);
       }},
  };
  for (const Case& c : cases) {
    // Reset for each case so that only the case's action can set it.
    run().RestartCancelled = false;
    class frmRestart& w = frmRestart();
    w.show();
    // Ticks come before the action, showing that a cancel counts at any point, even after ten
    // ticks, when the next tick would accept.
    for (int i = 0; i < c.ticks; ++i) w.tmrRestart_Timer();
    c.act(w);
    EXPECT_TRUE(run().RestartCancelled) << c.name;
    EXPECT_FALSE(frmRestartLoaded()) << c.name;
    // Flushing the deferred delete lets the next case's frmRestart() give a new window.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(RestartTest, OkInTheModalWindowAcceptsAndTheNextUseCountsAfresh) {
  testsupport::ScriptedPrompter prompter;
  // This runs inside showModal: one tick, then OK, so the counter has moved before the window is
  // accepted.
  prompter.answerModal([](QWidget& w) {
    static_cast<class frmRestart&>(w).tmrRestart_Timer();
    w.findChild<QPushButton*>("cmdOK")->click();
  });
  run().RestartCancelled = true;
  platform::prompter().showModal(frmRestart());
  EXPECT_FALSE(run().RestartCancelled);
  EXPECT_EQ(prompter.records().at(0).text, "frmRestart");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The window made after the deletion starts again at 10, not at the 9 left from the modal use.
  EXPECT_EQ(frmRestart().Counter, 10);
}

TEST_F(RestartTest, EndingTheSessionAsksForAnOrdinaryRequestOfTheRightKind) {
  using platform::SessionEnd;
  struct Case {
    int flags;
    SessionEnd want;
  } cases[] = {{6, SessionEnd::Reboot}, {2, SessionEnd::Reboot}, {-1, SessionEnd::Reboot},
               {0, SessionEnd::LogOff}, {4, SessionEnd::LogOff}, {1, SessionEnd::PowerOff},
               {8, SessionEnd::PowerOff}};
  for (const Case& c : cases) {
    platform::clearRecordedSessionEnds();
    EndWindowsSession(c.flags);
    EXPECT_EQ(platform::recordedSessionEnds(), std::vector<SessionEnd>{c.want}) << c.flags;
  }
}

}  // namespace
}  // namespace corvane
