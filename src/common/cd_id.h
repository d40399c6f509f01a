// The Windows CD ID of the disc in a CD drive, as the CD title database and
// the online lookup key their entries.
#pragma once

#include <string>

namespace corvane {

// The CD ID of the disc in `drive` ("E:", also "E:\" or "E:/") in upper-case
// hexadecimal without leading zeros; "" when the drive has no disc, is no CD
// drive or its table of contents cannot be read.
std::string GetCDID(const std::string& drive);

}  // namespace corvane
