// A signal that ends corvane (a logout, kill) while a question is open that
// the program would follow with a start: the tag editor's "CD entry found"
// (No goes on to an online lookup), the lookup's notice that the machine is
// offline, in a pass and in the source dialog's scan (OK goes on to the
// lookup), "Delete Wave Warning" (No goes on to the run) and the source
// dialog's notice of an ACM encoder at another input rate (OK goes on to
// Encoder Setup), and the questions on the way into a run that tags: "Bad
// file re name character" asked as the tag editor is made ready or as its
// Start is pressed, and for the name of the play list, by either road (a
// hand-over, the source dialog). Nobody answers; once the ending has begun
// nothing new starts: no request reaches the lookup server, no run begins,
// no window is built or shown, nothing of the editor is saved, and what was
// to be run, and what waits in the hand-over file, stays there for the next
// start. The boxes are the real ones, the signal raised from inside their
// own loops.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>

#include "common/handover.h"
#include "common/lookup_settings.h"
#include "engine/engine_fixture.h"
#include "engine/online_lookup_window.h"
#include "engine/start.h"
#include "engine/tag_editor_window.h"
#include "option_dialogs/frmEncSet2.h"
#include "option_dialogs/frmOption.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "sources/frmSource.h"
#include "sources/source_dialog.h"
#include "support/fake_cddb.h"
#include "support/fake_net.h"
#include "support/fake_windows.h"
#include "support/modal_boxes.h"
#include "support/wav_writer.h"
#include "tagging/frmFreedb.h"
#include "tagging/frmTag.h"

namespace fs = std::filesystem;
using testsupport::ModalBoxes;

namespace {

enum class Question {
  CdEntryFound,      // the tag editor's freedb button, the disc known in cdplayer.ini
  OfflineInAPass,    // "Online CD lookup": a handed-over track of an unknown disc, offline
  OfflineInAScan,    // the same in the source dialog's scan of that disc
  DeleteWave,        // "Delete Wave Warning": Start in the files panel
  AcmInputRate,      // the source dialog's notice of the ACM encoder's input rate
  // "Bad file re name character" for a title of the disc ("Vol. 1") as the
  // tag editor is made ready: a handed-over track, Start in the rip panel.
  BadCharReadyInAPass,
  BadCharReadyInTheRipPanel,
  // The same for the artist that names the play list, before the editor.
  PlayListNameInTheRipPanel,
  // The same for a file's title ("v1.0") as Start is pressed in the editor:
  // a handed-over file, Start in the files panel.
  BadCharAtStartInAPass,
  BadCharAtStartInTheFilesPanel,
};

struct Row {
  Question question;
  int signal;
};

std::string name(const Row& r) {
  const char* questions[] = {"CdEntryFound",
                             "OfflineInAPass",
                             "OfflineInAScan",
                             "DeleteWave",
                             "AcmInputRate",
                             "BadCharReadyInAPass",
                             "BadCharReadyInTheRipPanel",
                             "PlayListNameInTheRipPanel",
                             "BadCharAtStartInAPass",
                             "BadCharAtStartInTheFilesPanel"};
  return std::string(questions[static_cast<int>(r.question)]) +
         (r.signal == SIGTERM ? "_TERM" : "_HUP");
}

void PrintTo(const Row& r, std::ostream* os) { *os << name(r); }

// The windows built or shown from the moment it is armed on. A window being
// built hears of each control added to it.
class WindowsAfter : public QObject {
 public:
  WindowsAfter() { qApp->installEventFilter(this); }
  ~WindowsAfter() override { qApp->removeEventFilter(this); }
  void arm() {
    for (QWidget* w : QApplication::topLevelWidgets()) before_.insert(w);
    armed_ = true;
  }
  const std::vector<std::string>& built() const { return built_; }
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  static std::string named(const QWidget& w) {
    return w.objectName().toStdString() + " " + w.windowTitle().toStdString();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    if (armed_ && w && w->isWindow()) {
      if (event->type() == QEvent::Show && !event->spontaneous()) shown_.push_back(named(*w));
      if (event->type() == QEvent::ChildAdded && !before_.contains(w)) {
        before_.insert(w);
        built_.push_back(named(*w));
      }
    }
    return QObject::eventFilter(watched, event);
  }

  bool armed_ = false;
  std::set<const QWidget*> before_;
  std::vector<std::string> built_;
  std::vector<std::string> shown_;
};

class SignalBeforeAStart : public EngineTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    prompter.reset();  // the real boxes
    // The program's own windows, as it installs them; the run's steps only
    // note what would begin.
    corvane::setRunSteps(&steps);
    corvane::setEncoderSettingsDialog(&encoderSettings);
    corvane::setOptionsDialog(&options);
    corvane::setSourceDialog(&source);
    corvane::setRecordSettingsDialog(&recordSettings);
    corvane::setTagEditor(&tagEditor);
    corvane::setOnlineLookup(&onlineLookup);
  }

  void TearDown() override {
    if (corvane::frmEncSet2Loaded()) delete &corvane::frmEncSet2();
    if (corvane::frmOptionLoaded()) delete &corvane::frmOption();
    if (corvane::frmFreedbLoaded()) delete &corvane::frmFreedb();
    if (corvane::frmTagLoaded()) delete &corvane::frmTag();
    if (corvane::SourceLoaded()) delete &corvane::frmSource();
    corvane::setEncoderSettingsDialog(nullptr);
    corvane::setOptionsDialog(nullptr);
    corvane::setSourceDialog(nullptr);
    corvane::setRecordSettingsDialog(nullptr);
    corvane::setTagEditor(nullptr);
    corvane::setOnlineLookup(nullptr);
    EngineTest::TearDown();
    corvane::setRunSteps(nullptr);
  }

  // What the run's steps were asked to begin.
  std::vector<std::string> begun() const {
    std::vector<std::string> out;
    for (const std::string& call : steps.calls)
      if (call.rfind("OpenCD", 0) == 0 || call.rfind("ripWave", 0) == 0 ||
          call.rfind("EncWave", 0) == 0)
        out.push_back(call);
    return out;
  }

  testsupport::FakeRunSteps steps;
  corvane::EncoderSettings encoderSettings;
  corvane::OptionsWindow options;
  corvane::SourceDialogWindow source;
  corvane::RecordSettingsWindow recordSettings;
  corvane::TagEditorWindow tagEditor;
  corvane::OnlineLookupWindow onlineLookup;
};

TEST_P(SignalBeforeAStart, NothingStartsAfterIt) {
  const Row row = GetParam();
  const std::string out = root() + "out/";
  fs::create_directories(out);
  // A three-track disc in E:, the only drive, in the tester's drive table.
  const testsupport::LookupDisc cd = testsupport::PutLookupDisc(root(), "E:", {75, 75, 75});
  std::vector<std::string> settings = {"[options]", "enc_type=1", "enc_disp=LAME 128",
                                       "no_start_tips=1", "destination_folder=" + out};
  const std::vector<std::string> driveTable = {"[devices]", "num=1", "logical_1=E",
                                               "device_name_1=Disc image", "device_id_1=1"};
  // The lookup server, which answers every command.
  testsupport::HttpServer server(testsupport::cddbReplies({}));
  std::vector<std::string> lookupSettings = {"[SavedSettings]", "server=" + server.hostPort()};
  // The machine is offline for the lookup's notice.
  std::optional<testsupport::FakeNetState> net;
  std::vector<std::string> args;
  std::string taken;  // what a pass took, kept for the next start
  std::string asked;  // a part of the question's text
  // A hand-over while the question is open waits too.
  const std::string later = root() + "later.wav";

  platform::EndingSignals endingSignals;
  platform::Ending ending(endingSignals);
  ModalBoxes boxes;
  WindowsAfter windows;
  const auto signal = [&](QWidget&) {
    windows.arm();
    ASSERT_TRUE(corvane::appendHandOver(later));
    std::raise(row.signal);  // nobody answers
  };
  QTimer menu, poll;
  menu.setSingleShot(true);
  switch (row.question) {
    case Question::CdEntryFound:
      settings.insert(settings.end(), {"cd_to_mp3=1", "mp_to_tag=1", "to_tagnplay=0"});
      testsupport::writeFile(windowsFolder() + "cdplayer.ini",
                             "[" + cd.cdId + "]\r\nnumtracks=3\r\nartist=Local\r\ntitle=Disc\r\n"
                             "0=L1\r\n1=L2\r\n2=L3\r\n");
      args = {"E:\\Track01.cda"};
      taken = "E:\\Track01.cda";
      asked = "Do you wish to use the cdplayer.ini entry found ?";
      // The tag editor for the run: its freedb button.
      boxes.then([](QWidget& w) { static_cast<class corvane::frmTag&>(w).cmdFDB->click(); });
      boxes.then(signal);
      break;
    case Question::OfflineInAPass:
    case Question::OfflineInAScan:
      // The pass looks the disc up for the tags of a rip to the encoder.
      settings.insert(settings.end(), {"auto_freedb=1", "cd_to_mp3=1", "mp_to_tag=1",
                                       "to_tagnplay=0"});
      lookupSettings.push_back("detect_connection=1");
      net.emplace(false);
      asked = "Ensure you are currently connected to the internet";
      if (row.question == Question::OfflineInAPass) {
        args = {"E:\\Track01.cda"};
        taken = "E:\\Track01.cda";
      } else {
        QObject::connect(&menu, &QTimer::timeout, [] { corvane::frmEncoder().mnuRip->trigger(); });
      }
      boxes.then(signal);
      break;
    case Question::DeleteWave: {
      settings.push_back("delete_wav=1");
      const std::string wav = testsupport::writeToneWav(root() + "a.wav");
      taken = wav;
      asked = "Delete Wave is selected";
      QObject::connect(&menu, &QTimer::timeout, [&poll] {
        corvane::frmEncoder().mnuEnc->trigger();
        poll.start(5);
      });
      // Once the files panel shows: a file to encode, and Start.
      QObject::connect(&poll, &QTimer::timeout, [&poll, wav] {
        if (!corvane::SourceLoaded() || !corvane::frmSource().isVisible()) return;
        poll.stop();
        class corvane::frmSource& d = corvane::frmSource();
        auto* item = new QListWidgetItem(QString::fromStdString(wav), d.lstWaveDo);
        item->setData(corvane::frmSource::kPathRole, QByteArray::fromStdString(wav));
        ASSERT_TRUE(d.chkDelWave->isChecked());
        d.cmdOK_Click(1);
      });
      boxes.then(signal);
      break;
    }
    case Question::BadCharReadyInAPass:
    case Question::BadCharReadyInTheRipPanel:
    case Question::PlayListNameInTheRipPanel: {
      settings.insert(settings.end(), {"cd_to_mp3=1", "mp_to_tag=1", "to_tagnplay=0"});
      const bool playList = row.question == Question::PlayListNameInTheRipPanel;
      if (playList) settings.push_back("make_pl=1");
      testsupport::writeFile(
          windowsFolder() + "cdplayer.ini",
          "[" + cd.cdId + "]\r\nnumtracks=3\r\nartist=" + (playList ? "AC/DC" : "Local") +
              "\r\ntitle=Disc\r\n0=" + (playList ? "L1" : "Vol. 1") + "\r\n1=L2\r\n2=L3\r\n");
      asked = "Bad file re name character";
      if (row.question == Question::BadCharReadyInAPass) {
        args = {"E:\\Track01.cda"};
        taken = "E:\\Track01.cda";
      } else {
        // The whole disc, selected in the rip panel, to the encoder.
        taken = "E:\\Track01.cda\r\nE:\\Track02.cda\r\nE:\\Track03.cda";
        QObject::connect(&menu, &QTimer::timeout, [&poll] {
          corvane::frmEncoder().mnuRip->trigger();
          poll.start(5);
        });
        QObject::connect(&poll, &QTimer::timeout, [&poll] {
          if (!corvane::SourceLoaded() || !corvane::frmSource().isVisible()) return;
          class corvane::frmSource& d = corvane::frmSource();
          if (d.ListView1->topLevelItemCount() != 3) return;
          poll.stop();
          for (int n = 0; n < 3; ++n) d.ListView1->topLevelItem(n)->setCheckState(0, Qt::Checked);
          d.cmbRipToEnc->setCurrentIndex(1);
          d.cmdOK_Click(0);
        });
      }
      boxes.then(signal);
      break;
    }
    case Question::BadCharAtStartInAPass:
    case Question::BadCharAtStartInTheFilesPanel: {
      settings.insert(settings.end(), {"mp_to_tag=1", "to_tagnplay=0"});
      // The entries saved for "Recall last", which only a Start replaces.
      testsupport::writeFile(appFolder() + "cvtag.dat",
                             "Old Album%Old Artist%My comment%17%%Kept Title%1%1990%\r\n");
      const std::string wav = testsupport::writeToneWav(root() + "v1.0.wav");
      taken = wav;
      asked = "Bad file re name character";
      if (row.question == Question::BadCharAtStartInAPass) {
        args = {wav};
      } else {
        QObject::connect(&menu, &QTimer::timeout, [&poll] {
          corvane::frmEncoder().mnuEnc->trigger();
          poll.start(5);
        });
        QObject::connect(&poll, &QTimer::timeout, [&poll, wav] {
          if (!corvane::SourceLoaded() || !corvane::frmSource().isVisible()) return;
          poll.stop();
          class corvane::frmSource& d = corvane::frmSource();
          auto* item = new QListWidgetItem(QString::fromStdString(wav), d.lstWaveDo);
          item->setData(corvane::frmSource::kPathRole, QByteArray::fromStdString(wav));
          d.cmdOK_Click(1);
        });
      }
      // The tag editor for the run: its Start.
      boxes.then([](QWidget& w) { static_cast<class corvane::frmTag&>(w).cmdDone->click(); });
      boxes.then(signal);
      break;
    }
    case Question::AcmInputRate:
      settings = {"[options]",       "enc_type=3", "enc_disp=ACM MP3 128", "no_start_tips=1",
                  "destination_folder=" + out, "cd_to_mp3=1", "[acm_options]", "enc_in=44,100",
                  "is_PRO=0"};
      asked = "ACM encoder is not set to 22,050hz or 44,100hz input";
      QObject::connect(&menu, &QTimer::timeout, [] { corvane::frmEncoder().mnuRip->trigger(); });
      boxes.then(signal);
      break;
  }
  settings.insert(settings.end(), driveTable.begin(), driveTable.end());
  writeSettings(settings);
  std::string lookupText;
  for (const std::string& line : lookupSettings) lookupText += line + "\r\n";
  testsupport::writeFile(corvane::LookupSettingsFile(), lookupText);
  menu.start(0);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  watchdog.start(60000);

  const int status = corvane::Main(args);

  EXPECT_EQ(status, 0) << "the program ends on the signal";
  ASSERT_FALSE(boxes.seen().empty());
  EXPECT_NE(boxes.seen().back().find(asked), std::string::npos) << boxes.seen().back();
  EXPECT_FALSE(corvane::EncoderLoaded());
  EXPECT_TRUE(server.requests().empty()) << "a lookup asked " << server.requests().front().cmd;
  EXPECT_TRUE(begun().empty()) << "a run began: " << begun().front();
  EXPECT_TRUE(windows.built().empty()) << "built after the question: " << windows.built().front();
  EXPECT_TRUE(windows.shown().empty()) << "shown after the question: " << windows.shown().front();
  if (row.question == Question::DeleteWave) {
    EXPECT_TRUE(fs::exists(root() + "a.wav"));
  }
  if (row.question == Question::BadCharAtStartInAPass ||
      row.question == Question::BadCharAtStartInTheFilesPanel) {
    EXPECT_EQ(testsupport::readFile(appFolder() + "cvtag.dat"),
              "Old Album%Old Artist%My comment%17%%Kept Title%1%1990%\r\n")
        << "the entries saved for \"Recall last\" stay";
    EXPECT_EQ(testsupport::readFile(appFolder() + "corvane.ini").find("template="),
              std::string::npos)
        << "no template is saved";
  }
  EXPECT_EQ(testsupport::readFile(corvane::HandOverFile()),
            (taken.empty() ? std::string() : taken + "\r\n") + later + "\r\n")
      << "what waits is taken at the next start";
  corvane::ReleaseInstance();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<Row> rows() {
  std::vector<Row> out;
  for (Question q :
       {Question::CdEntryFound, Question::OfflineInAPass, Question::OfflineInAScan,
        Question::DeleteWave, Question::AcmInputRate, Question::BadCharReadyInAPass,
        Question::BadCharReadyInTheRipPanel, Question::PlayListNameInTheRipPanel,
        Question::BadCharAtStartInAPass, Question::BadCharAtStartInTheFilesPanel})
    for (int signal : {SIGTERM, SIGHUP}) out.push_back({q, signal});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, SignalBeforeAStart, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return name(info.param);
                         });

}  // namespace
