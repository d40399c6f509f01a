// The wizard's start, its pages and buttons, its closing and the restart
// after a repair.
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <csignal>
#include <filesystem>

#include "common/desktop.h"
#include "common/helpers.h"
#include "common/run_once.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/session.h"
#include "platform/textfile.h"
#include "support/event_loop.h"
#include "support/fake_clock.h"
#include "support/modal_boxes.h"
#include "support/pe_builder.h"
#include "support/processes.h"
#include "tester/aspi_layer.h"
#include "tester/test_log.h"
#include "tester_fixture.h"

namespace fs = std::filesystem;
using platform::Answer;
using testertest::LogLine;
using testsupport::readFile;
using testsupport::writeFile;
using tovrtest::GetFileVersion;

namespace {

class WizardTest : public testertest::TesterTest {};

TEST_F(WizardTest, InstalledByTheMainProgramOrTheRegistry) {
  struct Case {
    const char* what;
    bool mainProgram;
    const char* key;  // where InstallDir1 is set, if anywhere
    bool installed;
  };
  const Case cases[] = {
      {"the main program is found", true, nullptr, true},
      {"InstallDir1 under the first key", false, "SOFTWARE\\Corvane", true},
      {"InstallDir1 under the second key only", false, "SOFTWARE\\quilltools", true},
      {"neither", false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (tovrtest::frmTovrtestLoaded()) delete &tovrtest::frmTovrtest();
    fs::remove(appFolder() + "corvane");
    fs::remove_all(windowsFolder() + "registry");
    if (c.mainProgram) program("corvane");
    if (c.key) setString(c.key, "InstallDir1", "C:\\Program Files\\Corvane");
    if (!c.installed) prompter.answerBox(Answer::OK);
    auto& w = window();
    EXPECT_EQ(w.cmdNext->isEnabled(), c.installed);
    EXPECT_EQ(w.Command1->isEnabled(), !c.installed);
    EXPECT_EQ(w.Command1->text().toStdString(), c.installed ? "Finish" : "Close");
    EXPECT_EQ(w.Text1->toPlainText().isEmpty(), !c.installed);
    EXPECT_EQ(w.m_cUnzip != nullptr, c.installed);
  }
  const auto boxes = prompter.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Install problem");
  EXPECT_EQ(boxes[0].icon, platform::Icon::Exclamation);
  EXPECT_EQ(boxes[0].text,
            "ERROR!!: Corvane does not appear to be installed correctly, cannot find "
            "components.\r\n\r\nMay require Re-installation (Uninstall previous versions first).");

  // "Close" ends the wizard with no question and no other program.
  program("tovrlook");
  writeFile(appFolder() + "corvane.ini", "[options]\r\nauto_freedb=1\r\n");
  tovrtest::frmTovrtest().Command1_Click();
  EXPECT_FALSE(tovrtest::frmTovrtestLoaded());
  EXPECT_FALSE(fs::exists(appFolder() + "tovrlook.ran"));
}

TEST_F(WizardTest, LoadLogsTheWindowsVersionAndShowsTheIntroduction) {
  struct Case {
    const char* what;
    const char* ntVersion;
    const char* version9x;
    bool nt;
    std::vector<LogLine> log;
  };
  const Case cases[] = {
      {"NT", "6.1", nullptr, true, {{1, "Is NT"}, {1, "Win Version 6.1"}}},
      {"9x", nullptr, "4.10.1998", false, {{1, "Win Version 4.10"}}},
      {"nothing says: NT 5.1", nullptr, nullptr, true, {{1, "Is NT"}, {1, "Win Version 5.1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (tovrtest::frmTovrtestLoaded()) delete &tovrtest::frmTovrtest();
    fs::remove_all(windowsFolder() + "registry");
    if (c.ntVersion)
      setString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", c.ntVersion);
    if (c.version9x)
      setString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", c.version9x);
    auto& w = window();
    EXPECT_EQ(w.IsNT, c.nt);
    EXPECT_EQ(testertest::ParseLog(w.LogBody), c.log);
  }
  auto& w = tovrtest::frmTovrtest();
  EXPECT_EQ(w.windowTitle(), "ASPI and CD Extraction support test");
  EXPECT_EQ(w.AppFolder, appFolder());
  EXPECT_EQ(w.SettingsFile, appFolder() + "corvane.ini");
  EXPECT_EQ(w.SystemFolder, windowsFolder() + "system32/");
  EXPECT_EQ(w.Text1->toPlainText().toStdString(),
            testertest::Shown(
                {"This program will perform tests to ensure your computer is capable or CD "
                 "Digital Audio Extraction (DAE) and ensure ASPI drivers required for CD DAE are "
                 "present and working.",
                 "",
                 "This tester can be re-run at anytime by going to options inside Corvane "
                 "program and press the (Test ASPI + CD-Rom) button.",
                 "NOTE if Corvane is open now then please close it", "", "",
                 "All tests will provide a list of results and a log file to re-view test "
                 "results, if any errors occur the results will provide details and advice on "
                 "what action to take to rectify the issue.",
                 "",
                 "If you require assistance to resolve it take note of any details and go to "
                 "Quillmoor Software on the Web"}));
  EXPECT_FALSE(w.Command1->isEnabled());
  EXPECT_TRUE(w.frmLast->isHidden());
  EXPECT_TRUE(w.cmdGoFixit->isHidden());
}

TEST_F(WizardTest, AnEncoderAlreadyThereDisablesItsDownload) {
  program("lame");
  auto& w = window();
  EXPECT_TRUE(w.LamePresent);
  EXPECT_FALSE(w.cmdGogetenc->isEnabledTo(w.frmLast));
}

TEST_F(WizardTest, FinishStartsTheLookupSetUpOnlyWhenItIsNeeded) {
  struct Case {
    const char* what;
    std::string settings;
    std::string lookup;
    bool started;
  };
  const Case cases[] = {
      {"automatic lookups and no server", "[options]\r\nauto_freedb=1\r\n", "", true},
      {"a server is set", "[options]\r\nauto_freedb=1\r\n",
       "[SavedSettings]\r\nserver=freedb.localhost\r\n", false},
      {"no automatic lookups", "[options]\r\nauto_freedb=0\r\n", "", false},
      {"\"01\" is not \"1\"", "[options]\r\nauto_freedb=01\r\n", "",
       false},
      {"no settings file", "", "", false},
  };
  program("tovrlook");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(appFolder() + "tovrlook.ran");
    writeFile(appFolder() + "corvane.ini", c.settings);
    writeFile(appFolder() + "tovrlook.ini", c.lookup);
    if (c.settings.empty()) fs::remove(appFolder() + "corvane.ini");
    if (c.started) prompter.answerBox(Answer::OK);
    window().Command1_Click();
    EXPECT_FALSE(tovrtest::frmTovrtestLoaded());
    // The stand-in makes its file before it writes the line: wait for the line.
    testsupport::spinUntil(
        [&] {
          return fs::exists(appFolder() + "tovrlook.ran") &&
                 readFile(appFolder() + "tovrlook.ran").ends_with('\n');
        },
        c.started ? 5000 : 100);
    EXPECT_EQ(fs::exists(appFolder() + "tovrlook.ran"), c.started);
    if (c.started) {
      EXPECT_EQ(readFile(appFolder() + "tovrlook.ran"), "/setup\n");
    }
  }
  ASSERT_EQ(boxTitles(), std::vector<std::string>{"freedb initial settings"});
  EXPECT_EQ(prompter.boxes()[0].text,
            "Set freedb online CD info lookups.\r\nFREEDB provides CD information automatically "
            "from the internet from www.freedb.org for automated mp3 / ogg tagging and file "
            "naming.\r\n\r\nSelect server and settings or just press OK to use default.");
}

TEST_F(WizardTest, FinishWithoutTheLookupProgramEndsAllTheSame) {
  writeFile(appFolder() + "corvane.ini", "[options]\r\nauto_freedb=1\r\n");
  prompter.answerBox(Answer::OK);
  window().Command1_Click();
  EXPECT_FALSE(tovrtest::frmTovrtestLoaded());
}

TEST_F(WizardTest, ARefusedRestartLeavesNoTrace) {
  platform::regCreateKey(platform::HKEY_CURRENT_USER, corvane::kRunOnceKey);
  program("tovrtest");
  prompter.answerBox(Answer::Cancel);
  prompter.answerBox(Answer::OK);
  auto& w = window();
  w.FixPending = true;
  w.close();  // the close box takes the same way as "Finish"
  QCoreApplication::sendPostedEvents();  // from the event loop
  EXPECT_EQ(boxTitles(), (std::vector<std::string>{"Restart Windows", "tovrtest"}));
  EXPECT_EQ(prompter.boxes()[0].text,
            testertest::Lines({"A restart of Windows is required to initialize ASPI after the "
                               "driver install / repair.",
                               "",
                               "After the computer restarts, this ASPI tester will run once more "
                               "and complete the ASPI tests.",
                               "When the second ASPI test is complete and CD ripper settings "
                               "done you are ready to use Corvane.",
                               "", "Press OK to Re-Start Windows now."}));
  EXPECT_EQ(prompter.boxes()[0].buttons, platform::Buttons::OKCancel);
  EXPECT_FALSE(tovrtest::frmTovrtestLoaded());
  auto key = platform::regOpenKey(platform::HKEY_CURRENT_USER, corvane::kRunOnceKey,
                                  platform::RegAccess::Read);
  EXPECT_EQ(platform::regValueNames(*key), std::vector<std::string>{});
  EXPECT_TRUE(platform::recordedSessionEnds().empty());
}

// On a fresh account, with no RunOnce key yet, the restart still sets up the
// promised second run: the key and its value, and the autostart entry that
// starts the tester once.
TEST_F(WizardTest, WithoutTheRunOnceKeyTheRerunIsSetUpAllTheSame) {
  program("tovrtest");
  prompter.answerBox(Answer::OK);
  auto& w = window();
  w.FixPending = true;
  w.Command1_Click();
  EXPECT_EQ(runOnceValue("DIZUdivuzu"), "\"" + appFolder() + "tovrtest\"" + std::string(1, '\0'));
  std::vector<std::string> exec;
  for (const std::string& line : platform::readTextLines(corvane::runOnceEntryPath("DIZUdivuzu")))
    if (line.starts_with("Exec=")) exec = corvane::ParseDesktopExec(line.substr(5));
  ASSERT_FALSE(exec.empty());
  EXPECT_EQ(exec.back(), appFolder() + "tovrtest");
  EXPECT_EQ(platform::recordedSessionEnds(),
            std::vector<platform::SessionEnd>{platform::SessionEnd::Reboot});
}

// The run after the restart takes its RunOnce value away as it starts, as
// Windows does when it runs the value; a start of the tester before then
// leaves the value waiting with its autostart entry.
TEST_F(WizardTest, TheRerunTakesItsRunOnceValueAway) {
  program("tovrtest");
  prompter.answerBox(Answer::OK);
  window().FixPending = true;
  window().Command1_Click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(runOnceValue("DIZUdivuzu"));

  window().unload();  // a start by hand before the restart
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(runOnceValue("DIZUdivuzu"));

  // The next logon runs the autostart entry, which starts the tester.
  const std::string entry = corvane::runOnceEntryPath("DIZUdivuzu");
  std::vector<std::string> exec;
  for (const std::string& line : platform::readTextLines(entry))
    if (line.starts_with("Exec=")) exec = corvane::ParseDesktopExec(line.substr(5));
  ASSERT_GT(exec.size(), 1u);
  QStringList args;
  for (size_t i = 1; i < exec.size(); ++i) args << QString::fromStdString(exec[i]);
  QProcess logon;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("PATH", "/usr/bin:/bin");
  logon.setProcessEnvironment(environment);
  logon.start(QString::fromStdString(exec[0]), args);
  ASSERT_TRUE(logon.waitForFinished(30000));
  ASSERT_EQ(logon.exitCode(), 0);
  EXPECT_EQ(readFile(appFolder() + "tovrtest.ran"), "\n");
  EXPECT_FALSE(fs::exists(entry));
  window();
  EXPECT_EQ(runOnceValue("DIZUdivuzu"), std::nullopt);
}

TEST_F(WizardTest, TheCloseBoxWaitsWhileATestRuns) {
  auto& w = window();
  bool closedDuring = true;
  cd.names = {};
  // While the test sequence runs, a close is refused.
  prompter.onBox = [&](const testsupport::PromptRecord&) { closedDuring = w.close(); };
  windowsFile("system32/wnaspi32.dll", std::array<uint16_t, 4>{4, 60, 0, 0});
  prompter.answerBox(Answer::OK);  // the drivers box, shown while the sequence runs
  testsupport::FakeClock clock(0);
  clock.stepEachRead(1000);
  w.RunTests();
  EXPECT_FALSE(closedDuring);
  EXPECT_TRUE(tovrtest::frmTovrtestLoaded());
  // The close asked for meanwhile is carried out once the sequence has
  // returned.
  EXPECT_TRUE(testsupport::spinUntil([] { return !tovrtest::frmTovrtestLoaded(); }));
}

// A minimize and restore of the window, or a second start that raises it,
// while a wait of the tests is under way (the box the test sequence shows, a
// pass of pumpMessages as Next begins), then the title bar's close: the
// window closes once the tests have returned, never inside them.
TEST_F(WizardTest, ARestoreOrARaiseInsideAWaitLeavesTheCloseForAfterIt) {
  enum class Wait { Box, PumpMessages };
  enum class Disturbance { MinimizeRestore, SecondStart };
  for (const Wait wait : {Wait::Box, Wait::PumpMessages}) {
    for (const Disturbance disturbance :
         {Disturbance::MinimizeRestore, Disturbance::SecondStart}) {
      SCOPED_TRACE(std::string(wait == Wait::Box ? "the box" : "pumpMessages") + ", " +
                   (disturbance == Disturbance::SecondStart ? "a second start" : "a restore"));
      ASSERT_FALSE(corvane::CheckPrevInstance(tovrtest::kCaption, tovrtest::kProgramTitle));
      QPointer<class tovrtest::frmTovrtest> w = &window();
      w->show();
      cd.names = {};
      windowsFile("system32/wnaspi32.dll", std::array<uint16_t, 4>{4, 60, 0, 0});
      testsupport::FakeClock clock(0);
      clock.stepEachRead(1000);
      bool thereAfterTheClose = false;
      bool testsReturned = false;
      auto disturbAndClose = [&] {
        if (disturbance == Disturbance::MinimizeRestore)
          testsupport::minimizeAndRestore(*w);
        else
          testsupport::raiseBySecondStart(*w, CORVANE_TOVRTEST);
        testsupport::windowManagerClose(*w);
        testsupport::spinFor(20);  // whatever the close set going has happened
        thereAfterTheClose = tovrtest::frmTovrtestLoaded() && w && w->isVisible();
      };
      platform::setPrompter(nullptr);  // the real box
      {
        testsupport::ModalBoxes boxes;
        boxes.then([&](QWidget& box) {
          if (wait == Wait::Box) disturbAndClose();
          testsupport::ModalBoxes::press(box, QMessageBox::Ok);
        });
        if (wait == Wait::PumpMessages)
          QMetaObject::invokeMethod(w, disturbAndClose, Qt::QueuedConnection);
        w->cmdNext_Click();
        testsReturned = true;
      }
      platform::setPrompter(&prompter);
      EXPECT_TRUE(thereAfterTheClose) << "nothing closes inside the wait";
      EXPECT_TRUE(testsReturned);
      EXPECT_TRUE(testsupport::spinUntil([] { return !tovrtest::frmTovrtestLoaded(); }))
          << "the close takes effect after it";
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_FALSE(w);
      corvane::ReleaseInstance();
    }
  }
}

TEST_F(WizardTest, ButtonsOpenTheLogAndTheHomePage) {
  auto& w = window();
  w.WriteLogFile();
  w.cmdShowLog_Click();
  w.Command2_Click();
  EXPECT_EQ(platform::launchRecords(),
            (std::vector<platform::LaunchRecord>{
                {"document", {appFolder() + tovrtest::kLogFileName}},
                {"page", {"https://www.quillmoor.example/"}}}));
}

TEST_F(WizardTest, FileVersionsAsTheLogShowsThem) {
  struct Case {
    std::optional<std::array<uint16_t, 4>> version;
    bool pe32plus;
    const char* text;
  };
  const Case cases[] = {
      {std::array<uint16_t, 4>{4, 60, 1021, 0}, false, "4.60.1021"},
      {std::array<uint16_t, 4>{4, 60, 1021, 0}, true, "4.60.1021"},
      {std::array<uint16_t, 4>{0xFFFF, 0x8000, 0xFFFF, 0xFFFF}, false, "-1.-32768.-1"},
      {std::array<uint16_t, 4>{1, 0, 0, 5}, true, "1.0.0"},
      {std::nullopt, false, "N/A"},
  };
  for (const Case& c : cases) {
    writeFile(root() + "file.dll", testsupport::BuildPe({c.pe32plus, c.version}).bytes);
    EXPECT_EQ(GetFileVersion(root() + "file.dll"), c.text);
  }
  writeFile(root() + "text.dll", "just text\r\n");
  EXPECT_EQ(GetFileVersion(root() + "text.dll"), "N/A");
  EXPECT_EQ(GetFileVersion(root()), "N/A") << "a folder";
  EXPECT_EQ(GetFileVersion(root() + "missing.dll"), "N/A");
}

// One tester per settings folder: a second start brings the first to the
// front and ends at once, while the first runs on; two would download and
// install into the same folders.
TEST_F(WizardTest, ASecondStartRaisesTheFirstAndEnds) {
  const std::string socket = appFolder() + "running/tovrtest/socket";
  QProcess first;
  first.start(CORVANE_TOVRTEST, {});
  ASSERT_TRUE(first.waitForStarted());
  const bool claimed = testsupport::waitUntil([&] { return fs::exists(socket); });
  QProcess second;
  second.start(CORVANE_TOVRTEST, {});
  const bool ended = claimed && second.waitForFinished(60000);
  EXPECT_TRUE(claimed) << "the first start claimed no instance";
  EXPECT_TRUE(ended) << "two testers run on one settings folder";
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  for (QProcess* tester : {&second, &first}) {
    tester->kill();
    tester->waitForFinished();
  }
}

// A signal that ends the tester while one of its questions that is followed
// by a start is open (Finish's freedb settings, then the lookup program's
// set-up; the downloads' questions, then their manual pages): nobody
// answers, the tester ends, and nothing starts after the box.
struct QuestionRow {
  const char* question;  // the box's title
  int signal;
};

void PrintTo(const QuestionRow& r, std::ostream* os) {
  *os << r.question << (r.signal == SIGTERM ? " TERM" : " HUP");
}

class SignalAtAQuestion : public testertest::TesterTest,
                          public ::testing::WithParamInterface<QuestionRow> {};

TEST_P(SignalAtAQuestion, NothingStartsAndTheTesterEnds) {
  const QuestionRow row = GetParam();
  const std::string question = row.question;
  // The lookup program's stand-in stays, so that a start of it is seen.
  writeFile(appFolder() + "tovrlook", "#!/bin/sh\nexec /bin/sleep 600\n");
  fs::permissions(appFolder() + "tovrlook", fs::perms::owner_all);
  const std::string address = "http://downloads.localhost:1/a.zip";
  writeFile(appFolder() + "corvane.ini",
            question == "freedb initial settings" ? "[options]\r\nauto_freedb=1\r\n"
            : question == "Get ASPI drivers"     ? "[tester]\r\naspi_zip_url=" + address + "\r\n"
                                                 : "[tester]\r\nencoder_zip_url=" + address + "\r\n");
  platform::setPrompter(nullptr);  // the real boxes, each in its own loop
  platform::EndingSignals endingSignals;
  platform::Ending ending(endingSignals);
  auto& w = window();
  w.show();
  testsupport::ModalBoxes boxes;
  boxes.then([&](QWidget&) { std::raise(row.signal); });  // nobody answers
  if (question == "freedb initial settings") w.Command1_Click();
  else if (question == "Get ASPI drivers") w.cmdGoFixit_Click();
  else w.cmdGogetenc_Click();
  ASSERT_TRUE(testsupport::spinUntil([] { return !tovrtest::frmTovrtestLoaded(); }))
      << "the tester ends";
  EXPECT_EQ(boxes.seen().size(), 1u) << "nothing is asked after it";
  const auto& opened = platform::launchRecords();
  EXPECT_TRUE(opened.empty()) << "opened " << opened.front().argv.front();
  const auto children = testsupport::childProcesses();
  EXPECT_TRUE(children.empty()) << children.front().second;
  testsupport::endChildren(children);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SignalAtAQuestion,
    ::testing::Values(QuestionRow{"freedb initial settings", SIGTERM},
                      QuestionRow{"freedb initial settings", SIGHUP},
                      QuestionRow{"Get ASPI drivers", SIGTERM},
                      QuestionRow{"Get ASPI drivers", SIGHUP},
                      QuestionRow{"Get LAME Encoder", SIGTERM},
                      QuestionRow{"Get LAME Encoder", SIGHUP}),
    [](const ::testing::TestParamInfo<QuestionRow>& info) {
      std::string name = info.param.question;
      std::erase(name, ' ');
      return name + (info.param.signal == SIGTERM ? "_TERM" : "_HUP");
    });

// A signal that ends the program (a logout, a shutdown, Ctrl+C) at its
// very start, as soon as the program has taken it, ends it cleanly: no
// moment of the start is left to the signal's default action.
TEST_F(WizardTest, ASignalAtTheVeryStartEndsTheProgramCleanly) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_EQ(testsupport::signalAtStart(CORVANE_TOVRTEST, {}, signal), "");
  }
}

}  // namespace
