// The multimedia commands of the file panel: each is one text; a reply comes
// back in a buffer of 64 characters, cut at its NUL.
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// Sends a command; 0 or its error number.
uint32_t mci(const std::string& command);
// Sends a command that answers, with its reply in `reply`.
uint32_t mci(const std::string& command, std::string& reply);
// A reply read as a number: its leading digits; a text that is not a number
// reads as 0.
int32_t mciNumber(const std::string& reply);
// A path as a word of a command: in double quotes.
std::string inQuotes(const std::string& path);

}  // namespace corvane
