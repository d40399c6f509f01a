#include "platform/waits.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <vector>

namespace platform {
namespace {

int outermostLevel = 0;  // the loop level of the program's main loop while it runs
int pumping = 0;         // passes of pumpMessages under way on the interface thread
std::function<void()> watcher;
bool runScheduled = false;  // the acts that wait for the end of the waits are due
QPointer<QAbstractEventDispatcher> hookedTo;

struct Pending {
  QPointer<QObject> context;
  std::function<void()> act;
  int depth = 0;  // the waits that may still be under way when it runs
};
std::vector<Pending> pending;

std::vector<StoppedAtEnd*> stoppedAtEnd;  // the waits that the ending stops

// What the dispatcher's signals and the queued runs are delivered to. It
// lives as long as this code: where the code is part of a library that its
// host unloads again (the normalizer control), the object goes with it and
// takes its connections and queued calls along, so that nothing calls into
// code that is gone.
QObject& receiver() {
  static QObject one;
  return one;
}

bool onInterfaceThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Some act waits for no more waits than are under way now.
bool anyDue() {
  const int now = nestedWaits();
  return std::any_of(pending.begin(), pending.end(),
                     [now](const Pending& p) { return p.depth >= now; });
}

// Runs the acts whose waits have ended, from the loop itself rather than
// from inside the dispatcher's signal. When a new wait has begun before
// that, they wait for its end.
void runPendingSoon() {
  if (runScheduled) return;
  runScheduled = true;
  QMetaObject::invokeMethod(
      &receiver(),
      [] {
        runScheduled = false;
        const int now = nestedWaits();
        std::vector<Pending> due;
        for (auto it = pending.begin(); it != pending.end();) {
          if (it->depth >= now) {
            due.push_back(std::move(*it));
            it = pending.erase(it);
          } else {
            ++it;
          }
        }
        for (Pending& p : due)
          if (p.context) p.act();
      },
      Qt::QueuedConnection);
}

// A turn of a loop: the watcher looks at the count of waits, and what waited
// for the end of the waits above it runs.
void notice() {
  if (!onInterfaceThread()) return;
  // A copy: the watcher may replace itself.
  if (std::function<void()> w = watcher) w();
  if (anyDue()) runPendingSoon();
}

// Every loop of the interface thread, nested or not, tells its dispatcher's
// signals before it runs events and before it sleeps: there the watcher
// looks at the count.
void hook() {
  if (!onInterfaceThread()) return;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher || dispatcher == hookedTo) return;
  hookedTo = dispatcher;
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &receiver(), notice,
                   Qt::DirectConnection);
  QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &receiver(), notice,
                   Qt::DirectConnection);
}

}  // namespace

void pumpMessages() {
  if (!QCoreApplication::instance()) return;
  if (!onInterfaceThread()) {
    QCoreApplication::processEvents();
    return;
  }
  hook();
  {
    struct Count {
      Count() { ++pumping; }
      ~Count() { --pumping; }
    } counted;
    notice();
    QCoreApplication::processEvents();
  }
  notice();
}

int runMainLoop(const std::function<int()>& exec) {
  const int saved = outermostLevel;
  outermostLevel = QThread::currentThread()->loopLevel() + 1;
  hook();
  const int status = exec();
  outermostLevel = saved;
  return status;
}

int nestedWaits() {
  if (!onInterfaceThread()) return 0;
  return std::max(0, QThread::currentThread()->loopLevel() - outermostLevel) + pumping;
}

void setWaitWatcher(std::function<void()> w) {
  watcher = std::move(w);
  hook();
}

void afterWaits(QObject* context, std::function<void()> act, int depth) {
  hook();
  pending.push_back({context, std::move(act), depth});
  if (nestedWaits() <= depth) runPendingSoon();
}

StoppedAtEnd::StoppedAtEnd(std::function<void()> stop) : stop_(std::move(stop)) {
  stoppedAtEnd.push_back(this);
}

StoppedAtEnd::~StoppedAtEnd() { std::erase(stoppedAtEnd, this); }

void stopWaitsAtEnd() {
  // A copy: a stop may end a wait, and so another entry, at once.
  const std::vector<StoppedAtEnd*> waits = stoppedAtEnd;
  for (StoppedAtEnd* wait : waits)
    if (std::find(stoppedAtEnd.begin(), stoppedAtEnd.end(), wait) != stoppedAtEnd.end() &&
        wait->stop_)
      wait->stop_();
}

}  // namespace platform
