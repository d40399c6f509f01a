#include "support/modal_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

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
  if (auto* dialog = qobject_cast<QDialog*>(&box)) dialog->reject();
  else box.close();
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
    QTimer::singleShot(0, box, [box] { escape(*box); });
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

}  // namespace testsupport
