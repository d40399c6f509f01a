#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/fileio.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace platform {
namespace {

// The most one system call is asked to move at a time.
constexpr uint64_t kPiece = uint64_t{1} << 30;
// The buffer of a copy that the kernel cannot make by itself.
constexpr size_t kCopyBuffer = size_t{4} << 20;
// The longest chain of symbolic links followed, as the kernel's own limit.
constexpr int kMostLinks = 40;
// The kind of name the writer's temporary files take.
constexpr std::string_view kTempKind = "tmp";
// The kind of name of a private folder (makeScratchFolder).
constexpr std::string_view kFolderKind = "dir";
// How many names a new file tries before its placing gives up.
constexpr int kMostNames = 1000;

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The hash of the identities in a name: FNV-1a, 64 bits.
uint64_t hashOf(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string hex(uint64_t value, int width = 0) {
  char digits[17];
  const int n = std::snprintf(digits, sizeof digits, "%0*llx", width, static_cast<unsigned long long>(value));
  return std::string(digits, static_cast<size_t>(n));
}

// The first line of a small system file, "" when there is none.
std::string firstLine(const char* path) {
  std::string text;
  if (FILE* file = std::fopen(path, "re")) {
    char line[256];
    if (std::fgets(line, sizeof line, file)) text = line;
    std::fclose(file);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// When the process `pid` started, in clock ticks after the boot (the 22nd
// field of /proc/PID/stat); std::nullopt when no such process can be seen.
// `ended`, when given, tells whether the process has ended and only waits to
// be reaped by its parent (a zombie), which writes nothing any more.
std::optional<uint64_t> startOf(pid_t pid, bool* ended = nullptr) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* file = std::fopen(path.c_str(), "re");
  if (!file) return std::nullopt;
  char buffer[1024];
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  const std::string_view stat(buffer, n);
  // The command's name, in parentheses, may hold blanks and parentheses itself.
  size_t at = stat.rfind(')');
  if (at == std::string_view::npos) return std::nullopt;
  // The state, the field after the name: Z (zombie) or X (dead) has ended.
  if (ended) *ended = at + 2 < stat.size() && (stat[at + 2] == 'Z' || stat[at + 2] == 'X');
  for (int field = 2; field < 22; ++field) {
    at = stat.find(' ', at + 1);
    if (at == std::string_view::npos) return std::nullopt;
  }
  uint64_t start = 0;
  const char* first = stat.data() + at + 1;
  const auto [end, ec] = std::from_chars(first, stat.data() + stat.size(), start);
  if (ec != std::errc() || end == first) return std::nullopt;
  return start;
}

// Who writes a file named by ownName: the machine and process namespace, the
// boot, the process and its start. Only `known` identities judge others.
struct Writer {
  std::string machine;  // 16 hexadecimal digits
  std::string boot;     // 8 hexadecimal digits
  pid_t pid = 0;
  uint64_t start = 0;
  bool known = false;
  // When this boot began, in seconds of the system clock (0: unknown); found
  // for this process only.
  int64_t bootBegan = 0;
};

// When this boot began: the "btime" line of /proc/stat; 0 when unknown.
int64_t bootBegan() {
  int64_t began = 0;
  if (FILE* file = std::fopen("/proc/stat", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, file))
      if (std::sscanf(line, "btime %lld", reinterpret_cast<long long*>(&began)) == 1) break;
    std::fclose(file);
  }
  return began;
}

Writer findMe() {
  Writer me;
  me.pid = ::getpid();
  std::string machine = firstLine("/etc/machine-id");
  if (machine.empty()) machine = firstLine("/var/lib/dbus/machine-id");
  if (machine.empty()) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) machine = host;
  }
  // Processes of another process namespace see other numbers: for the files
  // they name, that namespace is another machine.
  char space[64];
  const ssize_t n = ::readlink("/proc/self/ns/pid", space, sizeof space);
  const std::string_view pidSpace(space, n > 0 ? static_cast<size_t>(n) : 0);
  const std::string boot = firstLine("/proc/sys/kernel/random/boot_id");
  const std::optional<uint64_t> start = startOf(me.pid);
  me.machine = hex(hashOf(machine + "\n" + std::string(pidSpace)), 16);
  me.boot = hex(hashOf(boot) & 0xFFFFFFFFu, 8);
  me.start = start.value_or(0);
  me.bootBegan = bootBegan();
  me.known = !machine.empty() && !pidSpace.empty() && !boot.empty() && start.has_value();
  return me;
}

// This process as a writer, found again in a child made by fork().
Writer me() {
  static std::mutex guard;
  static Writer found;
  std::lock_guard<std::mutex> lock(guard);
  if (found.pid != ::getpid()) found = findMe();
  return found;
}

// Found as the program starts, on its main thread: a worker thread that
// read /proc for it before its first large allocation was seen to leave
// the allocator handing back and faulting in its buffers track after track
// (a rip three times slower).
[[maybe_unused]] const Writer kFoundAtStart = me();

const std::string_view kNamePrefix = ".corvane-";

// A field of a name as ownName writes it: hexadecimal digits, exactly
// `width` of them, or, with width 0, 1 to 16 without a leading zero.
bool isField(std::string_view field, size_t width) {
  if (field.empty() || field.size() > 16 || (width && field.size() != width)) return false;
  if (!width && field.size() > 1 && field.front() == '0') return false;
  return field.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

uint64_t fieldValue(std::string_view field) {
  uint64_t value = 0;
  std::from_chars(field.data(), field.data() + field.size(), value, 16);
  return value;
}

// The writer that a name given by ownName for `kind` tells; nullopt for any
// other name.
std::optional<Writer> writerOf(std::string_view name, std::string_view kind) {
  if (!name.starts_with(kNamePrefix)) return std::nullopt;
  name.remove_prefix(kNamePrefix.size());
  if (!name.starts_with(kind) || name.substr(kind.size(), 1) != "-") return std::nullopt;
  name.remove_prefix(kind.size() + 1);
  // machine, boot, process, start, counter
  std::string_view fields[5];
  constexpr size_t widths[5] = {16, 8, 0, 0, 0};
  for (size_t i = 0; i < 5; ++i) {
    const size_t dash = i < 4 ? name.find('-') : name.size();
    if (dash == std::string_view::npos || !isField(name.substr(0, dash), widths[i])) return std::nullopt;
    fields[i] = name.substr(0, dash);
    name.remove_prefix(i < 4 ? dash + 1 : dash);
  }
  const uint64_t pid = fieldValue(fields[2]);
  if (pid == 0 || pid > INT_MAX) return std::nullopt;
  Writer w;
  w.machine = fields[0];
  w.boot = fields[1];
  w.pid = static_cast<pid_t>(pid);
  w.start = fieldValue(fields[3]);
  return w;
}

// True when the writer of a file is known to be gone: it ran on this machine,
// and its process has ended, or it ran in another boot and the file (last
// changed at `changed`, in seconds of the system clock) was left before this
// boot began. A writer with another boot whose file is newer is a clone of
// this machine that may be writing it now. Without a file (std::nullopt),
// another boot is enough.
bool gone(const Writer& writer, const Writer& self, std::optional<int64_t> changed) {
  if (!self.known || writer.machine != self.machine) return false;
  if (writer.boot != self.boot) return !changed || *changed < self.bootBegan;
  if (writer.pid == self.pid) return writer.start != self.start;
  bool ended = false;
  if (const std::optional<uint64_t> start = startOf(writer.pid, &ended))
    return ended || *start != writer.start;
  // A process that this one may not see (another user's, with /proc hidden)
  // counts as running while its number is taken.
  return ::kill(writer.pid, 0) != 0 && errno == ESRCH;
}

// Makes the renames in `folder` survive a crash.
void syncFolder(const std::string& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

std::string realTarget(const std::string& path) {
  if (path.empty()) return {};
  std::string target = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer);
    if (n < 0) return target;  // not a link, or nothing there yet
    if (n == 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
    const std::string link(buffer, static_cast<size_t>(n));
    target = link.front() == '/' ? link : folderOf(target) + "/" + link;
  }
  return {};
}

std::string ownName(std::string_view kind) {
  static std::atomic<uint64_t> counter{0};
  const Writer self = me();
  return std::string(kNamePrefix) + std::string(kind) + "-" + self.machine + "-" + self.boot + "-" +
         hex(static_cast<uint64_t>(self.pid)) + "-" + hex(self.start) + "-" + hex(counter++);
}

namespace {

// Records `folder` as one in which this process writes temporaries, once per
// process and record, and sweeps what writers that are gone left there. The
// folder of the record itself is left out: every start sweeps it, and the
// record's own rewrite must not record anything.
void noteFolder(const std::string& folder) {
  if (!folder.starts_with('/')) return;
  const std::string record = TemporaryFolders();
  const std::string recordFolder = folderOf(realTarget(record));
  if (folder == recordFolder || folder + "/" == AppFolder()) return;
  static std::mutex guard;
  static pid_t noter = 0;
  static std::set<std::string> noted;
  {
    std::lock_guard<std::mutex> lock(guard);
    // A child made by fork is another writer: it records for itself.
    if (noter != ::getpid()) {
      noted.clear();
      noter = ::getpid();
    }
    if (!noted.insert(record + '\n' + folder).second) return;
  }
  const int error = errno;
  appendLineLocked(record, folder + "/" + ownName(kTempKind));
  removeStaleTemporaries(folder);
  errno = error;
}

std::mutex& hookGuard() {
  static std::mutex guard;
  return guard;
}

std::function<void(const std::string&)>& beforePlacing() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// The way of a file system without hard links, chosen by a test.
std::atomic<bool> withoutLinks{false};

std::function<void(const std::string&)>& afterClaiming() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

void callHook(const std::function<void(const std::string&)>& hook, const std::string& target) {
  std::function<void(const std::string&)> copy;
  {
    std::lock_guard<std::mutex> lock(hookGuard());
    copy = hook;
  }
  if (copy) copy(target);
}

// The kind of name of a note that a rename by claiming leaves beside its
// source while the claimed name is empty: the source's path and the target's,
// with a NUL between them.
constexpr std::string_view kClaimKind = "claim";

// Writes the note of a rename by claiming; its path, "" when it cannot.
std::string writeClaimNote(const std::string& source, const std::string& target) {
  const std::string note = scratchName(source, kClaimKind);
  const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const std::string text = source + '\0' + target;
  const bool written = writeAll(fd, text.data(), text.size());
  ::close(fd);
  if (written) return note;
  ::unlink(note.c_str());
  return {};
}

// True when `path` is a claim that nothing has filled: an empty file, or an
// empty folder where the source is a folder.
bool emptyClaim(const std::string& path, bool folder) {
  struct stat claim {};
  if (::lstat(path.c_str(), &claim) != 0) return false;
  if (!folder) return S_ISREG(claim.st_mode) && claim.st_size == 0;
  std::error_code ec;
  return S_ISDIR(claim.st_mode) && std::filesystem::is_empty(path, ec) && !ec;
}

// The entries of the given kind in `folder` that a writer which is gone left:
// regular files, or with `folders` folders.
std::vector<std::string> staleEntries(const std::string& folder, std::string_view kind,
                                      bool folders, const Writer& self) {
  std::vector<std::string> stale;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return stale;
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  while (const dirent* entry = ::readdir(dir)) {
    const std::optional<Writer> writer = writerOf(entry->d_name, kind);
    if (!writer) continue;
    const std::string path = prefix + entry->d_name;
    struct stat file {};
    if (::lstat(path.c_str(), &file) == 0 &&
        (folders ? S_ISDIR(file.st_mode) : S_ISREG(file.st_mode)) &&
        gone(*writer, self, file.st_mtim.tv_sec))
      stale.push_back(path);
  }
  ::closedir(dir);
  return stale;
}

// Finishes the renames by claiming that writers which are gone left half done
// in `folder`: a source still there takes the name it claimed, while that is
// still an empty claim, or while it is free. Returns the sources that must
// stay where they are (the name was taken by another file since): no sweep
// may remove them. `done` counts the notes that went.
std::set<std::string> finishClaims(const std::string& folder, const Writer& self, int& done) {
  std::set<std::string> kept;
  for (const std::string& note : staleEntries(folder, kClaimKind, false, self)) {
    const std::optional<std::string> text = readFileBytes(note);
    const size_t nul = text ? text->find('\0') : std::string::npos;
    if (nul == std::string::npos) {
      // Killed before its note was written: no name was claimed.
      if (::unlink(note.c_str()) == 0) ++done;
      continue;
    }
    const std::string source = text->substr(0, nul), target = text->substr(nul + 1);
    struct stat file {};
    bool renamed = ::lstat(source.c_str(), &file) != 0;  // the rename was made
    if (!renamed && emptyClaim(target, S_ISDIR(file.st_mode)))
      renamed = ::rename(source.c_str(), target.c_str()) == 0;
    else if (!renamed)
      renamed = renameWithoutReplacing(source, target) == 0;
    if (renamed) {
      syncFolder(folderOf(target));
      if (::unlink(note.c_str()) == 0) ++done;
    } else {
      kept.insert(source);
    }
  }
  return kept;
}

}  // namespace

std::string scratchName(const std::string& path, std::string_view kind) {
  const std::string folder = folderOf(path);
  noteFolder(folder);
  return folder + "/" + ownName(kind);
}

std::string replaceableFile(const std::string& path) {
  std::string file = realTarget(path);
  // A file that may not be written is not replaced either.
  if (file.empty() || (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT))
    return {};
  return file;
}

AtomicFileWriter::AtomicFileWriter(const std::string& target) : target_(replaceableFile(target)) {
  if (target.empty() || target.front() != '/' || target_.empty() || target_.back() == '/') return;
  createTemporary();
  struct stat old {};
  if (ok() && ::stat(target_.c_str(), &old) == 0) setMode(old.st_mode);
}

AtomicFileWriter::AtomicFileWriter(const std::string& target, NextName next)
    : target_(target), newOutput_(true), next_(std::move(next)) {
  if (target.empty() || target.front() != '/' || target.back() == '/') return;
  createTemporary();
}

void AtomicFileWriter::createTemporary() {
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    std::string temp = scratchName(target_, kTempKind);
    // Created with 0666 so that the umask gives a new file its usual bits.
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) temp_ = std::move(temp);
    else if (errno != EEXIST) return;
  }
}

AtomicFileWriter::~AtomicFileWriter() { fail(); }

bool AtomicFileWriter::fail() {
  // The caller may still want to know why the step failed.
  const int error = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  errno = error;
  return false;
}

bool AtomicFileWriter::write(const void* data, size_t count) {
  return ok() && (writeAll(fd_, data, count) || fail());
}

bool AtomicFileWriter::copyFrom(int fromFd, uint64_t offset, uint64_t count) {
  if (!ok()) return false;
  // The kernel copies without passing the bytes through this process where it
  // can; otherwise the bytes go through a buffer in large pieces.
  auto from = static_cast<off_t>(offset);
  while (count > 0) {
    ssize_t n = ::copy_file_range(fromFd, &from, fd_, nullptr, count < kPiece ? count : kPiece, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    count -= static_cast<uint64_t>(n);
  }
  if (count == 0) return true;
  std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
  while (count > 0) {
    const size_t n = count < kCopyBuffer ? count : kCopyBuffer;
    if (readAt(fromFd, buffer.get(), n, static_cast<uint64_t>(from)) != n ||
        !writeAll(fd_, buffer.get(), n))
      return fail();
    from += static_cast<off_t>(n);
    count -= n;
  }
  return true;
}

bool AtomicFileWriter::setMode(mode_t mode) {
  return ok() && (::fchmod(fd_, mode & 07777) == 0 || fail());
}

bool AtomicFileWriter::commit() {
  if (!ok()) return false;
  if (::fsync(fd_) != 0) return fail();
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return fail();
  if (newOutput_)
    placed_ = placeNewFile(temp_, target_, next_);
  else if (::rename(temp_.c_str(), target_.c_str()) == 0)
    placed_ = target_;
  if (placed_.empty()) return fail();
  temp_.clear();
  syncFolder(folderOf(placed_));
  return true;
}

int renameWithoutReplacing(const std::string& source, const std::string& target) {
  callHook(beforePlacing(), target);
  if (withoutLinks) return renameByLinking(source, target);
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return renameByLinking(source, target);
}

int renameByLinking(const std::string& source, const std::string& target) {
  struct stat file {};
  if (::lstat(source.c_str(), &file) != 0) return errno;
  const bool folder = S_ISDIR(file.st_mode);
  if (!folder && !withoutLinks) {
    // A hard link is refused where the name is taken.
    if (::link(source.c_str(), target.c_str()) == 0) {
      ::unlink(source.c_str());
      return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  }
  // No hard links here: the name is claimed by a new empty file or folder of
  // our own, which only this rename replaces. Until the rename is made, a note
  // beside the source names both, so that when this process is killed
  // between the two steps the next sweep of the source's folder makes the
  // rename, and neither an empty file stays under the name nor the data goes
  // with the temporaries.
  const std::string note = writeClaimNote(source, target);
  if (note.empty()) return errno ? errno : EIO;
  const int claimed = folder ? ::mkdir(target.c_str(), 0700)
                             : ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int error = claimed < 0 ? errno : 0;
  if (claimed >= 0) {
    if (!folder) ::close(claimed);
    callHook(afterClaiming(), target);
    if (::rename(source.c_str(), target.c_str()) != 0) {
      error = errno;
      if (folder) ::rmdir(target.c_str());
      else ::unlink(target.c_str());
    }
  }
  ::unlink(note.c_str());
  return error;
}

void setPlacingWithoutLinks(bool on, std::function<void(const std::string& target)> afterClaim) {
  std::lock_guard<std::mutex> lock(hookGuard());
  withoutLinks = on;
  afterClaiming() = std::move(afterClaim);
}

std::string placeNewFile(const std::string& source, const std::string& target,
                         const NextName& next) {
  std::string name = target;
  for (int tries = 0; tries < kMostNames && !name.empty(); ++tries) {
    const int error = renameWithoutReplacing(source, name);
    if (error == 0) return name;
    if (error != EEXIST || !next) {
      errno = error;
      return {};
    }
    name = next();
  }
  errno = EEXIST;
  return {};
}

void setBeforePlacing(std::function<void(const std::string& target)> hook) {
  std::lock_guard<std::mutex> lock(hookGuard());
  beforePlacing() = std::move(hook);
}

bool linkOver(const std::string& source, const std::string& target) {
  if (!source.starts_with('/') || !target.starts_with('/')) return false;
  const std::string file = realTarget(source), to = replaceableFile(target);
  if (file.empty() || to.empty()) return false;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat old {};
  const bool fit = ::fstat(fd, &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink == 1 &&
                   ::fsync(fd) == 0;
  ::close(fd);
  if (!fit) return false;
  const std::string temp = scratchName(to, kTempKind);
  if (::link(file.c_str(), temp.c_str()) != 0) return false;
  if (::rename(temp.c_str(), to.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  syncFolder(folderOf(to));
  return true;
}

namespace {

// Calls `each` with every entry of the given kind in `folder` that a writer
// which is gone left: regular files, or with `folders` folders. Returns how
// many notes of half-done renames went.
int forStale(const std::string& folder, std::string_view kind, bool folders,
             const std::function<void(const std::string& path)>& each) {
  const Writer self = me();
  if (!self.known || !folder.starts_with('/')) return 0;
  // A rename that a killed writer left half done is made first: its source
  // may be a temporary that holds the data of the name it claimed.
  int notes = 0;
  const std::set<std::string> claimed = finishClaims(folder, self, notes);
  for (const std::string& path : staleEntries(folder, kind, folders, self))
    if (!claimed.contains(path)) each(path);
  return notes;
}

}  // namespace

void forStaleTemporaries(const std::string& folder, std::string_view kind,
                         const std::function<void(const std::string& path)>& each) {
  forStale(folder, kind, false, each);
}

int removeStaleTemporaries(const std::string& folder, std::string_view kind) {
  int removed = 0;
  const int notes = forStale(folder, kind, false, [&](const std::string& path) {
    if (::unlink(path.c_str()) == 0) ++removed;
  });
  removed += notes;
  if (kind != kTempKind) return removed;
  forStale(folder, kFolderKind, true, [&](const std::string& path) {
    std::error_code ec;
    if (std::filesystem::remove_all(path, ec) > 0 && !ec) ++removed;
  });
  return removed;
}

std::string makeScratchFolder(const std::string& parent) {
  const std::string inside = parent.ends_with('/') ? parent : parent + "/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = scratchName(inside + ".", kFolderKind);
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string TemporaryFolders() { return AppFolder() + "tmpdirs.dat"; }

int removeRecordedTemporaries() {
  const Writer self = me();
  const std::string record = TemporaryFolders();
  const std::optional<std::string> bytes = readFileBytes(record);
  if (!bytes) return 0;
  // The lines to leave the record: those of writers that are gone, and any
  // line that names no writer at all, which could never be judged.
  std::multiset<std::string> done;
  std::set<std::string> swept;
  int removed = 0;
  std::string_view text = *bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (const std::string& line : splitLines(text)) {
    const size_t slash = line.rfind('/');
    const std::optional<Writer> writer =
        slash == std::string::npos ? std::nullopt : writerOf(line.substr(slash + 1), kTempKind);
    if (writer && !gone(*writer, self, std::nullopt)) continue;
    const std::string folder = slash == 0 ? "/" : line.substr(0, slash);
    if (writer && folder.starts_with('/') && swept.insert(folder).second)
      removed += removeStaleTemporaries(folder);
    done.insert(line);
  }
  if (done.empty()) return removed;
  // Lines added since the read stay: only the lines judged leave.
  FileLock lock(record);
  if (!lock.locked()) return removed;
  const std::optional<std::string> now = readFileBytes(record);
  if (!now) return removed;
  text = *now;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> kept;
  for (std::string& line : splitLines(text)) {
    const auto judged = done.find(line);
    if (judged != done.end()) done.erase(judged);
    else kept.push_back(std::move(line));
  }
  if (kept.empty()) ::unlink(realTarget(record).c_str());
  else writeTextFile(record, kept);
  return removed;
}

}  // namespace platform
