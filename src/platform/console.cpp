#include "platform/console.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/ending.h"
#include "platform/waits.h"

extern char** environ;

namespace platform {
namespace {

// A vector of NUL-terminated byte strings as execve takes it.
class ExecVector {
 public:
  explicit ExecVector(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// The inherited environment with `changes` added or put in place.
std::vector<std::string> childEnvironment(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name(*e, eq ? static_cast<size_t>(eq - *e) : std::strlen(*e));
    bool replaced = false;
    for (const auto& change : changes) replaced = replaced || change.first == name;
    if (!replaced) env.emplace_back(*e);
  }
  for (const auto& [name, value] : changes) env.push_back(name + "=" + value);
  return env;
}

// The program a name stands for: a path as it is, a bare name looked up in
// the folders of PATH as a shell would. "" when there is no such program.
std::string runnable(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos)
    return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

// --- The keeper ------------------------------------------------------------
// A console program runs below a keeper of its own, a copy of this process
// that never loads another program: it starts the program as its child, is
// the subreaper of everything below it (a process whose parent ends is
// handed to the keeper, not to the system's first process), and once the
// program has ended, or the console asks it to end (SIGTERM, as the signals
// that end a program do), it ends every process still below it, reaps them
// all and ends as the program did. So nothing that an encoder started
// outlives it: not a child in its group, not one that left it for a session
// of its own (setsid), not one forked twice, not one that ignores SIGTERM.
// The end of the process that made the keeper (killed outright, by SIGKILL
// too) tells it to end in the same way: nothing it keeps outlives that
// process, and no encoder goes on writing into a private folder that the
// next start sweeps away.
// It runs in a child made by fork of a process with threads, so it uses
// system calls only: no allocation, no lock, no library state.

// The decimal digits of `number` after `text`, at `at`; the new end.
size_t appendNumber(char* text, size_t at, long number) {
  char digits[24];
  size_t count = 0;
  do digits[count++] = static_cast<char>('0' + number % 10);
  while ((number /= 10) > 0);
  while (count > 0) text[at++] = digits[--count];
  text[at] = '\0';
  return at;
}

size_t appendText(char* text, size_t at, const char* more) {
  while (*more) text[at++] = *more++;
  text[at] = '\0';
  return at;
}

// Reads the file `path` into `text` (at most `room` - 1 bytes, NUL ended);
// -1 when it cannot be read.
ssize_t readSmallFile(const char* path, char* text, size_t room) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t used = 0;
  for (ssize_t n; used + 1 < room && (n = ::read(fd, text + used, room - 1 - used)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return -1;
    }
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  text[used] = '\0';
  return static_cast<ssize_t>(used);
}

// The parent of process `pid` as /proc/PID/stat tells it; -1 when gone.
pid_t parentOf(long pid) {
  char path[48];
  appendText(path, appendNumber(path, appendText(path, 0, "/proc/"), pid), "/stat");
  char stat[512];
  if (readSmallFile(path, stat, sizeof stat) <= 0) return -1;
  // "PID (NAME) STATE PPID ...": the name may hold anything, ')' too.
  const char* close = nullptr;
  for (const char* c = stat; *c; ++c)
    if (*c == ')') close = c;
  if (!close || !close[1] || !close[2] || !close[3]) return -1;
  long parent = 0;
  for (const char* c = close + 4; *c >= '0' && *c <= '9'; ++c) parent = parent * 10 + (*c - '0');
  return static_cast<pid_t>(parent);
}

// The children of this process (up to `room` of them): from the list the
// system keeps, else by a walk of /proc. -1 when neither can be read.
int listChildren(pid_t self, pid_t* pids, int room) {
  char path[64];
  appendText(path, appendNumber(path, appendText(path, 0, "/proc/self/task/"), self),
             "/children");
  char list[4096];
  int count = 0;
  if (readSmallFile(path, list, sizeof list) >= 0) {
    // Each number ends with a blank; one cut short by the end of the text
    // is no number (the next round reads it whole).
    long number = -1;
    for (const char* c = list; *c; ++c) {
      if (*c >= '0' && *c <= '9') {
        number = (number < 0 ? 0 : number * 10) + (*c - '0');
        continue;
      }
      if (number > 0 && count < room) pids[count++] = static_cast<pid_t>(number);
      number = -1;
    }
    return count;
  }
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return -1;
  alignas(8) char entries[4096];
  for (long n; (n = ::syscall(SYS_getdents64, proc, entries, sizeof entries)) > 0;) {
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
      at += entry->d_reclen;
      long pid = 0;
      const char* c = entry->d_name;
      for (; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
      if (*c || pid <= 0 || count >= room) continue;
      if (parentOf(pid) == self) pids[count++] = static_cast<pid_t>(pid);
    }
  }
  ::close(proc);
  return count;
}

// Ends every process below the keeper and reaps it: the children are
// killed, which hands their own children to the keeper, until none is left.
void endEverythingBelow(pid_t self, const sigset_t& watched) {
  pid_t children[256];
  while (true) {
    const int count = listChildren(self, children, 256);
    if (count < 0) return;  // nothing to go by: what is left goes on alone
    for (int i = 0; i < count; ++i) ::kill(children[i], SIGKILL);
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, count > 0 ? 0 : WNOHANG);
    if (ended < 0 && errno == ECHILD) return;
    if (ended == 0) {
      // One not listed yet: it is looked for again shortly.
      const struct timespec pause {0, 10'000'000};
      ::sigtimedwait(&watched, nullptr, &pause);
    }
  }
}

// The keeper, in the child just made by fork with every signal held back:
// starts `file` with `argv` and `envp` in `folder` (the caller's when empty)
// and keeps it, as above; the program gets the signal mask `before`. Never
// returns.
// `caller` is the process that made it.
[[noreturn]] void keep(const char* file, char* const* argv, char* const* envp, const char* folder,
                       const sigset_t& before, pid_t caller) {
  // The caller's end comes as SIGTERM, held back with every other signal
  // until it is waited for below; a caller that ended before this was in
  // place has handed the keeper to another parent already.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
  if (::getppid() != caller) ::_exit(127);
  // A group of its own, so that no signal to the caller's group reaches it.
  ::setpgid(0, 0);
  ::prctl(PR_SET_NAME, "corvane-keeper", 0, 0, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  // The caller's handlers are not the keeper's, nor the program's: each
  // signal the caller handles takes its default action again (one it
  // ignores stays ignored, as a program started by it would find it).
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction now {};
    if (number == SIGKILL || number == SIGSTOP || ::sigaction(number, nullptr, &now) != 0) continue;
    if ((now.sa_flags & SA_SIGINFO) || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN))
      ::sigaction(number, &byDefault, nullptr);
  }
  // The ends of its children come as SIGCHLD, whatever the caller did with it.
  ::sigaction(SIGCHLD, &byDefault, nullptr);
  sigset_t watched;
  ::sigemptyset(&watched);
  for (const int number : {SIGCHLD, SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&watched, number);
  ::sigprocmask(SIG_SETMASK, &watched, nullptr);
  if (*folder && ::chdir(folder) != 0) ::_exit(127);
  const pid_t program = ::_Fork();
  if (program == 0) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::execve(file, argv, envp);
    ::_exit(127);
  }
  if (program < 0) ::_exit(127);
  // The keeper holds nothing of the caller's.
  if (::close_range(3, ~0U, 0) != 0)
    for (int fd = 3; fd < 65536; ++fd) ::close(fd);
  const pid_t self = ::getpid();
  int status = 0;
  bool ended = false, told = false;
  while (!ended && !told) {
    const int got = ::sigwaitinfo(&watched, nullptr);
    if (got == SIGTERM || got == SIGHUP || got == SIGINT) told = true;
    int st = 0;
    for (pid_t done; (done = ::waitpid(-1, &st, WNOHANG)) > 0;)
      if (done == program) {
        status = st;
        ended = true;
      }
  }
  if (!ended) ::kill(program, SIGKILL);
  endEverythingBelow(self, watched);
  if (!told && WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  // Killed, or asked to end: it ends killed too, and counts as crashed.
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::kill(self, SIGKILL);
  ::_exit(127);
}

}  // namespace

Console::Console(QObject* parent) : QObject(parent) {}

Console::~Console() {
  // No signal may reach listeners of an object being destroyed.
  blockSignals(true);
  if (running()) {
    kill();
    waitForFinished(-1);
  }
  closeChannels();
}

void Console::closeChannels() {
  // Notifiers may be inside their own signal now: they go from the loop.
  for (QObject* notifier : {static_cast<QObject*>(outputNotifier_),
                            static_cast<QObject*>(endNotifier_), static_cast<QObject*>(endPoll_)})
    if (notifier) {
      notifier->disconnect(this);
      notifier->deleteLater();
    }
  if (outputNotifier_) outputNotifier_->setEnabled(false);
  if (endNotifier_) endNotifier_->setEnabled(false);
  if (endPoll_) endPoll_->stop();
  outputNotifier_ = nullptr;
  endNotifier_ = nullptr;
  endPoll_ = nullptr;
  if (pipe_ >= 0) ::close(pipe_);
  if (ended_ >= 0) ::close(ended_);
  pipe_ = ended_ = -1;
}

bool Console::start(const std::string& program, const std::vector<std::string>& args,
                    const ConsoleOptions& options) {
  if (running()) return false;
  closeChannels();
  result_ = ConsoleResult{};
  all_.clear();
  taken_ = 0;
  finishSent_ = false;

  // The program's path, its arguments and its environment reach it as the
  // bytes they are. Both vectors are made here, before the fork: the child
  // only reads them.
  const std::string file = runnable(program);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  const ExecVector childArgs(std::move(argv));
  const ExecVector childEnv(childEnvironment(options.environment));
  pid_t keeper = -1;
  int out[2] = {-1, -1};
  const int nothing = file.empty() ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nothing >= 0 && ::pipe2(out, O_CLOEXEC) == 0) {
    // Every signal waits until the keeper has put its own ways in place: one
    // that came before would run this program's handlers in the keeper.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t caller = ::getpid();
    keeper = ::fork();
    if (keeper == 0) {
      // No standard input; standard output and error into the pipe.
      ::dup2(nothing, 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      keep(file.c_str(), childArgs.get(), childEnv.get(), options.workingFolder.c_str(), before,
           caller);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(out[1]);
    if (keeper < 0) ::close(out[0]);
  }
  if (nothing >= 0) ::close(nothing);
  if (keeper < 0) {
    // No child exists: its end is reported all the same, from the event
    // loop like any other end.
    QMetaObject::invokeMethod(this, &Console::finish, Qt::QueuedConnection);
    return false;
  }
  keeper_ = keeper;
  pipe_ = out[0];
  ::fcntl(pipe_, F_SETFL, ::fcntl(pipe_, F_GETFL) | O_NONBLOCK);
  ended_ = static_cast<int>(::syscall(SYS_pidfd_open, keeper, 0));
  // Driven by the event loop where the thread has one; waitForFinished
  // reads and reaps by itself.
  if (QAbstractEventDispatcher::instance()) {
    outputNotifier_ = new QSocketNotifier(pipe_, QSocketNotifier::Read, this);
    connect(outputNotifier_, &QSocketNotifier::activated, this, [this] { readOutput(); });
    auto ended = [this] {
      if (reap(false)) finish();
    };
    if (ended_ >= 0) {
      endNotifier_ = new QSocketNotifier(ended_, QSocketNotifier::Read, this);
      connect(endNotifier_, &QSocketNotifier::activated, this, ended);
    } else {
      endPoll_ = new QTimer(this);
      endPoll_->setInterval(20);
      connect(endPoll_, &QTimer::timeout, this, ended);
      endPoll_->start();
    }
  }
  result_.started = true;
  return true;
}

bool Console::readOutput() {
  if (pipe_ < 0) return false;
  char bytes[65536];
  bool fresh = false, open = true;
  while (true) {
    const ssize_t n = ::read(pipe_, bytes, sizeof bytes);
    if (n > 0) {
      all_.append(bytes, static_cast<size_t>(n));
      fresh = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    break;
  }
  if (!open) {
    // Every writer has gone.
    if (outputNotifier_) outputNotifier_->setEnabled(false);
    ::close(pipe_);
    pipe_ = -1;
  }
  if (fresh) emit output();
  return open;
}

bool Console::reap(bool block) {
  if (keeper_ <= 0) return true;
  int status = 0;
  pid_t done;
  do done = ::waitpid(keeper_, &status, block ? 0 : WNOHANG);
  while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  const bool reaped = done == keeper_;
  result_.crashed = !reaped || WIFSIGNALED(status);
  result_.exitCode = reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  keeper_ = -1;
  if (endNotifier_) endNotifier_->setEnabled(false);
  if (endPoll_) endPoll_->stop();
  return true;
}

std::string Console::readAvailable() {
  readOutput();
  std::string fresh = all_.substr(taken_);
  taken_ = all_.size();
  return fresh;
}

bool Console::running() const { return keeper_ > 0; }

bool Console::waitForFinished(int msecs) {
  if (!running()) return true;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(msecs);
  while (!reap(false)) {
    int wait = -1;
    if (msecs >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    // Without a descriptor for the keeper's end, it is looked for often.
    if (ended_ < 0) wait = wait < 0 ? 20 : std::min(wait, 20);
    pollfd ready[2] = {{pipe_, POLLIN, 0}, {ended_, POLLIN, 0}};
    if (::poll(ready, 2, wait) > 0 && ready[0].revents != 0) readOutput();
  }
  finish();
  return true;
}

bool Console::waitForEnd(int msecs) {
  const QCoreApplication* app = QCoreApplication::instance();
  const bool inLoop = app && QThread::currentThread() == app->thread() &&
                      QAbstractEventDispatcher::instance() && (endNotifier_ || endPoll_);
  bool byItself = true;
  if (!inLoop) {
    byItself = waitForFinished(msecs);
  } else if (running()) {
    QEventLoop wait;
    connect(this, &Console::finished, &wait, &QEventLoop::quit);
    auto stop = [&] {
      byItself = false;
      wait.quit();
    };
    const StoppedAtEnd stoppedAtEnd(stop);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &wait, stop);
    if (msecs >= 0) limit.start(msecs);
    if (Ending::begun()) byItself = false;
    else wait.exec();
    disconnect(this, &Console::finished, &wait, nullptr);
  }
  if (running() && byItself) byItself = false;  // the loop ended for another reason
  if (!byItself && running()) {
    kill();
    waitForFinished(-1);
  }
  return byItself;
}

void Console::kill() {
  // The keeper ends the program and everything below it, then itself.
  if (running()) ::kill(keeper_, SIGTERM);
}

void Console::finish() {
  if (finishSent_) return;
  finishSent_ = true;
  readOutput();  // what the pipe still holds
  result_.output = all_;
  emit finished();
}

ConsoleResult runAndCapture(const std::string& program, const std::vector<std::string>& args,
                            const ConsoleOptions& options) {
  if (Ending::begun()) return ConsoleResult{};
  Console console;
  if (!console.start(program, args, options)) return ConsoleResult{};
  console.waitForEnd(-1);
  return console.result();
}

bool holdsOutput(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)) &&
         std::filesystem::file_size(path, ec) > 0 && !ec;
}

}  // namespace platform
