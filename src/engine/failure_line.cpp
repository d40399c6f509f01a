#include "engine/failure_line.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace corvane {

FailureLine::FailureLine(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void FailureLine::add(const QString& failure) {
  if (failure.isEmpty()) return;
  failures_.append(failure);
  showFailures();
}

void FailureLine::clear() {
  failures_.clear();
  showFailures();
}

void FailureLine::showFailures() {
  QLabel::setText(failures_.join("; "));
  followText();
}

QString FailureLine::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void FailureLine::followText() {
  // Rich text as wide as the line, so that the tip wraps a long text below
  // it instead of running off the screen; the text itself is shown as it is,
  // markup and all.
  const bool cut = shownText() != text();
  setToolTip(cut ? QString("<table width=\"%1\"><tr><td>%2</td></tr></table>")
                       .arg(width())
                       .arg(text().toHtmlEscaped())
                 : QString());
}

void FailureLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), alignment(), palette(), isEnabled(),
                        shownText(), foregroundRole());
}

void FailureLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  followText();
}

void FailureLine::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) followText();
}

}  // namespace corvane
