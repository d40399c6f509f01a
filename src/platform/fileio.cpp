#include "platform/fileio.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/path_text.h"

namespace platform {
namespace {

constexpr size_t kPiece = size_t{1} << 30;

size_t piece(size_t count) { return count < kPiece ? count : kPiece; }

// The longest chain of links followed, as the kernel's own limit.
constexpr int kMostLinks = 40;
// How often an open looks again when what has the name changed under it.
constexpr int kMostLooks = 4;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True for an entry of the user this process runs as.
bool usersOwn(const struct stat& entry) { return entry.st_uid == ::geteuid(); }

// True for a link that may be followed: the user's own, or root's (root may
// write the user's files anyway; a link of root's gives no one a way in).
bool followable(const struct stat& link) { return usersOwn(link) || link.st_uid == 0; }

// Fails with `error` and the text `text` in `fault`.
template <typename Result>
Result refuse(Result result, int error, std::string* fault, const std::string& text) {
  if (fault) *fault = text;
  errno = error;
  return result;
}

std::string systemFault(const std::string& path, int error) {
  return shownPath(path) + ": " + std::strerror(error);
}

// The folders held (see holdOwnFolder), each open by a descriptor that
// keeps its identity.
struct HeldFolder {
  std::string path;  // without a trailing slash
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

std::mutex& heldGuard() {
  static std::mutex guard;
  return guard;
}

std::vector<HeldFolder>& held() {
  static std::vector<HeldFolder> folders;
  return folders;
}

std::string withoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The held folder that `path` lies in (or is); nullptr for none. Under
// heldGuard().
const HeldFolder* heldFolderOf(const std::string& path) {
  const std::string name = withoutSlash(path);
  for (const HeldFolder& folder : held())
    if (name == folder.path || name.starts_with(folder.path + "/")) return &folder;
  return nullptr;
}

}  // namespace

bool holdOwnFolder(const std::string& path) {
  const std::string name = withoutSlash(path);
  const int fd = ::open(name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat entry {};
  if (::fstat(fd, &entry) != 0 || !S_ISDIR(entry.st_mode) || !usersOwn(entry)) {
    ::close(fd);
    return false;
  }
  std::lock_guard<std::mutex> lock(heldGuard());
  // A folder held again under the same name is the one found now.
  std::erase_if(held(), [&](const HeldFolder& folder) {
    if (folder.path == name) ::close(folder.fd);
    return folder.path == name;
  });
  held().push_back({name, fd, entry.st_dev, entry.st_ino});
  return true;
}

std::string heldFolderFault(const std::string& path) {
  std::lock_guard<std::mutex> lock(heldGuard());
  const HeldFolder* folder = heldFolderOf(path);
  if (!folder) return {};
  struct stat entry {};
  if (::lstat(folder->path.c_str(), &entry) != 0) {
    const int error = errno;
    return refuse(systemFault(folder->path, error), error, nullptr, {});
  }
  if (S_ISDIR(entry.st_mode) && entry.st_dev == folder->device && entry.st_ino == folder->inode)
    return {};
  if (!usersOwn(entry)) return refuse(othersEntryText(folder->path, entry.st_uid), EACCES, nullptr, {});
  return refuse(shownPath(folder->path) + " is not the folder that was worked in any more", ESTALE,
                nullptr, {});
}

std::string heldFolderNow(const std::string& path) {
  std::lock_guard<std::mutex> lock(heldGuard());
  const HeldFolder* folder = heldFolderOf(path);
  if (!folder) return {};
  char buffer[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(folder->fd);
  const ssize_t n = ::readlink(self.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer || buffer[0] != '/') return {};
  const std::string now(buffer, static_cast<size_t>(n));
  // A folder removed meanwhile is told so by the kernel.
  if (now.ends_with(" (deleted)")) return {};
  return now;
}

void releaseHeldFolders() {
  std::lock_guard<std::mutex> lock(heldGuard());
  for (const HeldFolder& folder : held()) ::close(folder.fd);
  held().clear();
}

bool writeAll(int fd, const void* data, size_t count) {
  const auto* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = ::write(fd, p, piece(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAt(int fd, const void* data, size_t count, uint64_t offset) {
  const auto* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = ::pwrite(fd, p, piece(count), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

size_t readAt(int fd, void* buffer, size_t count, uint64_t offset) {
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, p + done, piece(count - done), static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int openRegularFile(const std::string& path, std::string* fault, bool missing, int access) {
  const int fd = ::open(path.c_str(), (access & O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (fault && (missing || errno != ENOENT)) *fault = shownPath(path) + ": " + std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (fault) *fault = shownPath(path) + ": not a regular file";
    errno = EINVAL;
    return -1;
  }
  return fd;
}

std::string othersEntryText(const std::string& path, uid_t owner) {
  std::string name = std::to_string(owner);
  std::vector<char> buffer(16384);
  passwd entry {};
  passwd* found = nullptr;
  if (::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    name = found->pw_name;
  return shownPath(path) + " belongs to another user (" + name + ")";
}

std::string ownTarget(const std::string& path, std::string* fault) {
  if (path.empty()) return refuse(std::string(), ENOENT, fault, "no file named");
  std::string target = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    // The link itself, held while its owner and its text are read, so that
    // both are of one link whatever comes under the name meanwhile.
    const int link = ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return target;  // nothing there yet, or no way to it: the open tells
    struct stat entry {};
    char buffer[PATH_MAX];
    ssize_t n = -1;
    const bool isLink = ::fstat(link, &entry) == 0 && S_ISLNK(entry.st_mode);
    if (isLink && followable(entry)) n = ::readlinkat(link, "", buffer, sizeof buffer);
    const int error = errno;
    ::close(link);
    if (!isLink || !followable(entry)) return target;  // what has the name
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
      return refuse(std::string(), n < 0 ? error : ENAMETOOLONG, fault,
                    systemFault(target, n < 0 ? error : ENAMETOOLONG));
    const std::string text(buffer, static_cast<size_t>(n));
    target = text.front() == '/' ? text : folderOf(target) + "/" + text;
  }
  return refuse(std::string(), ELOOP, fault, systemFault(path, ELOOP));
}

int openOwnFile(const std::string& path, int flags, mode_t mode, std::string* fault) {
  // O_TRUNC waits until the file is known to be one that may be cut.
  const int opening = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (std::string why = heldFolderFault(path); !why.empty()) return refuse(-1, errno, fault, why);
  for (int look = 0; look < kMostLooks; ++look) {
    const std::string target = ownTarget(path, fault);
    if (target.empty()) return -1;
    struct stat entry {};
    if (::lstat(target.c_str(), &entry) == 0) {
      if (!usersOwn(entry)) return refuse(-1, EACCES, fault, othersEntryText(target, entry.st_uid));
      if (S_ISDIR(entry.st_mode)) return refuse(-1, EISDIR, fault, systemFault(target, EISDIR));
      if (S_ISLNK(entry.st_mode)) continue;  // one of the user's own came meanwhile
      if (!S_ISREG(entry.st_mode))
        return refuse(-1, EINVAL, fault, shownPath(target) + ": not a regular file");
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
      return refuse(-1, errno, fault, systemFault(target, errno));
    }
    const int fd = ::open(target.c_str(), opening, mode);
    if (fd < 0) {
      // Something came under the name since it was looked at: look again.
      if (errno == ELOOP || errno == ENXIO || (errno == EEXIST && !(flags & O_EXCL))) continue;
      return refuse(-1, errno, fault, systemFault(target, errno));
    }
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || !usersOwn(file)) {
      ::close(fd);
      continue;
    }
    // A regular file never waits: its descriptor blocks as any other.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
        ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0)) {
      const int error = errno;
      ::close(fd);
      return refuse(-1, error, fault, systemFault(target, error));
    }
    return fd;
  }
  // It changes each time it is looked at: someone is at work on the name.
  return refuse(-1, EAGAIN, fault, systemFault(path, EAGAIN));
}

std::string ownFolder(const std::string& path, std::string* fault, bool* made) {
  if (made) *made = false;
  if (std::string why = heldFolderFault(path); !why.empty())
    return refuse(std::string(), errno, fault, why);
  for (int look = 0; look < kMostLooks; ++look) {
    const std::string target = ownTarget(path, fault);
    if (target.empty()) return {};
    struct stat entry {};
    if (::lstat(target.c_str(), &entry) != 0) {
      if (errno != ENOENT) return refuse(std::string(), errno, fault, systemFault(target, errno));
      if (::mkdir(target.c_str(), 0777) != 0) {
        if (errno == EEXIST) continue;  // made meanwhile: look at it
        return refuse(std::string(), errno, fault, systemFault(target, errno));
      }
      if (made) *made = true;
      if (::lstat(target.c_str(), &entry) != 0) continue;
    }
    if (!usersOwn(entry))
      return refuse(std::string(), EACCES, fault, othersEntryText(target, entry.st_uid));
    if (S_ISLNK(entry.st_mode)) continue;  // one of the user's own came meanwhile
    if (!S_ISDIR(entry.st_mode))
      return refuse(std::string(), ENOTDIR, fault, systemFault(target, ENOTDIR));
    return target;
  }
  return refuse(std::string(), EAGAIN, fault, systemFault(path, EAGAIN));
}

}  // namespace platform
