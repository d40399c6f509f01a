#include "platform/launcher.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/console.h"
#include "platform/ending.h"
#include "platform/paths.h"
#include "platform/textfile.h"

extern char** environ;

namespace fs = std::filesystem;

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool dryRun() {
  const char* s = std::getenv("CORVANE_SESSION");
  return s && std::string(s) == "dry-run";
}

// Splits `text` from `pos` on by the argument rules (see splitCommandLine).
void splitFrom(const std::string& text, size_t pos, std::vector<std::string>& out) {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  std::string word;
  bool inWord = false;
  int quotes = 0;          // 1 within a quoted stretch
  size_t backslashes = 0;  // backslashes just before the current character
  while (pos < text.size()) {
    const char c = text[pos];
    if (isBlank(c) && quotes == 0) {
      out.push_back(word);
      word.clear();
      inWord = false;
      backslashes = 0;
      while (pos < text.size() && isBlank(text[pos])) ++pos;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      word += c;
      ++backslashes;
      ++pos;
    } else if (c == '"') {
      // Half the backslashes stay; an odd one out makes the quote literal.
      word.resize(word.size() - backslashes / 2);
      if (backslashes % 2 == 0) {
        ++quotes;
      } else {
        word.back() = '"';
      }
      backslashes = 0;
      ++pos;
      // Within a run of quotes, every third one is a literal quote.
      while (pos < text.size() && text[pos] == '"') {
        if (++quotes == 3) {
          word += '"';
          quotes = 0;
        }
        ++pos;
      }
      if (quotes == 2) quotes = 0;
    } else {
      word += c;
      backslashes = 0;
      ++pos;
    }
  }
  if (inWord) out.push_back(word);
}

// Once the program has begun to end (a signal, or the answers say it ends)
// nothing new starts: whatever code comes after a question answered unseen
// opens no page and starts no program.
bool mayStart() { return !Ending::begun(); }

bool startOrRecord(const std::string& kind, const std::vector<std::string>& argv) {
  if (!mayStart()) return false;
  if (dryRun()) {
    launchRecords().push_back({kind, argv});
    return true;
  }
  if (kind == "program") return startProgram(argv.front(), {argv.begin() + 1, argv.end()});
  const std::string opener = ProgramPath("xdg-open");
  return !opener.empty() && startProgram(opener, argv);
}

// An absolute path never looks like an option to the program it is given to.
std::string absolutePath(const std::string& path) {
  std::error_code ec;
  return fs::absolute(path, ec).lexically_normal().string();
}

// A path as Explorer and Notepad read their command line: the whole rest,
// without one pair of surrounding quotes.
std::string pathOf(const std::string& rest) {
  std::string p(trimChars(rest));
  if (p.size() >= 2 && p.front() == '"' && p.back() == '"') p = p.substr(1, p.size() - 2);
  return p;
}

// Where the program word of a command line ends.
size_t programEnd(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == '"') {
    const size_t close = text.find('"', pos + 1);
    return close == std::string::npos ? text.size() : close + 1;
  }
  while (pos < text.size() && !isBlank(text[pos])) ++pos;
  return pos;
}

// Notepad's "/p" switch, written directly before the file or apart from it.
// A path that itself begins with "/p" and exists is a file to open instead.
bool takePrintSwitch(std::string& path) {
  if (path.size() < 2 || path[0] != '/' || (path[1] != 'p' && path[1] != 'P')) return false;
  std::error_code ec;
  if (path.size() > 2 && !isBlank(path[2]) && (path[2] != '/' || fs::exists(path, ec)))
    return false;
  path = pathOf(path.substr(2));
  return true;
}

bool runNotepad(std::string path) {
  if (!takePrintSwitch(path)) return openDocument(path);
  return printFile(path, {});
}

bool runMixer(const std::vector<std::string>& words) {
  const std::string mixer = ProgramPath("pavucontrol");
  if (mixer.empty()) return false;
  std::vector<std::string> args;
  for (size_t i = 1; i < words.size(); ++i) {
    // Sndvol32's "/r" shows the recording controls: pavucontrol's input devices.
    const std::string w = asciiLower(words[i]);
    if (w == "/r" || w == "-r") args = {"--tab=4"};
  }
  return startDesktopProgram(mixer, args);
}

// The application that the threads waiting for started programs tell of
// their ends. It is forgotten under the lock as it goes down, so no thread
// posts into an application that is being destroyed (a program that ends
// while this one exits).
std::mutex& endsLock() {
  // Never destroyed: a waiting thread may still take it while the process exits.
  static auto* lock = new std::mutex;
  return *lock;
}

QCoreApplication*& endsReceiver() {
  static QCoreApplication* receiver = nullptr;
  return receiver;
}

void forgetEndsReceiver() {
  const std::lock_guard held(endsLock());
  endsReceiver() = nullptr;
}

void watchEndsReceiver() {
  const std::lock_guard held(endsLock());
  QCoreApplication* application = QCoreApplication::instance();
  if (!application || endsReceiver() == application) return;
  endsReceiver() = application;
  qAddPostRoutine(forgetEndsReceiver);
}

}  // namespace

bool printFile(const std::string& path, std::function<void(bool printed)> done) {
  const std::string lp = ProgramPath("lp");
  std::error_code ec;
  if (!mayStart() || lp.empty() || !fs::is_regular_file(path, ec)) return false;
  auto tell = [done = std::move(done)](bool printed) {
    if (done) done(printed);
  };
  if (dryRun()) {
    startOrRecord("program", {lp, absolutePath(path)});
    QMetaObject::invokeMethod(QCoreApplication::instance(), [tell] { tell(true); },
                              Qt::QueuedConnection);
    return true;
  }
  // lp hands the file to the print queue; its exit status tells whether it
  // could. It runs as a child of its own, watched from the event loop, and
  // outlives any window: closing the one that printed never cuts a print
  // short.
  auto* lpRun = new Console();
  QObject::connect(lpRun, &Console::finished, lpRun, [lpRun, tell] {
    tell(lpRun->result().succeeded());
    lpRun->deleteLater();
  });
  lpRun->start(lp, {absolutePath(path)});
  return true;
}

std::vector<std::string> splitArguments(const std::string& text) {
  std::vector<std::string> out;
  splitFrom(text, 0, out);
  return out;
}

std::vector<std::string> splitCommandLine(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  if (pos == text.size()) return out;
  const size_t end = programEnd(text);
  std::string program = text.substr(pos, end - pos);
  if (program.front() == '"') {
    program.erase(0, 1);
    if (!program.empty() && program.back() == '"') program.pop_back();
  }
  out.push_back(program);
  splitFrom(text, end, out);
  return out;
}

bool startProgram(const std::string& program, const std::vector<std::string>& args,
                  std::function<void()> ended) {
  if (program.empty() || !mayStart()) return false;
  // The path and the arguments reach the program as the bytes they are
  // (QProcess would carry them as text, which cannot hold every byte a file
  // name may have). The program runs in a session of its own, and a thread
  // waits for its end so that it leaves no zombie behind.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int failed =
      posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return false;
  if (ended) watchEndsReceiver();
  std::thread([pid, ended = std::move(ended)]() mutable {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!ended) return;
    const std::lock_guard held(endsLock());
    if (QCoreApplication* application = endsReceiver())
      QMetaObject::invokeMethod(application, std::move(ended), Qt::QueuedConnection);
  }).detach();
  return true;
}

bool startDesktopProgram(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return false;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return startOrRecord("program", argv);
}

bool openDocument(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) return false;
  return startOrRecord("document", {absolutePath(path)});
}

bool openWebPage(const std::string& address) {
  if (address.empty() || address.front() == '-') return false;
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  return startOrRecord("page", {address});
}

bool runCommandLine(const std::string& commandLine) {
  const std::vector<std::string> words = splitCommandLine(commandLine);
  if (words.empty()) return false;
  std::string name = words.front();
  name = name.substr(name.find_last_of("/\\") + 1);  // npos + 1 == 0
  name = asciiLower(name);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  const std::string rest = commandLine.substr(programEnd(commandLine));

  if (name == "explorer") {
    const std::string folder = pathOf(rest);
    return openDocument(folder.empty() ? HomeFolder() : folder);
  }
  if (name == "notepad") return runNotepad(pathOf(rest));
  if (name == "sndvol32") return runMixer(words);
  return startProgram(ProgramPath(words.front()), {words.begin() + 1, words.end()});
}

std::vector<LaunchRecord>& launchRecords() {
  static std::vector<LaunchRecord> records;
  return records;
}

}  // namespace platform
