// The error that the normalizer's classes raise: a number, a description and
// the name of the class that raised it, as the control's callers know them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tovrnorm {

class NormError : public std::runtime_error {
 public:
  NormError(int64_t number, const std::string& description, const std::string& source)
      : std::runtime_error(description), number_(number), source_(source) {}

  int64_t number() const { return number_; }
  const std::string& source() const { return source_; }

 private:
  int64_t number_;
  std::string source_;
};

// Error 75, the "Path/File access error" of the control's callers: the file
// `target` could not be written.
[[noreturn]] inline void RaiseWriteFailed(const std::string& target) {
  throw NormError(75, "Could not write " + target + ".", "MMIOTEST.CWaveFile");
}

}  // namespace tovrnorm
