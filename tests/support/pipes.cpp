#include "support/pipes.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace testsupport {

bool returnsWithoutAWriter(const std::string& pipe, const std::function<void()>& call) {
  return returnsWithoutAPeer(pipe, call);
}

bool returnsWithoutAPeer(const std::string& pipe, const std::function<void()>& call) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::minutes(1)) == std::future_status::ready) {
    done.get();
    return true;
  }
  // A writer waits for a reader, which stays while the call writes; a reader
  // waits for a writer, which goes at once, so that the reader sees the end.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  done.get();
  if (reader >= 0) ::close(reader);
  return false;
}

}  // namespace testsupport
