// A file written under a temporary name in its target's folder and renamed
// into place only when complete, so the target is never seen half written.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tovrnorm {

class AtomicFile {
 public:
  // Creates the temporary file beside `target` with the permission bits `mode`.
  // Raises a NormError when it cannot be created or `target` is not an
  // absolute path.
  AtomicFile(const std::string& target, mode_t mode);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless Commit ran.
  ~AtomicFile();

  void Write(const void* data, uint64_t count);
  // Appends `count` bytes of the file `fromFd` starting at `offset`.
  void CopyFrom(int fromFd, uint64_t offset, uint64_t count);
  // Flushes the data to disk and renames the file over the target.
  void Commit();

 private:
  [[noreturn]] void Fail() const;

  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

// Copies the file `from` byte for byte to `to`, replacing it; raises a
// NormError on failure, leaving `to` as it was.
void CopyFileAtomically(const std::string& from, const std::string& to);

}  // namespace tovrnorm
