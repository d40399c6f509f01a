// Processes that tests of files need: a step run as an ordinary user, the
// number of a process that no longer runs, the name of a temporary file
// such a process left, and a recording program ended by a signal.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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

// Starts `program` (which records from the sound input into the capture
// folder of this test's settings folder) with `arguments` and the
// environment of this process and `environment`; once its take holds a
// second of sound at 44,100 Hz in stereo, sends it `signal` and waits for
// it to end. "" when it ended by itself with status 0; else what went wrong.
std::string recordUntilSignal(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              int signal);

// Starts `program` with `arguments` and the environment of this process,
// and sends it `signal` as soon as it has taken the signals that end a
// program (while its start is still under way), then waits for it to end.
// "" when it ended by itself with status 0; else what went wrong.
std::string signalAtStart(const std::string& program, const std::vector<std::string>& arguments,
                          int signal);

// Another program that holds the lock of a folder (an flock on the folder's
// descriptor, as another user's `flock FOLDER sleep 20` does): from
// construction, which returns once it holds it, until letGo() or the end.
class FolderLockHolder {
 public:
  explicit FolderLockHolder(const std::string& folder);
  ~FolderLockHolder();
  FolderLockHolder(const FolderLockHolder&) = delete;
  FolderLockHolder& operator=(const FolderLockHolder&) = delete;

  // It held the lock from its start.
  bool holds() const { return holds_; }
  // Lets go of the lock and ends; returns once it has.
  void letGo();

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // closing it tells the holder to let go
  bool holds_ = false;
};

// The processes that this process started and that still run (neither
// ended nor reaped), each with its command line (words joined by blanks). A
// stand-in that stays (one that sleeps) is seen here from the moment it was
// started.
std::vector<std::pair<pid_t, std::string>> childProcesses();

// Ends the child processes `children` (SIGKILL; one that leads a process
// group, with its group), and waits for each.
void endChildren(const std::vector<std::pair<pid_t, std::string>>& children);

// A saved take of at least a second at 44,100 Hz in stereo, whose header
// tells the length of its sound.
::testing::AssertionResult isSavedTake(const std::string& path);

}  // namespace testsupport
