// The machine's connection state as the test chooses it, for as long as the
// object lives.
#pragma once

namespace testsupport {

class FakeNetState {
 public:
  explicit FakeNetState(bool connected);
  ~FakeNetState();
  FakeNetState(const FakeNetState&) = delete;
  FakeNetState& operator=(const FakeNetState&) = delete;
};

}  // namespace testsupport
