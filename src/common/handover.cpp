#include "common/handover.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/state.h"
#include "platform/prompter.h"
#include "platform/textfile.h"

namespace corvane {
namespace {

constexpr char kTitle[] = "Corvane";

// A path as a box shows it: decoded for the screen, and with each character
// that would break the box's line shown as "?".
std::string shown(const std::string& path) {
  std::string text = QFile::decodeName(QByteArray::fromStdString(path)).toStdString();
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\0') c = '?';
  return text;
}

void tell(const std::string& text, platform::Icon icon) {
  platform::prompter().messageBox(text, kTitle, icon, platform::Buttons::OK);
}

}  // namespace

std::string HandOverFile() { return app().AppFolder + "tovrt.tmp"; }

bool appendHandOver(const std::string& line) {
  return platform::appendLineLocked(HandOverFile(), line);
}

std::string UnholdableHandOverText(const std::string& path) {
  return "Cannot hand over\r\n" + shown(path) +
         "\r\n\r\nIts name holds a line break, which the list of files to encode cannot "
         "hold.\r\nRename the file, then try again.";
}

bool handOverOrTell(const std::string& path) {
  if (appendHandOver(path)) return true;
  if (!platform::lineHolds(path)) {
    tell(UnholdableHandOverText(path), platform::Icon::Exclamation);
  } else {
    const std::string reason = std::strerror(errno);
    tell("Cannot hand over\r\n" + shown(path) + "\r\n\r\nCould not write " +
             shown(HandOverFile()) + "\r\n" + reason,
         platform::Icon::Critical);
  }
  return false;
}

bool handOverWaits() {
  const std::optional<std::string> bytes = platform::readFileBytes(HandOverFile());
  return bytes && bytes->find_first_not_of(std::string_view("\xEF\xBB\xBF \t\r\n", 7)) !=
                      std::string::npos;
}

bool saveHandOver(const std::vector<std::string>& jobs) {
  const std::string file = HandOverFile();
  std::vector<std::string> lines;
  std::vector<std::string> leftOut;
  for (const std::string& job : jobs)
    (platform::lineHolds(job) ? lines : leftOut).push_back(job);
  bool written = false;
  int error = 0;
  {
    errno = 0;
    platform::FileLock lock(file);
    if (lock.locked()) {
      bool missing = false;
      const std::optional<std::string> waiting = platform::readFileBytes(file, &missing);
      if (waiting || missing) {
        if (waiting) {
          std::string_view text = *waiting;
          if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
          for (std::string& line : platform::splitLines(text)) lines.push_back(std::move(line));
        }
        written = platform::writeTextFile(file, lines);
      }
    }
    error = errno;
  }
  if (!written) {
    tell("Could not save the list in " + shown(file) +
             (error != 0 ? "\r\n" + std::string(std::strerror(error)) : std::string()),
         platform::Icon::Critical);
    return false;
  }
  for (const std::string& job : leftOut)
    tell("Cannot keep\r\n" + shown(job) +
             "\r\nin the list: its name holds a line break, which the list cannot hold.",
         platform::Icon::Exclamation);
  return leftOut.empty();
}

void giveBackHandOvers() { platform::giveBackTakes(HandOverFile()); }

std::optional<std::vector<std::string>> takeHandOver() {
  std::optional<std::vector<std::string>> lines = platform::takeFile(HandOverFile());
  if (!lines) return lines;
  // The system reads a path up to its first NUL: such a line would name a
  // file other than the one it says, and what a job does to its source and
  // names its output after would fall on that file.
  std::erase_if(*lines, [](const std::string& line) {
    if (line.find('\0') == std::string::npos) return false;
    tell("Cannot encode\r\n" + shown(line) +
             "\r\n\r\nIts line in the list of files to encode holds a NUL character, which "
             "no file name can hold.",
         platform::Icon::Exclamation);
    return true;
  });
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
