#include "platform/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/path_text.h"

namespace platform {
namespace {

constexpr size_t kPiece = size_t{1} << 30;

size_t piece(size_t count) { return count < kPiece ? count : kPiece; }

}  // namespace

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

}  // namespace platform
