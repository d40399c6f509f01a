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
#include <memory>

#include "platform/fileio.h"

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

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Cuts ".<number>" off the end of `name`, the number written as to_string
// writes it, into `digits`. False when `name` does not end so.
bool cutNumber(std::string_view& name, std::string_view& digits) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  digits = name.substr(dot + 1);
  name = name.substr(0, dot);
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
         (digits.size() == 1 || digits.front() != '0');
}

// The process number in a name that scratchName gave one of the writer's
// temporary files (".<name>.tmp.<process>.<counter>"); 0 for any other name.
pid_t tempOwner(std::string_view name) {
  std::string_view counter, process;
  const std::string kind = "." + std::string(kTempKind);
  if (!cutNumber(name, counter) || !cutNumber(name, process) || !name.ends_with(kind)) return 0;
  name.remove_suffix(kind.size());
  if (name.size() < 2 || name.front() != '.') return 0;  // "." and the file's own name
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(process.data(), process.data() + process.size(), pid);
  return ec == std::errc() && end == process.data() + process.size() ? pid : 0;
}

bool running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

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

std::string scratchName(const std::string& path, std::string_view kind) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return folderOf(path) + "/." + base + "." + std::string(kind) + "." +
         std::to_string(::getpid()) + "." + std::to_string(counter++);
}

AtomicFileWriter::AtomicFileWriter(const std::string& target) : target_(realTarget(target)) {
  if (target.empty() || target.front() != '/' || target_.empty() || target_.back() == '/') return;
  // A file that may not be written is not replaced either.
  if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    std::string temp = scratchName(target_, kTempKind);
    // Created with 0666 so that the umask gives a new file its usual bits.
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) temp_ = std::move(temp);
    else if (errno != EEXIST) return;
  }
  struct stat old {};
  if (ok() && ::stat(target_.c_str(), &old) == 0) setMode(old.st_mode);
}

AtomicFileWriter::~AtomicFileWriter() { fail(); }

bool AtomicFileWriter::fail() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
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
  if (closed != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) return fail();
  temp_.clear();
  syncFolder(folderOf(target_));
  return true;
}

bool linkOver(const std::string& source, const std::string& target) {
  if (!source.starts_with('/') || !target.starts_with('/')) return false;
  const std::string file = realTarget(source), to = realTarget(target);
  if (file.empty() || to.empty()) return false;
  if (::faccessat(AT_FDCWD, to.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return false;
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

int removeStaleTemporaries(const std::string& folder) {
  int removed = 0;
  DIR* dir = folder.starts_with('/') ? ::opendir(folder.c_str()) : nullptr;
  if (!dir) return 0;
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = tempOwner(entry->d_name);
    if (owner <= 0 || owner == ::getpid() || running(owner)) continue;
    const std::string path = prefix + entry->d_name;
    struct stat file {};
    if (::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && ::unlink(path.c_str()) == 0)
      ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace platform
