#include "engine/console_encoder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include "common/diskspace.h"
#include "common/helpers.h"
#include "common/state.h"
#include "engine/command_line.h"
#include "engine/frmEncoder.h"
#include "engine/frmLame.h"
#include "engine/run_rules.h"
#include "engine/settings_values.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace corvane {
namespace {

// How often a running encoder is checked for a stop request that came as the
// bare flag.
constexpr int kStopPollMs = 100;

const platform::ConsoleOptions& childOptions() {
  static const platform::ConsoleOptions options{{{"LC_ALL", "C"}}, {}};
  return options;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The full path of a console program: `name` (".exe" dropped) in `folder`,
// else wherever ProgramPath finds it. Empty when it is nowhere.
std::string consoleProgram(const std::string& folder, const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find('/') == std::string::npos && !folder.empty()) {
    const std::string here = platform::ProgramPath(AddBackslash(folder) + name);
    if (!here.empty()) return here;
  }
  return platform::ProgramPath(name);
}

// The last line of a text that holds more than blanks, trimmed.
std::string lastLine(const std::string& text) {
  size_t end = text.size();
  while (end > 0) {
    const size_t start = text.find_last_of("\r\n", end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    const std::string line = Trimmed(text.substr(from, end - from));
    if (!line.empty()) return line;
    if (start == std::string::npos) break;
    end = start;
  }
  return std::string();
}

// Where the escape sequence that starts at `at` (an ESC) ends: one past its
// last byte. CSI sequences (ESC [, parameter and intermediate bytes, a final
// byte), the string sequences OSC, DCS, SOS, PM and APC (up to BEL or ESC \),
// and the short ones (ESC, intermediate bytes, a final byte). A sequence cut
// short ends before the byte that does not belong to it.
size_t escapeEnd(const std::string& text, size_t at) {
  auto within = [&text](size_t i, char low, char high) {
    return i < text.size() && text[i] >= low && text[i] <= high;
  };
  size_t i = at + 1;
  if (i >= text.size()) return i;
  const char kind = text[i];
  if (kind == '[') {
    ++i;
    while (within(i, 0x20, 0x3F)) ++i;
    return within(i, 0x40, 0x7E) ? i + 1 : i;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    for (++i; i < text.size(); ++i) {
      if (text[i] == '\a') return i + 1;
      if (text[i] == '\x1b') return text.compare(i, 2, "\x1b\\") == 0 ? i + 2 : i;
    }
    return i;
  }
  while (within(i, 0x20, 0x2F)) ++i;
  return within(i, 0x30, 0x7E) ? i + 1 : i;
}

// A text as a text box shows it: each line decoded as a path is shown (the
// encoder's words name the files it was given by their bytes).
QString displayText(const std::string& text) {
  return QString::fromStdString(platform::decodeText(OutputWindowText(text)));
}

// The console runner: one encoder child at a time, its start-up check, its
// progress and its end.
class Runner : public QObject {
 public:
  Runner() : QObject(QCoreApplication::instance()) {
    connect(&console_, &platform::Console::output, this, &Runner::onOutput);
    connect(&console_, &platform::Console::finished, this, &Runner::onFinished);
    stopPoll_.setInterval(kStopPollMs);
    connect(&stopPoll_, &QTimer::timeout, this, &Runner::checkStop);
  }

  void start(const std::string& folder, const std::vector<std::string>& command,
             std::function<void(bool)> done) {
    done_ = std::move(done);
    ogg_ = IsOggProgram(command.empty() ? std::string() : command[0]);
    startup_.clear();
    startupOver_ = false;
    pending_.clear();
    const std::vector<std::string> args(command.begin() + std::min<size_t>(1, command.size()),
                                        command.end());

    const std::string name = command.empty() ? std::string() : command[0];
    const std::string program = consoleProgram(folder, name);
    if (program.empty() || !console_.start(program, args, childOptions())) {
      // The console reports the end of a child that did not start; a missing
      // program never reaches it.
      corvane::run().EncoderErrorText = "Encoder Error: cannot start " + name;
      if (program.empty()) QTimer::singleShot(0, this, [this] { finish(false); });
      return;
    }
    stopPoll_.start();
    checkStop();
  }

  bool running() const { return console_.running(); }

  // Ends the child now and waits for it; its end is reported before this
  // returns.
  void killAndWait() {
    console_.kill();
    console_.waitForFinished(-1);
  }

  void checkStop() {
    if (encoder().EncoderStopFlag) console_.kill();
  }

 private:
  // What the encoder prints drives the bars only: its banner, up to the
  // header of its progress lines ("Frame" for LAME, "Opening" for oggenc),
  // is passed over, so that a percent sign in a file name it echoes moves
  // nothing. An encoder kept quiet by its switches prints neither.
  void onOutput() {
    std::string fresh = console_.readAvailable();
    if (!startupOver_) {
      startup_ += fresh;
      const size_t marker = lower(startup_).find(ogg_ ? "opening" : "frame");
      if (marker == std::string::npos) return;
      startupOver_ = true;
      fresh = startup_.substr(marker);
    }
    parse(fresh);
    checkStop();
  }

  // The encoder succeeded when it ended by itself with exit status 0; what
  // it printed is never the verdict (the caller then looks for its file).
  void onFinished() {
    stopPoll_.stop();
    if (!console_.result().started) {
      finish(false);
      return;
    }
    const std::string rest = console_.readAvailable();
    if (startupOver_) parse(rest + "\n");  // "\n" ends a last line that had no line end
    const platform::ConsoleResult& r = console_.result();
    bool ok = r.succeeded();
    if (!ok && !encoder().EncoderStopFlag) {
      // An encoder that failed before its progress began tells why in what
      // it printed (a switch it does not know, a file it cannot read); one
      // that failed on the way, in its last line.
      std::string text = startup_ + rest;
      if (startupOver_ || Trimmed(text).empty()) {
        text = "Encoder Error: ";
        text += r.crashed ? "ended by a signal" : "exit status " + std::to_string(r.exitCode);
        const std::string last = lastLine(r.output);
        if (!last.empty()) text += "\r\n" + last;
      }
      corvane::run().EncoderErrorText = text;
    }
    if (encoder().EncoderStopFlag) ok = false;
    finish(ok);
  }

  // Cuts the output into lines at CR and LF and reads each complete one.
  void parse(const std::string& text) {
    pending_ += text;
    size_t start = 0;
    for (size_t end; (end = pending_.find_first_of("\r\n", start)) != std::string::npos;
         start = end + 1)
      take(pending_.substr(start, end - start));
    pending_.erase(0, start);
  }

  void take(const std::string& line) {
    const std::optional<ProgressReading> reading = readProgress(line, ogg_);
    if (!reading) return;
    EncoderState& e = encoder();
    e.ProgressText = reading->text;
    e.ProgressPercent = reading->percent;
    if (reading->moves && EncoderLoaded()) frmEncoder().showProgress(reading->percent / 100.0);
  }

  void finish(bool ok) {
    encoder().EncoderStopFlag = false;
    if (auto done = std::move(done_)) {
      done_ = nullptr;
      done(ok);
    }
  }

  platform::Console console_;
  QTimer stopPoll_;
  std::function<void(bool)> done_;
  bool ogg_ = false;
  std::string startup_;     // the banner, until the progress header comes
  bool startupOver_ = false;
  std::string pending_;     // the unfinished last line
};

Runner& runner() {
  static QPointer<Runner> instance;
  if (!instance) instance = new Runner();
  return *instance;
}

// The job being encoded.
struct Job {
  std::string source;  // the source file (CurrentSource)
  std::string folder;  // the private folder beside OutputPath that holds
                       // `target`; "" once it is removed
  std::string target;  // the temporary file the encoder writes, in `folder`;
                       // "" once it is placed or removed
  std::string writeProblem;  // why the output folder takes no file, when
                             // that made the encode fail
};

Job& job() {
  static Job j;
  return j;
}

bool samePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

// The private folder goes with whatever the encoder left in it: its output
// when that was not placed, and any file, folder or link of other names.
void removeTarget(Job& j) {
  if (!j.folder.empty()) platform::removeScratchFolder(j.folder);
  j.target.clear();
  j.folder.clear();
}

// What is wrong with what the encoder left under the name it was given:
// "" when it is its whole output.
std::string outputProblem(const std::string& path) {
  struct stat output {};
  if (::lstat(path.c_str(), &output) != 0) return "no output file";
  if (!S_ISREG(output.st_mode)) return "the output is not a file";
  return output.st_size == 0 ? "empty output file" : "";
}

// The run goes on with its next job from the event loop; nothing follows
// once the main window, and the run with it, is gone.
void goOn() {
  QTimer::singleShot(0, &frmEncoder(), [] { frmEncoder().nextFile(); });
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// An encoder that is not started: its outcome comes from the event loop, as
// every outcome does, and uses up a stop request as the end of an encode does.
void refuse(std::function<void(bool)> done) {
  QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done)] {
    encoder().EncoderStopFlag = false;
    done(false);
  });
}

// LAME's switches with which it takes several input files and names each
// output itself, beside its input or in a folder of the switch's.
bool namesOutputsItself(const std::string& word) {
  const std::string name = lower(word);
  return name == "--nogap" || name == "--nogapout";
}

// The program whose output ShowConsoleOutput waits for, while it runs.
platform::Console*& outputShown() {
  static platform::Console* console = nullptr;
  return console;
}

}  // namespace

std::string OutputWindowText(const std::string& output) {
  std::string shown;
  shown.reserve(output.size());
  for (size_t i = 0; i < output.size();) {
    const char c = output[i];
    if (c == '\x1b') {
      i = escapeEnd(output, i);
      continue;
    }
    ++i;
    if (c == '\r') {
      if (i < output.size() && output[i] == '\n') ++i;
      shown += '\n';
    } else if (c == '\n' || c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) {
      shown += c;
    }
  }
  return shown;
}

std::optional<ProgressReading> readProgress(const std::string& piece, bool ogg) {
  if (piece.size() < 5) return std::nullopt;
  const size_t p = piece.find('%');
  if (p == std::string::npos) return std::nullopt;
  std::string text;
  if (!ogg) {
    text = piece.substr(p >= 2 ? p - 2 : 0, std::min<size_t>(p, 2));
  } else if (p >= 4) {
    text = piece.substr(p - 4, 4);
  } else {
    // The first "%" stands too early to have a number before it.
    const size_t q = piece.find('%', p + 1);
    if (q == std::string::npos) return std::nullopt;
    text = q >= 4 ? piece.substr(q - 4, 4) : piece.substr(0, q);
  }
  ProgressReading reading;
  reading.text = Trimmed(text);
  reading.percent = static_cast<int>(std::nearbyint(leadingNumber(reading.text)));
  if (reading.percent == 0) reading.percent = 1;
  reading.moves = leadingNumber(reading.text.substr(0, 4)) != 0;
  return reading;
}

void consoleEncode(const std::string& source) {
  RunState& r = run();
  frmEncoder().startRunTimers();
  r.EncoderErrorText.clear();

  // The encoder writes a temporary file in a private folder of this
  // process's own beside the output, which takes the output's name only when
  // the encoder has succeeded: a stopped or failed encode leaves nothing
  // under that name, and no file is replaced. The folder is made here (mode
  // 0700), before the encoder is given a name in it, so that no other user
  // can put a link where the encoder writes, in a shared folder either.
  Job& j = job();
  removeTarget(j);
  j.source = source;
  j.folder = platform::makeScratchFolder(std::filesystem::path(r.OutputPath).parent_path());
  const int made = errno;
  if (!j.folder.empty()) j.target = j.folder + "/encoded";
  auto finished = [](bool ok) {
    Job& j = job();
    RunState& r = run();
    // Success is the encoder's exit status 0 and its whole output: one that
    // ended well yet left no file, an empty one, or something else under the
    // name (a folder, a link), is told as making none, by what it left.
    if (const std::string problem = ok ? outputProblem(j.target) : ""; !problem.empty()) {
      ok = false;
      r.EncoderErrorText = "Encoder Error: " + problem + " " + r.OutputPath;
    }
    if (ok && EncoderLoaded()) {
      ok = frmEncoder().placeOutput(j.target);
      if (ok) j.target.clear();
      else r.EncoderErrorText = "Encoder Error: cannot write " + r.OutputPath;
    }
    // A failed encode is the output folder's when that takes no file now,
    // asked while the unfinished output still fills what it filled.
    j.writeProblem.clear();
    if (!ok && !r.RunCancelled)
      j.writeProblem = FolderWriteProblem(std::filesystem::path(r.OutputPath).parent_path());
    // The encoder's words name the file it wrote by the output's own name.
    replaceAll(r.EncoderErrorText, j.target, r.OutputPath);
    removeTarget(j);
    if (!ok) r.EncodeOk = false;
    if (!EncoderLoaded()) {
      r.EncodeRunning = false;  // the window closed, and the run with it
      return;
    }
    lameEnd();
  };
  if (j.target.empty()) {
    r.EncoderErrorText = "Encoder Error: cannot write " + r.OutputPath + ": " +
                         platform::scratchFailure(made);
    refuse(finished);
    return;
  }
  RunEncoder(encoder().EncoderOptions, source, j.target, finished);
}

bool IsOggProgram(const std::string& program) {
  std::string name = lower(GetFileName(program));
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name == "oggenc";
}

std::optional<std::vector<std::string>> EncoderArguments(const std::string& program,
                                                         const std::string& options,
                                                         const std::string& input,
                                                         const std::string& output,
                                                         std::string* refused) {
  const bool ogg = IsOggProgram(program);
  std::vector<std::string> switches = platform::splitArguments(options);
  if (!ogg) {
    const auto found = std::find_if(switches.begin(), switches.end(), namesOutputsItself);
    if (found != switches.end()) {
      if (refused) *refused = *found;
      return std::nullopt;
    }
  }
  // Absolute paths: a file name can never be read as one of the encoder's
  // switches.
  const std::string in = absoluteSource(input), out = absoluteSource(output);
  std::vector<std::string> command{program};
  if (ogg) command.insert(command.end(), {"-o", out});
  command.insert(command.end(), switches.begin(), switches.end());
  if (ogg)
    command.insert(command.end(), {"-o", out, in});
  else
    command.insert(command.end(), {in, out});
  return command;
}

void RunEncoder(std::string& options, const std::string& input, const std::string& output,
                std::function<void(bool)> done) {
  run().EncoderErrorText.clear();
  options = Trimmed(options);
  const std::string& program = encoder().EncoderExe;
  std::string refused;
  const std::optional<std::vector<std::string>> command =
      EncoderArguments(program, options, input, output, &refused);
  if (!command) {
    run().EncoderErrorText = "Encoder Error: the switch " + refused +
                             " cannot be used: with it the encoder names its output files "
                             "itself";
    refuse(std::move(done));
    return;
  }
  RunConsoleProcess(platform::AppFolder(), *command, std::move(done));
}

void RunConsoleProcess(const std::string& folder, const std::vector<std::string>& command,
                       std::function<void(bool)> done) {
  if (runner().running()) {
    // One encoder at a time; a second start is refused, not queued.
    run().EncoderErrorText = "Encoder Error: an encoder is still running";
    refuse(std::move(done));
    return;
  }
  runner().start(folder, command, std::move(done));
}

void StopConsoleEncoder() {
  encoder().EncoderStopFlag = true;
  runner().checkStop();
}

void EndConsoleEncoder() {
  if (!runner().running()) return;
  encoder().EncoderStopFlag = true;
  runner().killAndWait();
}

bool ConsoleEncoderRunning() { return runner().running(); }

void lameEnd() {
  RunState& r = run();
  class frmEncoder& w = frmEncoder();
  r.EncodeRunning = false;
  w.lblEncode->clear();
  r.ItemProgressWidth = 0;
  Job& j = job();

  if (r.RunCancelled) {
    // Stopped: the partial output is neither kept in any list nor tagged.
    goOn();
    return;
  }
  if (!r.EncodeOk) {
    if (j.writeProblem.empty()) {
      class frmLame& window = frmLame();
      window.txtLame->setPlainText(displayText("Encoder Error\r\nEncoding " + j.source +
                                               "\r\nError = " + r.EncoderErrorText));
      window.setWindowTitle(QString::fromStdString(encoder().EncoderExe + " Encoder output"));
      window.show();
    }
    w.consoleEncodeFailed(j.writeProblem);
    return;
  }
  if (!samePath(j.source, r.OutputPath) && w.deleteSourceAfterEncode())
    w.deleteEncodedSource(j.source);
  w.recordFinishedFile();
  goOn();
}

std::string RunAndCapture(const std::string& program, const std::vector<std::string>& args) {
  return platform::runAndCapture(program, args, childOptions()).output;
}

void ShowConsoleOutput(const std::string& folder, const std::string& command) {
  std::vector<std::string> words = platform::splitCommandLine(command);
  if (words.empty()) return;
  const std::string program = consoleProgram(folder, words[0]);
  if (program.empty()) return;
  words.erase(words.begin());
  // The window messages go on while the program runs.
  platform::Console console;
  QEventLoop wait;
  QObject::connect(&console, &platform::Console::finished, &wait, &QEventLoop::quit);
  if (!console.start(program, words, childOptions())) return;
  outputShown() = &console;
  if (console.running()) wait.exec();
  outputShown() = nullptr;
  frmLame().txtLame->setPlainText(displayText(console.result().output));
}

void StopConsoleOutput() {
  if (platform::Console* console = outputShown()) console->kill();
}

}  // namespace corvane
