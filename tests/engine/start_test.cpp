// A second start of the real program hands its paths to the first, which
// takes them into its job list; every way out of the program ends its process.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include "common/about.h"
#include "common/handover.h"
#include "common/restart.h"
#include "engine/frmLame.h"
#include "engine/rest.h"
#include "engine/run_steps.h"
#include "engine/start.h"
#include "platform/single_instance.h"
#include "engine_fixture.h"
#include "support/event_loop.h"
#include "support/wav_writer.h"
#include "support/processes.h"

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

// Whether the running-instance claim of the main program is free: no
// instance holds it, this process included.
bool mainClaimFree() {
  const std::string folder = platform::SingleInstance(corvane::kMainCaption).lockPath();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  ::close(fd);
  return free;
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

// A settings folder so deep that no socket can be made in it: the second
// start still learns that the first runs, and the first sees the paths come.
TEST_F(StartTest, AHandOverReachesTheFirstWhenNoMessageCan) {
  const std::string deep = root() + std::string(100, 'd') + "/";
  std::filesystem::create_directories(deep);
  setenv("CORVANE_HOME", deep.c_str(), 1);
  corvane::app().AppFolder = deep;
  corvane::app().SettingsFile = deep + "corvane.ini";
  encoderChosen();
  testsupport::writeFile(deep + "corvane.ini", testsupport::readFile(appFolder() + "corvane.ini"));
  testsupport::FakeRunSteps steps;
  const std::string wave = root() + "take one.wav";
  testsupport::writeWav(wave, std::vector<int16_t>(200, 0));

  ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption));
  corvane::ShowMainWindow();
  EXPECT_TRUE(eventsUntil([&] { return !window().tmrCollect->isActive(); }));

  EXPECT_EQ(secondStart({QString::fromStdString(wave)}), 0) << "the second start ends";
  EXPECT_TRUE(eventsUntil([&] { return !jobs().empty(); }, 60000));
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + wave});
  EXPECT_FALSE(corvane::FileExists(corvane::HandOverFile()));
}

// A second start whose current folder was removed before it started hands
// over no path named from that folder: one box tells each, and only the
// absolute paths reach the first instance, so that no file of another
// folder is taken for it.
TEST_F(StartTest, ASecondStartFromARemovedFolderRefusesItsRelativePaths) {
  platform::SingleInstance first(corvane::kMainCaption);
  ASSERT_FALSE(first.anotherRuns());
  const std::string wave = root() + "take one.wav";
  testsupport::writeWav(wave, std::vector<int16_t>(200, 0));
  prompter->answerBox(platform::Answer::OK);
  const int status = [&] {
    testsupport::InRemovedFolder removed(root() + "b");
    return corvane::Main({"x.wav", wave});
  }();
  EXPECT_EQ(status, 0) << "the second start ends";
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Cannot hand over\r\nx.wav\r\n\r\nIt is named from the folder this program was "
            "started in, which cannot be found:\r\nNo such file or directory");
  EXPECT_EQ(testsupport::readFile(corvane::HandOverFile()), wave + "\r\n");
}

// One extra instance for a drive: a second one started for it brings the
// first to the front and ends, while one for another drive runs.
TEST_F(StartTest, ASecondExtraInstanceForADriveRaisesTheFirstAndEnds) {
  ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption, corvane::ExtraInstanceKey("1")));
  auto* first = QCoreApplication::instance()->findChild<platform::SingleInstance*>();
  ASSERT_NE(first, nullptr);
  int raised = 0;
  QObject::connect(first, &platform::SingleInstance::activationRequested, [&raised] { ++raised; });
  EXPECT_EQ(secondStart({"-newinst-1"}), 0);
  EXPECT_TRUE(eventsUntil([&] { return raised == 1; }, 60000)) << "the first comes to the front";

  platform::SingleInstance other(corvane::ExtraInstanceKey("2"));
  EXPECT_FALSE(other.anotherRuns()) << "another drive's instance is a first start";
}

TEST_F(StartTest, HandOverWaitsWhileARunIsGoing) {
  encoderChosen();
  const std::string wave = root() + "later.wav";
  testsupport::writeWav(wave, std::vector<int16_t>(200, 0));
  ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption));
  corvane::ShowMainWindow();
  const corvane::Rest::Hold running(corvane::Rest::Work::Run);

  EXPECT_EQ(secondStart({QString::fromStdString(wave), "E:\\Track02.cda"}), 0);
  EXPECT_EQ(testsupport::readFile(corvane::HandOverFile()), wave + "\r\nE:\\Track02.cda\r\n");
  eventsUntil([] { return false; }, 800);
  EXPECT_TRUE(jobs().empty());
  EXPECT_TRUE(corvane::FileExists(corvane::HandOverFile()));
}

// A start that comes while the first instance ends hands it nothing: the
// first has given up its claim as it began to end, so the start becomes the
// running instance and encodes its own file, whether the end waits (Exit
// inside a wait takes effect once the wait returns) or blocks (a normalize,
// which cannot be interrupted, is waited for).
TEST_F(StartTest, AStartDuringTheExitOfTheFirstBecomesTheInstanceAndRunsItsFile) {
  const std::string out = root() + "out/";
  const std::string later = root() + "b.wav";
  const std::string longWave = root() + "long.wav";
  testsupport::writeToneWav(later, 1.0);
  testsupport::writeWav(longWave, std::vector<int16_t>(44100 * 2 * 30, 1000));
  corvane::EncoderRunSteps realSteps;
  corvane::setRunSteps(&realSteps);
  struct Way {
    const char* name;
    bool normalizing;
  } ways[] = {{"Exit inside a wait", false}, {"Exit during a normalize", true}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    writeSettings({"[options]", "enc_type=1", "enc_disp=LAME", "close_end=1",
                   "destination_folder=" + out, "no_start_tips=1", "[lame_exe_options]",
                   "options_command=-b 128"});
    ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption));
    window();
    // The later start comes once the first has begun to end.
    std::atomic<int> status = -3;
    std::atomic<bool> done = false;
    std::thread second([&] {
      testsupport::waitUntil(mainClaimFree);
      QProcess program;
      program.start(CORVANE_PROGRAM, {QString::fromStdString(later)});
      const bool ended = program.waitForFinished(300000);
      if (!ended) {
        program.kill();
        program.waitForFinished();
      }
      status = !ended ? -1 : program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
      done = true;
    });
    if (way.normalizing) {
      corvane::settings().NormalizeWaves = true;
      handOver(longWave + "\r\n");
      window().collectIt();
      EXPECT_TRUE(corvane::run().RunBusy) << "the normalize is under way";
      window().mnuExit->trigger();
    } else {
      QEventLoop wait;
      QTimer::singleShot(0, &wait, [&] { window().mnuExit->trigger(); });
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (done) wait.quit();
      });
      poll.start(20);
      wait.exec();
      EXPECT_TRUE(testsupport::spinUntil([] { return !corvane::EncoderLoaded(); }));
    }
    second.join();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(corvane::EncoderLoaded());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::filesIn(out), std::vector<std::string>{"b.mp3"})
        << "the later start encoded its own file";
    EXPECT_FALSE(corvane::FileExists(corvane::HandOverFile())) << "nothing waits for a start";
    corvane::ReleaseInstance();
    corvane::resetState();
    corvane::app().AppFolder = appFolder();
    corvane::app().SettingsFile = appFolder() + "corvane.ini";
  }
  corvane::setRunSteps(nullptr);
}

// A start of an extra instance for a drive that comes while that drive's
// instance ends becomes the drive's instance: the ending one gives up its
// claim as it begins to end, as the first instance does, rather than taking
// the start and ending with it. The folder that the new instance works in
// stays; without a new instance it goes, once emptied.
TEST_F(StartTest, AStartForTheDriveDuringAnExtraInstancesExitBecomesItsInstance) {
  const std::string out = root() + "out/", own = out + "TmpDrv01";
  const std::string key = corvane::ExtraInstanceKey("1");
  for (const bool startDuringExit : {true, false}) {
    SCOPED_TRACE(startDuringExit ? "a start during the Exit" : "no start");
    writeSettings({"[options]", "enc_disp=LAME", "destination_folder=" + out, "no_start_tips=1"});
    corvane::app().NewInstance = true;
    corvane::app().InstanceNumber = "1";
    ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption, key));
    window();
    ASSERT_TRUE(std::filesystem::is_directory(own));
    // The start comes once the window has gone from the screen.
    std::optional<platform::SingleInstance> next;
    bool nextRuns = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!startDuringExit || next || (corvane::EncoderLoaded() && window().isVisible())) return;
      next.emplace(key);
      nextRuns = next->anotherRuns();
    });
    poll.start(10);
    window().show();
    window().mnuExit->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(corvane::EncoderLoaded());
    if (startDuringExit) {
      ASSERT_TRUE(next.has_value()) << "the start came during the Exit";
      EXPECT_FALSE(nextRuns) << "it found the drive's instance running, and would have ended";
      EXPECT_TRUE(std::filesystem::is_directory(own)) << "the new instance's folder stays";
    } else {
      EXPECT_FALSE(std::filesystem::exists(own));
    }
    next.reset();
    corvane::ReleaseInstance();
    corvane::resetState();
    corvane::app().AppFolder = appFolder();
    corvane::app().SettingsFile = appFolder() + "corvane.ini";
  }
}

// The ways out of the program, each taken once the start routine has shown
// the window, some with another window open at the time.
struct WayOut {
  const char* name;
  std::function<void(class corvane::frmEncoder&, testsupport::ScriptedPrompter&)> leave;
  QWidget* (*other)();  // a window open beside the main one, or null
};

void PrintTo(const WayOut& way, std::ostream* os) { *os << way.name; }

QWidget* aboutWindow() { return &corvane::frmAbout(); }
QWidget* encoderOutput() { return &corvane::frmLame(); }

// The end of a run with "Close program when done" on.
void closeAtEnd(class corvane::frmEncoder& w, testsupport::ScriptedPrompter&) {
  corvane::settings().CloseAtEnd = true;
  corvane::run().JobIndex = 0;
  corvane::run().JobCount = 1;
  corvane::run().RunBusy = true;
  w.nextFile();
}

// A run that ends with a track that failed again, and the answer "restart
// and retry"; the countdown runs out.
void rebootAndRetry(class corvane::frmEncoder& w, testsupport::ScriptedPrompter& prompter) {
  prompter.answerBox(platform::Answer::Retry);
  prompter.answerModal([](QWidget& restart) { static_cast<class corvane::frmRestart&>(restart).cmdOK_Click(); });
  w.RetryPass = true;
  w.CDErrorCount = 1;
  w.cmbPath[2]->addItem("E:\\Track01.cda", corvane::kJobCdTrack);
  corvane::run().JobIndex = 0;
  corvane::run().JobCount = 1;
  corvane::run().RunBusy = true;
  w.nextFile();
}

class WayOutTest : public EngineTest, public ::testing::WithParamInterface<WayOut> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    writeSettings({"[options]", "enc_disp=LAME", "no_start_tips=1"});
    corvane::setRunSteps(&steps);
  }

  void TearDown() override {
    EngineTest::TearDown();
    corvane::setRunSteps(nullptr);
  }

  // Runs the start routine without arguments; `leave` runs once the window is
  // up. The routine's result, or -1 when the program had still not ended a
  // minute later.
  int runUntilItEnds(const std::function<void()>& leave) {
    QObject context;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &context, [] { QCoreApplication::exit(-1); });
    watchdog.start(60000);
    QTimer::singleShot(0, &context, leave);
    return corvane::Main({});
  }

  corvane::EncoderRunSteps steps;
};

TEST_P(WayOutTest, EndsTheProcessAfterTheSettingsAreSaved) {
  const WayOut& way = GetParam();
  QWidget* other = nullptr;
  const int status = runUntilItEnds([&] {
    if (way.other) {
      other = way.other();
      other->show();
    }
    way.leave(corvane::frmEncoder(), *prompter);
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(corvane::EncoderLoaded());
  EXPECT_NE(testsupport::readFile(corvane::app().SettingsFile).find("open_left="), std::string::npos);
  if (other) {
    EXPECT_FALSE(other->isVisible()) << "the unload closes every window";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Start, WayOutTest,
    ::testing::Values(
        WayOut{"ExitMenu", [](auto& w, auto&) { w.mnuExit->trigger(); }, nullptr},
        WayOut{"ExitButton", [](auto& w, auto&) { w.cmdShut->click(); }, nullptr},
        WayOut{"CloseBox", [](auto& w, auto&) { w.close(); }, nullptr},
        WayOut{"CloseAtEnd", closeAtEnd, nullptr},
        WayOut{"RebootAndRetry", rebootAndRetry, nullptr},
        WayOut{"ExitMenuWithTheAboutWindowOpen", [](auto& w, auto&) { w.mnuExit->trigger(); },
               aboutWindow},
        WayOut{"CloseBoxWithTheEncoderOutputOpen", [](auto& w, auto&) { w.close(); },
               encoderOutput},
        WayOut{"CloseAtEndWithTheEncoderOutputOpen", closeAtEnd, encoderOutput}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

// An extra instance works in TmpDrvNN of the output folder only when that is
// a folder of the user's own. In an output folder that others may write,
// another user may have put a link to a folder of theirs there, a link that
// leads nowhere, a file, or a folder of theirs: the instance then says so,
// ends unshown, rips and moves nothing, and leaves the entry as it was. So it
// does when the folder cannot be made.
struct InstanceFolderCase {
  const char* name;
  // Puts what stands at `own` in the output folder `out` before the start;
  // `theirs` is another user's folder, holding a folder in the place of a
  // finished Track02.mp3.
  void (*plant)(const std::string& out, const std::string& own, const std::string& theirs);
  const char* refusal;  // why the box says the instance cannot work there; null: it works
  bool otherOwner;      // needs a folder of another user, which only root can make
};

constexpr char kNotYours[] =
    "It is not a folder of yours. Remove it, or choose another output folder in the first "
    "instance.";

void PrintTo(const InstanceFolderCase& c, std::ostream* os) { *os << c.name; }

// What stands at `path`, not followed through a link, with everything a
// folder holds: a change to any of it shows.
std::string entryState(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return "nothing";
  if (S_ISLNK(entry.st_mode)) return "a link to " + std::filesystem::read_symlink(path).string();
  if (S_ISREG(entry.st_mode)) return "a file: " + testsupport::readFile(path);
  std::string state = "a folder of " + std::to_string(entry.st_uid) + " {";
  std::vector<std::string> names = testsupport::filesIn(path);
  for (const std::string& name : names) state += " " + name + ": " + entryState(path / name) + ";";
  return state + " }";
}

class InstanceFolderTest : public EngineTest,
                           public ::testing::WithParamInterface<InstanceFolderCase> {};

TEST_P(InstanceFolderTest, AnExtraInstanceWorksOnlyInAFolderOfTheUsersOwn) {
  const InstanceFolderCase& c = GetParam();
  if (c.otherOwner && ::geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder to another user";
  const std::string out = root() + "out/", own = out + "TmpDrv01", theirs = root() + "theirs";
  std::filesystem::create_directories(theirs + "/Track02.mp3");
  testsupport::writeFile(theirs + "/Track02.mp3/planted.txt", "theirs");
  std::filesystem::create_directories(out);
  c.plant(out, own, theirs);
  const std::string planted = entryState(own), theirsBefore = entryState(theirs);
  const std::string outBefore = entryState(root() + "out");
  writeSettings({"[options]", "enc_disp=LAME", "destination_folder=" + out, "no_start_tips=1"});
  if (c.refusal) prompter->answerBox(platform::Answer::OK);

  // Once the start is done, a shown instance has finished Track01.mp3 and
  // Track02.mp3 (in whose place another user may have put a folder of
  // theirs), and the user leaves with Exit.
  bool shown = false;
  QObject context;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, &context, [] { QCoreApplication::exit(-1); });
  watchdog.start(60000);
  QTimer::singleShot(0, &context, [&] {
    if (!corvane::EncoderLoaded() || !corvane::frmEncoder().isVisible()) return;
    shown = true;
    std::ofstream(corvane::settings().OutputFolder + "Track01.mp3") << "mp3";
    corvane::NoteFinishedFile(corvane::settings().OutputFolder + "Track01.mp3");
    corvane::NoteFinishedFile(corvane::settings().OutputFolder + "Track02.mp3");
    corvane::frmEncoder().mnuExit->trigger();
  });
  EXPECT_EQ(corvane::Main({"-newinst-1"}), 0) << "it ended, not its watchdog";
  EXPECT_FALSE(corvane::EncoderLoaded());
  platform::SingleInstance next(corvane::ExtraInstanceKey("1"));
  EXPECT_FALSE(next.anotherRuns()) << "a later start for the drive becomes its instance";

  if (c.refusal) {
    EXPECT_FALSE(shown) << "the instance never showed its window";
    EXPECT_EQ(prompter->boxes().size(), 1u);
    for (const testsupport::PromptRecord& box : prompter->boxes()) {
      EXPECT_EQ(box.text, "Cannot work in " + own + "\r\n\r\n" + c.refusal);
      EXPECT_EQ(box.icon, platform::Icon::Exclamation);
    }
    EXPECT_EQ(corvane::settings().OutputFolder, out) << "the instance never worked below it";
    EXPECT_EQ(entryState(own), planted) << "what was planted stands as it was";
    EXPECT_EQ(entryState(theirs), theirsBefore) << "nothing went into or out of their folder";
    EXPECT_EQ(entryState(root() + "out"), outBefore) << "nothing went into the output folder";
  } else {
    EXPECT_TRUE(shown);
    EXPECT_TRUE(prompter->boxes().empty());
    EXPECT_EQ(testsupport::readFile(out + "Track01.mp3"), "mp3") << "its Exit moved its file back";
    EXPECT_EQ(entryState(theirs), theirsBefore);
    if (planted == "nothing") {
      EXPECT_EQ(entryState(own), "nothing") << "the folder it made went once emptied";
    } else {
      EXPECT_EQ(testsupport::filesIn(own), std::vector<std::string>{"user.txt"});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Start, InstanceFolderTest,
    ::testing::Values(
        InstanceFolderCase{"ALinkToAnotherUsersFolder",
                           [](const std::string&, const std::string& own,
                              const std::string& theirs) {
                             std::filesystem::create_directory_symlink(theirs, own);
                           },
                           kNotYours, false},
        InstanceFolderCase{"ALinkThatLeadsNowhere",
                           [](const std::string&, const std::string& own,
                              const std::string& theirs) {
                             std::filesystem::create_directory_symlink(theirs + "-gone", own);
                           },
                           kNotYours, false},
        InstanceFolderCase{"AFile",
                           [](const std::string&, const std::string& own, const std::string&) {
                             testsupport::writeFile(own, "theirs");
                           },
                           kNotYours, false},
        InstanceFolderCase{"AFolderOfAnotherUser",
                           [](const std::string&, const std::string& own, const std::string&) {
                             std::filesystem::create_directory(own);
                             testsupport::writeFile(own + "/Track02.mp3", "theirs");
                             ASSERT_EQ(::chown(own.c_str(), 54321, 54321), 0);
                           },
                           kNotYours, true},
        InstanceFolderCase{"AnOutputFolderThatIsAFile",
                           [](const std::string& out, const std::string&, const std::string&) {
                             std::filesystem::remove(out);
                             testsupport::writeFile(corvane::RemoveBackslash(out), "a file");
                           },
                           "It cannot be made: Not a directory", false},
        InstanceFolderCase{"Missing",
                           [](const std::string&, const std::string&, const std::string&) {},
                           nullptr, false},
        InstanceFolderCase{"AFolderOfTheUsersOwn",
                           [](const std::string&, const std::string& own, const std::string&) {
                             testsupport::writeFile(own + "/user.txt", "the user's own");
                           },
                           nullptr, false}),
    [](const ::testing::TestParamInfo<InstanceFolderCase>& info) {
      return std::string(info.param.name);
    });

// The real program, handed a WAV file with "Close program when done" on,
// encodes it and ends by itself. (An encode that fails keeps the program
// open: ConsoleEncodeTest.AFailingEncoderShowsItsOutputAndStopsTheRun.)
TEST_F(StartTest, CloseAtEndEndsTheProgramByItself) {
  struct Case {
    const char* name;
    std::string lameOptions;
    std::vector<std::string> outputs;
  };
  const Case cases[] = {
      {"working encoder", "-b 128", {"tone.mp3"}},
  };
  const std::string out = root() + "out/";
  const std::string wave = root() + "tone.wav";
  testsupport::writeToneWav(wave, 2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    writeSettings({"[options]", "enc_type=1", "enc_disp=LAME", "close_end=1",
                   "destination_folder=" + out, "no_start_tips=1", "[lame_exe_options]",
                   "options_command=" + c.lameOptions});
    QProcess program;
    program.start(CORVANE_PROGRAM, {QString::fromStdString(wave)});
    // Generous: the program has to end by itself, however slow the machine.
    const bool ended = program.waitForFinished(300000);
    if (!ended) {
      program.kill();
      program.waitForFinished();
    }
    EXPECT_TRUE(ended) << "the program is still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(testsupport::filesIn(out), c.outputs);
    EXPECT_TRUE(std::filesystem::exists(wave));
  }
}

// A signal that ends the program from outside ends it as Exit does also
// while its first start waits in the encoder settings, before the main loop
// runs: the settings are kept and the status is 0, not a death by signal.
TEST_F(StartTest, ASignalWhileTheFirstStartShowsTheEncoderSettingsEndsItAsExitDoes) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  const std::string socket = appFolder() + "running/corvane/socket";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(appFolder() + "running");
    std::filesystem::remove(appFolder() + "corvane.ini");
    QProcess program;
    program.start(CORVANE_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    // The claim of the running instance comes just before the main window
    // loads, and with it the encoder settings of a first start.
    ASSERT_TRUE(testsupport::waitUntil([&] {
      return std::filesystem::exists(socket) || program.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), c.signal);
    const bool ended = program.waitForFinished(60000);
    if (!ended) {
      program.kill();
      program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "it goes on after the signal";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the signal killed it";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_NE(testsupport::readFile(appFolder() + "corvane.ini").find("destination_folder="),
              std::string::npos)
        << "the settings are saved as Exit saves them";
  }
}

// A FIFO under the name of the hand-over file in the settings folder holds
// no start: the start's own hand-over of its file cannot go there and is
// told, and a signal ends the program as ever.
TEST_F(StartTest, AFifoUnderTheHandOverFilesNameHoldsNoStart) {
  encoderChosen();
  const std::string wave = root() + "tone.wav";
  testsupport::writeToneWav(wave, 1.0);
  ASSERT_EQ(::mkfifo(corvane::HandOverFile().c_str(), 0666), 0);
  EXPECT_EQ(testsupport::signalAtStart(CORVANE_PROGRAM, {wave}, SIGTERM), "");
  EXPECT_TRUE(std::filesystem::is_fifo(corvane::HandOverFile()));
}

// A signal that ends the program (a logout, a shutdown, Ctrl+C) at its
// very start, as soon as the program has taken it, ends it cleanly: no
// moment of the start is left to the signal's default action.
TEST_F(StartTest, ASignalAtTheVeryStartEndsTheProgramCleanly) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_EQ(testsupport::signalAtStart(CORVANE_PROGRAM, {}, signal), "");
  }
}
