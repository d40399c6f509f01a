#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include "common/helpers.h"
#include "platform/single_instance.h"
#include "support/event_loop.h"
#include "support/test_env.h"

using namespace corvane;

namespace {

constexpr int kAnotherRuns = 1;
constexpr int kFirstStart = 0;

// Runs the probe program as a second start and gives its exit status; with
// `withoutRuntimeFolder` it starts without $XDG_RUNTIME_DIR.
int startProbe(const char* mode, const char* title, bool withoutRuntimeFolder = false) {
  QProcess probe;
  if (withoutRuntimeFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    probe.setProcessEnvironment(environment);
  }
  probe.start(CORVANE_INSTANCE_PROBE, {mode, title});
  if (!probe.waitForFinished(15000)) return -1;
  if (probe.exitStatus() != QProcess::NormalExit) return -2;
  return probe.exitCode();
}

}  // namespace

class InstanceTest : public testsupport::TempEnv {
 protected:
  void TearDown() override {
    ReleaseInstance();
    TempEnv::TearDown();
  }
};

TEST_F(InstanceTest, SecondStartRaisesTheFirstAndEnds) {
  QWidget main;
  main.setWindowTitle("Corvane");
  main.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);

  ASSERT_FALSE(CheckPrevInstance("Corvane")) << "nobody runs yet";
  EXPECT_FALSE(CheckPrevInstance("Corvane")) << "asking again in the first instance";

  EXPECT_EQ(startProbe("start", "Corvane"), kAnotherRuns);
  EXPECT_TRUE(testsupport::spinUntil([&] { return main.isVisible(); }))
      << "the first instance was asked to show its window";
  EXPECT_FALSE(main.isMinimized());
  EXPECT_TRUE(main.isMaximized()) << "restored to the size it had before it was minimized";

  EXPECT_EQ(startProbe("start", "Corvane"), kAnotherRuns) << "a third start too";
  EXPECT_EQ(startProbe("start", "Discledger"), kFirstStart) << "another program is not us";

  ReleaseInstance();
  EXPECT_EQ(startProbe("start", "Corvane"), kFirstStart) << "after the first has ended";
}

TEST_F(InstanceTest, SecondStartEndsEvenWithoutAWindowToRaise) {
  ASSERT_FALSE(CheckPrevInstance("Corvane"));
  EXPECT_EQ(startProbe("start", "Corvane"), kAnotherRuns);
}

TEST_F(InstanceTest, InstanceThatCrashedDoesNotBlockTheNextStart) {
  ASSERT_EQ(startProbe("crash", "Corvane"), kFirstStart);
  ASSERT_TRUE(QFile::exists(
      QString::fromStdString(platform::SingleInstance("Corvane").socketPath())))
      << "the crashed instance left its socket behind";

  QWidget main;
  main.setWindowTitle("Corvane");
  EXPECT_FALSE(CheckPrevInstance("Corvane")) << "the stale lock is taken over";
  EXPECT_EQ(startProbe("start", "Corvane"), kAnotherRuns) << "and its socket is ours now";
  EXPECT_TRUE(testsupport::spinUntil([&] { return main.isVisible(); }));
}

// The claim is found from the settings folder alone: a start without a
// runtime folder in its environment finds a first instance that has one.
TEST_F(InstanceTest, TheClaimLivesInTheSettingsFolderWhateverTheEnvironment) {
  platform::SingleInstance instance("Corvane");
  EXPECT_EQ(instance.lockPath(), appFolder() + "running/corvane/");
  EXPECT_EQ(instance.socketPath(), appFolder() + "running/corvane/socket");
  unsetenv("XDG_RUNTIME_DIR");
  platform::SingleInstance without("Corvane");
  EXPECT_EQ(without.lockPath(), instance.lockPath());
  setenv("XDG_RUNTIME_DIR", (root() + "runtime").c_str(), 1);

  ASSERT_FALSE(CheckPrevInstance("Corvane"));
  EXPECT_EQ(startProbe("start", "Corvane", true), kAnotherRuns);
  EXPECT_TRUE(testsupport::filesIn(root() + "runtime").empty());
  ReleaseInstance();
  EXPECT_EQ(startProbe("start", "Corvane", true), kFirstStart);
}
