/*
 * Wraps the platform's text command call. One overload discards any reply, and the other collects
 * the reply in a 64-character buffer cut at its NUL. Helpers read a reply as a number and quote
 * paths as command words.
 */
#include "sources/panel_mci.h"

#include <charconv>

#include "common/helpers.h"
#include "platform/mci.h"

namespace corvane {

uint32_t mci(const std::string& command) { return platform::mciSendString(command, nullptr, 0); }

uint32_t mci(const std::string& command, std::string& reply) {
  char buffer[64] = {};
  const uint32_t error = platform::mciSendString(command, buffer, sizeof buffer);
  reply = CutAtNull(std::string(buffer, sizeof buffer));
  return error;
}

int32_t mciNumber(const std::string& reply) {
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(reply.data(), reply.data() + reply.size(), value);
  // from_chars skips no leading blanks or plus sign, so " 12" reads as 0 while "1234 ms" reads as
  // 1234.
  return ec == std::errc() ? value : 0;
}

std::string inQuotes(const std::string& path) { return "\"" + path + "\""; }

}  // namespace corvane
