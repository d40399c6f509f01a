/*
 * Writes a file under a temporary name beside its target and renames it over the target only in
 * Commit, after the data is flushed to disk. Bytes arrive through Write or CopyFrom, and any
 * failure raises a NormError with error 75. If Commit never succeeds, the destructor closes and
 * unlinks the temporary file. CopyFileAtomically chains these steps for a whole source file and
 * closes the source on every path.
 */
#include "Normalizer/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "Normalizer/norm_error.h"

namespace tovrnorm {
namespace {

// Error 75 is the "Path/File access error" of the control's callers.
constexpr int64_t kWriteFailed = 75;
// Caps each write and copy_file_range call at 1 GiB; a larger count takes several calls.
constexpr uint64_t kPiece = uint64_t{1} << 30;
// The 4 MiB buffer is used only when the kernel copy stops early.
constexpr size_t kBufferSize = size_t{4} << 20;

}  // namespace

AtomicFile::AtomicFile(const std::string& target, mode_t mode) : target_(target) {
  if (target.empty() || target[0] != '/') Fail();
  // The template keeps the temporary file in the target's folder, because rename cannot move a
  // file across file systems.
  std::string name = target + ".XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) Fail();
  temp_ = name;
  // mkostemp creates the file as 0600; masking with 0777 keeps only the permission bits of `mode`.
  if (::fchmod(fd_, mode & 0777) != 0) Fail();
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::Fail() const {
  throw NormError(kWriteFailed, "Could not write " + target_ + ".", "MMIOTEST.CWaveFile");
}

void AtomicFile::Write(const void* data, uint64_t count) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (count > 0) {
    ssize_t n = ::write(fd_, p, count < kPiece ? count : kPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail();
    p += n;
    count -= static_cast<uint64_t>(n);
  }
}

void AtomicFile::CopyFrom(int fromFd, uint64_t offset, uint64_t count) {
  // The kernel copies without passing the bytes through this process where it
  // can; otherwise the bytes go through a buffer in large pieces.
  auto from = static_cast<off_t>(offset);
  while (count > 0) {
    ssize_t n = ::copy_file_range(fromFd, &from, fd_, nullptr, count < kPiece ? count : kPiece, 0);
    if (n < 0 && errno == EINTR) continue;
    // copy_file_range advances `from` by what it copied. Example: if 6 MB of 10 MB went through
    // before an error, pread resumes at offset + 6 MB for the last 4 MB.
    if (n <= 0) break;
    count -= static_cast<uint64_t>(n);
  }
  if (count == 0) return;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]);
  while (count > 0) {
    ssize_t n = ::pread(fromFd, buffer.get(), count < kBufferSize ? count : kBufferSize, from);
    if (n < 0 && errno == EINTR) continue;
    // A source shorter than `count` ends here as a failure.
    if (n <= 0) Fail();
    Write(buffer.get(), static_cast<uint64_t>(n));
    from += n;
    count -= static_cast<uint64_t>(n);
  }
}

void AtomicFile::Commit() {
  if (::fdatasync(fd_) != 0) Fail();
  int rc = ::close(fd_);
  // fd_ is cleared before any Fail so the destructor never closes it twice; temp_ is kept until
  // the rename succeeds, so a failed rename still gets its file unlinked.
  fd_ = -1;
  if (rc != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) Fail();
  temp_.clear();
}

void CopyFileAtomically(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw NormError(53, "File not found", "tovrNormalizer.NormControl");
  struct stat st {};
  try {
    if (::fstat(in, &st) != 0) throw NormError(53, "File not found", "tovrNormalizer.NormControl");
    // The copy gets the source's permission bits.
    AtomicFile out(to, st.st_mode);
    out.CopyFrom(in, 0, static_cast<uint64_t>(st.st_size));
    out.Commit();
  } catch (...) {
    ::close(in);
    throw;
  }
  ::close(in);
}

}  // namespace tovrnorm
