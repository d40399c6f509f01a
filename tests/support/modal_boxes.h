// Acts inside the real modal boxes and dialogs of the Qt prompter (and any
// other window shown modally) as they open, from inside their own loops: each
// one that opens runs the next queued act as an event of its loop. An act
// looks at what stands while the box is open, may make something happen
// meanwhile (a second close, a signal, a second start), and answers the box
// or leaves it to whatever closes it. Unlike the scripted prompter, every
// box here runs a real nested loop, so that events arrive while it is open.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace testsupport {

class ModalBoxes : public QObject {
 public:
  using Act = std::function<void(QWidget& box)>;

  // Watches every window of the application from now on; the prompter in
  // use should be the Qt one.
  ModalBoxes();
  // Fails the test when acts were left unused.
  ~ModalBoxes() override;

  // The act for the next modal window that opens.
  void then(Act act);

  // What opened, in order: a message box's text, or a dialog's title.
  const std::vector<std::string>& seen() const { return seen_; }

  // A message box's text or a dialog's title.
  static std::string textOf(QWidget& box);
  // Presses a button of a message box.
  static void press(QWidget& box, QMessageBox::StandardButton button);
  // Esc: a dialog, or a box with Cancel, is cancelled; a box of Yes and No
  // stays.
  static void escape(QWidget& box);
  // Chooses `path` in a file dialog and accepts it.
  static void choose(QWidget& box, const std::string& path);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::deque<Act> acts_;
  std::vector<std::string> seen_;
};

// The window manager's close of `window` (its title bar's close box, Alt+F4):
// the platform window is told to close, as Qt tells it when the window
// manager asks, also while a modal box is open.
void windowManagerClose(QWidget& window);

// The window manager's minimize of `window` and its restore (the minimize
// button, then the task bar), also while a modal box is open: the window
// hears of them as Qt tells it of a window manager's, by a hide and a show
// that the window system sent. Fails the test when that show did not reach
// the window.
void minimizeAndRestore(QWidget& window);

// `window` minimized, then `program` started again: a second start, which
// brings the first instance's window to the front and ends. Events run
// until it has ended. Fails the test when it did not end with status 0, or
// when the window was not restored by a show that the window system sent.
void raiseBySecondStart(QWidget& window, const std::string& program);

}  // namespace testsupport
