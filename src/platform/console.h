// A console program run as a child with a pipe: it gets an argument vector
// (never a shell), its standard output and standard error come back merged in
// the order written, and it gets no standard input. Encoders and the comment
// writer run through it. Whatever the program starts ends with it: once it
// has ended, or is killed, every process it left is ended too, in its group
// or not (a session of its own, a child forked twice), and none is left
// unreaped.
#pragma once

#include <QObject>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace platform {

struct ConsoleOptions {
  // Variables added to (or replacing those of) the inherited environment,
  // such as {"LC_ALL", "C"}.
  std::vector<std::pair<std::string, std::string>> environment;
  // The child's working folder; empty keeps the caller's.
  std::string workingFolder;
};

// How a console child ended.
struct ConsoleResult {
  bool started = false;  // false: the program could not be started at all
  int exitCode = -1;     // the exit status of a child that ended normally
  bool crashed = false;  // the child died by a signal (or was killed)
  std::string output;    // everything it wrote, stdout and stderr merged

  // Started, ended by itself and returned 0.
  bool succeeded() const { return started && !crashed && exitCode == 0; }
};

// One run of a console child, driven by the event loop. `output` fires when
// new bytes can be taken with readAvailable(); `finished` fires exactly once
// per start(), also when the program could not be started.
class Console : public QObject {
  Q_OBJECT

 public:
  explicit Console(QObject* parent = nullptr);
  // A child still running is killed and reaped, without signals.
  ~Console() override;

  // Starts `program` with `args`. False when it could not be started; the
  // `finished` signal still follows, from the event loop. False, with no
  // signal, while the previous child is still running.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const ConsoleOptions& options = {});

  // The bytes written since the last call; never waits.
  std::string readAvailable();

  bool running() const;
  // Blocks until the child has ended (or `msecs` passed; -1 waits for ever).
  // True when it has ended.
  bool waitForFinished(int msecs = -1);
  // Waits until the child has ended, or `msecs` have passed (-1: no limit),
  // or the program begins to end: a wait the ending stops (see
  // platform/waits.h). On the interface thread it is a nested wait in which
  // events run, so that the signals that end the program are heard; on any
  // other thread it blocks. True when the child ended by itself; false when
  // the time ran out or the ending came first: the child is then killed,
  // with everything it started, and reaped, and counts as crashed.
  bool waitForEnd(int msecs = -1);
  // Ends the child at once (SIGKILL), with every process it started; it then
  // counts as crashed.
  void kill();

  // How the last run ended, with all of its output; valid after `finished`.
  const ConsoleResult& result() const { return result_; }

 signals:
  void output();
  void finished();

 private:
  // Takes what the pipe holds now; false once it has reached its end.
  bool readOutput();
  // Reaps the keeper when it has ended (or waiting for it, `block`); true
  // once it is reaped.
  bool reap(bool block);
  void finish();
  // Lets go of the last run's pipe and notifiers.
  void closeChannels();

  pid_t keeper_ = -1;   // the child's keeper (see console.cpp), until reaped
  int pipe_ = -1;       // the read end of the child's output
  int ended_ = -1;      // a descriptor that is readable once the keeper has ended
  QSocketNotifier* outputNotifier_ = nullptr;
  QSocketNotifier* endNotifier_ = nullptr;
  QTimer* endPoll_ = nullptr;  // where the system gives no such descriptor
  ConsoleResult result_;
  std::string all_;    // everything read from the pipe so far
  size_t taken_ = 0;   // how much of it readAvailable() has handed out
  bool finishSent_ = true;
};

// Runs `program` with `args` until it ends and returns how it ended with all
// of its output. It waits as Console::waitForEnd does: the program's ending
// kills the child, which then counts as crashed; once the ending has begun
// nothing is started (started false).
ConsoleResult runAndCapture(const std::string& program, const std::vector<std::string>& args,
                            const ConsoleOptions& options = {});

// Whether `path`, the file a child was given to write, holds an output: a
// regular file (not a link) that is not empty. A child that succeeded made its
// output only when it left one; no encoder or comment writer makes an empty
// file.
bool holdsOutput(const std::string& path);

}  // namespace platform
