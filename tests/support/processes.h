// Processes that tests of files need: a step run as an ordinary user, the
// number of a process that no longer runs, and the name of a temporary file
// such a process left.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// Runs `step` as an ordinary user and gives its result. Root may write any
// file, and CI may run as root: then the step runs in a child process with the
// user and group of "nobody" (whatever it leaves in memory is lost; files are
// what count), else in this process. The files the step uses must be
// reachable for that user. std::nullopt when no ordinary user can be had
// here; the test then skips.
std::optional<bool> runAsOrdinaryUser(const std::function<bool()>& step);

// The number of a child process that has ended and been reaped.
pid_t goneProcess();

// A name as this process would give a temporary file of `kind`, but of the
// process `gone`, which no longer runs.
std::string goneWritersName(const std::string& kind, pid_t gone);

}  // namespace testsupport
