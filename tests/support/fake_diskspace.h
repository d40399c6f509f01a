// Drives whose free space the test chooses. For as long as it lives, every
// drive measures with `availableBytes` free for the user, or cannot be
// measured at all when it is empty.
#pragma once

#include <cstdint>
#include <optional>

namespace testsupport {

class FakeDiskSpace {
 public:
  explicit FakeDiskSpace(std::optional<uint64_t> availableBytes);
  ~FakeDiskSpace();
  FakeDiskSpace(const FakeDiskSpace&) = delete;
  FakeDiskSpace& operator=(const FakeDiskSpace&) = delete;
};

}  // namespace testsupport
