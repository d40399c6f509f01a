/*
 * Checks that platform::clock() follows real time in milliseconds, and that a
 * testsupport::FakeClock replaces it with a settable time only while it exists.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/fake_clock.h"

TEST(Clock, SystemClockMovesForward) {
  const int64_t before = platform::clock().nowMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t after = platform::clock().nowMs();
  // A 20 ms sleep must show as at least 20 ms, and well under 5000.
  EXPECT_GE(after - before, 20);
  EXPECT_LT(after - before, 5000);
}

TEST(Clock, FakeClockStandsInWhileItLives) {
  constexpr int64_t kFar = int64_t{1} << 60;  // far beyond any real uptime
  {
    testsupport::FakeClock fake(kFar);
    EXPECT_EQ(platform::clock().nowMs(), kFar);
    // advance moves the fake time forward by exactly the milliseconds given.
    fake.advance(1500);
    EXPECT_EQ(platform::clock().nowMs(), kFar + 1500);
  }
  EXPECT_LT(platform::clock().nowMs(), kFar) << "the system clock is back";
}
