/*
 * Polls a condition against an elapsed clock: spinUntil runs Qt events for up to 10 ms a pass,
 * waitUntil sleeps 1 ms without events, and spinFor spins on a condition that never holds. Each
 * asks the condition again after its loop, so the result reflects the state at the deadline.
 */
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) QThread::msleep(1);
  return done();
}

void spinFor(int ms) {
  spinUntil([] { return false; }, ms);
}

}  // namespace testsupport
