// The message boxes of the Qt prompter closed without one of their buttons:
// Esc, the box's own close box and a window manager's close (Alt+F4). Such a
// close changes nothing: a box with Cancel answers Cancel, a notice of OK
// alone is the notice it was, and a box of Yes and No (or of Abort, Retry
// and Ignore) stays until one of its buttons is pressed. A program that ends
// with nobody there to answer closes every box with the answer that writes
// nothing and starts nothing.
#include "platform/prompter.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "support/event_loop.h"
#include "support/modal_boxes.h"
#include "support/test_env.h"

namespace {

using platform::Answer;
using platform::Buttons;
using testsupport::ModalBoxes;

enum class Close { Escape, CloseBox, WindowManager, Unseen };

struct Row {
  Buttons buttons;
  Close close;
};

std::string name(const Row& r) {
  const char* buttons[] = {"OK", "OKCancel", "AbortRetryIgnore", "YesNoCancel", "YesNo",
                           "RetryCancel"};
  const char* closes[] = {"Escape", "CloseBox", "WindowManager", "Unseen"};
  return std::string(buttons[static_cast<int>(r.buttons)]) + "_" +
         closes[static_cast<int>(r.close)];
}

void PrintTo(const Row& r, std::ostream* os) { *os << name(r); }

// What a box answers unseen, as a program that a signal ends closes it: the
// answer that writes nothing and starts nothing.
Answer unseenExpected(Buttons buttons) {
  switch (buttons) {
    case Buttons::OK: return Answer::OK;
    case Buttons::AbortRetryIgnore: return Answer::Ignore;
    case Buttons::YesNo: return Answer::No;
    default: return Answer::Cancel;
  }
}

// The answer a close without a button gives, when the box may be closed so.
std::optional<Answer> closedAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::OK: return Answer::OK;
    case Buttons::OKCancel:
    case Buttons::YesNoCancel:
    case Buttons::RetryCancel: return Answer::Cancel;
    case Buttons::AbortRetryIgnore:
    case Buttons::YesNo: return std::nullopt;
  }
  return std::nullopt;
}

class BoxClosedWithoutAButton : public testsupport::TempEnv,
                                public ::testing::WithParamInterface<Row> {
 protected:
  void TearDown() override {
    platform::answerPromptsUnseen(false);
    TempEnv::TearDown();
  }
};

TEST_P(BoxClosedWithoutAButton, ChangesNothing) {
  const Row row = GetParam();
  const std::optional<Answer> closed = closedAnswer(row.buttons);
  ModalBoxes boxes;
  bool stayed = false;
  bool closeBoxShown = true;
  boxes.then([&](QWidget& box) {
    closeBoxShown = box.windowFlags().testFlag(Qt::WindowCloseButtonHint);
    switch (row.close) {
      case Close::Escape: ModalBoxes::escape(box); break;
      case Close::CloseBox: box.close(); break;
      case Close::WindowManager: testsupport::windowManagerClose(box); break;
      case Close::Unseen: platform::answerPromptsUnseen(); return;
    }
    QCoreApplication::processEvents();
    stayed = box.isVisible();
    // One that stays takes a button, as the user presses it.
    if (stayed)
      ModalBoxes::press(box, row.buttons == Buttons::YesNo ? QMessageBox::No : QMessageBox::Retry);
  });
  const Answer answer = platform::prompter().messageBox("The question?", "Title",
                                                        platform::Icon::Question, row.buttons);
  if (row.close == Close::Unseen) {
    EXPECT_EQ(answer, unseenExpected(row.buttons));
    // Every later box is answered so too, unseen.
    EXPECT_EQ(platform::prompter().messageBox("More?", "Title", platform::Icon::Question,
                                              row.buttons),
              unseenExpected(row.buttons));
    return;
  }
  EXPECT_EQ(closeBoxShown, closed.has_value()) << "a box that stays offers no close box";
  if (closed) {
    EXPECT_FALSE(stayed);
    EXPECT_EQ(answer, *closed);
  } else {
    EXPECT_TRUE(stayed) << "the box stays until a button is pressed";
    EXPECT_EQ(answer, row.buttons == Buttons::YesNo ? Answer::No : Answer::Retry);
  }
}

std::vector<Row> rows() {
  std::vector<Row> out;
  for (Buttons buttons : {Buttons::OK, Buttons::OKCancel, Buttons::AbortRetryIgnore,
                          Buttons::YesNoCancel, Buttons::YesNo, Buttons::RetryCancel})
    for (Close close : {Close::Escape, Close::CloseBox, Close::WindowManager, Close::Unseen})
      out.push_back({buttons, close});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, BoxClosedWithoutAButton, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return name(info.param); });

// A window shown modally waits in its own loop until it is closed: a
// minimize (the hide the window system sends) ends nothing, and the window
// is there, modal, once restored.
TEST(ModalWindow, AMinimizeIsNoEndOfItsWait) {
  QDialog window;
  ModalBoxes boxes;
  bool returned = false;
  bool restored = false;
  bool waitingAfterTheMinimize = false;
  boxes.then([&](QWidget& shown) {
    shown.showMinimized();
    // Restored at a later turn of the loop, which still waits.
    QTimer::singleShot(0, &shown, [&] {
      shown.showNormal();
      restored = true;
      waitingAfterTheMinimize = !returned && shown.isModal();
      static_cast<QDialog&>(shown).accept();
    });
  });
  platform::prompter().showModal(window);
  returned = true;
  ASSERT_TRUE(testsupport::spinUntil([&] { return restored; }));
  EXPECT_TRUE(waitingAfterTheMinimize);
}

}  // namespace
