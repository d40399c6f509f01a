// Closing the window: at once when idle; during a recording the run ends
// first, with its report, and then the window closes.
#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include "recorder_fixture.h"

namespace recordertest {
namespace {

using platform::Answer;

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
    prompter.answerBox(Answer::OK);
    prompter.answerBox(Answer::Yes);
    tick(5000);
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
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(linecatch::frm1Loaded());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
  EXPECT_TRUE(newBoxes().empty());
}

}  // namespace
}  // namespace recordertest
