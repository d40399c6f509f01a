// The editor's close with an edit applied and not saved, through real boxes
// and dialogs answered from inside their own loops: whatever starts it (Close,
// the title bar's close, a signal, a close held back while a lookup waits for
// its server), whatever arrives while its questions are open (the title bar's
// close again, a signal, a second start) and whatever the answers, the window
// stays visible with the edit until the answers say the program ends, a
// second start reaches it, and cdplayer.ini is either as it was or whole.
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cddb_editor/start.h"
#include "common/helpers.h"
#include "editor_env.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/single_instance.h"
#include "support/event_loop.h"
#include "support/fake_cddb.h"
#include "support/fake_clock.h"
#include "support/fake_net.h"
#include "support/fake_secret_store.h"
#include "support/http_server.h"
#include "support/modal_boxes.h"

namespace {

using testsupport::ModalBoxes;
using testsupport::windowManagerClose;
using testsupport::readFile;
using testsupport::writeFile;

constexpr char kNotSaved[] =
    "The last changes you made are not saved to INI file.\r\n\r\nDo you want to save the last "
    "change made to INI ?";
constexpr char kBackup[] = "Do you want to save a backup copy of cdplayer.ini ?";
constexpr char kBackupDialog[] = "Save backup copy";
constexpr char kNoBackup[] = "No Backup Created, changes not saved to file.";
constexpr char kOtherProgram[] =
    "cdplayer.ini was changed by another program since it was loaded.\r\n\r\nYes: add its new "
    "discs to this list, then save.\r\nNo: save this list over it.\r\nCancel: do not save.";
constexpr char kNotWritten[] =
    "cdplayer.ini could not be written, the changes are not saved.\r\nThe file is left as it was.";

// What starts the close.
enum class Start { CloseButton, TitleBar, Signal, HeldByLookup };
// What arrives at the last box of the questions.
enum class Arrival { Nothing, TitleBar, Signal, SecondStart };
// The way through the questions.
enum class Path {
  No,                  // "Changes not Saved": No
  YesSaved,            // Yes, no backup: saved
  BackupSaved,         // Yes, a backup copy chosen: saved
  BackupEscaped,       // Yes, the backup dialog left with Esc: not saved
  SaveFails,           // Yes, no backup, the file cannot be written
  OtherProgramCancel,  // Yes, the file changed meanwhile: Cancel
};

struct Row {
  Start start;
  Arrival arrival;
  Path path;
};

std::string name(const Row& r) {
  const char* starts[] = {"CloseButton", "TitleBar", "Signal", "HeldByLookup"};
  const char* arrivals[] = {"Nothing", "TitleBar", "Signal", "SecondStart"};
  const char* paths[] = {"No",           "YesSaved",  "BackupSaved",
                         "BackupEscaped", "SaveFails", "OtherProgramCancel"};
  return std::string(starts[static_cast<int>(r.start)]) + "_" +
         arrivals[static_cast<int>(r.arrival)] + "_" + paths[static_cast<int>(r.path)];
}

void PrintTo(const Row& r, std::ostream* os) { *os << name(r); }


class EndingEnv : public edtest::EditorEnv {
 protected:
  void SetUp() override {
    EditorEnv::SetUp();
    prompter.reset();  // the real boxes and dialogs
    ending = std::make_unique<platform::Ending>(endingSignals);
    clock.stepEachRead(1000);
  }
  void TearDown() override {
    ending.reset();
    EditorEnv::TearDown();
    server.reset();
  }

  // A second start of the program: it ends at once, having brought this
  // one to the front.
  void secondStart() {
    QProcess second;
    second.start(CORVANE_TOVRLOOK, {});
    ASSERT_TRUE(testsupport::spinUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
  }

  // The files beside cdplayer.ini that a writer left unfinished.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    for (const std::string& file : testsupport::filesIn(windowsFolder()))
      if (file.starts_with(".")) out.push_back(file);
    return out;
  }

  platform::EndingSignals endingSignals;
  std::unique_ptr<platform::Ending> ending;
  testsupport::FakeClock clock;
  testsupport::ProxyEnvironment noProxy;
  testsupport::FakeSecretStore store;
  testsupport::FakeNetState online{true};
  std::unique_ptr<testsupport::HttpServer> server;
};

class EditorEnding : public EndingEnv, public ::testing::WithParamInterface<Row> {};

TEST_P(EditorEnding, TheWindowStaysWithTheEditUntilTheAnswersEndTheProgram) {
  const Row row = GetParam();
  const std::string original = edtest::section("A1", "Ann", "Blue", {"one"});
  writeFile(iniPath, original);
  if (row.start == Start::HeldByLookup) {
    const testsupport::LookupDisc disc = testsupport::PutLookupDisc(root() + "d", "E:", {75, 75, 75});
    server = std::make_unique<testsupport::HttpServer>(testsupport::silenceThen([] {
      // The server holds the query: the user closes the window.
      windowManagerClose(tovrlook::frmMain());
    }));
    settings({"server=" + server->hostPort(), "tool_tips=0", "no_start_tips=1"});
  }
  if (row.path == Path::SaveFails)
    std::filesystem::create_directory(windowsFolder() + "cdplayer.BAC");  // the backup stops it

  ASSERT_TRUE(tovrlook::Main({}));
  QPointer<edtest::MainWindow> w = &tovrlook::frmMain();
  ASSERT_TRUE(w->isVisible());
  w->cmbCDiniList[0]->lineEdit()->setText("X");
  w->fraEntry->cmbCDiniList_Typed(0);
  w->cmdApplyEd->click();
  ASSERT_TRUE(w->saveMarked());
  if (row.path == Path::OtherProgramCancel)
    writeFile(iniPath, original + edtest::section("N9", "Other", "Disc", {"o"}));
  const std::string before = readFile(iniPath);

  bool withTheEditThroughout = true;
  auto look = [&] {
    withTheEditThroughout = withTheEditThroughout && w && w->isVisible() &&
                            w->cmbCDiniList[0]->currentText() == "X" &&
                            corvane::tables().cdEntries[0].Artist == "X";
  };

  // The boxes of the path, each answered in turn; what arrives comes at the
  // last one.
  using Answer = std::function<void(QWidget&)>;
  auto press = [](QMessageBox::StandardButton b) {
    return Answer([b](QWidget& box) { ModalBoxes::press(box, b); });
  };
  std::vector<std::pair<std::string, Answer>> path;
  switch (row.path) {
    case Path::No: path = {{kNotSaved, press(QMessageBox::No)}}; break;
    case Path::YesSaved:
      path = {{kNotSaved, press(QMessageBox::Yes)}, {kBackup, press(QMessageBox::No)}};
      break;
    case Path::BackupSaved:
      path = {{kNotSaved, press(QMessageBox::Yes)},
              {kBackup, press(QMessageBox::Yes)},
              {kBackupDialog,
               [this](QWidget& box) { ModalBoxes::choose(box, root() + "kept.ini"); }}};
      break;
    case Path::BackupEscaped:
      path = {{kNotSaved, press(QMessageBox::Yes)},
              {kBackup, press(QMessageBox::Yes)},
              {kBackupDialog, ModalBoxes::escape},
              {kNoBackup, press(QMessageBox::Ok)}};
      break;
    case Path::SaveFails:
      path = {{kNotSaved, press(QMessageBox::Yes)},
              {kBackup, press(QMessageBox::No)},
              {kNotWritten, press(QMessageBox::Ok)}};
      break;
    case Path::OtherProgramCancel:
      path = {{kNotSaved, press(QMessageBox::Yes)}, {kOtherProgram, press(QMessageBox::Cancel)}};
      break;
  }
  // A signal at a box answers it and every later one unseen.
  const size_t arriveAt = path.size() - 1;
  ModalBoxes boxes;
  std::vector<std::string> expected;
  if (row.start != Start::Signal) {
    for (size_t i = 0; i < path.size(); ++i) {
      expected.push_back(path[i].first);
      const bool arrives = i == arriveAt;
      boxes.then([&, i, arrives](QWidget& box) {
        look();
        if (arrives) {
          switch (row.arrival) {
            case Arrival::Nothing: break;
            case Arrival::TitleBar:
              windowManagerClose(*w);
              testsupport::spinFor(20);  // what the close set going has happened
              break;
            case Arrival::SecondStart: secondStart(); break;
            case Arrival::Signal: std::raise(SIGTERM); return;  // nobody answers
          }
          look();
        }
        path[i].second(box);
      });
      if (arrives && row.arrival == Arrival::Signal) break;
    }
  }

  switch (row.start) {
    case Start::CloseButton: w->cmdClose->click(); break;
    case Start::TitleBar: windowManagerClose(*w); break;
    case Start::Signal: std::raise(SIGTERM); break;
    case Start::HeldByLookup: w->cmdLookup->click(); break;
  }
  // A signal at any question of the close writes nothing, whatever was
  // answered before it: the edit is not saved, and no backup is made.
  const bool signalled = row.start == Start::Signal || row.arrival == Arrival::Signal;
  const bool saved =
      !signalled && (row.path == Path::YesSaved || row.path == Path::BackupSaved);
  const bool ends = signalled || saved || row.path == Path::No;
  ASSERT_TRUE(testsupport::spinUntil([&] {
    return !w || (!ends && boxes.seen().size() == expected.size() && !w->closeAsked());
  }));
  EXPECT_EQ(boxes.seen(), expected);
  EXPECT_TRUE(withTheEditThroughout) << "the window was there with the edit at every box";
  EXPECT_TRUE(temporaries().empty()) << "nothing is left half written";
  if (ends) {
    EXPECT_FALSE(w) << "the program ends";
    EXPECT_EQ(readFile(iniPath) == before, !saved);
    if (saved) {
      EXPECT_NE(readFile(iniPath).find("artist=X\r\n"), std::string::npos);
    }
    if (row.path == Path::BackupSaved) {
      EXPECT_EQ(std::filesystem::exists(root() + "kept.ini"), saved);
      if (saved) {
        EXPECT_EQ(readFile(root() + "kept.ini"), before);
      }
    }
    EXPECT_EQ(std::filesystem::exists(windowsFolder() + "cdplayer.BAC"),
              saved || row.path == Path::SaveFails)
        << "the old file is kept aside only by a save";
    return;
  }
  ASSERT_TRUE(w) << "the window stays";
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->saveMarked());
  EXPECT_EQ(corvane::tables().cdEntries[0].Artist, "X");
  EXPECT_EQ(readFile(iniPath), before);
  // A new start reaches it, and its next Close asks again.
  w->hide();
  secondStart();
  EXPECT_TRUE(testsupport::spinUntil([&] { return w->isVisible(); })) << "the first is raised";
  boxes.then([](QWidget& box) { ModalBoxes::press(box, QMessageBox::No); });
  w->cmdClose->click();
  EXPECT_TRUE(testsupport::spinUntil([&] { return w.isNull(); }));
}

std::vector<Row> rows() {
  std::vector<Row> out;
  // Every way through the questions, started by Close or the title bar.
  for (Start start : {Start::CloseButton, Start::TitleBar})
    for (Path path : {Path::No, Path::YesSaved, Path::BackupSaved, Path::BackupEscaped,
                      Path::SaveFails, Path::OtherProgramCancel})
      out.push_back({start, Arrival::Nothing, path});
  // The title bar's close again, a second start and a signal at the last box.
  for (Arrival arrival : {Arrival::TitleBar, Arrival::SecondStart, Arrival::Signal})
    for (Path path : {Path::YesSaved, Path::BackupEscaped, Path::OtherProgramCancel})
      out.push_back({Start::CloseButton, arrival, path});
  // A signal at each of the other questions of the close.
  for (Path path : {Path::No, Path::BackupSaved, Path::SaveFails})
    out.push_back({Start::CloseButton, Arrival::Signal, path});
  out.push_back({Start::TitleBar, Arrival::TitleBar, Path::BackupEscaped});
  out.push_back({Start::TitleBar, Arrival::TitleBar, Path::SaveFails});
  // A signal asks nothing: the edit is not saved.
  out.push_back({Start::Signal, Arrival::Nothing, Path::No});
  // The close held back while a lookup waits for its server, then the title
  // bar's close again at the backup dialog.
  for (Arrival arrival : {Arrival::Nothing, Arrival::TitleBar})
    for (Path path : {Path::BackupEscaped, Path::BackupSaved})
      out.push_back({Start::HeldByLookup, arrival, path});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, EditorEnding, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return name(info.param); });

// A minimize and restore of the window, or a second start that raises it,
// while a wait of the editor is under way (a lookup waiting for its server or
// for the decision, About, the options, a message box), then a close (Close
// in a lookup, the title bar's close through a modal window): the questions
// come once the wait has returned, with the applied edit, and the window
// stays until they are answered.
enum class Wait {
  ServerThenDecision,  // restored while the server holds the query, closed at the decision
  Server,              // restored and closed while the server holds the query
  Decision,            // restored and closed at the decision
  About,
  Options,
  MessageBox,
};
enum class Disturbance { MinimizeRestore, SecondStart };

struct WaitRow {
  Wait wait;
  Disturbance disturbance;
};

std::string name(const WaitRow& r) {
  const char* waits[] = {"ServerThenDecision", "Server", "Decision", "About", "Options",
                         "MessageBox"};
  const char* disturbances[] = {"MinimizeRestore", "SecondStart"};
  return std::string(waits[static_cast<int>(r.wait)]) + "_" +
         disturbances[static_cast<int>(r.disturbance)];
}

void PrintTo(const WaitRow& r, std::ostream* os) { *os << name(r); }

class RestoredDuringAWait : public EndingEnv, public ::testing::WithParamInterface<WaitRow> {};

TEST_P(RestoredDuringAWait, TheQuestionsComeAfterTheWaitWithTheEdit) {
  const WaitRow row = GetParam();
  const std::string original = edtest::section("A1", "Ann", "Blue", {"one"});
  writeFile(iniPath, original);
  const bool lookup =
      row.wait == Wait::ServerThenDecision || row.wait == Wait::Server || row.wait == Wait::Decision;
  // The server holds the query until the test lets it answer with one match.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool asked = false, open = false;
  };
  auto gate = std::make_shared<Gate>();
  if (lookup) {
    const testsupport::LookupDisc disc =
        testsupport::PutLookupDisc(root() + "d", "E:", {75, 75, 75});
    const std::string discId = disc.toc.substr(0, 8);
    auto answers = testsupport::cddbReplies(
        {{disc.query, testsupport::HttpResponse::ok("200 rock " + discId + " Lee / Hill\r\n")},
         {"cddb read rock " + discId,
          testsupport::HttpResponse::ok(testsupport::readReply(
              "rock", discId, testsupport::xmcdEntry("Lee", "Hill", {"a", "b", "c"})))}});
    server = std::make_unique<testsupport::HttpServer>(
        [gate, answers](const testsupport::HttpRequest& request) {
          if (request.cmd.starts_with("cddb query")) {
            std::unique_lock lock(gate->mutex);
            gate->asked = true;
            gate->opened.wait_for(lock, std::chrono::seconds(60), [&] { return gate->open; });
          }
          return answers(request);
        });
    settings({"server=" + server->hostPort(), "tool_tips=0", "no_start_tips=1"});
  }
  ASSERT_TRUE(tovrlook::Main({}));
  QPointer<edtest::MainWindow> w = &tovrlook::frmMain();
  w->cmbCDiniList[0]->lineEdit()->setText("X");
  w->fraEntry->cmbCDiniList_Typed(0);
  w->cmdApplyEd->click();
  ASSERT_TRUE(w->saveMarked());

  auto disturb = [&] {
    if (row.disturbance == Disturbance::MinimizeRestore)
      testsupport::minimizeAndRestore(*w);
    else
      testsupport::raiseBySecondStart(*w, CORVANE_TOVRLOOK);
  };
  bool waitOver = false;
  bool closed = false;
  bool markedInside = true;
  ModalBoxes boxes;
  // The questions: Yes, no backup copy; the window is there with the edit,
  // and the wait has returned.
  bool askedAfterTheWait = false;
  auto questions = [&] {
    boxes.then([&](QWidget& box) {
      askedAfterTheWait = waitOver && w && w->isVisible() && w->saveMarked();
      EXPECT_EQ(ModalBoxes::textOf(box), kNotSaved);
      ModalBoxes::press(box, QMessageBox::Yes);
    });
    boxes.then([&](QWidget& box) {
      EXPECT_EQ(ModalBoxes::textOf(box), kBackup);
      ModalBoxes::press(box, QMessageBox::No);
    });
  };

  if (lookup) {
    // A timer acting inside the lookup's waits.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (closed) return;
      bool held = false;
      {
        const std::lock_guard lock(gate->mutex);
        held = gate->asked && !gate->open;
      }
      if (held) {
        // The edit is still to be saved, whatever the lookup holds.
        markedInside = w->saveMarked();
        disturb();
        if (row.wait == Wait::Server) {
          closed = true;
          w->cmdClose->click();
        }
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->opened.notify_all();
      } else if (w->lblWarn->text() == "Accept or Reject entry (or Retry)") {
        if (row.wait == Wait::Decision) disturb();
        closed = true;
        w->cmdClose->click();
      }
    });
    watch.start(1);
    questions();
    w->cmdLookup->click();
    waitOver = true;
    {
      const std::lock_guard lock(gate->mutex);
      gate->open = true;
      gate->opened.notify_all();
    }
  } else {
    auto inside = [&](QWidget& window) {
      disturb();
      windowManagerClose(*w);
      closed = true;
      testsupport::spinFor(20);  // whatever the close set going has happened
      EXPECT_EQ(boxes.seen().size(), 1u) << "nothing is asked inside the wait";
      EXPECT_TRUE(w && w->isVisible());
      if (row.wait == Wait::MessageBox) ModalBoxes::press(window, QMessageBox::Ok);
      else static_cast<QDialog&>(window).reject();
    };
    // The wait's window comes first.
    boxes.then(std::move(inside));
    questions();
    switch (row.wait) {
      case Wait::About: w->cmdAbout->click(); break;
      case Wait::Options: w->cmdOptions->click(); break;
      default: w->cmdClip->click(); break;
    }
    waitOver = true;
  }
  EXPECT_TRUE(closed) << "the wait came";
  ASSERT_TRUE(testsupport::spinUntil([&] { return !w; })) << "the program ends";
  EXPECT_TRUE(askedAfterTheWait);
  EXPECT_TRUE(markedInside) << "the lookup's hold leaves the edit marked";
  EXPECT_NE(readFile(iniPath).find("artist=X\r\n"), std::string::npos) << "the edit is saved";
}

std::vector<WaitRow> waitRows() {
  std::vector<WaitRow> out;
  for (Wait wait : {Wait::ServerThenDecision, Wait::Server, Wait::Decision, Wait::About,
                    Wait::Options, Wait::MessageBox})
    for (Disturbance disturbance : {Disturbance::MinimizeRestore, Disturbance::SecondStart})
      out.push_back({wait, disturbance});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, RestoredDuringAWait, ::testing::ValuesIn(waitRows()),
                         [](const ::testing::TestParamInfo<WaitRow>& info) {
                           return name(info.param);
                         });

// Once the answers say the program ends, the next start is the program's
// own: whatever the ending still does (writing its settings, a box about
// them), a start made meanwhile opens a window of its own.
TEST_F(EndingEnv, OnceTheAnswersSayItEndsANewStartIsTheRunningProgram) {
  ASSERT_FALSE(corvane::CheckPrevInstance(tovrlook::kTitle));
  edtest::MainWindow& w = open();
  w.cmdClose->click();
  QCoreApplication::sendPostedEvents();
  ASSERT_FALSE(tovrlook::frmMainLoaded() && tovrlook::frmMain().isVisible());
  platform::SingleInstance next(tovrlook::kTitle);
  EXPECT_FALSE(next.anotherRuns()) << "the ended program still held the claim";
}

}  // namespace
