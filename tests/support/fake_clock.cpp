#include "support/fake_clock.h"

namespace testsupport {

FakeClock::FakeClock(int64_t startMs) : now_(startMs) { platform::setClock(this); }

FakeClock::~FakeClock() { platform::setClock(nullptr); }

}  // namespace testsupport
