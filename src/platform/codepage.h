// Windows-1252, the code page of the suite's older files and of ID3v1 tags.
#pragma once

#include <string>

namespace platform {

// UTF-8 text as Windows-1252 bytes; a character the code page cannot hold becomes '?'.
std::string toWindows1252(const std::string& utf8);

// Windows-1252 bytes as UTF-8 text.
std::string fromWindows1252(const std::string& bytes);

// True when `bytes` is well-formed UTF-8.
bool isValidUtf8(const std::string& bytes);

}  // namespace platform
