#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/fileio.h"
#include "platform/path_text.h"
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

// The last field of a name: its random part, 16 hexadecimal digits, or the
// counter that names of earlier versions had there.
bool isLastField(std::string_view field) { return isField(field, 16) || isField(field, 0); }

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
  // machine, boot, process, start, random part
  std::string_view fields[5];
  constexpr size_t widths[5] = {16, 8, 0, 0, 0};
  for (size_t i = 0; i < 5; ++i) {
    const size_t dash = i < 4 ? name.find('-') : name.size();
    if (dash == std::string_view::npos) return std::nullopt;
    if (i < 4 ? !isField(name.substr(0, dash), widths[i]) : !isLastField(name.substr(0, dash)))
      return std::nullopt;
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

// The writer that a name given by ownName tells, whatever its kind (a word
// of small letters); nullopt for any other name.
std::optional<Writer> writerOfAnyKind(std::string_view name) {
  if (!name.starts_with(kNamePrefix)) return std::nullopt;
  const std::string_view rest = name.substr(kNamePrefix.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos ||
      rest.substr(0, dash).find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos)
    return std::nullopt;
  return writerOf(name, rest.substr(0, dash));
}

// True when two names were given by one process.
bool sameWriter(const Writer& a, const Writer& b) {
  return a.machine == b.machine && a.boot == b.boot && a.pid == b.pid && a.start == b.start;
}

// True when the entry `st` describes belongs to the user this process runs as.
bool ownEntry(const struct stat& st) { return st.st_uid == ::geteuid(); }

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

namespace {

// 64 bits that no other process can foretell, from the kernel's random
// source. Should that fail (a kernel without it), a counter and the clock
// keep the names of this process apart, which is all they are then.
uint64_t randomPart() {
  uint64_t value = 0;
  size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = ::getrandom(reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR) break;
  }
  if (got == sizeof value) return value;
  static std::atomic<uint64_t> counter{0};
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return hashOf(std::to_string(counter++) + "/" + std::to_string(now.tv_sec) + "." +
                std::to_string(now.tv_nsec));
}

}  // namespace

std::string ownName(std::string_view kind) {
  const int error = errno;
  const Writer self = me();
  std::string name = std::string(kNamePrefix) + std::string(kind) + "-" + self.machine + "-" +
                     self.boot + "-" + hex(static_cast<uint64_t>(self.pid)) + "-" +
                     hex(self.start) + "-" + hex(randomPart(), 16);
  errno = error;
  return name;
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

std::function<void(const std::string&)>& beforeRenaming() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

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

// The kind of name of a note that a rename by claiming leaves in the folder
// of the name it claims, while the claimed name is empty. It holds, each
// followed by a NUL, the source's name, the target's, and then, once the
// name is claimed, what tells the claim from any other file: its device and
// inode, "<dev>:<ino>" in hexadecimal. A note is written only while the
// name is free: an empty file or folder of the user's under the name that
// is no older than a note which does not tell it yet is the claim, made by
// a writer killed before it could tell it. The source is named only when it is
// a temporary of the writer's own that the sweep may finish the rename of:
// a file named by ownName (of the kind "tmp") in that same folder, or a file
// in a private folder of the writer's there (makeScratchFolder), named
// "<folder>/<file>". For any other source (a file of the user's moved, a
// take kept) the name is empty, and the sweep undoes the claim instead:
// what the source was stays where it is. Notes of earlier versions hold the
// two paths whole, with one NUL between them.
constexpr std::string_view kClaimKind = "claim";

// The most a note can hold (two paths of an earlier version's note, and a NUL).
constexpr size_t kMostNoteBytes = 2 * PATH_MAX + 1;

// The name of `path` without its folder, when it is one a note may hold: no
// "/" in it, and neither "" nor "." nor "..".
std::optional<std::string> plainName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return std::nullopt;
  return std::string(name);
}

// True when `name` is one that ownName gave this process.
bool ownNameOf(std::string_view name, std::string_view kind) {
  const std::optional<Writer> writer = writerOf(name, kind);
  return writer && sameWriter(*writer, me());
}

// How a note names `source` when the rename of it to `target` is one the
// sweep may finish (see kClaimKind): relative to the target's folder; ""
// for any other source.
std::string noteSource(const std::string& source, const std::string& target) {
  const std::string folder = folderOf(target);
  const size_t slash = source.rfind('/');
  if (slash == std::string::npos || !plainName(std::string_view(source).substr(slash + 1)))
    return {};
  const std::string name = source.substr(slash + 1), from = folderOf(source);
  if (from == folder) return ownNameOf(name, kTempKind) ? name : std::string();
  const size_t up = from.rfind('/');
  if (up == std::string::npos || folderOf(from) != folder) return {};
  const std::string privateFolder = from.substr(up + 1);
  return ownNameOf(privateFolder, kFolderKind) ? privateFolder + "/" + name : std::string();
}

// What a note asks: the target's name in the note's own folder and the
// claim's device and inode when the note holds them, and the source to
// finish the rename with, when it names one.
struct Claim {
  std::string folder;  // the writer's private folder that holds the source;
                       // "" for the note's own folder
  std::string source;  // "" when the claim is only to be undone
  std::string target;
  std::optional<std::pair<dev_t, ino_t>> claim;
  struct timespec written {};  // when the note was last written
};

// "<dev>:<ino>" in hexadecimal, as a note holds them; nullopt for any other text.
std::optional<std::pair<dev_t, ino_t>> identityOf(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || !isField(text.substr(0, colon), 0) ||
      !isField(text.substr(colon + 1), 0))
    return std::nullopt;
  return std::pair{static_cast<dev_t>(fieldValue(text.substr(0, colon))),
                   static_cast<ino_t>(fieldValue(text.substr(colon + 1)))};
}

// True when `path`, a path of an earlier version's note, names an entry of
// the folder open as `dir`: its folder is that folder, and its name a plain name.
std::optional<std::string> nameInFolder(const std::string& path, int dir) {
  const size_t slash = path.rfind('/');
  if (!path.starts_with('/') || slash == std::string::npos) return std::nullopt;
  struct stat there {}, here {};
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &there) != 0 || ::fstat(dir, &here) != 0 ||
      there.st_dev != here.st_dev || there.st_ino != here.st_ino)
    return std::nullopt;
  return plainName(std::string_view(path).substr(slash + 1));
}

// True when `writer`, as a name tells it, is `other`.
bool writtenBy(const std::optional<Writer>& writer, const Writer& other) {
  return writer && sameWriter(*writer, other);
}

// Reads the note `name` in the folder open as `dir`, which the writer
// `writer` left. Only a note that is a regular file of this user's is read,
// and what it asks is taken only when its target is a plain name there and
// its source, when it names one, a temporary of that same writer in that
// folder or in a private folder of that writer's there; nullopt for
// anything else.
std::optional<Claim> readClaimNote(int dir, const std::string& name, const Writer& writer) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat note {};
  std::string text(kMostNoteBytes + 1, '\0');
  const bool readable = ::fstat(fd, &note) == 0 && S_ISREG(note.st_mode) && ownEntry(note);
  text.resize(readable ? readAt(fd, text.data(), text.size(), 0) : 0);
  ::close(fd);
  if (!readable || text.size() > kMostNoteBytes) return std::nullopt;
  std::vector<std::string_view> fields;
  for (std::string_view rest = text;;) {
    const size_t nul = rest.find('\0');
    fields.push_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  Claim claim;
  claim.written = note.st_mtim;
  std::optional<std::string> target;
  if (fields.size() == 3) {
    target = plainName(fields[1]);
    claim.claim = identityOf(fields[2]);
    const std::string_view source = fields[0];
    const size_t slash = source.find('/');
    if (slash != std::string_view::npos) {
      // A file in a private folder of the writer's, in this folder.
      const std::optional<std::string> file = plainName(source.substr(slash + 1));
      claim.folder = source.substr(0, slash);
      if (!file || !writtenBy(writerOf(claim.folder, kFolderKind), writer)) return std::nullopt;
      claim.source = *file;
    } else if (!source.empty()) {
      if (!writtenBy(writerOfAnyKind(source), writer)) return std::nullopt;
      claim.source = source;
    }
  } else if (fields.size() == 2) {
    // An earlier version's note: two paths, which must lie in this folder.
    const std::optional<std::string> source = nameInFolder(std::string(fields[0]), dir);
    target = nameInFolder(std::string(fields[1]), dir);
    if (!source || !writtenBy(writerOfAnyKind(*source), writer)) return std::nullopt;
    claim.source = *source;
  }
  if (!target || (claim.folder.empty() && claim.source == *target)) return std::nullopt;
  claim.target = std::move(*target);
  return claim;
}

// The names of the entries of the given kind in the folder open as `dir`
// that a writer which is gone left: regular files of this user's, or with
// `folders` folders of this user's. `writers`, when given, receives the
// writer of each.
std::vector<std::string> staleEntries(int dir, std::string_view kind, bool folders,
                                      const Writer& self, std::vector<Writer>* writers = nullptr) {
  std::vector<std::string> stale;
  const int listed = ::dup(dir);
  DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!entries) {
    if (listed >= 0) ::close(listed);
    return stale;
  }
  // The copy shares its place in the folder with `dir`: from the start.
  ::rewinddir(entries);
  while (const dirent* entry = ::readdir(entries)) {
    const std::optional<Writer> writer = writerOf(entry->d_name, kind);
    if (!writer) continue;
    struct stat file {};
    if (::fstatat(dir, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
        (folders ? S_ISDIR(file.st_mode) : S_ISREG(file.st_mode)) && ownEntry(file) &&
        gone(*writer, self, file.st_mtim.tv_sec)) {
      stale.push_back(entry->d_name);
      if (writers) writers->push_back(*writer);
    }
  }
  ::closedir(entries);
  return stale;
}

// Gives the entry `from` of the folder open as `fromDir` the name `to` in
// the folder open as `dir` when that is free, in one step; false when it is
// taken or cannot be had so.
bool placeAt(int fromDir, const std::string& from, int dir, const std::string& to) {
  if (::renameat2(fromDir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(fromDir, from.c_str(), dir, to.c_str(), 0) != 0) return false;
  ::unlinkat(fromDir, from.c_str(), 0);
  return true;
}

// Finishes or undoes one rename by claiming that a writer which is gone
// left half done in the folder open as `dir`, as its note `claim` asks: a
// source still there takes the name it claimed while that is free, or while
// it is still the claim that the note tells (an empty file of this user's of
// that device and inode, or, when the writer was killed before it could tell
// it, of no earlier than the note); where there is nothing to finish, that claim goes
// (an empty folder claimed for a folder too). True when nothing is left to
// do; false when the source must stay where it is (the name was taken by
// another file since, the note cannot tell its claim, or the source cannot
// be looked at now).
bool settleClaim(int dir, const Claim& claim) {
  struct stat target {};
  const bool taken = ::fstatat(dir, claim.target.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
  if (!taken && errno != ENOENT) return false;
  // A note is written only while its name is free (see renameByLinking):
  // what is under the name and was made no earlier than a note that does not
  // tell its claim yet was made after it, by the writer's claim.
  const bool madeSinceNote =
      target.st_ctim.tv_sec > claim.written.tv_sec ||
      (target.st_ctim.tv_sec == claim.written.tv_sec && target.st_ctim.tv_nsec >= claim.written.tv_nsec);
  const bool told = claim.claim ? target.st_dev == claim.claim->first && target.st_ino == claim.claim->second
                                : madeSinceNote;
  const bool isClaim = taken && told && ownEntry(target) &&
                       ((S_ISREG(target.st_mode) && target.st_size == 0) || S_ISDIR(target.st_mode));
  // The source, reached through the folder that holds it: a private folder
  // is the writer's own folder itself, never a link.
  int from = dir;
  if (!claim.source.empty() && !claim.folder.empty()) {
    from = ::openat(dir, claim.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0 && errno != ENOENT && errno != ENOTDIR && errno != ELOOP) return false;
  }
  bool finishable = false;
  if (!claim.source.empty() && from >= 0) {
    struct stat folder {}, source {};
    if (from != dir && (::fstat(from, &folder) != 0 || !ownEntry(folder))) {
      finishable = false;  // no folder of the writer's
    } else if (::fstatat(from, claim.source.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0) {
      finishable = S_ISREG(source.st_mode) && ownEntry(source);
    } else if (errno != ENOENT) {
      if (from != dir) ::close(from);
      return false;
    }
  }
  bool settled = true;
  if (finishable) {
    if (!taken)
      settled = placeAt(from, claim.source, dir, claim.target);
    else if (isClaim && S_ISREG(target.st_mode))
      settled = ::renameat(from, claim.source.c_str(), dir, claim.target.c_str()) == 0;
    else
      settled = false;
  } else if (isClaim) {
    // Nothing to finish (the rename was made, or it is not one the note's
    // writer left to finish): the claim is undone.
    ::unlinkat(dir, claim.target.c_str(), S_ISDIR(target.st_mode) ? AT_REMOVEDIR : 0);
  }
  if (from >= 0 && from != dir) ::close(from);
  return settled;
}

// Settles the renames by claiming that writers which are gone left half
// done in the folder open as `dir` (see settleClaim). A note that asks
// anything else goes, and nothing is done for it. Returns the names of the
// sources, and of the private folders that hold them, that must stay where
// they are: no sweep may remove them. `done` counts the notes that went.
std::set<std::string> finishClaims(int dir, const Writer& self, int& done) {
  std::set<std::string> kept;
  std::vector<Writer> writers;
  const std::vector<std::string> notes = staleEntries(dir, kClaimKind, false, self, &writers);
  for (size_t i = 0; i < notes.size(); ++i) {
    const std::optional<Claim> claim = readClaimNote(dir, notes[i], writers[i]);
    if (!claim || settleClaim(dir, *claim)) {
      ::fsync(dir);
      if (::unlinkat(dir, notes[i].c_str(), 0) == 0) ++done;
    } else {
      kept.insert(claim->folder.empty() ? claim->source : claim->folder);
    }
  }
  return kept;
}

// Removes the folder `name` of the folder open as `dir` with all it holds,
// never following a link: each entry is reached through the folder that
// holds it. True when the folder went.
bool removeTree(int dir, const char* name) {
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<std::string> names;
  if (DIR* entries = ::fdopendir(fd)) {
    while (const dirent* entry = ::readdir(entries))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.push_back(entry->d_name);
    for (const std::string& inside : names) {
      struct stat st {};
      if (::fstatat(fd, inside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        removeTree(fd, inside.c_str());
      else
        ::unlinkat(fd, inside.c_str(), 0);
    }
    ::closedir(entries);
  } else {
    ::close(fd);
  }
  return ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

}  // namespace

std::string scratchName(const std::string& path, std::string_view kind) {
  const std::string folder = folderOf(path);
  noteFolder(folder);
  return folder + "/" + ownName(kind);
}

std::string replaceableFile(const std::string& path, std::string* fault) {
  // Only the user's own links are followed (see ownTarget).
  std::string file = ownTarget(path, fault);
  if (file.empty()) return {};
  struct stat entry {};
  if (::lstat(file.c_str(), &entry) != 0) {
    if (errno == ENOENT) return file;
    if (fault) *fault = shownPath(file) + ": " + std::strerror(errno);
    return {};
  }
  auto refused = [&](int error, const std::string& text) {
    if (fault) *fault = text;
    errno = error;
    return std::string();
  };
  // Another user's link, FIFO or folder under the name is never replaced,
  // nor is another user's file where the folder keeps it for them (a sticky
  // folder of someone else's, as a shared folder is); nor anything but a
  // regular file, and a file that may not be written is not replaced either.
  if (!ownEntry(entry)) {
    struct stat folder {};
    const bool keptForThem = ::stat(folderOf(file).c_str(), &folder) == 0 &&
                             (folder.st_mode & S_ISVTX) && !ownEntry(folder) && ::geteuid() != 0;
    if (!S_ISREG(entry.st_mode) || keptForThem)
      return refused(EACCES, othersEntryText(file, entry.st_uid));
  }
  if (S_ISDIR(entry.st_mode)) return refused(EISDIR, shownPath(file) + ": " + std::strerror(EISDIR));
  if (!S_ISREG(entry.st_mode)) return refused(EINVAL, shownPath(file) + ": not a regular file");
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
    return refused(errno, shownPath(file) + ": " + std::strerror(errno));
  return file;
}

AtomicFileWriter::AtomicFileWriter(const std::string& target)
    : target_(replaceableFile(target, &fault_)) {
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
  // Nothing goes into a held folder through what has taken its name.
  if (std::string why = heldFolderFault(target_); !why.empty()) {
    fault_ = why;
    return;
  }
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
  if (std::string why = heldFolderFault(target_); !why.empty()) {
    fault_ = why;
    return fail();
  }
  if (newOutput_) {
    placed_ = placeNewFile(temp_, target_, next_);
  } else {
    callHook(beforeRenaming(), target_);
    if (::rename(temp_.c_str(), target_.c_str()) == 0) placed_ = target_;
  }
  if (placed_.empty()) return fail();
  temp_.clear();
  syncFolder(folderOf(placed_));
  return true;
}

int renameWithoutReplacing(const std::string& source, const std::string& target) {
  callHook(beforePlacing(), target);
  for (const std::string& path : {source, target})
    if (!heldFolderFault(path).empty()) return errno;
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
  // our own, which only this rename replaces. Until the rename is made, a
  // note in the target's folder tells the claim (see kClaimKind), so that
  // when this process is killed between the two steps the next sweep of the
  // folder finishes the rename of a temporary of its own, or else takes the
  // claim away again: no empty file stays under the name, and the data of a
  // new output never goes with the temporaries.
  // A name already taken gets no note: a note that does not tell its claim
  // yet is then always one written while the name was free, and an empty
  // file under the name made since is its claim (see settleClaim).
  struct stat there {};
  if (::lstat(target.c_str(), &there) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  const std::string names =
      noteSource(source, target) + '\0' + target.substr(target.rfind('/') + 1) + '\0';
  std::string note;
  int noteFd = -1;
  for (int attempt = 0; attempt < 100 && noteFd < 0; ++attempt) {
    note = scratchName(target, kClaimKind);
    noteFd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (noteFd < 0 && errno != EEXIST) break;
  }
  if (noteFd < 0 || !writeAll(noteFd, names.data(), names.size())) {
    const int error = errno ? errno : EIO;
    if (noteFd >= 0) {
      ::close(noteFd);
      ::unlink(note.c_str());
    }
    return error;
  }
  const int claimed = folder ? ::mkdir(target.c_str(), 0700)
                             : ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int error = claimed < 0 ? errno : 0;
  if (claimed >= 0) {
    callHook(afterClaiming(), target);
    struct stat claim {};
    if (folder ? ::lstat(target.c_str(), &claim) == 0 : ::fstat(claimed, &claim) == 0) {
      const std::string identity = hex(claim.st_dev) + ":" + hex(claim.st_ino);
      writeAll(noteFd, identity.data(), identity.size());
    }
    if (!folder) ::close(claimed);
    callHook(beforeRenaming(), target);
    if (::rename(source.c_str(), target.c_str()) != 0) {
      error = errno;
      if (folder) ::rmdir(target.c_str());
      else ::unlink(target.c_str());
    }
  }
  ::close(noteFd);
  ::unlink(note.c_str());
  return error;
}

void setPlacingWithoutLinks(bool on, std::function<void(const std::string& target)> beforeRename,
                            std::function<void(const std::string& target)> afterClaim) {
  std::lock_guard<std::mutex> lock(hookGuard());
  withoutLinks = on;
  beforeRenaming() = std::move(beforeRename);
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
  if (!heldFolderFault(source).empty() || !heldFolderFault(target).empty()) return false;
  const std::string file = ownTarget(source), to = replaceableFile(target);
  if (file.empty() || to.empty()) return false;
  // Another user's link under the source's name is no file of the user's.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
// which is gone left, by its name in the folder open as `dir`: regular files,
// or with `folders` folders. Returns how many notes of half-done renames went.
int forStale(const std::string& folder, std::string_view kind, bool folders,
             const std::function<void(int dir, const std::string& name)>& each) {
  const Writer self = me();
  if (!self.known || !folder.starts_with('/')) return 0;
  // All that is looked at and done goes through one descriptor of the
  // folder: it stays the one it was, whatever becomes of its path meanwhile.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  // A rename that a killed writer left half done is made first: its source
  // may be a temporary that holds the data of the name it claimed.
  int notes = 0;
  const std::set<std::string> claimed = finishClaims(dir, self, notes);
  for (const std::string& name : staleEntries(dir, kind, folders, self))
    if (!claimed.contains(name)) each(dir, name);
  ::close(dir);
  return notes;
}

}  // namespace

void forStaleTemporaries(const std::string& folder, std::string_view kind,
                         const std::function<void(const std::string& path)>& each) {
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  forStale(folder, kind, false, [&](int, const std::string& name) { each(prefix + name); });
}

int removeStaleTemporaries(const std::string& folder, std::string_view kind) {
  int removed = 0;
  const int notes = forStale(folder, kind, false, [&](int dir, const std::string& name) {
    if (::unlinkat(dir, name.c_str(), 0) == 0) ++removed;
  });
  removed += notes;
  if (kind != kTempKind) return removed;
  forStale(folder, kFolderKind, true, [&](int dir, const std::string& name) {
    if (removeTree(dir, name.c_str())) ++removed;
  });
  return removed;
}

std::string makeScratchFile(const std::string& path) {
  if (!heldFolderFault(path).empty()) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string file = scratchName(path, kTempKind);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return file;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string makeScratchFolder(const std::string& parent) {
  const std::string inside = parent.ends_with('/') ? parent : parent + "/";
  if (!heldFolderFault(inside).empty()) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = scratchName(inside + ".", kFolderKind);
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string scratchFailure(int error) {
  return error == EEXIST ? "the name was taken by another user's file" : std::strerror(error);
}

bool removeScratchFolder(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos || !ownNameOf(std::string_view(folder).substr(slash + 1), kFolderKind))
    return false;
  const int dir = ::open(folderOf(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const std::string name = folder.substr(slash + 1);
  struct stat entry {};
  const bool removed = ::fstatat(dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(entry.st_mode) && ownEntry(entry) && removeTree(dir, name.c_str());
  ::close(dir);
  return removed;
}

bool isOwnFolder(const std::string& path) {
  struct stat entry {};
  return ::lstat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode) && ownEntry(entry);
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
