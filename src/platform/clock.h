// The clock that measures elapsed time. It is monotonic: it never jumps with
// the time of day, so nothing breaks at midnight or when the user sets the
// clock. Tests install a clock of their own.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from an arbitrary fixed start; only differences mean anything.
  virtual int64_t nowMs() const = 0;
};

// The clock in use: the system's monotonic clock unless another was installed.
Clock& clock();

// Installs `c` (not owned) as the clock in use; nullptr restores the system's.
void setClock(Clock* c);

}  // namespace platform
