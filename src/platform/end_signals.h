// The signals that end a program from outside (SIGTERM: a logout, a
// shutdown, kill; SIGHUP: its terminal gone; SIGINT: Ctrl+C) end it as its
// Exit does, asking nothing: what it holds (a recording's take) is saved as
// Exit saves it, and its temporaries go. The handler only writes a byte to a
// pipe; the interface thread reads it as an event of its loop and runs the
// program's own way out there.
#pragma once

#include <signal.h>
#include <functional>

class QSocketNotifier;

namespace platform {

// While one lives (made on the interface thread, once the application object
// exists), a first such signal answers every prompt unseen (see
// answerPromptsUnseen) and calls `exit`, which runs the program's Exit; later
// signals change nothing. A signal that the program was started with ignored
// (nohup) stays ignored. Its end gives the signals back their earlier ways.
// One at a time.
class EndingSignals {
 public:
  explicit EndingSignals(std::function<void()> exit);
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  std::function<void()> exit_;
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction before_[3] {};
  bool taken_[3] = {};
};

}  // namespace platform
