// The close of a window that asks a question before it goes, as a program's
// main window asks about unsaved changes: whatever starts it (a button, the
// window's close(), the window manager's close, a signal that ends the
// program), whatever arrives while the question is open (another close, a
// signal, another request) and whatever the answer, the question comes once,
// from the event loop, the window stays with what it holds until the answer
// says it goes, and the file is either as it was or whole. The boxes are real
// ones, answered from inside their own loops.
#include "platform/ending.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/end_signals.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "platform/waits.h"
#include "support/event_loop.h"
#include "support/modal_boxes.h"
#include "support/test_env.h"

namespace {

using platform::Closing;
using testsupport::ModalBoxes;
using testsupport::windowManagerClose;

constexpr char kQuestion[] = "Save the changes?";

// An editor of one text that saves it into a file: its close asks whether
// to save, Yes saves (the close stops when the save fails), No drops the
// text, Cancel keeps the window.
// What happened to an editor, kept beyond its end.
struct Record {
  int asked = 0;
  int finished = 0;
  bool waitOverWhenAsked = true;  // no wait of the editor's own was under way
  int waitsWhenAsked = -1;        // the nested waits under way at the question
};

class Editor : public QWidget {
 public:
  Editor(std::string file, Record& record) : record_(record), file_(std::move(file)) {
    setAttribute(Qt::WA_DeleteOnClose);
    text = new QLineEdit("the user's text", this);
    resize(200, 50);
  }

  QLineEdit* text;
  QEventLoop* work = nullptr;     // a wait of the editor's own (a lookup), while it runs
  Closing closing{*this, steps(), true};

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (closing.refuse(event)) return;
    event->accept();
  }

 private:
  Closing::Steps steps() {
    Closing::Steps s;
    s.interrupt = [this] {
      if (work) work->quit();
    };
    s.ask = [this] {
      ++record_.asked;
      record_.waitOverWhenAsked = work == nullptr;
      record_.waitsWhenAsked = platform::nestedWaits();
      switch (platform::prompter().messageBox(kQuestion, "Editor", platform::Icon::Question,
                                              platform::Buttons::YesNoCancel)) {
        case platform::Answer::No: return Closing::Verdict::Go;
        case platform::Answer::Yes:
          return platform::writeFileAtomic(file_, text->text().toStdString())
                     ? Closing::Verdict::Go
                     : Closing::Verdict::Stay;
        default: return Closing::Verdict::Stay;
      }
    };
    s.finish = [this] {
      ++record_.finished;
      closing.close();
    };
    return s;
  }

  Record& record_;
  std::string file_;
};

enum class Start { Button, CloseCall, WindowManager, DuringAWait };
enum class Arrival { Nothing, WindowManagerClose, CloseCall, Request, Signal };
enum class Reply { YesSaved, YesFails, No, Cancel };

struct Row {
  Start start;
  Arrival arrival;
  Reply reply;
};

std::string name(const Row& r) {
  const char* starts[] = {"Button", "CloseCall", "WindowManager", "DuringAWait"};
  const char* arrivals[] = {"Nothing", "WindowManagerClose", "CloseCall", "Request", "Signal"};
  const char* replies[] = {"YesSaved", "YesFails", "No", "Cancel"};
  return std::string(starts[static_cast<int>(r.start)]) + "_" +
         arrivals[static_cast<int>(r.arrival)] + "_" + replies[static_cast<int>(r.reply)];
}

void PrintTo(const Row& r, std::ostream* os) { *os << name(r); }


class ClosingTable : public testsupport::TempEnv, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    std::filesystem::create_directories(root() + "docs");
    file = root() + "docs/saved.txt";
    platform::writeFileAtomic(file, "as it was");
    ending = std::make_unique<platform::Ending>(endingSignals);
  }
  void TearDown() override {
    ending.reset();
    delete editor.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TempEnv::TearDown();
  }

  std::string file;
  platform::EndingSignals endingSignals;
  std::unique_ptr<platform::Ending> ending;
  QPointer<Editor> editor;
};

TEST_P(ClosingTable, TheQuestionComesOnceAndTheWindowStaysUntilItsAnswerSaysItGoes) {
  const Row row = GetParam();
  Record record;
  editor = new Editor(row.reply == Reply::YesFails ? root() + "no folder/saved.txt" : file,
                      record);
  editor->show();
  const bool signalled = row.arrival == Arrival::Signal;
  const bool goes = signalled || row.reply == Reply::YesSaved || row.reply == Reply::No;
  const bool saved = !signalled && row.reply == Reply::YesSaved;

  ModalBoxes boxes;
  bool shownWithItsTextThroughout = true;
  auto stillThere = [&] {
    shownWithItsTextThroughout = shownWithItsTextThroughout && editor && editor->isVisible() &&
                                 editor->text->text() == "the user's text";
  };
  boxes.then([&](QWidget& box) {
    stillThere();
    switch (row.arrival) {
      case Arrival::Nothing: break;
      case Arrival::WindowManagerClose: windowManagerClose(*editor); break;
      case Arrival::CloseCall: editor->close(); break;
      case Arrival::Request: editor->closing.request(); break;
      case Arrival::Signal:
        // Nobody answers: the box is closed for the ending.
        std::raise(SIGTERM);
        return;
    }
    testsupport::spinFor(20);  // whatever the arrival set going has happened
    stillThere();
    switch (row.reply) {
      case Reply::YesSaved:
      case Reply::YesFails: ModalBoxes::press(box, QMessageBox::Yes); break;
      case Reply::No: ModalBoxes::press(box, QMessageBox::No); break;
      case Reply::Cancel: ModalBoxes::press(box, QMessageBox::Cancel); break;
    }
  });

  switch (row.start) {
    case Start::Button: editor->closing.request(); break;
    case Start::CloseCall: EXPECT_FALSE(editor->close()) << "a close handler never waits"; break;
    case Start::WindowManager: windowManagerClose(*editor); break;
    case Start::DuringAWait: {
      QEventLoop lookup;
      editor->work = &lookup;
      QTimer::singleShot(0, &lookup, [&] { editor->close(); });
      lookup.exec();
      editor->work = nullptr;
      EXPECT_EQ(record.asked, 0) << "nothing is asked inside the wait";
      break;
    }
  }
  ASSERT_TRUE(testsupport::spinUntil([&] {
    return record.finished > 0 || (record.asked > 0 && editor && !editor->closing.running());
  }));
  EXPECT_TRUE(shownWithItsTextThroughout);
  EXPECT_EQ(boxes.seen(), std::vector<std::string>{kQuestion}) << "asked once";
  EXPECT_EQ(testsupport::readFile(file), saved ? "the user's text" : "as it was");
  EXPECT_EQ(testsupport::filesIn(root() + "docs"), std::vector<std::string>{"saved.txt"})
      << "nothing is left half written";
  EXPECT_TRUE(record.waitOverWhenAsked);
  if (goes) {
    EXPECT_EQ(record.finished, 1);
    EXPECT_TRUE(!editor || !editor->isVisible());
    EXPECT_TRUE(platform::Ending::ends());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor) << "the window is gone";
    return;
  }
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isVisible()) << "the window stays as it was";
  EXPECT_EQ(editor->text->text(), "the user's text");
  EXPECT_EQ(record.finished, 0);
  EXPECT_FALSE(platform::Ending::ends());
  // It takes the next close as it took the first.
  boxes.then([](QWidget& box) { ModalBoxes::press(box, QMessageBox::No); });
  windowManagerClose(*editor);
  ASSERT_TRUE(testsupport::spinUntil([&] { return record.finished > 0; }));
  EXPECT_EQ(record.asked, 2);
}

std::vector<Row> rows() {
  std::vector<Row> out;
  for (Start start : {Start::Button, Start::CloseCall, Start::WindowManager, Start::DuringAWait})
    for (Reply reply : {Reply::YesSaved, Reply::YesFails, Reply::No, Reply::Cancel})
      out.push_back({start, Arrival::Nothing, reply});
  // What arrives while the question is open, for each answer.
  for (Arrival arrival : {Arrival::WindowManagerClose, Arrival::CloseCall, Arrival::Request})
    for (Reply reply : {Reply::YesSaved, Reply::YesFails, Reply::No, Reply::Cancel})
      out.push_back({Start::CloseCall, arrival, reply});
  for (Start start : {Start::Button, Start::WindowManager})
    out.push_back({start, Arrival::Signal, Reply::Cancel});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, ClosingTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return name(info.param); });

class ModalClosing : public testsupport::TempEnv {};

// A window shown modally whose close asks: its questions come from its own
// modal wait, which a refused close leaves going, and which ends only when
// the answers let the window go.
TEST_F(ModalClosing, TheQuestionsComeFromTheWindowsOwnWait) {
  Record record;
  QPointer<Editor> editor = new Editor(root() + "saved.txt", record);
  ModalBoxes boxes;
  std::vector<int> waitsAsked;
  boxes.then([&](QWidget&) { editor->close(); });  // the editor itself
  boxes.then([&](QWidget& box) {
    waitsAsked.push_back(platform::nestedWaits());
    ModalBoxes::press(box, QMessageBox::Cancel);
    // Closed once more, once the first close has stayed.
    QTimer::singleShot(0, editor, [&] { editor->close(); });
  });
  boxes.then([&](QWidget& box) {
    waitsAsked.push_back(platform::nestedWaits());
    ModalBoxes::press(box, QMessageBox::No);
  });
  platform::prompter().showModal(*editor);
  EXPECT_EQ(record.asked, 2) << "the wait went on until the window went";
  EXPECT_EQ(record.finished, 1);
  EXPECT_EQ(waitsAsked, (std::vector<int>{2, 2})) << "asked from the window's own wait";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(editor);
}

// What the window manager does to a window while a wait of the program is
// under way (a minimize and a restore) decides nothing of where its
// questions come from: a close asked for inside the wait (its Close button
// in a lookup or a pass of pumpMessages, the title bar's close through a
// modal box) asks them once the wait has returned, from the loop the window
// lives in (the main loop, or the modal wait that shows it), with the window
// there until then.
enum class Shown { Main, Modal };
enum class Wait { Lookup, MessageBox, ModalWindow, PumpMessages };

struct WaitRow {
  Shown shown;
  Wait wait;
};

std::string name(const WaitRow& r) {
  const char* shown[] = {"Main", "Modal"};
  const char* waits[] = {"Lookup", "MessageBox", "ModalWindow", "PumpMessages"};
  return std::string(shown[static_cast<int>(r.shown)]) + "_" + waits[static_cast<int>(r.wait)];
}

void PrintTo(const WaitRow& r, std::ostream* os) { *os << name(r); }

class RestoredInsideAWait : public testsupport::TempEnv,
                            public ::testing::WithParamInterface<WaitRow> {};

TEST_P(RestoredInsideAWait, TheQuestionsComeAfterTheWaitFromTheWindowsOwnLoop) {
  const WaitRow row = GetParam();
  Record record;
  QPointer<Editor> editor = new Editor(root() + "saved.txt", record);
  ModalBoxes boxes;
  int askedInside = -1;
  bool thereAfterTheWait = false;
  const int level = row.shown == Shown::Modal ? 1 : 0;

  // Inside the wait: the window is minimized and restored, then closed.
  auto disturbAndClose = [&](bool byButton) {
    testsupport::minimizeAndRestore(*editor);
    if (byButton) editor->closing.request();
    else windowManagerClose(*editor);
    QCoreApplication::processEvents();  // what the close set going has run
    QCoreApplication::processEvents();
    askedInside = record.asked;
  };
  auto theWait = [&] {
    switch (row.wait) {
      case Wait::Lookup: {
        // A wait for a server, which the close ends.
        QEventLoop lookup;
        editor->work = &lookup;
        QTimer::singleShot(0, &lookup, [&] { disturbAndClose(true); });
        lookup.exec();
        if (editor) editor->work = nullptr;
        break;
      }
      case Wait::MessageBox:
        boxes.then([&](QWidget& box) {
          disturbAndClose(false);
          ModalBoxes::press(box, QMessageBox::Ok);
        });
        platform::prompter().messageBox("Busy", "Editor", platform::Icon::Information,
                                        platform::Buttons::OK);
        break;
      case Wait::ModalWindow: {
        QDialog about;
        about.setWindowTitle("About");
        boxes.then([&](QWidget& box) {
          disturbAndClose(false);
          static_cast<QDialog&>(box).accept();
        });
        platform::prompter().showModal(about);
        break;
      }
      case Wait::PumpMessages:
        QMetaObject::invokeMethod(editor, [&] { disturbAndClose(true); }, Qt::QueuedConnection);
        platform::pumpMessages();
        break;
    }
    thereAfterTheWait = editor && editor->isVisible();
  };
  auto question = [&](QWidget& box) {
    EXPECT_EQ(ModalBoxes::textOf(box), kQuestion);
    ModalBoxes::press(box, QMessageBox::No);
  };

  if (row.shown == Shown::Main) {
    editor->show();
    theWait();
    boxes.then(question);
  } else {
    boxes.then([&](QWidget&) {
      theWait();
      boxes.then(question);
    });
    platform::prompter().showModal(*editor);
  }
  ASSERT_TRUE(testsupport::spinUntil([&] { return record.finished > 0; }));
  EXPECT_EQ(askedInside, 0) << "nothing is asked inside the wait";
  EXPECT_TRUE(thereAfterTheWait) << "nothing is closed under the wait";
  EXPECT_EQ(record.asked, 1);
  EXPECT_EQ(record.waitsWhenAsked, level) << "asked from the window's own loop";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(editor);
}

std::vector<WaitRow> waitRows() {
  std::vector<WaitRow> out;
  for (Shown shown : {Shown::Main, Shown::Modal})
    for (Wait wait : {Wait::Lookup, Wait::MessageBox, Wait::ModalWindow, Wait::PumpMessages})
      out.push_back({shown, wait});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, RestoredInsideAWait, ::testing::ValuesIn(waitRows()),
                         [](const ::testing::TestParamInfo<WaitRow>& info) {
                           return name(info.param);
                         });

class EndingSignal : public testsupport::TempEnv {};

// A signal that ends the program ends it whatever waits are open: a modal
// window that will not close while a wait of its own runs inside it (an
// encoder's settings while its help runs) closes as that wait returns, the
// wait itself is stopped by the program's interrupt, and the window goes
// with its question answered unseen.
TEST_F(EndingSignal, EndsTheProgramWhateverWaitsAreOpen) {
  platform::EndingSignals endingSignals;
  platform::Ending ending(endingSignals);
  const std::string file = root() + "saved.txt";
  platform::writeFileAtomic(file, "as it was");
  Record record;
  QPointer<Editor> editor = new Editor(file, record);
  editor->show();

  class Settings : public QDialog {
   public:
    bool helpRunning = false;
    void reject() override {
      if (!helpRunning) QDialog::reject();
    }
  } settings;
  bool helpStopped = false, laterBoxUnseen = false;
  QTimer::singleShot(0, &settings, [&] {
    QEventLoop help;
    settings.helpRunning = true;
    editor->work = &help;
    QTimer::singleShot(0, &help, [] { std::raise(SIGTERM); });
    // Without the interrupt the help would run on: a ceiling only.
    bool ranOut = false;
    QTimer::singleShot(60000, &help, [&] {
      ranOut = true;
      help.quit();
    });
    help.exec();
    helpStopped = !ranOut;
    editor->work = nullptr;
    settings.helpRunning = false;
    laterBoxUnseen = platform::prompter().messageBox("More?", "Help", platform::Icon::Question,
                                                     platform::Buttons::YesNo) ==
                     platform::Answer::No;
  });
  platform::prompter().showModal(settings);
  EXPECT_TRUE(helpStopped);
  EXPECT_TRUE(laterBoxUnseen);
  EXPECT_FALSE(settings.isVisible()) << "the dialog closed as its help returned";
  ASSERT_TRUE(testsupport::spinUntil([&] { return record.finished > 0; }));
  EXPECT_EQ(record.asked, 1);
  EXPECT_EQ(testsupport::readFile(file), "as it was") << "nothing was asked";
  EXPECT_TRUE(!editor || !editor->isVisible());
  delete editor.data();
}

// Every signal is heard, not only the first: one that comes while the
// ending already runs may find a wait that began since.
TEST_F(EndingSignal, EverySignalIsHeard) {
  platform::EndingSignals endingSignals;
  int heard = 0;
  endingSignals.listen([&] { ++heard; });
  std::raise(SIGTERM);
  ASSERT_TRUE(testsupport::spinUntil([&] { return heard == 1; }));
  std::raise(SIGHUP);
  ASSERT_TRUE(testsupport::spinUntil([&] { return heard == 2; }));
  std::raise(SIGINT);
  EXPECT_TRUE(testsupport::spinUntil([&] { return heard == 3; }));
}

// A program takes the signals first of all, and they stay taken after its
// ending has run: one that comes while its last code runs (a second kill
// of a storm) finds no default action to end it, and it exits as it meant
// to.
TEST(EndingSignalsTakenFirst, StayTakenUntilTheProcessExits) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::takeEndingSignals();
      { platform::EndingSignals endingSignals; }
      std::raise(signal);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  }
}

}  // namespace
