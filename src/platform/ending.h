// Closing a window whose close asks questions, and ending a program, are one
// sequence, whatever asks for it: the close box, a window manager's close
// (Alt+F4), close(), Exit, the program's own decision, or a signal that ends
// the program.
//  - The close event is refused at once. The sequence runs later, from the
//    loop the window lives in (the main loop for a main window, its own
//    modal wait for a window shown modally), once every wait above that has
//    returned; never inside the close handler, where Qt lets a window
//    manager's close through a modal box and takes the window away under the
//    questions. That loop is fixed by whoever shows the window, never by
//    what the window manager does meanwhile (a minimize and restore, a raise
//    by a second start): nothing is asked inside a wait.
//  - A request while the sequence runs is ignored.
//  - The window stays, with everything in it, until the answers say it goes;
//    an answer that keeps it (a Cancel, a save that did not happen) leaves it
//    as it was, open to the next request.
//  - Then what goes with the window runs, and the window closes.
// A signal that ends the program (see platform/end_signals.h) is a request
// nobody is there to answer: every prompt is answered unseen from then on,
// the waits that would hold the ending back are stopped, and the program
// ends whatever the answers say.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

class QCloseEvent;
class QWidget;

namespace platform {

class EndingSignals;

class Closing : public QObject {
 public:
  // What the answers say.
  enum class Verdict {
    Go,     // the window goes
    Stay,   // it stays as it was
    Later,  // work that the request stopped has to end first: resume() asks again
  };

  struct Steps {
    // Stops at once what would hold the sequence back (a lookup waiting for
    // its server, a child whose output a wait is to show, a run that ends at
    // its next step). Runs as the first request comes, inside whatever wait
    // it comes in, and again at each signal that ends the program.
    std::function<void()> interrupt;
    // The questions, asked from the window's own loop. None: the window goes.
    std::function<Verdict()> ask;
    // Once the answers say the window goes: what goes with it, ending with
    // close() (or a hide, for a window that is kept for its next use). None:
    // the window closes.
    std::function<void()> finish;
  };

  // A sequence for `window`, which owns it (as a member or a child).
  // `endsProgram`: the program's main window, whose going ends the program.
  Closing(QWidget& window, Steps steps, bool endsProgram = false);
  ~Closing() override;

  // Asks for the close, as the window's close box does; from a button or a
  // menu of the window's own loop, the questions come at once.
  void request();
  // The sequence waited (Later) for work that has ended now: it asks again.
  void resume();
  // For the window's closeEvent, first of all: a close that is not the
  // sequence's own is refused and taken as a request. True when the handler
  // is to return at once.
  bool refuse(QCloseEvent* event);
  // The sequence's own close of the window, which its handler accepts.
  void close();
  // From the first request until the window has gone or stays.
  bool running() const { return running_; }

 private:
  friend class Ending;
  // The waits of the loop the window lives in.
  int level() const;
  // The first request; `inClose`: it came as a close event.
  void start(bool inClose);
  // Runs the sequence from the loop the window lives in: now when no wait
  // above that is under way, else once they have returned.
  void goOn();
  void schedule();
  void run();
  // A signal that ends the program: nobody answers, and the window goes.
  void requestUnattended();

  QWidget& window_;
  Steps steps_;
  bool endsProgram_;
  bool running_ = false;
  bool asking_ = false;
  bool committed_ = false;
  bool unattended_ = false;
  bool ownClose_ = false;
};

// The program's end as a whole: made in main() once the application object
// exists, with the ending signals made before it; one at a time. Each signal
// ends the program through its main window's Closing.
class Ending {
 public:
  explicit Ending(EndingSignals& endingSignals);
  ~Ending();
  Ending(const Ending&) = delete;
  Ending& operator=(const Ending&) = delete;

  // A signal asked for the end before a main window was there to take it
  // (while the start showed its first boxes): the start goes no further.
  static bool requested();
  // The answers have said that the program ends (or a signal asked nothing):
  // from here on it takes nothing new from outside.
  static bool ends();
  // The ending has begun: a signal has been taken, or the answers have said
  // that the program ends. From here on the program starts nothing new: no
  // program, no page, no window, no pass, no hand-over taken. False where no
  // ending has been made.
  static bool begun();

 private:
  friend class Closing;
  void signalled();

  EndingSignals& signals_;
  bool requested_ = false;
  bool unattended_ = false;
};

// A timed pause: lets window messages run for `ms` milliseconds of
// platform::clock(). The ending stops it: it returns at once when the
// ending begins meanwhile, or has begun before. True when the time ran out,
// false when the ending stopped it (the code that paused goes no further).
bool pauseUnlessEnding(int64_t ms);

}  // namespace platform
