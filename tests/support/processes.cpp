#include "support/processes.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/atomic_file.h"

namespace testsupport {

std::optional<bool> runAsOrdinaryUser(const std::function<bool()>& step) {
  if (::geteuid() != 0) return step();
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  constexpr int kCannotDrop = 77;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
        ::geteuid() == 0)
      ::_exit(kCannotDrop);
    ::_exit(step() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  if (WEXITSTATUS(status) == kCannotDrop) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

pid_t goneProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return child;
}

std::string goneWritersName(const std::string& kind, pid_t gone) {
  // The process field (the third after the kind) replaced.
  std::string name = platform::ownName(kind);
  size_t at = name.find('-', std::string(".corvane-").size() + kind.size() + 1);  // after the machine
  at = name.find('-', at + 1);                                                   // after the boot
  const size_t end = name.find('-', at + 1);
  char pid[32];
  std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(gone));
  return name.replace(at + 1, end - at - 1, pid);
}

}  // namespace testsupport
