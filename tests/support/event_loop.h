// Letting the event loop run in a test while a backend does its work.
#pragma once

#include <functional>

namespace testsupport {

// Lets events run until `done` holds or `timeoutMs` have passed; what `done`
// says at the end.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// Looks every millisecond, without running events, until `done` holds (work
// on another thread or in another process makes it so) or `timeoutMs` have
// passed, a guard against a hang; what `done` says at the end.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// Lets events run for `ms` milliseconds, so that a late event would be seen.
void spinFor(int ms);

}  // namespace testsupport
