// The signals that end a program from outside (SIGTERM: a logout, a
// shutdown, kill; SIGHUP: its terminal gone; SIGINT: Ctrl+C). The handler
// only writes a byte to a pipe; the interface thread reads it as an event of
// its loop and runs the program's ending there (see platform/ending.h).
#pragma once

#include <signal.h>
#include <functional>

class QSocketNotifier;

namespace platform {

// Takes the signals: from now on each one waits in the pipe instead of
// taking its default action (ending the process on the spot). A signal
// that the program was started with ignored (nohup) stays ignored. Does
// nothing when they are taken already. Only system calls: it may run before
// anything else of the process (see CORVANE_TAKE_ENDING_SIGNALS_FIRST).
void takeEndingSignals();

// Whether a signal that ends the program has come since the signals were
// taken (and, once an EndingSignals object has given them back, since it
// did). Any thread may ask: a wait that the event loop does not see (a
// lock another program holds) ends on it.
bool endingSignalled();

// The signals taken (by this object, or before it by takeEndingSignals) for
// as long as it lives. Once `listen` has been called (on the interface
// thread, with the application object made), each signal calls `ended` from
// the event loop, also those that came before. Its end gives the signals
// back their earlier ways, unless takeEndingSignals took them before it:
// then they stay taken until the process exits, and a signal during the
// program's last code is not heard. One at a time.
class EndingSignals {
 public:
  EndingSignals();
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  void listen(std::function<void()> ended);

 private:
  std::function<void()> ended_;
  QSocketNotifier* notifier_ = nullptr;
  bool owner_ = false;  // this one gives the signals back
};

}  // namespace platform

// In a program's main.cpp: the signals are taken before anything else of the
// process runs, the libraries' own start-up included (the system's loader
// runs the executable's pre-initialisation functions first).
#define CORVANE_TAKE_ENDING_SIGNALS_FIRST                                                \
  [[gnu::used, gnu::section(".preinit_array")]] static void (*const takeSignalsFirst)( \
      int, char**, char**) = [](int, char**, char**) { platform::takeEndingSignals(); };
