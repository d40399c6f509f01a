#include "platform/ending.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/clock.h"
#include "platform/end_signals.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "platform/waits.h"

namespace platform {
namespace {

Ending* current = nullptr;           // the program's ending, while it lives
QPointer<Closing> programClosing;    // the main window's sequence
bool programEnding = false;          // the answers have said that the program ends
// The program ends now: its main window's answers have been given (or a
// signal asked nothing). What it stops taking from outside as it ends
// starts here.
void programEnds() {
  programEnding = true;
  endLockWaits();
  stopWaitsAtEnd();
}

}  // namespace

Closing::Closing(QWidget& window, Steps steps, bool endsProgram)
    : window_(window), steps_(std::move(steps)), endsProgram_(endsProgram) {
  if (!endsProgram_) return;
  programClosing = this;
  // A signal that came before the window: it ends with it.
  if (current && current->requested_) requestUnattended();
}

Closing::~Closing() {
  if (programClosing == this) programClosing = nullptr;
}

int Closing::level() const {
  // The loop the window lives in is fixed by whoever shows it: the modal
  // wait that shows it, else the main loop. A show that the window manager
  // makes (a restore, a raise by a second start) changes nothing of it.
  return waitShowing(window_);
}

void Closing::request() { start(false); }

void Closing::requestUnattended() {
  unattended_ = true;
  if (running_ && steps_.interrupt) steps_.interrupt();
  start(false);
}

void Closing::start(bool inClose) {
  if (running_) return;
  running_ = true;
  if (steps_.interrupt) steps_.interrupt();
  // A close event is the window's own close under way: the questions come
  // after it, never inside it.
  if (inClose) schedule();
  else goOn();
}

void Closing::resume() {
  if (running_ && !committed_ && !asking_) goOn();
}

bool Closing::refuse(QCloseEvent* event) {
  if (ownClose_) return false;
  event->ignore();
  start(true);
  return true;
}

void Closing::close() {
  ownClose_ = true;
  const QPointer<Closing> self(this);
  window_.close();
  if (self) ownClose_ = false;
}

void Closing::schedule() { afterWaits(this, [this] { run(); }, level()); }

void Closing::goOn() {
  if (nestedWaits() <= level()) run();
  else schedule();
}

void Closing::run() {
  const QPointer<Closing> self(this);
  asking_ = true;
  const Verdict verdict = steps_.ask ? steps_.ask() : Verdict::Go;
  if (!self) return;
  asking_ = false;
  if (verdict == Verdict::Later) return;
  // A signal that came during the questions ends the program all the same.
  if (verdict == Verdict::Stay && !unattended_) {
    running_ = false;
    return;
  }
  committed_ = true;
  if (endsProgram_) programEnds();
  if (steps_.finish) steps_.finish();
  else close();
  // A window kept for its next use takes requests again; a program that
  // ends takes none.
  if (self && !endsProgram_) running_ = committed_ = unattended_ = false;
}

Ending::Ending(EndingSignals& endingSignals) : signals_(endingSignals) {
  current = this;
  programEnding = false;
  endLockWaits(false);
  signals_.listen([this] { signalled(); });
}

Ending::~Ending() {
  signals_.listen(nullptr);
  if (unattended_) answerPromptsUnseen(false);
  if (current == this) current = nullptr;
}

bool Ending::requested() { return current && current->requested_; }

bool Ending::ends() { return programEnding; }

bool Ending::begun() { return current && (current->unattended_ || programEnding); }

void Ending::signalled() {
  unattended_ = true;
  answerPromptsUnseen();
  stopWaitsAtEnd();
  if (programClosing) programClosing->requestUnattended();
  else requested_ = true;
}

bool pauseUnlessEnding(int64_t ms) {
  const int64_t end = clock().nowMs() + ms;
  pumpMessages();
  for (int64_t left; !Ending::begun() && (left = end - clock().nowMs()) > 0;) {
    QEventLoop wait;
    QTimer::singleShot(std::chrono::milliseconds(left), &wait, &QEventLoop::quit);
    // The ending, as it begins, ends the pause.
    const StoppedAtEnd stop([&wait] { wait.quit(); });
    wait.exec();
  }
  return !Ending::begun();
}

}  // namespace platform
