#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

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

// A dialog shown modally over the window (Encoder Setup, whose title is not
// the program's) is where the user has to answer: a second start brings it
// back from minimized too, and not only the window it holds.
TEST_F(InstanceTest, SecondStartRestoresTheModalDialogTooWhateverItsTitle) {
  QWidget main;
  main.setWindowTitle("Corvane");
  main.show();
  QWidget dialog(&main, Qt::Dialog);
  dialog.setWindowTitle("Encoder Setup ");
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  dialog.setWindowState(Qt::WindowMinimized);
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  ASSERT_FALSE(CheckPrevInstance("Corvane"));
  EXPECT_EQ(startProbe("start", "Corvane"), kAnotherRuns);
  EXPECT_TRUE(testsupport::spinUntil([&] { return !dialog.isMinimized(); }))
      << "the modal dialog stayed minimized";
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

// A first instance that takes the connection and reads the request, then
// goes away without answering (it had begun to end): the request was not
// taken, and the start becomes the running instance once the claim is free,
// rather than ending with its paths handed to nobody.
TEST_F(InstanceTest, ARequestLeftUnansweredIsNotTaken) {
  const platform::SingleInstance paths("Corvane");
  std::filesystem::create_directories(paths.lockPath());
  const int lock = ::open(paths.lockPath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, paths.socketPath().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 4), 0);
  std::string request;
  std::thread ending([&] {
    pollfd waiting{server, POLLIN, 0};
    const int peer = ::poll(&waiting, 1, 60000) == 1 ? ::accept(server, nullptr, nullptr) : -1;
    for (char c; peer >= 0 && ::read(peer, &c, 1) == 1 && c != '\n';) request += c;
    if (peer >= 0) ::close(peer);
    ::close(server);
    ::close(lock);
  });
  EXPECT_EQ(startProbe("start", "Corvane"), kFirstStart);
  ending.join();
  EXPECT_EQ(request, "activate");
}
