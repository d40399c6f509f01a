// Pipes in a file's place, for the tests of what opens files: a call that
// waits for a pipe's writer fails the test instead of holding it for ever.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Runs `call`, which opens the pipe (FIFO) at `pipe`, on a thread of its own,
// and tells whether it returned by itself, without a writer at the pipe's
// other end. A call that still waits after a generous ceiling (a minute) is
// let go by a writer that opens the other end and closes it, and the result
// is false.
bool returnsWithoutAWriter(const std::string& pipe, const std::function<void()>& call);

// The same for a call that may open the pipe at `pipe` to read or to write:
// one that still waits after the ceiling is let go also by a reader that
// stays until the call has returned (what was written goes into the pipe).
bool returnsWithoutAPeer(const std::string& pipe, const std::function<void()>& call);

}  // namespace testsupport
