// Sending a command string as the programs do: with a reply buffer of 64
// characters filled with blanks, the reply taken up to its NUL.
#pragma once

#include <cstring>
#include <string>

#include "platform/mci.h"

struct MciAnswer {
  uint32_t error;
  std::string reply;
};

inline MciAnswer Send(const std::string& command) {
  char buffer[64];
  std::memset(buffer, ' ', sizeof buffer);
  const uint32_t error = platform::mciSendString(command, buffer, sizeof buffer);
  const char* nul = static_cast<const char*>(std::memchr(buffer, '\0', sizeof buffer));
  return {error, nul ? std::string(buffer, static_cast<size_t>(nul - buffer)) : "<no NUL>"};
}
