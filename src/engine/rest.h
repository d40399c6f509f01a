// Whether the main program is at rest: its main window alone is shown (no
// source dialog, and no modal window, dialog or box of its own), no
// collector pass, run or recording is under way, and the interface is in no
// nested wait (a lookup, a pause, a pass of pumpMessages: events that run
// inside one run in the middle of other work), and the program has not begun
// to end. Waits are seen by
// themselves, with no mark from the code that waits. This one object answers
// whether work may start now; the menus follow it, a hand-over waits in
// the hand-over file until it says so, and every return to rest is
// announced once, so that what waited is taken then.
#pragma once

#include <QObject>
#include <array>

namespace corvane {

class Rest : public QObject {
  Q_OBJECT

 public:
  // What keeps the program from rest besides the prompts it shows and the
  // nested waits it is in.
  enum class Work {
    SourceDialog,  // the source dialog is shown
    Pass,          // a collector pass, or the source dialog's Start, builds a run
    Run,           // a run's chain of steps goes on until it finishes
    Recording,     // the source dialog records from the sound input
  };

  // The one instance of the process.
  static Rest& instance();

  // Marks a kind of work as begun or ended. Begins and ends of one kind
  // pair up: the work is under way while more have begun than ended.
  void begin(Work work);
  void end(Work work);
  bool busy(Work work) const;
  // Begins or ends `work` when `marked`, the caller's own record of it,
  // changes to `now`: for work that one object marks on and off.
  void mark(Work work, bool& marked, bool now);

  // Nothing is under way, no prompt is open and no nested wait goes on.
  bool atRest() const;
  // The source dialog may be opened, or its panel switched: no pass or run
  // is under way, no prompt is open and no nested wait goes on (a
  // recording lives in the dialog, which is how it is stopped).
  bool maySourceDialogOpen() const;
  // A run may start from the source dialog: nothing but the dialog itself
  // is under way, no prompt is open and no nested wait goes on.
  bool mayRunStartFromSourceDialog() const;

  // Work of one kind for as long as the object lives.
  class Hold {
   public:
    explicit Hold(Work work) : work_(work) { instance().begin(work_); }
    ~Hold() { instance().end(work_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    Work work_;
  };

  // Forgets all work: a new main window starts from rest. For the window's
  // load and for tests.
  void reset();

 signals:
  // Something that the menus depend on changed.
  void changed();
  // The program came to rest from work, a prompt or a nested wait. Emitted
  // once each time; the end of a wait is seen at the latest at the main
  // loop's next turn.
  void cameToRest();

 private:
  Rest();
  void update();

  std::array<int, 4> count_{};
  bool wasAtRest_ = true;
  int judgedWaits_ = 0;  // the nested waits the last judgement saw
};

// Rest::instance().
Rest& rest();

}  // namespace corvane
