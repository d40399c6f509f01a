// A mount table that the test chooses. For as long as it lives, the platform
// layer reads `table` (in the form of /proc/self/mountinfo) instead of the
// kernel's.
#pragma once

#include <string>

namespace testsupport {

class FakeMountTable {
 public:
  explicit FakeMountTable(std::string table);
  ~FakeMountTable();
  FakeMountTable(const FakeMountTable&) = delete;
  FakeMountTable& operator=(const FakeMountTable&) = delete;

  // One line of the table: `type` mounted from `source` at `mountPoint`.
  static std::string line(const std::string& mountPoint, const std::string& type,
                          const std::string& source);
};

}  // namespace testsupport
