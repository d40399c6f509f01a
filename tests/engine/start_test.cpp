// A second start of the real program hands its paths to the first, which
// takes them into its job list.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include "engine/handover.h"
#include "engine/start.h"
#include "engine_fixture.h"
#include "support/wav_writer.h"

namespace {

// Starts the program as a second start with `args`; its exit status.
int secondStart(const QStringList& args) {
  QProcess program;
  program.start(CORVANE_PROGRAM, args);
  if (!program.waitForFinished(15000)) {
    program.kill();
    program.waitForFinished();
    return -1;
  }
  return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
}

template <typename Pred>
bool eventsUntil(Pred done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace

class StartTest : public EngineTest {};

TEST_F(StartTest, SecondStartHandsItsPathsToTheFirstAndEnds) {
  encoderChosen();
  testsupport::FakeRunSteps steps;
  const std::string wave = root() + "take one.wav";
  testsupport::writeWav(wave, std::vector<int16_t>(200, 0));

  ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption));
  corvane::ShowMainWindow();
  EXPECT_TRUE(window().isVisible());
  EXPECT_TRUE(eventsUntil([&] { return !window().tmrCollect->isActive(); }))
      << "the first pass runs half a second after the start";

  EXPECT_EQ(secondStart({}), 0);
  EXPECT_FALSE(corvane::FileExists(corvane::HandOverFile())) << "a plain start hands nothing";

  EXPECT_EQ(secondStart({QString::fromStdString(wave)}), 0);
  EXPECT_TRUE(eventsUntil([&] { return !jobs().empty(); }));
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + wave});
  EXPECT_EQ(shownJobs(), std::vector<std::string>{"take one.wav"});
  EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + wave});
  EXPECT_FALSE(corvane::FileExists(corvane::HandOverFile()));
}

TEST_F(StartTest, HandOverWaitsWhileARunIsGoing) {
  encoderChosen();
  const std::string wave = root() + "later.wav";
  testsupport::writeWav(wave, std::vector<int16_t>(200, 0));
  ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption));
  corvane::ShowMainWindow();
  corvane::run().RunBusy = true;

  EXPECT_EQ(secondStart({QString::fromStdString(wave), "E:\\Track02.cda"}), 0);
  EXPECT_EQ(testsupport::readFile(corvane::HandOverFile()), wave + "\r\nE:\\Track02.cda\r\n");
  eventsUntil([] { return false; }, 800);
  EXPECT_TRUE(jobs().empty());
  EXPECT_TRUE(corvane::FileExists(corvane::HandOverFile()));
}
