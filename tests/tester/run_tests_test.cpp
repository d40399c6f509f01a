// The test sequence of the first "Next": its five outcomes as the user meets
// them, on a clock that lets its pauses pass without real waiting.
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <filesystem>

#include "platform/drives.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/prompter.h"
#include "support/cd_image.h"
#include "support/fake_clock.h"
#include "support/event_loop.h"
#include "support/fake_identity.h"
#include "support/modal_boxes.h"
#include "tester/aspi_layer.h"
#include "tester/cd_control.h"
#include "tester/test_log.h"
#include "tester_fixture.h"

namespace fs = std::filesystem;
using platform::Answer;

namespace {

constexpr std::array<uint16_t, 4> k460{4, 60, 1021, 0};

enum class Setup { BuiltIn, BuiltInNotReady, RegistryFails, DriversFail, Repaired };

struct Row {
  const char* what;
  Setup setup;
  std::vector<Answer> answers;
  std::string fixReport;  // the first line of the fix-report page; "" when not shown
  std::vector<std::string> boxes;
  bool offered;  // "#3 Get ASPI drivers" on the last page
  bool initialised;
  bool deviceTable;
  int pauses;
};

class RunTestsTest : public testertest::TesterTest {
 protected:
  void ntDrivers() {
    for (const char* f : {"system/winaspi.dll", "system/wowpost.exe",
                          "system32/drivers/aspi32.sys", "system32/wnaspi32.dll"})
      windowsFile(f, k460);
    for (const char* name : {"ErrorControl", "Start", "Type"})
      setDword(tovrtest::kAspiKey, name, 1);
  }
};

const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      {"drivers and registry pass, control ready", Setup::BuiltIn, {}, "", {}, false, true, true, 1},
      {"drivers and registry pass, control not ready", Setup::BuiltInNotReady, {},
       "ASPI initialise failed.", {}, false, true, false, 0},
      {"registry fails", Setup::RegistryFails, {Answer::No},
       "ASPI Drivers are present but there are no Registry entries or they are incorrect.",
       {"Fix ASPI reg entry ?"}, true, false, false, 1},
      {"drivers fail", Setup::DriversFail, {Answer::OK}, "", {"tovrtest"}, true, false, false, 1},
      {"a repair was made", Setup::Repaired, {Answer::Yes}, "", {"Fix ExcludeMiniports entry ?"},
       false, false, false, 0},
  };
  return all;
}

class RunTestsOutcome : public RunTestsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(RunTestsOutcome, AsTheUserMeetsIt) {
  const Row& row = rows()[GetParam()];
  SCOPED_TRACE(row.what);
  const auto image = testsupport::WriteCdImage(root(), "disc", {300});
  testsupport::SetDrives({{"E:", image.cuePath}});
  cd.names = {"Disc image disc.cue"};
  switch (row.setup) {
    case Setup::BuiltIn: break;
    case Setup::BuiltInNotReady: cd.readyAfterInit = false; break;
    case Setup::RegistryFails: ntDrivers(); break;
    case Setup::DriversFail: windowsFile("system32/wnaspi32.dll", k460); break;
    case Setup::Repaired:
      ntDrivers();
      setString(tovrtest::kAspiParametersKey, "ExcludeMiniports", "ATAPI");
      break;
  }
  for (Answer a : row.answers) prompter.answerBox(a);
  testsupport::FakeIdentity admin(0, {});
  testsupport::FakeClock clock(0);
  clock.stepEachRead(1000);
  auto& w = window();
  w.cmdNext_Click();
  EXPECT_TRUE(w.TestsDone);
  EXPECT_EQ(w.Label1->text(), "Testing done");
  EXPECT_TRUE(w.cmdNext->isEnabled());
  EXPECT_FALSE(w.Command1->isEnabled());
  EXPECT_EQ(!w.frmFixReport->isHidden(), !row.fixReport.empty());
  EXPECT_EQ(w.txtFixReport->toPlainText().section('\n', 0, 0).toStdString(), row.fixReport);
  EXPECT_EQ(boxTitles(), row.boxes);
  EXPECT_EQ(!w.cmdGoFixit->isHidden(), row.offered);
  EXPECT_EQ(w.cmdGoFixit->isEnabledTo(w.frmLast), row.offered);
  EXPECT_EQ(!w.Label4[2]->isHidden(), row.offered);
  EXPECT_EQ(w.AspiDone, !row.offered);
  EXPECT_EQ(std::count(cd.calls.begin(), cd.calls.end(), "InitAspi") > 0, row.initialised);
  EXPECT_EQ(testsupport::readFile(appFolder() + "corvane.ini").find("[devices]") !=
                std::string::npos,
            row.deviceTable);
  EXPECT_TRUE(fs::exists(appFolder() + tovrtest::kLogFileName));
  EXPECT_EQ(clock.nowMs() / 2000, row.pauses) << "each pause reads the clock twice";

  // The second "Next" leads to the last page.
  w.cmdNext_Click();
  EXPECT_TRUE(w.frmFixReport->isHidden());
  EXPECT_FALSE(w.frmLast->isHidden());
  EXPECT_FALSE(w.cmdNext->isEnabled());
  EXPECT_TRUE(w.Command1->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Rows, RunTestsOutcome, ::testing::Range<size_t>(0, rows().size()));

// The built-in CD layer is ready whether or not the machine has a CD drive:
// without $CORVANE_DRIVES the test passes and records the drives libcdio
// finds (none on a machine without one).
TEST_F(RunTestsTest, TheBuiltInLayerPassesWithTheDrivesThereAre) {
  tovrtest::CdExtractControl builtIn;
  testsupport::FakeClock clock(0);
  clock.stepEachRead(1000);
  auto& w = window();
  w.ACD1 = &builtIn;
  w.cmdNext_Click();
  EXPECT_EQ(w.Label1->text(), "Testing done");
  EXPECT_TRUE(w.frmFixReport->isHidden());
  EXPECT_TRUE(boxTitles().empty());
  const std::string num = std::to_string(platform::CdDriveLetters().size());
  EXPECT_NE(testsupport::readFile(appFolder() + "corvane.ini").find("[devices]\r\nnum=" + num),
            std::string::npos);
  const std::vector<testertest::LogLine> log = testertest::ParseLog(w.LogBody);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      testertest::LogLine{3, " Passed ASPI Test and Initialise"}),
            log.end());
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& l) { return l.first == 4; }), 0);
}

TEST_F(RunTestsTest, TheTextsOfTheFailures) {
  windowsFile("system32/wnaspi32.dll", k460);
  prompter.answerBox(Answer::OK);
  testsupport::FakeClock clock(0);
  clock.stepEachRead(1000);
  window().RunTests();
  ASSERT_EQ(prompter.boxes().size(), 1u);
  const auto box = prompter.boxes()[0];
  EXPECT_EQ(box.icon, platform::Icon::None);
  EXPECT_EQ(box.text,
            testertest::Lines(
                {"No Shared ASPI drivers detected.", "",
                 "ASPI drivers must be fixed before proper Digital Audio ripping (DAE) will work, "
                 "the same applies for any DAE CD rippers.",
                 "",
                 "Press NEXT, then use Get ASPI drivers button and follow instructions displayed "
                 "to get ASPI drivers and run the installer, then restart your computer.",
                 "",
                 "When your computer starts run Corvane, go to options dialogue box and run this "
                 "tester again from there to complete setup."}));
}

TEST_F(RunTestsTest, The47xBoxComesAfterTheLogIsWritten) {
  constexpr std::array<uint16_t, 4> k471{4, 71, 2, 0};
  for (const char* f : {"system/winaspi.dll", "system/wowpost.exe", "system32/drivers/aspi32.sys",
                        "system32/wnaspi32.dll"})
    windowsFile(f, k471);
  for (const char* name : {"ErrorControl", "Start", "Type"}) setDword(tovrtest::kAspiKey, name, 1);
  setString(tovrtest::kAspiParametersKey, "ExcludeMiniports", "");
  prompter.answerBox(Answer::OK);
  bool logThere = false;
  std::string label;
  prompter.onBox = [&](const testsupport::PromptRecord&) {
    logThere = fs::exists(appFolder() + tovrtest::kLogFileName);
    label = tovrtest::frmTovrtest().Label1->text().toStdString();
  };
  testsupport::FakeClock clock(0);
  clock.stepEachRead(1000);
  auto& w = window();
  w.RunTests();
  EXPECT_EQ(boxTitles(), std::vector<std::string>{"ASPI 4.7x notes"});
  EXPECT_TRUE(logThere);
  EXPECT_NE(label, "Testing done");
  EXPECT_EQ(w.Label1->text(), "Testing done");
  EXPECT_EQ(prompter.boxes()[0].icon, platform::Icon::Information);
  EXPECT_TRUE(w.AspiDone);
}

// A signal that ends the tester (a logout, kill) during the test sequence:
// at its question "Fix ExcludeMiniports entry ?", in its pause after the
// ASPI test passed, or at the box of the drivers missing. Nobody answers,
// the pause ends at once, and the sequence goes no further: the tester ends
// with no device table, no test log, and the registry as it was. The boxes
// are the real ones; the clock stands still, so that a pause ends only when
// it is stopped (a guard lets a pause that is not run out in the end).
enum class SignalAt { Question, Pause, DriversBox };

class SignalDuringTheTests : public RunTestsTest, public ::testing::WithParamInterface<SignalAt> {};

TEST_P(SignalDuringTheTests, EndsThemThere) {
  const SignalAt at = GetParam();
  if (at == SignalAt::Question) {
    ntDrivers();
    setString(tovrtest::kAspiParametersKey, "ExcludeMiniports", "ATAPI");
  }
  if (at == SignalAt::DriversBox) windowsFile("system32/wnaspi32.dll", k460);
  const std::string hklm = testsupport::readFile(windowsFolder() + "registry/HKLM.reg");
  testsupport::FakeIdentity admin(0, {});
  testertest::PauseClock clock;
  if (at == SignalAt::DriversBox) clock.step = 1000;  // the pause before the box passes
  bool ranOut = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    ranOut = true;
    clock.step = 1000;
  });
  guard.start(30000);

  platform::setPrompter(nullptr);  // the real boxes, each in its own loop
  platform::EndingSignals endingSignals;
  platform::Ending ending(endingSignals);
  testsupport::ModalBoxes boxes;
  if (at == SignalAt::Pause)
    clock.atFirstPause = [] { QTimer::singleShot(0, [] { std::raise(SIGTERM); }); };
  else
    boxes.then([](QWidget&) { std::raise(SIGTERM); });  // nobody answers
  auto& w = window();
  w.show();
  w.cmdNext_Click();
  EXPECT_FALSE(ranOut) << "the pause was stopped, not run out";
  ASSERT_TRUE(testsupport::spinUntil([] { return !tovrtest::frmTovrtestLoaded(); }))
      << "the tester ends";
  EXPECT_LE(boxes.seen().size(), 1u) << "nothing is asked after it";
  EXPECT_FALSE(fs::exists(appFolder() + tovrtest::kLogFileName));
  EXPECT_EQ(testsupport::readFile(appFolder() + "corvane.ini").find("[devices]"),
            std::string::npos);
  EXPECT_EQ(testsupport::readFile(windowsFolder() + "registry/HKLM.reg"), hklm);
}

std::string momentName(const ::testing::TestParamInfo<SignalAt>& info) {
  switch (info.param) {
    case SignalAt::Question: return "AtTheQuestion";
    case SignalAt::Pause: return "InThePause";
    case SignalAt::DriversBox: return "AtTheDriversBox";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Moments, SignalDuringTheTests,
                         ::testing::Values(SignalAt::Question, SignalAt::Pause,
                                           SignalAt::DriversBox),
                         momentName);

}  // namespace
