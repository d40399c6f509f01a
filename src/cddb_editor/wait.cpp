/*
 * Runs a nested event loop that a 20 ms timer polls, quitting it when the caller's condition holds
 * or the clock passes the limit. Nested waits stack through loop_, and each one puts its outer
 * loop back afterwards.
 */
#include "cddb_editor/wait.h"

#include <QEventLoop>
#include <QTimer>

#include "platform/clock.h"

namespace tovrlook {
namespace {

// How often a wait looks at its clock and its condition.
constexpr int kLookMs = 20;

}  // namespace

bool Wait::run(int ms, const std::function<bool()>& over) {
  const int64_t start = platform::clock().nowMs();
  auto timeUp = [&] { return ms >= 0 && platform::clock().nowMs() - start >= ms; };
  // A condition met up front returns false without entering a loop.
  if (over()) return false;
  QEventLoop loop;
  QEventLoop* outer = loop_;
  loop_ = &loop;
  ++depth_;
  bool ranOut = false;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (over()) {
      loop.quit();
    } else if (timeUp()) {
      ranOut = true;
      loop.quit();
    }
  });
  look.start(kLookMs);
  loop.exec();
  --depth_;
  loop_ = outer;
  return ranOut;
}

void Wait::wake() {
  if (loop_) QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
}

}  // namespace tovrlook
