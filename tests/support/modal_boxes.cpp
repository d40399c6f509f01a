#include "support/modal_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "support/event_loop.h"

namespace testsupport {

ModalBoxes::ModalBoxes() { qApp->installEventFilter(this); }

ModalBoxes::~ModalBoxes() {
  qApp->removeEventFilter(this);
  for (size_t i = 0; i < acts_.size(); ++i) ADD_FAILURE() << "An expected modal box never came";
}

void ModalBoxes::then(Act act) { acts_.push_back(std::move(act)); }

std::string ModalBoxes::textOf(QWidget& box) {
  if (auto* message = qobject_cast<QMessageBox*>(&box)) return message->text().toStdString();
  return box.windowTitle().toStdString();
}

void ModalBoxes::press(QWidget& box, QMessageBox::StandardButton button) {
  auto* message = qobject_cast<QMessageBox*>(&box);
  ASSERT_TRUE(message) << textOf(box) << " is no message box";
  QAbstractButton* shown = message->button(button);
  ASSERT_TRUE(shown) << textOf(box) << " has no such button";
  shown->click();
}

void ModalBoxes::escape(QWidget& box) {
  // As the keyboard sends it: to the control with the focus, whence it goes
  // up to the box.
  QWidget* to = box.focusWidget() ? box.focusWidget() : &box;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &release);
}

void ModalBoxes::choose(QWidget& box, const std::string& path) {
  auto* dialog = qobject_cast<QFileDialog*>(&box);
  ASSERT_TRUE(dialog) << textOf(box) << " is no file dialog";
  // Typed into the name box, as a user types it: the dialog's own view of
  // its folder, which it loads in the background, changes nothing of it.
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_TRUE(name) << "the dialog has no name box";
  name->setText(QString::fromStdString(path));
  // As the dialog's own button accepts it.
  QMetaObject::invokeMethod(dialog, "accept");
}

bool ModalBoxes::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || event->spontaneous()) return false;
  auto* box = qobject_cast<QWidget*>(watched);
  if (!box || !box->isWindow() || !box->isModal()) return false;
  seen_.push_back(textOf(*box));
  if (acts_.empty()) {
    ADD_FAILURE() << "A modal box nobody expected: " << seen_.back();
    // Taken away, as nobody answers it (a box of Yes and No too).
    QTimer::singleShot(0, box, [box] {
      if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->reject();
      else box->close();
    });
    return false;
  }
  // The act runs as an event of the box's own loop, once it waits.
  QTimer::singleShot(0, box, [box, act = std::move(acts_.front())] { act(*box); });
  acts_.pop_front();
  return false;
}

void windowManagerClose(QWidget& window) {
  QCloseEvent close;
  QCoreApplication::sendEvent(window.windowHandle(), &close);
}

namespace {

// Counts the shows of a window that the window system sent, as a restore
// sends one.
class RestoreCount : public QObject {
 public:
  explicit RestoreCount(QWidget& window) : window_(&window) { window.installEventFilter(this); }
  ~RestoreCount() override {
    if (window_) window_->removeEventFilter(this);
  }
  int shows = 0;

 private:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && event->spontaneous()) ++shows;
    return false;
  }
  QPointer<QWidget> window_;
};

}  // namespace

void minimizeAndRestore(QWidget& window) {
  RestoreCount restored(window);
  window.showMinimized();
  EXPECT_TRUE(window.isMinimized());
  window.showNormal();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_EQ(restored.shows, 1) << "the restore's show reached the window";
}

void raiseBySecondStart(QWidget& window, const std::string& program) {
  window.showMinimized();
  RestoreCount restored(window);
  QProcess second;
  second.start(QString::fromStdString(program), {});
  EXPECT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(window.isMinimized()) << "the second start restored the window";
  EXPECT_EQ(restored.shows, 1) << "the restore's show reached the window";
}

}  // namespace testsupport
