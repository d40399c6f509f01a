// A user of the test's choosing for the administrator check, for as long as
// it lives (the tests may themselves run as root).
#pragma once

#include <string>
#include <vector>

#include "platform/admin.h"

namespace testsupport {

class FakeIdentity {
 public:
  FakeIdentity(uid_t user, std::vector<std::string> groups);
  ~FakeIdentity();
  FakeIdentity(const FakeIdentity&) = delete;
  FakeIdentity& operator=(const FakeIdentity&) = delete;
};

}  // namespace testsupport
