// A signal that ends corvane (a logout, kill) while one of its questions
// that is followed by a start is open: the tester's notices ("Device Detect
// and Set" from a CD path handed over, alone or beside a file, from "CD to
// Encode" and from Options' "Test ASPI + CD-Rom"), a box of a pass that
// would start a run after it, and the encoder settings of a first start
// while the encoder's help runs, with and without a path handed over
// meanwhile.
// Nobody answers; the program ends on that signal with status 0, starts no
// program and opens no page or window after the box, and what waits in the
// hand-over file stays there for the next start. The boxes are the real
// ones, the signal raised from inside their own loops.
#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

#include "common/handover.h"
#include "engine/engine_fixture.h"
#include "engine/start.h"
#include "option_dialogs/frmEncSet2.h"
#include "option_dialogs/frmOption.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/launcher.h"
#include "sources/source_dialog.h"
#include "support/modal_boxes.h"
#include "support/processes.h"

namespace fs = std::filesystem;
using testsupport::ModalBoxes;

namespace {

enum class Question {
  HandedOverCdPath,   // corvane 'E:\Track01.cda' without a drive table
  CdPathAndFile,      // corvane 'E:\Track01.cda' c.wav: the file goes no further either
  TrackFileAndFile,   // corvane Track05.cda c.wav, the first no drive's: its box, then a run
  CdToEncode,         // "CD to Encode" without a drive table
  OptionsTester,      // Options' "Test ASPI + CD-Rom"
  FirstStart,         // Encoder Setup at a first start, the encoder's help running
  FirstStartHandOver, // the same, and `corvane c.wav` meanwhile
};

struct Row {
  Question question;
  int signal;
};

std::string name(const Row& r) {
  const char* questions[] = {"HandedOverCdPath", "CdPathAndFile", "TrackFileAndFile",
                             "CdToEncode",       "OptionsTester", "FirstStart",
                             "FirstStartHandOver"};
  return std::string(questions[static_cast<int>(r.question)]) +
         (r.signal == SIGTERM ? "_TERM" : "_HUP");
}

void PrintTo(const Row& r, std::ostream* os) { *os << name(r); }

class SignalAtAQuestion : public EngineTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    prompter.reset();  // the real boxes
    corvane::setRunSteps(&steps);
    corvane::setEncoderSettingsDialog(&encoderSettings);
    corvane::setOptionsDialog(&options);
    corvane::setRecordSettingsDialog(&recordSettings);
    platform::launchRecords().clear();
    // The tester's stand-in stays open, so that a start of it is seen.
    testsupport::writeFile(appFolder() + "tovrtest", "#!/bin/sh\nsleep 600\n");
    fs::permissions(appFolder() + "tovrtest", fs::perms::owner_all);
  }

  void TearDown() override {
    if (corvane::frmEncSet2Loaded()) delete &corvane::frmEncSet2();
    if (corvane::frmOptionLoaded()) delete &corvane::frmOption();
    corvane::setEncoderSettingsDialog(nullptr);
    corvane::setOptionsDialog(nullptr);
    corvane::setRecordSettingsDialog(nullptr);
    EngineTest::TearDown();
    corvane::setRunSteps(nullptr);
  }

  // The children this process runs whose command line names `program`.
  std::vector<std::pair<pid_t, std::string>> running(const std::string& program) {
    std::vector<std::pair<pid_t, std::string>> found;
    for (const auto& child : testsupport::childProcesses())
      if (child.second.find(program) != std::string::npos) found.push_back(child);
    return found;
  }

  corvane::EncoderRunSteps steps;
  corvane::EncoderSettings encoderSettings;
  corvane::OptionsWindow options;
  corvane::RecordSettingsWindow recordSettings;
};

TEST_P(SignalAtAQuestion, NothingStartsAndWhatWaitsStays) {
  const Row row = GetParam();
  const bool firstStart =
      row.question == Question::FirstStart || row.question == Question::FirstStartHandOver;
  const std::string handedOver = root() + "c.wav";
  testsupport::writeFile(handedOver, "a sound file's stand-in");
  std::vector<std::string> args;
  std::string waits;  // what the hand-over file holds when the program ends
  // An encoder chosen, unless at a first start.
  std::vector<std::string> settings = {"[options]", "enc_type=1", "enc_disp=LAME 128",
                                       "no_start_tips=1"};
  const std::vector<std::string> driveTable = {"[devices]", "num=1", "logical_1=E",
                                               "device_name_1=Disc image", "device_id_1=1"};
  // The encoder's help, which takes long.
  const std::string lame = lameWithSlowHelp();

  platform::EndingSignals endingSignals;
  platform::Ending ending(endingSignals);
  ModalBoxes boxes;
  const auto signal = [&row](QWidget&) { std::raise(row.signal); };  // nobody answers
  QTimer menu, poll;
  QProcess second;
  bool secondStarted = false;
  switch (row.question) {
    case Question::HandedOverCdPath:
      args = {"E:\\Track01.cda"};
      waits = "E:\\Track01.cda\r\n";
      boxes.then(signal);
      break;
    case Question::CdPathAndFile:
      args = {"E:\\Track01.cda", handedOver};
      waits = "E:\\Track01.cda\r\n" + handedOver + "\r\n";
      boxes.then(signal);
      break;
    case Question::TrackFileAndFile: {
      const std::string track = root() + "Track05.cda";
      testsupport::writeFile(track, "a track file copied off a disc");
      args = {track, handedOver};
      waits = track + "\r\n" + handedOver + "\r\n";
      boxes.then(signal);
      break;
    }
    case Question::CdToEncode:
      QObject::connect(&menu, &QTimer::timeout, [&menu] {
        menu.stop();
        corvane::frmEncoder().mnuRip->trigger();
      });
      boxes.then(signal);
      break;
    case Question::OptionsTester:
      settings.insert(settings.end(), driveTable.begin(), driveTable.end());
      QObject::connect(&menu, &QTimer::timeout, [&menu] {
        menu.stop();
        corvane::frmEncoder().mnuOptions->trigger();
      });
      boxes.then([](QWidget& w) { static_cast<class corvane::frmOption&>(w).cmdCDscan->click(); });
      boxes.then(signal);
      break;
    case Question::FirstStart:
    case Question::FirstStartHandOver: {
      settings.clear();
      const bool handOver = row.question == Question::FirstStartHandOver;
      if (handOver) waits = handedOver + "\r\n";
      // Once the help runs: a second start hands a file over, and once it
      // has ended, the signal comes.
      QObject::connect(&poll, &QTimer::timeout, [&, handOver] {
        if (!fs::exists(lame + ".helping")) return;
        if (handOver && !secondStarted) {
          secondStarted = true;
          second.start(CORVANE_PROGRAM, {QString::fromStdString(handedOver)});
          return;
        }
        if (handOver && second.state() != QProcess::NotRunning) return;
        poll.stop();
        std::raise(row.signal);
      });
      boxes.then([&](QWidget& w) {
        auto& d = static_cast<class corvane::frmEncSet2&>(w);
        d.cmbEncInst->setCurrentIndex(0);  // LAME
        poll.start(5);
        d.cmdExehelp->click();
      });
      break;
    }
  }
  if (!settings.empty()) writeSettings(settings);
  if (!firstStart) menu.start(0);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  watchdog.start(60000);

  const int status = corvane::Main(args);

  EXPECT_EQ(status, 0) << "the program ends on the signal";
  // The question, and nothing asked after it.
  ASSERT_FALSE(boxes.seen().empty());
  const char* asked = firstStart                                   ? "Encoder Setup"
                      : row.question == Question::TrackFileAndFile ? "is not a Track"
                                                                   : "tester";
  EXPECT_NE(boxes.seen().back().find(asked), std::string::npos) << boxes.seen().back();
  EXPECT_FALSE(corvane::EncoderLoaded());
  if (row.question == Question::FirstStartHandOver) {
    EXPECT_EQ(second.exitCode(), 0) << "the second start handed its file over";
  }
  const auto testers = running("tovrtest");
  EXPECT_TRUE(testers.empty()) << "the tester started: " << testers.front().second;
  testsupport::endChildren(testers);
  const auto& opened = platform::launchRecords();
  EXPECT_TRUE(opened.empty()) << "opened " << opened.front().argv.front();
  EXPECT_EQ(testsupport::readFile(corvane::HandOverFile()), waits)
      << "what waits is taken at the next start";
  EXPECT_FALSE(fs::exists(appFolder() + "tovrt.kept"));
  testsupport::endChildren(running("sleep"));
  corvane::ReleaseInstance();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<Row> rows() {
  std::vector<Row> out;
  for (Question q : {Question::HandedOverCdPath, Question::CdPathAndFile,
                     Question::TrackFileAndFile, Question::CdToEncode, Question::OptionsTester,
                     Question::FirstStart, Question::FirstStartHandOver})
    for (int signal : {SIGTERM, SIGHUP}) out.push_back({q, signal});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, SignalAtAQuestion, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return name(info.param);
                         });

}  // namespace
