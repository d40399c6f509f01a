// The main window's failure line (lblError): one line as wide as its place.
// A text too long for it ends in "..." there, and the line's tool tip shows
// it whole, wrapped, so that every failed file of a run can be read.
#pragma once

#include <QLabel>

namespace corvane {

class FailureLine : public QLabel {
 public:
  explicit FailureLine(QWidget* parent);

  // QLabel's own, with the tool tip following the text.
  void setText(const QString& text);
  void clear();
  // Adds a failure after those the line tells already.
  void add(const QString& failure);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The text as the line shows it: whole, or cut with "..." at the end.
  QString shownText() const;
  // The whole text as the tool tip while the line cuts it; none otherwise.
  void followText();
};

}  // namespace corvane
