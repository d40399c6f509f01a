/*
 * Decides whether a control's text really shows in a grab of its window. It picks the control's
 * text getter and setter by its Qt class. It then rejects controls that are empty, hidden, too
 * narrow or reaching outside the window. Last, it grabs the control's area with and without the
 * text, compares the two images and puts the text back.
 */
#include "support/screenshot.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <functional>

namespace testsupport {

bool shotShowsText(QWidget& window, QWidget& control) {
  QString text;
  std::function<void(const QString&)> setText;
  // A text box keeps this true, so it is never rejected by the width check below.
  bool wraps = true;
  if (auto* label = qobject_cast<QLabel*>(&control)) {
    text = label->text();
    setText = [label](const QString& t) { label->setText(t); };
    wraps = label->wordWrap();
  } else if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
    text = button->text();
    setText = [button](const QString& t) { button->setText(t); };
    wraps = false;
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(&control)) {
    text = box->toPlainText();
    setText = [box](const QString& t) { box->setPlainText(t); };
  } else {
    return false;
  }
  if (text.isEmpty() || !control.isVisible()) return false;
  // A control that cannot wrap and is narrower than its size hint would clip its text.
  if (!wraps && control.width() < control.sizeHint().width()) return false;

  const QRect area(control.mapTo(&window, QPoint(0, 0)), control.size());
  if (area.isEmpty() || !window.rect().contains(area)) return false;
  const QImage with = window.grab(area).toImage();
  // The text is cleared and restored through the control's own setter, so only the pixels the text
  // draws make the two shots differ.
  setText(QString());
  const QImage without = window.grab(area).toImage();
  setText(text);
  return with != without;
}

}  // namespace testsupport
