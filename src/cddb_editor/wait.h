// A wait that lets window messages run meanwhile: the editor's pauses between
// its steps and its wait for the user's decision. It ends when its time is
// up on the monotonic clock (platform::clock(), which tests replace), when
// its condition holds, or when it is woken.
#pragma once

#include <functional>

class QEventLoop;

namespace tovrlook {

class Wait {
 public:
  // Waits `ms` milliseconds, or with a negative `ms` for as long as it takes,
  // unless `over` holds first (it is asked often). True when the time ran
  // out.
  bool run(int ms, const std::function<bool()>& over);
  // Ends every wait under way at its next look.
  void wake();
  // A wait is under way.
  bool waiting() const { return depth_ > 0; }

 private:
  int depth_ = 0;
  QEventLoop* loop_ = nullptr;
};

}  // namespace tovrlook
