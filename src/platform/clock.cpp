/*
 * Gives the system's steady clock in whole milliseconds, unless a test has installed another
 * clock.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {
namespace {

class SteadyClock : public Clock {
 public:
  int64_t nowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

// Not owned; the caller keeps it alive while installed.
Clock* installed = nullptr;

}  // namespace

Clock& clock() {
  static SteadyClock steady;
  return installed ? *installed : steady;
}

void setClock(Clock* c) { installed = c; }

}  // namespace platform
