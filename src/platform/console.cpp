#include "platform/console.h"

#include <QFile>
#include <QMetaObject>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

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

}  // namespace

Console::Console(QObject* parent) : QObject(parent) {
  process_.setProcessChannelMode(QProcess::MergedChannels);
  connect(&process_, &QProcess::readyReadStandardOutput, this, [this] {
    all_ += process_.readAllStandardOutput().toStdString();
    emit output();
  });
  connect(&process_, &QProcess::finished, this, &Console::onFinished);
}

Console::~Console() {
  // No signal may reach listeners of an object being destroyed.
  process_.disconnect(this);
  if (process_.state() != QProcess::NotRunning) {
    kill();
    process_.waitForFinished(-1);
  }
}

bool Console::start(const std::string& program, const std::vector<std::string>& args,
                    const ConsoleOptions& options) {
  if (running()) return false;
  result_ = ConsoleResult{};
  all_.clear();
  taken_ = 0;
  finishSent_ = false;

  // QProcess holds the program and its arguments as text, which cannot carry
  // every byte a file name may hold. So QProcess only sets up the pipe and
  // the null input; then the child enters the working folder and replaces
  // itself with the program, given the argument and environment bytes as
  // they are.
  // Both vectors are made here, before the fork: the child only reads them.
  const std::string file = runnable(program);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  const ExecVector childArgs(std::move(argv));
  const ExecVector childEnv(childEnvironment(options.environment));
  if (!file.empty()) {
    const std::string& folder = options.workingFolder;
    process_.setChildProcessModifier([&] {
      // A group of its own, so that ending it ends whatever it started too
      // (an encoder named by a script that runs the real one as its child).
      ::setpgid(0, 0);
      if (folder.empty() || ::chdir(folder.c_str()) == 0)
        ::execve(file.c_str(), childArgs.get(), childEnv.get());
      ::_exit(127);
    });
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setProgram(QFile::decodeName(QByteArray::fromStdString(file)));
    process_.start(QIODevice::ReadOnly);
  }
  const bool started = !file.empty() && process_.waitForStarted(-1);
  process_.setChildProcessModifier({});
  if (!started) {
    // No child exists, so QProcess will not report an end: report it ourselves,
    // from the event loop like any other end.
    QMetaObject::invokeMethod(this, &Console::finish, Qt::QueuedConnection);
    return false;
  }
  result_.started = true;
  return true;
}

std::string Console::readAvailable() {
  all_ += process_.readAllStandardOutput().toStdString();
  std::string fresh = all_.substr(taken_);
  taken_ = all_.size();
  return fresh;
}

bool Console::running() const { return process_.state() != QProcess::NotRunning; }

bool Console::waitForFinished(int msecs) {
  if (process_.state() == QProcess::NotRunning) return true;
  return process_.waitForFinished(msecs);
}

void Console::kill() {
  if (!running()) return;
  // The child's group: while the child is not yet reaped, its number is
  // still its group's and no other's.
  const qint64 pid = process_.processId();
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
  process_.kill();
}

void Console::onFinished(int exitCode, QProcess::ExitStatus status) {
  result_.crashed = status == QProcess::CrashExit;
  result_.exitCode = result_.crashed ? -1 : exitCode;
  finish();
}

void Console::finish() {
  if (finishSent_) return;
  finishSent_ = true;
  all_ += process_.readAllStandardOutput().toStdString();
  result_.output = all_;
  emit finished();
}

ConsoleResult runAndCapture(const std::string& program, const std::vector<std::string>& args,
                            const ConsoleOptions& options) {
  Console console;
  if (!console.start(program, args, options)) return ConsoleResult{};
  console.waitForFinished(-1);
  return console.result();
}

bool holdsOutput(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)) &&
         std::filesystem::file_size(path, ec) > 0 && !ec;
}

}  // namespace platform
