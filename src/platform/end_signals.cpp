#include "platform/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace platform {
namespace {

constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};

// The pipe from the handler to the interface thread, and the ways the
// signals had before they were taken.
int signalPipe[2] = {-1, -1};
struct sigaction before[3];
bool taken[3];
bool owned = false;  // an EndingSignals object gives them back
bool takenFirst = false;  // by the program's first code: they stay taken until it exits
// A signal came. Lock-free, so that the handler may set it.
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onEndingSignal(int) {
  const int saved = errno;
  signalled = true;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool endingSignalled() { return signalled; }

void takeEndingSignals() {
  if (signalPipe[0] >= 0) return;
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    taken[i] = false;
    if (::sigaction(kSignals[i], nullptr, &before[i]) != 0 || before[i].sa_handler == SIG_IGN)
      continue;
    taken[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

EndingSignals::EndingSignals() {
  if (owned) return;
  takenFirst = signalPipe[0] >= 0;
  takeEndingSignals();
  owner_ = owned = signalPipe[0] >= 0;
}

void EndingSignals::listen(std::function<void()> ended) {
  ended_ = std::move(ended);
  if (!owner_ || notifier_ || !QCoreApplication::instance()) return;
  // Every signal is heard: one that comes while the ending already runs may
  // find a wait that began since the first.
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
    char bytes[64];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    // A copy: what it runs may end this object.
    if (std::function<void()> ended = ended_) ended();
  });
}

EndingSignals::~EndingSignals() {
  if (!owner_) return;
  delete notifier_;
  owned = false;
  // Taken first, they stay taken while the program's last code runs after
  // its ending: a signal then waits in the pipe unread, instead of ending
  // the process by its default action with a status that says it was
  // killed.
  if (takenFirst) return;
  for (int i = 0; i < 3; ++i)
    if (taken[i]) ::sigaction(kSignals[i], &before[i], nullptr);
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
  signalled = false;
}

}  // namespace platform
