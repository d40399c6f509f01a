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

  int64_t nowMs() const override { return now_; }
  void set(int64_t ms) { now_ = ms; }
  void advance(int64_t ms) { now_ += ms; }

 private:
  std::atomic<int64_t> now_;
};

}  // namespace testsupport
