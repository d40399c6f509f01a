#include "platform/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

#include "platform/prompter.h"

namespace platform {
namespace {

constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};

// The pipe from the handler to the interface thread.
int signalPipe[2] = {-1, -1};

void onEndingSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

EndingSignals::EndingSignals(std::function<void()> exit) : exit_(std::move(exit)) {
  if (signalPipe[0] >= 0 || !QCoreApplication::instance()) return;
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
    char bytes[64];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    notifier_->setEnabled(false);
    answerPromptsUnseen();
    exit_();
  });
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    if (::sigaction(kSignals[i], nullptr, &before_[i]) != 0 || before_[i].sa_handler == SIG_IGN)
      continue;
    taken_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

EndingSignals::~EndingSignals() {
  if (!notifier_) return;
  for (int i = 0; i < 3; ++i)
    if (taken_[i]) ::sigaction(kSignals[i], &before_[i], nullptr);
  delete notifier_;
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

}  // namespace platform
