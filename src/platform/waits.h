// Nested waits of the interface thread. A wait that lets events run (a
// modal window or box, a lookup waiting for its server, a timed pause, a
// pass of pumpMessages) runs handlers in the middle of the code that waits.
// This piece knows how deep the interface thread is in such waits by
// itself: every event loop entered above the program's outermost loop
// counts, and so does pumpMessages while it runs. Nobody has to mark a wait.
#pragma once

#include <functional>

class QObject;

namespace platform {

// Lets the pending window messages of the calling thread run once. On the
// interface thread this counts as a nested wait while it runs.
void pumpMessages();

// Runs `exec`, the program's main loop, as the outermost loop: loops are
// counted as waits only above its level. Without a main loop marked (tests
// drive events themselves), every event loop entered counts.
int runMainLoop(const std::function<int()>& exec);

// How many nested waits the interface thread is in at this moment; 0 on
// any other thread.
int nestedWaits();

// Calls `watcher` at every turn of the interface thread's event loops,
// nested or not, before their events run and before they sleep, and as
// pumpMessages begins and ends: so a wait is seen as it begins, before its
// first event, and its end at the latest at the outermost loop's first
// turn after it. The
// watcher compares nestedWaits() with the count it last judged by. An empty
// function stops the calls.
void setWaitWatcher(std::function<void()> watcher);

// Runs `act` once no more than `depth` nested waits are under way (none at
// all by default: from the outermost loop), and only while `context` lives:
// what must not happen inside a wait (closing a window that waiting code
// still uses) happens after the wait has returned. A window shown modally
// lives in a wait of its own: what it does after the waits it started runs at
// the depth of that wait.
void afterWaits(QObject* context, std::function<void()> act, int depth = 0);

// A wait of the interface thread that nothing else would end (a child it
// waits for): while the object lives, the program's ending calls `stop` as
// it begins (a signal that ends the program, or the answers say it ends),
// and `stop` makes the wait return.
class StoppedAtEnd {
 public:
  explicit StoppedAtEnd(std::function<void()> stop);
  ~StoppedAtEnd();
  StoppedAtEnd(const StoppedAtEnd&) = delete;
  StoppedAtEnd& operator=(const StoppedAtEnd&) = delete;

 private:
  std::function<void()> stop_;
  friend void stopWaitsAtEnd();
};

// Stops every wait a StoppedAtEnd stands for; the ending calls it.
void stopWaitsAtEnd();

}  // namespace platform
