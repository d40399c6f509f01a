// The main window's failure line (lblError): every failure of a run, in the
// order they came, on one line as wide as its place. A run's failures are
// only ever added to it; the next run's start empties it. A text too long for
// the line ends in "..." there, and the line's tool tip shows it whole,
// wrapped, so that every failure of a run can be read.
#pragma once

#include <QLabel>
#include <QStringList>
#include <string>

namespace corvane {

class FailureLine : public QLabel {
 public:
  explicit FailureLine(QWidget* parent);

  // Adds one failure after those the line tells already.
  void add(const QString& failure);
  void add(const std::string& failure) { add(QString::fromStdString(failure)); }
  void add(const char* failure) { add(QString(failure)); }
  // Empties the line: a run starts.
  void clear();
  // Whether the line tells this failure already.
  bool tells(const QString& failure) const { return failures_.contains(failure); }
  // How many failures the line tells.
  int count() const { return static_cast<int>(failures_.size()); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Only add and clear change what the line tells.
  using QLabel::setText;
  // Shows the failures, joined by "; ".
  void showFailures();
  // The text as the line shows it: whole, or cut with "..." at the end.
  QString shownText() const;
  // The whole text as the tool tip while the line cuts it; none otherwise.
  void followText();

  QStringList failures_;
};

}  // namespace corvane
