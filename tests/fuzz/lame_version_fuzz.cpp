// The first line lame writes for "--version", as the encoder settings dialog
// reads it: any text gives either nothing or " / " and a version that the
// line holds, made of digits and points, beginning and ending with a digit.
#include <cctype>
#include <string>

#include "fuzz_support.h"
#include "option_dialogs/encoder_switches.h"

using fuzzsupport::check;
using fuzzsupport::shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::string suffix = corvane::LameVersionSuffix(line);
  if (suffix.empty()) return 0;
  const std::string version = suffix.substr(3);
  bool digitsAndPoints = suffix.rfind(" / ", 0) == 0 && !version.empty() &&
                         std::isdigit(static_cast<unsigned char>(version.front())) &&
                         std::isdigit(static_cast<unsigned char>(version.back()));
  for (char c : version)
    digitsAndPoints = digitsAndPoints && (std::isdigit(static_cast<unsigned char>(c)) || c == '.');
  check(digitsAndPoints, "the suffix is \" / \" and a version",
        "line: " + shown(line) + "\nsuffix: " + shown(suffix));
  check(line.find(" version " + version) != std::string::npos, "the version is the line's",
        "line: " + shown(line) + "\nsuffix: " + shown(suffix));
  return 0;
}
