/*
 * Helpers for tests that need other processes. They fork to run a step as nobody, keep a child
 * that holds a folder's flock until told to let go, give the number of a reaped child, and build
 * the name of a temporary file such a process left. The recording program is driven through
 * QProcess: the code waits on the take's size, or on /proc, until the signal can be sent. Other
 * helpers check a saved WAV header and list or kill this process's children found under /proc.
 */
#include "support/processes.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "platform/acm_wave.h"
#include "platform/atomic_file.h"
#include "platform/mci_wave.h"
#include "support/event_loop.h"
#include "support/test_env.h"

namespace testsupport {

std::optional<bool> runAsOrdinaryUser(const std::function<bool()>& step) {
  if (::geteuid() != 0) return step();
  const passwd* nobody = ::getpwnam("nobody");
  // 65534 is used when the password database has no entry for nobody.
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  constexpr int kCannotDrop = 77;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // The group is changed before the user, since after setuid the child could no longer change
    // it. The geteuid check catches a drop that reported success but left the child as root.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
        ::geteuid() == 0)
      ::_exit(kCannotDrop);
    ::_exit(step() ? 0 : 1);
  }
  int status = 0;
  // A child that crashed or was killed counts as a failed step, not as a missing ordinary user.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  // The exit code 77 tells a failed drop apart from a step that returned false (exit code 1).
  if (WEXITSTATUS(status) == kCannotDrop) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

FolderLockHolder::FolderLockHolder(const std::string& folder) {
  int ready[2], release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  // If fork fails, pid_ is -1: nothing is read, held stays '0' and holds() is false.
  pid_ = ::fork();
  if (pid_ == 0) {
    // System calls only: this is a copy of a process with threads.
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // flock without LOCK_NB waits while someone else holds the lock, so the constructor waits too.
    const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    char c;
    // Blocks until the parent closes its end and the read sees the end of the pipe; the lock goes
    // away when this process exits.
    while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char held = '0';
  if (pid_ > 0)
    while (::read(ready[0], &held, 1) < 0 && errno == EINTR) {
    }
  ::close(ready[0]);
  // If the child died before writing, the read sees the end of the pipe and held stays '0'.
  holds_ = held == '1';
}

FolderLockHolder::~FolderLockHolder() { letGo(); }

// A second call does nothing, since both fields are reset to -1.
void FolderLockHolder::letGo() {
  if (release_ >= 0) ::close(release_);
  release_ = -1;
  if (pid_ > 0)
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  pid_ = -1;
}

pid_t goneProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  if (child > 0) ::waitpid(child, nullptr, 0);
  // -1 when fork failed.
  return child;
}

std::string goneWritersName(const std::string& kind, pid_t gone) {
  // The process field (the third after the kind) replaced.
  std::string name = platform::ownName(kind);
  size_t at = name.find('-', std::string(".corvane-").size() + kind.size() + 1);  // after the machine
  at = name.find('-', at + 1);                                                   // after the boot
  const size_t end = name.find('-', at + 1);
  char pid[32];
  // The process number is written in hex, so 4660 becomes "1234" in the name.
  std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(gone));
  return name.replace(at + 1, end - at - 1, pid);
}

namespace {

// A second of sound at 44,100 Hz in stereo, 16 bits.
constexpr uint64_t kSecond = 176400;

// The bytes of sound in the take that the capture folder holds while it is
// recorded; 0 while there is none.
uint64_t soundCaptured() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Only the first take whose name matches is measured, and its 44 header bytes are subtracted. A
  // missing folder, or a file whose size cannot be read, gives 0.
  for (const auto& entry : fs::directory_iterator(platform::CaptureFolder(), ec))
    if (entry.path().filename().string().starts_with(".corvane-take-")) {
      const uintmax_t size = entry.file_size(ec);
      return !ec && size > 44 ? size - 44 : 0;
    }
  return 0;
}

// Sends the running `process` `signal` and waits for it to end: "" when it
// ended by itself with status 0; else what went wrong.
std::string endWithSignal(QProcess& process, int signal) {
  ::kill(static_cast<pid_t>(process.processId()), signal);
  // After a minute, a process that still runs is killed and reaped before the failure is returned.
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return "it goes on after the signal";
  }
  if (process.exitStatus() != QProcess::NormalExit) return "the signal killed it";
  if (process.exitCode() != 0) return "it ended with status " + std::to_string(process.exitCode());
  return {};
}

}  // namespace

std::string recordUntilSignal(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              int signal) {
  QProcess process;
  // The given variables are laid over this process's environment, replacing any of the same name.
  QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : environment)
    variables.insert(QString::fromStdString(name), QString::fromStdString(value));
  process.setProcessEnvironment(variables);
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  process.start(QString::fromStdString(program), list);
  if (!process.waitForStarted()) return "it does not start";
  waitUntil([&] { return soundCaptured() >= kSecond || process.state() == QProcess::NotRunning; });
  // Checked again after the wait, since either condition ends it; stderr tells why the program
  // ended early.
  if (process.state() != QProcess::Running)
    return "it ended before it recorded: " + process.readAllStandardError().toStdString();
  if (soundCaptured() < kSecond) return "it records nothing";
  return endWithSignal(process, signal);
}

namespace {

// Whether process `pid` catches `signal` (its handler is installed).
bool catches(pid_t pid, int signal) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("\nSigCgt:");
  if (at == std::string::npos) return false;
  // At offset 8 follow a tab and sixteen hex digits, which stoull reads after skipping the blank.
  // Signal n is bit n - 1, so SIGINT (2) is bit 1.
  const unsigned long long mask = std::stoull(status.substr(at + 8, 17), nullptr, 16);
  return (mask >> (signal - 1)) & 1;
}

}  // namespace

std::string signalAtStart(const std::string& program, const std::vector<std::string>& arguments,
                          int signal) {
  QProcess process;
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  process.start(QString::fromStdString(program), list);
  if (!process.waitForStarted()) return "it does not start";
  const auto pid = static_cast<pid_t>(process.processId());
  // Waits until the handler shows in SigCgt, so that the signal reaches the program's own handler
  // rather than its default action.
  waitUntil([&] { return catches(pid, signal) || process.state() == QProcess::NotRunning; });
  if (process.state() != QProcess::Running) return "it ended by itself";
  if (!catches(pid, signal)) {
    process.kill();
    process.waitForFinished();
    return "it never takes the signal";
  }
  return endWithSignal(process, signal);
}

::testing::AssertionResult isSavedTake(const std::string& path) {
  if (!std::filesystem::exists(path)) return ::testing::AssertionFailure() << path << " is not there";
  const std::string saved = readFile(path);
  if (saved.size() < 44 + kSecond)
    return ::testing::AssertionFailure() << path << " holds " << saved.size() << " bytes";
  // The expected header is built from the data size the file really has, so a header with another
  // length fails.
  if (saved.substr(0, 44) != platform::WaveHeader(platform::PcmFmtPayload({44100, 2, 16}),
                                                  static_cast<uint32_t>(saved.size() - 44)))
    return ::testing::AssertionFailure() << path << " has another header";
  return ::testing::AssertionSuccess();
}

std::vector<std::pair<pid_t, std::string>> childProcesses() {
  std::vector<std::pair<pid_t, std::string>> children;
  const pid_t self = ::getpid();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only the numeric entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The parent is the second field after the command's name in parentheses.
    const std::string stat = readFile(entry.path().string() + "/stat");
    // The command name may contain blanks or parentheses, hence the search for the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    // Zombies have ended but have not been reaped, so they are left out.
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 ||
        parent != self || state == 'Z')
      continue;
    std::string command = readFile(entry.path().string() + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    children.emplace_back(static_cast<pid_t>(std::stoi(name)), command);
  }
  return children;
}

void endChildren(const std::vector<std::pair<pid_t, std::string>>& children) {
  // A child whose process group id equals its own pid leads its group, and the negative pid sends
  // SIGKILL to the whole group. waitpid then reaps the child.
  for (const auto& [pid, command] : children) {
    // A child that leads a group of its own goes with what it started.
    ::kill(::getpgid(pid) == pid ? -pid : pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

}  // namespace testsupport
