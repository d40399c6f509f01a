#include "platform/console.h"

#include <QMetaObject>
#include <QProcessEnvironment>
#include <QStringList>

namespace platform {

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
    process_.kill();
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

  QStringList qargs;
  for (const std::string& a : args) qargs << QString::fromStdString(a);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : options.environment)
    env.insert(QString::fromStdString(name), QString::fromStdString(value));
  process_.setProcessEnvironment(env);
  process_.setWorkingDirectory(QString::fromStdString(options.workingFolder));
  process_.setStandardInputFile(QProcess::nullDevice());
  process_.setProgram(QString::fromStdString(program));
  process_.setArguments(qargs);
  process_.start(QIODevice::ReadOnly);
  if (program.empty() || !process_.waitForStarted(-1)) {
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
  if (running()) process_.kill();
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

}  // namespace platform
