#include "common/handover.h"

#include <filesystem>

#include "common/state.h"
#include "platform/textfile.h"

namespace corvane {

std::string HandOverFile() { return app().AppFolder + "tovrt.tmp"; }

bool appendHandOver(const std::string& line) {
  return platform::appendLineLocked(HandOverFile(), line);
}

std::optional<std::vector<std::string>> takeHandOver() {
  std::optional<std::vector<std::string>> lines = platform::takeFile(HandOverFile());
  if (!lines) return lines;
  for (std::string& line : *lines) {
    // A path is bytes: a line that is not UTF-8 names a file in another
    // encoding, and keeps its bytes. Only when no file has that name but one
    // has the line's Windows-1252 reading (a list written in an older
    // editor) is the reading taken.
    if (platform::isValidUtf8(line)) continue;
    const std::string text = platform::decodeLine(line);
    std::error_code ec;
    const std::string path(platform::trimChars(line)), decoded(platform::trimChars(text));
    if (!std::filesystem::exists(path, ec) && std::filesystem::exists(decoded, ec)) line = text;
  }
  return lines;
}

}  // namespace corvane
