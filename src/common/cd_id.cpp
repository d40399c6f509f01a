#include "common/cd_id.h"

#include "platform/drives.h"

namespace corvane {

std::string GetCDID(const std::string& drive) {
  auto toc = platform::ReadDriveToc(drive);
  return toc ? platform::WindowsCdId(*toc) : std::string();
}

}  // namespace corvane
