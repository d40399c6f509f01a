#include "support/file_size_limit.h"

#include <csignal>

namespace testsupport {

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  // Without the signal ignored, the first write past the limit would end the
  // process instead of failing.
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &old_);
  rlimit limit = old_;
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &old_);
  std::signal(SIGXFSZ, oldHandler_);
}

}  // namespace testsupport
