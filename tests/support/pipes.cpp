#include "support/pipes.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace testsupport {

bool returnsWithoutAWriter(const std::string& pipe, const std::function<void()>& call) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::minutes(1)) == std::future_status::ready) {
    done.get();
    return true;
  }
  // A reader waits: a writer may open the other end without waiting itself.
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  done.get();
  return false;
}

}  // namespace testsupport
