// A clock that stands still until the test moves it. It is the clock in use
// for as long as it lives; threads of the code under test may read it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace testsupport {

class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(int64_t startMs = 0);
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // The time now; when a step is set, the clock then moves on by it, so
  // that a wait for a stretch of time ends without real waiting.
  int64_t nowMs() const override { return now_.fetch_add(step_); }
  void set(int64_t ms) { now_ = ms; }
  void advance(int64_t ms) { now_ += ms; }
  void stepEachRead(int64_t ms) { step_ = ms; }

 private:
  mutable std::atomic<int64_t> now_;
  std::atomic<int64_t> step_{0};
};

}  // namespace testsupport
