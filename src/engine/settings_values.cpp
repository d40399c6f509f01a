#include "engine/settings_values.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/textfile.h"

namespace corvane {

std::string Trimmed(const std::string& text) { return std::string(platform::trimChars(text)); }

int numericValue(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  // The plain decimal number at the start: a sign, digits, a fraction.
  const size_t begin = i;
  if (text[i] == '+' || text[i] == '-') ++i;
  const size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  }
  if (i == digits || (i == digits + 1 && text[digits] == '.')) return 0;
  const double value = std::nearbyint(std::strtod(text.substr(begin, i - begin).c_str(), nullptr));
  if (value >= INT_MAX) return INT_MAX;
  if (value <= INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace corvane
