#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/end_signals.h"
#include "platform/fileio.h"
#include "platform/path_text.h"
#include "platform/prompter.h"

namespace platform {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Text for the very start of a file. A U+FEFF that begins its first line would
// be taken for a byte-order mark and skipped on reading, so a mark goes first.
std::string markedStart(std::string_view text) {
  return (text.starts_with(kByteOrderMark) ? std::string(kByteOrderMark) : std::string()) +
         std::string(text);
}

// Windows-1252 bytes 0x80..0x9F as Unicode; the undefined ones map to the C1
// character of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes the UTF-8 character at `i`, advancing `i` past it. Returns false
// (advancing by one byte) when the bytes there are not well-formed UTF-8.
bool nextUtf8(std::string_view s, size_t& i, char32_t& c) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = b(i);
  size_t len;
  char32_t min;
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2, min = 0x80, c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, min = 0x800, c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, c = lead & 0x07;
  } else {
    ++i;
    return false;
  }
  if (i + len > s.size()) {
    ++i;
    return false;
  }
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += len;
  return true;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  size_t i = 0;
  char32_t c;
  while (i < bytes.size()) {
    // Runs of ASCII, most of any text here, are passed over eight bytes at a time.
    uint64_t eight;
    if (bytes.size() - i >= sizeof eight) {
      std::memcpy(&eight, bytes.data() + i, sizeof eight);
      if ((eight & 0x8080808080808080u) == 0) {
        i += sizeof eight;
        continue;
      }
    }
    if (!nextUtf8(bytes, i, c)) return false;
  }
  return true;
}

std::string fromWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    appendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t(b));
  }
  return out;
}

std::string toWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  char32_t c;
  while (i < text.size()) {
    if (!nextUtf8(text, i, c)) {
      out += '?';
    } else if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
    } else {
      char byte = '?';
      for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == c) byte = static_cast<char>(0x80 + k);
      out += byte;
    }
  }
  return out;
}

std::string decodeLine(std::string_view bytes) {
  return isValidUtf8(bytes) ? std::string(bytes) : fromWindows1252(bytes);
}

std::string_view withoutByteOrderMark(std::string_view bytes) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  return bytes;
}

std::string decodeText(std::string_view bytes) {
  bytes = withoutByteOrderMark(bytes);
  // Text that is UTF-8 as a whole is UTF-8 in each of its lines.
  if (isValidUtf8(bytes)) return std::string(bytes);
  // CR and LF are the same byte in both encodings and never part of a longer
  // UTF-8 character, so the lines can be cut before they are decoded.
  std::string text;
  text.reserve(bytes.size());
  for (std::string_view line : splitLinesKeepEnds(bytes)) text += decodeLine(line);
  return text;
}

std::string_view lineEnd(std::string_view line) {
  if (line.ends_with("\r\n")) return line.substr(line.size() - 2);
  if (line.ends_with('\n')) return line.substr(line.size() - 1);
  return {};
}

std::string_view withoutLineEnd(std::string_view line) {
  line.remove_suffix(lineEnd(line).size());
  return line;
}

std::vector<std::string_view> splitLinesKeepEnds(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : splitLinesKeepEnds(text)) lines.emplace_back(withoutLineEnd(line));
  return lines;
}

std::string stripLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

std::string_view trimChars(std::string_view text, std::string_view chars) {
  size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

std::optional<std::string> readFileBytes(const std::string& path, bool* missing) {
  if (missing) *missing = false;
  // Only a regular file is read, and never by waiting: a FIFO or a device
  // under the name of a file of the suite's is a file that cannot be read.
  const int fd = openRegularFile(path);
  if (fd < 0) {
    if (missing) *missing = errno == ENOENT || errno == ENOTDIR;
    return std::nullopt;
  }
  std::string bytes;
  struct stat file {};
  if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) bytes.reserve(file.st_size);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::optional<std::string> readTextFile(const std::string& path) {
  auto bytes = readFileBytes(path);
  if (!bytes) return std::nullopt;
  return decodeText(*bytes);
}

std::vector<std::string> readTextLines(const std::string& path) {
  auto text = readTextFile(path);
  return text ? splitLines(*text) : std::vector<std::string>{};
}

bool writeFileAtomic(const std::string& path, std::string_view bytes) {
  AtomicFileWriter file(path);
  return file.write(bytes) && file.commit();
}

bool writeTextFile(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return writeFileAtomic(path, markedStart(bytes));
}

std::string lockFolderOf(const std::string& path) {
  if (!path.starts_with('/')) return {};
  // The real path: the file's own links followed (only those a write follows),
  // then its folder's.
  const std::string file = ownTarget(path);
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  std::string folder = slash == 0 ? "/" : file.substr(0, slash);
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    folder = real;
    std::free(real);
  }
  return folder;
}

namespace {

// The lock of one folder in this process. An flock belongs to an open file
// description, so two opens of one folder in one process would shut each
// other out: the folder is opened once, and its holds are counted here.
// One thread at a time owns it; while it waits for another program (a box
// of the wait runs a nested loop), more of its FileLocks may come, and
// whichever takes the flock first takes it for all of them.
struct FolderLock {
  int fd = -1;
  int users = 0;  // FileLocks that hold it or wait for it
  int depth = 0;  // FileLocks of the owner thread that hold it or wait for it
  int holds = 0;  // those of them that hold it: the flock is taken while any do
  std::thread::id owner;
};

struct FolderLocks {
  std::mutex guard;
  std::condition_variable changed;
  pid_t pid = 0;
  std::map<std::string, FolderLock> folders;
};

FolderLocks& folderLocks() {
  static FolderLocks locks;
  return locks;
}

// The locks of this process; a child made by fork starts afresh, as what it
// inherited are its parent's holds.
FolderLocks& ownLocks(std::unique_lock<std::mutex>& lock) {
  FolderLocks& locks = folderLocks();
  lock = std::unique_lock<std::mutex>(locks.guard);
  if (locks.pid != ::getpid()) {
    for (auto& [folder, held] : locks.folders)
      if (held.fd >= 0) ::close(held.fd);
    locks.folders.clear();
    locks.pid = ::getpid();
  }
  return locks;
}

void leave(FolderLocks& locks, const std::string& folder) {
  const auto it = locks.folders.find(folder);
  if (it == locks.folders.end() || --it->second.users > 0) return;
  if (it->second.fd >= 0) ::close(it->second.fd);
  locks.folders.erase(it);
}

// A hold of another program is tried again after a pause that grows from a
// millisecond to this; the interface thread asks after a second of it (the
// programs of the suite hold a lock for a read and a write, far less). Once
// the program ends it is not waited for at all, whatever the number of
// writes still to come; a hold of another thread of this process (a read and
// a write, which waits for no other program then) for half a second at most.
constexpr auto kLongestPause = std::chrono::milliseconds(50);
constexpr auto kWaitBeforeAsking = std::chrono::seconds(1);
constexpr auto kWaitOnceEnding = std::chrono::milliseconds(500);

std::atomic<bool> lockWaitsEnd{false};

std::mutex& watcherGuard() {
  static std::mutex guard;
  return guard;
}

std::function<void()>& lockWaitWatcher() {
  static std::function<void()> watcher;
  return watcher;
}

// The process whose interface thread may ask: the one that made the
// application object. A child made by fork (without loading a program)
// asks nothing: it has no windows.
pid_t interfaceProcess = 0;
void noteInterfaceProcess() { interfaceProcess = ::getpid(); }
Q_COREAPP_STARTUP_FUNCTION(noteInterfaceProcess)

bool onInterfaceThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return qobject_cast<const QApplication*>(application) && interfaceProcess == ::getpid() &&
         QThread::currentThread() == application->thread();
}

// The program ends: a signal that ends it has come, or endLockWaits.
bool programEnds() { return lockWaitsEnd || endingSignalled(); }

// Asks the user whether to try again: true for Retry.
bool retryAsked(const std::string& file, const std::string& folder) {
  const Answer answer = prompter().messageBox(
      "The folder " + shownPath(folder) + " is in use by another program.\r\n\r\n" +
          shownPath(file) + " waits for it: Retry once that program is done, or Cancel to "
          "leave the file as it is.",
      "Folder in use", Icon::Exclamation, Buttons::RetryCancel);
  return answer == Answer::Retry && !promptsAnsweredUnseen();
}

// How a wait for a hold of another program goes on: on the interface
// thread it asks after a while, and once the program ends it gives up
// shortly (see FileLock).
class Patience {
 public:
  // `othersHold`: the hold waited for is another program's.
  Patience(const std::string& file, const std::string& folder, bool othersHold)
      : file_(file), folder_(folder), othersHold_(othersHold) {}

  // Pauses before the next try; false when the wait is to be given up.
  bool pause() {
    if (programEnds()) {
      if (othersHold_) return false;
      if (!ending_) ending_ = Clock::now();
      if (Clock::now() - *ending_ >= kWaitOnceEnding) return false;
    } else if (Clock::now() - since_ >= kWaitBeforeAsking && onInterfaceThread()) {
      if (!retryAsked(file_, folder_)) return false;
      since_ = Clock::now();
      pause_ = std::chrono::milliseconds(1);
    }
    std::this_thread::sleep_for(pause_);
    pause_ = std::min(pause_ * 2, kLongestPause);
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  const std::string& file_;
  const std::string& folder_;
  const bool othersHold_;
  Clock::time_point since_ = Clock::now();
  std::optional<Clock::time_point> ending_;
  std::chrono::milliseconds pause_{1};
};

// Takes the flock of `fd`, the folder `folder` opened, for `file`: at once
// when no other program holds it, else once that lets go, unless the user
// gives up or the program ends first. False, with errno telling why, when it
// was not taken.
bool takeFolder(int fd, const std::string& folder, const std::string& file) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK && errno != EINTR) return false;
  if (programEnds()) {
    errno = EWOULDBLOCK;
    return false;
  }
  {
    const std::lock_guard<std::mutex> guard(watcherGuard());
    if (const std::function<void()>& watcher = lockWaitWatcher()) watcher();
  }
  Patience patience(file, folder, true);
  while (patience.pause()) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
  }
  errno = EWOULDBLOCK;
  return false;
}

}  // namespace

void endLockWaits(bool on) { lockWaitsEnd = on; }

void setLockWaitWatcher(std::function<void()> watcher) {
  const std::lock_guard<std::mutex> guard(watcherGuard());
  lockWaitWatcher() = std::move(watcher);
}

FileLock::FileLock(const std::string& path) : folder_(lockFolderOf(path)) {
  if (folder_.empty()) return;
  std::unique_lock<std::mutex> lock;
  FolderLocks& locks = ownLocks(lock);
  FolderLock& held = locks.folders[folder_];
  ++held.users;
  const std::thread::id self = std::this_thread::get_id();
  // Another thread of this process has it, or waits for another program:
  // this one waits as patiently as that one.
  auto ours = [&] { return held.depth == 0 || held.owner == self; };
  if (!ours()) {
    Patience patience(path, folder_, false);
    while (!locks.changed.wait_for(lock, kLongestPause, ours)) {
      lock.unlock();
      const bool goesOn = patience.pause();
      lock.lock();
      if (goesOn || ours()) continue;
      leave(locks, folder_);
      errno = EWOULDBLOCK;
      return;
    }
  }
  if (held.holds > 0) {
    // This thread holds it already.
    ++held.depth;
    ++held.holds;
    held_ = true;
    return;
  }
  if (held.fd < 0) held.fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (held.fd < 0) {
    const int error = errno;
    leave(locks, folder_);
    errno = error;
    return;
  }
  // This thread has it in the process; other processes are waited for
  // without keeping this process's other threads from the table.
  held.owner = self;
  ++held.depth;
  const int fd = held.fd;
  lock.unlock();
  const bool taken = takeFolder(fd, folder_, path);
  const int error = errno;
  lock.lock();
  if (taken) {
    ++held.holds;
    held_ = true;
    return;
  }
  if (--held.depth == 0) held.owner = {};
  leave(locks, folder_);
  locks.changed.notify_all();
  errno = error;
}

FileLock::~FileLock() {
  if (!held_) return;
  std::unique_lock<std::mutex> lock;
  FolderLocks& locks = ownLocks(lock);
  const auto it = locks.folders.find(folder_);
  if (it == locks.folders.end()) return;  // a child's copy of its parent's hold
  FolderLock& held = it->second;
  if (--held.holds == 0) ::flock(held.fd, LOCK_UN);
  if (--held.depth == 0) held.owner = {};
  leave(locks, folder_);
  locks.changed.notify_all();
}

bool lineHolds(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool appendLineLocked(const std::string& path, std::string_view line, std::string* fault,
                      bool replaceOthersLink) {
  if (!lineHolds(line)) {
    if (fault) *fault = "the line holds a line break";
    errno = EINVAL;
    return false;
  }
  FileLock lock(path);
  if (!lock.locked()) {
    if (fault) *fault = shownPath(path) + ": " + std::strerror(errno);
    return false;
  }
  if (replaceOthersLink) {
    // The link itself goes, never what it leads to; where the folder does
    // not let it go, the open below tells whose it is.
    const std::string target = ownTarget(path);
    struct stat entry {};
    if (!target.empty() && ::lstat(target.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode))
      ::unlink(target.c_str());
  }
  int fd = openOwnFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666, fault);
  if (fd < 0) return false;
  std::string text = std::string(line) + "\r\n";
  struct stat file {};
  bool ok = ::fstat(fd, &file) == 0;
  if (ok) {
    if (file.st_size == 0) text = markedStart(text);
    errno = 0;
    ok = writeAll(fd, text.data(), text.size());
    if (!ok) {
      // A line written in part would run into the next one appended: the
      // file goes back to its old end, so that a line is there whole or not
      // at all.
      const int error = errno != 0 ? errno : ENOSPC;
      [[maybe_unused]] const int undone = ::ftruncate(fd, file.st_size);
      errno = error;
    }
  }
  const int error = errno;
  if (::close(fd) != 0 || !ok) {
    const int failed = ok ? errno : error;
    if (fault) *fault = shownPath(path) + ": " + std::strerror(failed);
    errno = failed;
    return false;
  }
  errno = error;
  return ok;
}

std::optional<std::vector<std::string>> takeFile(const std::string& path) {
  std::string file, taken;
  {
    FileLock lock(path);
    if (!lock.locked()) return std::nullopt;
    // A symbolic link of the user's own stays; the file it leads to is
    // taken. Only a regular file of the user's is taken: what another user
    // put under the name (a link, a file), a FIFO or a folder is no list.
    file = ownTarget(path);
    struct stat entry {};
    if (file.empty() || ::lstat(file.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode) ||
        entry.st_uid != ::geteuid())
      return std::nullopt;
    taken = scratchName(file, "taken");
    if (::rename(file.c_str(), taken.c_str()) != 0) return std::nullopt;
  }
  auto bytes = readFileBytes(taken);
  if (!bytes) {
    // Put it back unless a new file has taken its place meanwhile.
    if (::link(taken.c_str(), file.c_str()) == 0) ::unlink(taken.c_str());
    return std::nullopt;
  }
  ::unlink(taken.c_str());
  std::string_view lines = *bytes;
  if (lines.starts_with(kByteOrderMark)) lines.remove_prefix(kByteOrderMark.size());
  return splitLines(lines);
}

namespace {

// Appends `bytes` to the open file `fd` whole or not at all, as a line is
// appended; when the file's last line lacks its line end, it gets one first,
// so that what follows starts a line of its own.
bool appendLines(int fd, std::string bytes) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  char last = '\n';
  if (now.st_size > 0 && readAt(fd, &last, 1, static_cast<uint64_t>(now.st_size - 1)) != 1) return false;
  if (last != '\n') bytes = "\r\n" + bytes;
  if (writeAll(fd, bytes.data(), bytes.size())) return true;
  [[maybe_unused]] const int undone = ::ftruncate(fd, now.st_size);
  return false;
}

}  // namespace

int giveBackTakes(const std::string& path) {
  const std::string file = ownTarget(path);
  const size_t slash = file.rfind('/');
  if (!file.starts_with('/') || slash == std::string::npos) return 0;
  FileLock lock(path);
  if (!lock.locked()) return 0;
  int given = 0;
  forStaleTemporaries(file.substr(0, slash + 1), "taken", [&](const std::string& taken) {
    // With no file there, the take becomes the file again, in one step.
    const int placed = renameWithoutReplacing(taken, file);
    if (placed == 0) {
      ++given;
      const int fd = openOwnFile(file, O_RDWR | O_APPEND);
      if (fd >= 0) {
        appendLines(fd, "");  // a last line without its line end gets one
        ::close(fd);
      }
      return;
    }
    if (placed != EEXIST) return;
    std::optional<std::string> bytes = readFileBytes(taken);
    if (!bytes) return;
    std::string_view text = *bytes;
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::string lines(text);
    if (!lines.empty() && !lines.ends_with('\n')) lines += "\r\n";
    const int fd = openOwnFile(file, O_RDWR | O_APPEND);
    if (fd < 0) return;
    struct stat now {};
    bool ok = ::fstat(fd, &now) == 0 && appendLines(fd, now.st_size == 0 ? markedStart(lines) : lines);
    if (::close(fd) == 0 && ok && ::unlink(taken.c_str()) == 0) ++given;
  });
  return given;
}

}  // namespace platform
