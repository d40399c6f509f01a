// Closes that ask questions, through real boxes answered from inside their
// own loops. The tag editor's Cancel Run, started by its Cancel button, its
// close() or the window manager's close: whatever arrives while its
// questions are open, they come once each, the editor stays with the run's
// tags until they are answered, and the run is dropped once. A signal
// closes the editor as its close box does, never as its Start, and keeps the
// run's list for the next start. The main
// window's Exit, close box or a signal, during a run or with an extra
// instance's files to move: the program ends once, keeping its settings and
// what waits in the hand-over file.
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "common/handover.h"
#include "common/helpers.h"
#include "engine/tag_editor_window.h"
#include "engine_fixture.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/waits.h"
#include "support/fake_clock.h"
#include "support/modal_boxes.h"
#include "tagging/frmTag.h"
#include "tagging/tag_entries.h"

using corvane::frmTag;
using corvane::run;
using corvane::tables;
using testsupport::ModalBoxes;
using testsupport::windowManagerClose;
using testsupport::readFile;

namespace {

constexpr char kSaveJobs[] =
    "Do you want to save Ripping selection to do next time Corvane starts up ?";
constexpr char kSaveTags[] = "Do you want to save tag entries you have added to re-use later ?";


class Ending : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    encoderChosen();
    prompter.reset();  // the real boxes
    ending = std::make_unique<platform::Ending>(endingSignals);
  }
  void TearDown() override {
    ending.reset();
    EngineTest::TearDown();
  }

  platform::EndingSignals endingSignals;
  std::unique_ptr<platform::Ending> ending;
};

// A signal during a run, at no question: the program ends, and the jobs the
// run had not done, the one under way too, wait for the next start.
TEST_F(Ending, ASignalDuringARunKeepsWhatItHadNotDoneForTheNextStart) {
  window().initForm();
  window().show();
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    window().addJob(0, root() + name, corvane::kJobFile);
    window().lstPath->addItem(name);
  }
  run().JobIndex = 1;  // a.wav is done, b.wav under way
  run().JobCount = 3;
  run().RunBusy = true;
  std::raise(SIGTERM);
  ASSERT_TRUE(testsupport::spinUntil([] { return !corvane::EncoderLoaded(); }));
  EXPECT_EQ(readFile(corvane::HandOverFile()), root() + "b.wav\r\n" + root() + "c.wav\r\n");
  EXPECT_EQ(corvane::keptForNextStart(),
            (std::vector<std::string>{root() + "b.wav", root() + "c.wav"}));
}

// --- The tag editor's Cancel Run --------------------------------------------

enum class Start { CancelButton, CloseCall, WindowManager, Signal };
enum class Arrival { Nothing, WindowManager, CloseCall, CancelAgain, Signal };

struct CancelRow {
  Start start;
  Arrival arrival;  // at the first question
  bool keepJobs;    // the answer to it
};

std::string name(const CancelRow& r) {
  const char* starts[] = {"CancelButton", "CloseCall", "WindowManager", "Signal"};
  const char* arrivals[] = {"Nothing", "WindowManager", "CloseCall", "CancelAgain", "Signal"};
  return std::string(starts[static_cast<int>(r.start)]) + "_" +
         arrivals[static_cast<int>(r.arrival)] + (r.keepJobs ? "_Yes" : "_No");
}

void PrintTo(const CancelRow& r, std::ostream* os) { *os << name(r); }

class CancelRun : public Ending {
 protected:
  void SetUp() override {
    Ending::SetUp();
    corvane::setTagEditor(&editor);
    window().initForm();  // sets MainFormActive
    window().show();
  }
  void TearDown() override {
    corvane::setTagEditor(nullptr);
    if (corvane::frmTagLoaded()) delete &frmTag();
    Ending::TearDown();
  }
  corvane::TagEditorWindow editor;
};

class CancelRunTable : public CancelRun, public ::testing::WithParamInterface<CancelRow> {};

TEST_P(CancelRunTable, TheQuestionsComeOnceWithTheEditorStillThere) {
  const CancelRow row = GetParam();
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    window().addJob(0, root() + name, corvane::kJobFile);
    window().lstPath->addItem(name);
  }
  run().JobIndex = 1;
  run().JobCount = 3;
  run().RunBusy = true;
  tables().trackTags.assign(3, corvane::TrackTag{});
  const std::string savedTags = "the tags saved for later\r\n";
  testsupport::writeFile(corvane::TagEntriesPath(), savedTags);
  class corvane::frmTag& t = frmTag();
  QPointer<QWidget> shown(&t);

  ModalBoxes boxes;
  bool thereThroughout = true;
  // The editor is there, and so is the run it would cancel.
  auto look = [&] {
    thereThroughout =
        thereThroughout && shown && shown->isVisible() && window().cmbPath[0]->count() == 3;
  };
  boxes.then([&](QWidget&) {  // the editor, shown modally before the run
    switch (row.start) {
      case Start::CancelButton: t.cmdCancel->click(); break;
      case Start::CloseCall: t.close(); break;
      case Start::WindowManager: windowManagerClose(t); break;
      case Start::Signal: std::raise(SIGTERM); break;  // nobody answers
    }
  });
  if (row.start != Start::Signal) boxes.then([&](QWidget& box) {
    look();
    switch (row.arrival) {
      case Arrival::Nothing: break;
      case Arrival::WindowManager: windowManagerClose(t); break;
      case Arrival::CloseCall: t.close(); break;
      case Arrival::CancelAgain: t.cmdCancel->click(); break;
      case Arrival::Signal: std::raise(SIGTERM); return;  // nobody answers
    }
    testsupport::spinFor(20);  // what the arrival set going has happened
    look();
    ModalBoxes::press(box, row.keepJobs ? QMessageBox::Yes : QMessageBox::No);
  });
  if (row.start != Start::Signal && row.arrival != Arrival::Signal)
    boxes.then([&](QWidget& box) {
      look();
      ModalBoxes::press(box, QMessageBox::No);
    });
  platform::prompter().showModal(t);

  const bool signalled = row.start == Start::Signal || row.arrival == Arrival::Signal;
  ASSERT_TRUE(testsupport::spinUntil([&] { return !shown || shown->isHidden(); }));
  EXPECT_TRUE(thereThroughout) << "the editor stayed with the run's tags while it asked";
  ASSERT_FALSE(boxes.seen().empty());
  const std::vector<std::string> questions =
      row.start == Start::Signal ? std::vector<std::string>{}
      : signalled               ? std::vector<std::string>{kSaveJobs}
                                : std::vector<std::string>{kSaveJobs, kSaveTags};
  EXPECT_EQ(std::vector<std::string>(boxes.seen().begin() + 1, boxes.seen().end()), questions)
      << "each question once";
  EXPECT_EQ(readFile(corvane::TagEntriesPath()), savedTags) << "the tags saved stay";
  EXPECT_TRUE(run().TagCancelled);
  EXPECT_FALSE(run().RunBusy);
  EXPECT_EQ(window().cmbPath[0]->count(), 0) << "the run is dropped";
  // A signal asks nothing and loses nothing: the list is kept as Yes keeps it.
  const bool kept = row.keepJobs || signalled;
  EXPECT_EQ(std::filesystem::exists(corvane::HandOverFile()), kept);
  if (kept) {
    EXPECT_EQ(readFile(corvane::HandOverFile()), root() + "b.wav\r\n" + root() + "c.wav\r\n");
    EXPECT_EQ(corvane::keptForNextStart(),
              (std::vector<std::string>{root() + "b.wav", root() + "c.wav"}))
        << "kept for the next start, not for a pass of this one";
  }
  if (signalled) {
    // The program ends: its main window goes too.
    EXPECT_TRUE(testsupport::spinUntil([] { return !corvane::EncoderLoaded(); }));
  } else {
    EXPECT_TRUE(corvane::EncoderLoaded());
    EXPECT_TRUE(window().isVisible());
  }
}

// Cancel Run's two questions have Yes and No alone: Esc, their own close box
// and the window manager's close (Alt+F4) leave each open until it is
// answered, and the answer No then keeps nothing: no list for the next start,
// the tag entries saved before as they were.
TEST_F(CancelRun, ItsQuestionsAreNeverClosedWithoutAnAnswer) {
  for (const char* name : {"a.wav", "b.wav"}) {
    window().addJob(0, root() + name, corvane::kJobFile);
    window().lstPath->addItem(name);
  }
  run().JobIndex = 0;
  run().JobCount = 2;
  run().RunBusy = true;
  tables().trackTags.assign(2, corvane::TrackTag{});
  const std::string savedTags = "the tags saved for later\r\n";
  testsupport::writeFile(corvane::TagEntriesPath(), savedTags);
  class corvane::frmTag& t = frmTag();
  QPointer<QWidget> shown(&t);

  ModalBoxes boxes;
  std::vector<bool> stayed;
  auto tryClosing = [&](QWidget& box) {
    ModalBoxes::escape(box);
    box.close();
    windowManagerClose(box);
    QCoreApplication::processEvents();
    stayed.push_back(box.isVisible());
    ModalBoxes::press(box, QMessageBox::No);
  };
  boxes.then([&](QWidget&) { t.cmdCancel->click(); });  // the editor, shown for the run
  boxes.then(tryClosing);
  boxes.then(tryClosing);
  platform::prompter().showModal(t);
  ASSERT_TRUE(testsupport::spinUntil([&] { return !shown || shown->isHidden(); }));
  EXPECT_EQ(boxes.seen(), (std::vector<std::string>{boxes.seen()[0], kSaveJobs, kSaveTags}));
  EXPECT_EQ(stayed, (std::vector<bool>{true, true})) << "each stayed until it was answered";
  EXPECT_FALSE(std::filesystem::exists(corvane::HandOverFile())) << "no list kept";
  EXPECT_EQ(readFile(corvane::TagEntriesPath()), savedTags);
  EXPECT_TRUE(run().TagCancelled);
}

std::vector<CancelRow> cancelRows() {
  std::vector<CancelRow> out;
  for (Start start : {Start::CancelButton, Start::CloseCall, Start::WindowManager})
    for (bool keep : {true, false}) out.push_back({start, Arrival::Nothing, keep});
  for (Arrival arrival : {Arrival::WindowManager, Arrival::CloseCall, Arrival::CancelAgain})
    for (Start start : {Start::CloseCall, Start::WindowManager})
      out.push_back({start, arrival, true});
  out.push_back({Start::WindowManager, Arrival::Signal, true});
  out.push_back({Start::Signal, Arrival::Nothing, true});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, CancelRunTable, ::testing::ValuesIn(cancelRows()),
                         [](const ::testing::TestParamInfo<CancelRow>& info) {
                           return name(info.param);
                         });

// --- The main window's end ----------------------------------------------------

enum class End { Exit, CloseCall, WindowManager, Signal };
enum class AtTheBox { Nothing, WindowManager, Exit, Signal, HandOver };

struct EndRow {
  End end;
  bool extraInstance;  // its files moved back, one under another name, a box says so
  AtTheBox atTheBox;
};

std::string name(const EndRow& r) {
  const char* ends[] = {"Exit", "CloseCall", "WindowManager", "Signal"};
  const char* arrivals[] = {"Nothing", "WindowManager", "Exit", "Signal", "HandOver"};
  return std::string(ends[static_cast<int>(r.end)]) + (r.extraInstance ? "_ExtraInstance_" : "_") +
         arrivals[static_cast<int>(r.atTheBox)];
}

void PrintTo(const EndRow& r, std::ostream* os) { *os << name(r); }

class EndTable : public Ending, public ::testing::WithParamInterface<EndRow> {};

TEST_P(EndTable, TheProgramEndsOnceKeepingWhatWaits) {
  const EndRow row = GetParam();
  testsupport::FakeRunSteps steps;
  testsupport::FakeClock clock(0);
  clock.stepEachRead(5000);  // the extra instance's pause passes at once
  const std::string base = root() + "Rips/", own = base + "TmpDrv01/";
  writeSettings({"[options]", "enc_disp=LAME 128 kbit/s", "destination_folder=" + base});
  if (row.extraInstance) {
    corvane::app().NewInstance = true;
    corvane::app().InstanceNumber = "1";
  }
  window().show();
  if (row.extraInstance) {
    testsupport::writeFile(base + "ni.wav", "the base folder's own");
    testsupport::writeFile(own + "ni.wav", "a take");
    corvane::NoteFinishedFile(own + "ni.wav");
  }
  ASSERT_TRUE(corvane::appendHandOver("/waits.wav"));
  run().EncodeRunning = true;  // a run under way

  ModalBoxes boxes;
  if (row.extraInstance && row.end != End::Signal)
    boxes.then([&](QWidget& box) {
      switch (row.atTheBox) {
        case AtTheBox::Nothing: break;
        case AtTheBox::WindowManager: windowManagerClose(window()); break;
        case AtTheBox::Exit: window().mnuExit_Click(); break;
        case AtTheBox::HandOver: ASSERT_TRUE(corvane::appendHandOver("/late.wav")); break;
        case AtTheBox::Signal: std::raise(SIGTERM); return;
      }
      testsupport::spinFor(20);
      ModalBoxes::press(box, QMessageBox::Ok);
    });
  switch (row.end) {
    case End::Exit: window().mnuExit->trigger(); break;
    case End::CloseCall: window().close(); break;
    case End::WindowManager: windowManagerClose(window()); break;
    case End::Signal: std::raise(SIGTERM); break;
  }
  ASSERT_TRUE(testsupport::spinUntil([] { return !corvane::EncoderLoaded(); }));
  EXPECT_EQ(steps.calls, std::vector<std::string>{"stopEncode"}) << "the run is stopped once";
  EXPECT_NE(readFile(corvane::app().SettingsFile).find("open_left="), std::string::npos)
      << "the settings are saved";
  EXPECT_EQ(readFile(corvane::HandOverFile()),
            row.atTheBox == AtTheBox::HandOver ? "/waits.wav\r\n/late.wav\r\n" : "/waits.wav\r\n")
      << "what waits is taken at the next start";
  if (row.extraInstance) {
    const bool asked = row.end != End::Signal;
    EXPECT_EQ(boxes.seen().size(), asked ? 1u : 0u) << "the box comes once, or unseen";
    EXPECT_EQ(testsupport::filesIn(base),
              (std::vector<std::string>{"ni.wav", "niTmp01.wav"}));
    EXPECT_EQ(readFile(base + "niTmp01.wav"), "a take");
  }
}

std::vector<EndRow> endRows() {
  std::vector<EndRow> out;
  for (End end : {End::Exit, End::CloseCall, End::WindowManager, End::Signal})
    out.push_back({end, false, AtTheBox::Nothing});
  for (AtTheBox at : {AtTheBox::Nothing, AtTheBox::WindowManager, AtTheBox::Exit,
                      AtTheBox::Signal, AtTheBox::HandOver})
    out.push_back({End::WindowManager, true, at});
  out.push_back({End::Exit, true, AtTheBox::WindowManager});
  out.push_back({End::Signal, true, AtTheBox::Nothing});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, EndTable, ::testing::ValuesIn(endRows()),
                         [](const ::testing::TestParamInfo<EndRow>& info) {
                           return name(info.param);
                         });

// A signal ends an extra instance at rest within a second, as it ends any
// program: its files are moved back at once, and the pause that follows an
// Exit the user asked for is not entered. The clock stands still, so a
// pause would sit out its three seconds in a wait of its own.
TEST_F(Ending, ASignalEndsAnExtraInstanceWithoutItsPause) {
  testsupport::FakeClock clock(0);
  const std::string base = root() + "Rips/", own = base + "TmpDrv01/";
  writeSettings({"[options]", "enc_disp=LAME 128 kbit/s", "destination_folder=" + base});
  corvane::app().NewInstance = true;
  corvane::app().InstanceNumber = "1";
  window().show();
  testsupport::writeFile(own + "Track01.mp3", "mp3");
  corvane::NoteFinishedFile(own + "Track01.mp3");
  // Every wait the ending enters blocks in a loop of its own at some turn.
  bool waited = false;
  QObject watch;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &watch, [&waited] {
                     if (platform::Ending::begun() && platform::nestedWaits() > 0) waited = true;
                   });
  std::raise(SIGTERM);
  ASSERT_TRUE(testsupport::spinUntil([] { return !corvane::EncoderLoaded(); }));
  EXPECT_FALSE(waited) << "the ending waited";
  EXPECT_EQ(readFile(base + "Track01.mp3"), "mp3");
  EXPECT_FALSE(std::filesystem::exists(own));
}

// --- A minimize and restore, or a raise, inside a wait ----------------------

// A minimize and restore of a window, or a second start that raises the main
// window, while a wait is under way (About, a message box, the tag editor
// shown for a run, a file dialog of the tag editor), then the window
// manager's close of the window: the close takes effect once the wait has
// returned, from the loop the window lives in. The main window ends the
// program; the tag editor asks Cancel Run's questions.
enum class Closed { MainWindow, TagEditor };
enum class Wait { About, MessageBox, TagEditor, FileDialog };
enum class Disturbance { MinimizeRestore, SecondStart };

struct WaitRow {
  Closed closed;
  Wait wait;
  Disturbance disturbance;
};

std::string name(const WaitRow& r) {
  const char* closed[] = {"MainWindow", "TagEditor"};
  const char* waits[] = {"About", "MessageBox", "TagEditor", "FileDialog"};
  const char* disturbances[] = {"MinimizeRestore", "SecondStart"};
  return std::string(closed[static_cast<int>(r.closed)]) + "_" + waits[static_cast<int>(r.wait)] +
         "_" + disturbances[static_cast<int>(r.disturbance)];
}

void PrintTo(const WaitRow& r, std::ostream* os) { *os << name(r); }

class RestoredDuringAWait : public Ending, public ::testing::WithParamInterface<WaitRow> {
 protected:
  void SetUp() override {
    Ending::SetUp();
    corvane::setTagEditor(&editor);
    window().initForm();
    window().show();
    ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption)) << "the first start";
  }
  void TearDown() override {
    corvane::setTagEditor(nullptr);
    if (corvane::frmTagLoaded()) delete &frmTag();
    Ending::TearDown();
  }
  corvane::TagEditorWindow editor;
};

TEST_P(RestoredDuringAWait, TheCloseTakesEffectOnceTheWaitHasReturned) {
  const WaitRow row = GetParam();
  QWidget& closed = row.closed == Closed::MainWindow ? static_cast<QWidget&>(window())
                                                     : static_cast<QWidget&>(frmTag());
  QPointer<QWidget> shown(&closed);
  ModalBoxes boxes;
  bool waitOver = false;
  bool thereInside = false;
  std::vector<std::string> seenInside;
  auto disturbAndClose = [&](QWidget& wait) {
    if (row.disturbance == Disturbance::MinimizeRestore)
      testsupport::minimizeAndRestore(closed);
    else
      testsupport::raiseBySecondStart(window(), CORVANE_PROGRAM);
    windowManagerClose(closed);
    testsupport::spinFor(20);  // whatever the close set going has happened
    thereInside = shown && shown->isVisible() && corvane::EncoderLoaded() && wait.isVisible();
    seenInside = boxes.seen();
  };
  auto endWait = [](QWidget& wait) {
    if (auto* box = qobject_cast<QMessageBox*>(&wait)) ModalBoxes::press(*box, QMessageBox::Ok);
    else if (auto* dialog = qobject_cast<QDialog*>(&wait)) dialog->reject();
  };
  // The tag editor's Cancel Run: nothing kept.
  auto cancelRun = [&] {
    boxes.then([&](QWidget& box) {
      EXPECT_TRUE(waitOver) << "asked after the wait";
      EXPECT_EQ(ModalBoxes::textOf(box), kSaveJobs);
      ModalBoxes::press(box, QMessageBox::No);
    });
    boxes.then([&](QWidget& box) {
      EXPECT_EQ(ModalBoxes::textOf(box), kSaveTags);
      ModalBoxes::press(box, QMessageBox::No);
    });
  };
  auto inTheWait = [&](QWidget& wait) {
    disturbAndClose(wait);
    endWait(wait);
  };

  class corvane::frmTag& t = frmTag();
  switch (row.wait) {
    case Wait::About:
      boxes.then(inTheWait);
      window().mnuAbout_Click();
      break;
    case Wait::MessageBox:
      boxes.then(inTheWait);
      platform::prompter().messageBox("Busy", "A notice", platform::Icon::Information,
                                      platform::Buttons::OK);
      break;
    case Wait::TagEditor:
      boxes.then([&](QWidget& wait) {
        disturbAndClose(wait);
        t.hide();  // Done, as far as the wait goes
      });
      platform::prompter().showModal(t);
      break;
    case Wait::FileDialog:
      // The tag editor, shown for a run, opens a file dialog.
      boxes.then([&](QWidget&) {
        boxes.then([&](QWidget& dialog) {
          disturbAndClose(dialog);
          ModalBoxes::escape(dialog);
        });
        if (row.closed == Closed::TagEditor) cancelRun();
        t.cmdSampMP3->click();
        waitOver = true;
        if (row.closed == Closed::MainWindow) t.hide();
      });
      platform::prompter().showModal(t);
      break;
  }
  waitOver = true;
  EXPECT_TRUE(thereInside) << "nothing closed inside the wait";
  EXPECT_EQ(std::count(seenInside.begin(), seenInside.end(), kSaveJobs), 0)
      << "nothing asked inside the wait";
  if (row.closed == Closed::MainWindow) {
    EXPECT_TRUE(testsupport::spinUntil([] { return !corvane::EncoderLoaded(); }))
        << "the program ends once the wait has returned";
  } else {
    EXPECT_TRUE(testsupport::spinUntil([&] { return !shown || shown->isHidden(); }));
    EXPECT_TRUE(run().TagCancelled);
    EXPECT_TRUE(corvane::EncoderLoaded());
  }
}

std::vector<WaitRow> waitRows() {
  std::vector<WaitRow> out;
  for (Disturbance d : {Disturbance::MinimizeRestore, Disturbance::SecondStart}) {
    for (Wait wait : {Wait::About, Wait::MessageBox, Wait::TagEditor, Wait::FileDialog})
      out.push_back({Closed::MainWindow, wait, d});
    out.push_back({Closed::TagEditor, Wait::FileDialog, d});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, RestoredDuringAWait, ::testing::ValuesIn(waitRows()),
                         [](const ::testing::TestParamInfo<WaitRow>& info) {
                           return name(info.param);
                         });

}  // namespace
