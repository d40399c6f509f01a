// Stops the files of this process from growing past a size, as a full disk
// stops them: a write past the limit fails with "File too large". The old
// limit comes back when the object ends.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace testsupport {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit();

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace testsupport
