// The files of the desktop that other programs write beside the suite's: the
// applications folder's mimeapps.list and mimeinfo.cache, a file of another
// program under the name of one of the suite's menu items, and the user-dirs
// settings, on any bytes. Adding the "Encode" item and removing it again
// takes away an older version's entry with its default and its index line,
// and leaves every line and byte of the others'.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/desktop.h"
#include "common/shell.h"
#include "fuzz_support.h"
#include "platform/textfile.h"

namespace fs = std::filesystem;
using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

constexpr char kOldEntry[] = "corvane-encode-soundrec.desktop";

// The lines of a file that hold something, without their line ends.
std::vector<std::string> linesWithText(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line = std::string_view(bytes).substr(start, end - start);
    if (!platform::trimChars(line, " \t\r").empty()) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// True when `lines` appear in `bytes` in their order, the last one with or
// without a line end.
bool keptInOrder(const std::vector<std::string>& lines, const std::string& bytes) {
  size_t at = 0;
  for (const std::string& line : lines) {
    at = bytes.find(line, at);
    if (at == std::string::npos) return false;
    at += line.size();
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzzsupport::scratch();
  static const bool ready = [&root] {
    setenv("HOME", (root + "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "home/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
    unsetenv("XDG_DESKTOP_DIR");
    fs::create_directories(root + "config");
    fuzzsupport::writeBytes(root + "app/corvane", "#!/bin/sh\n");
    fs::permissions(root + "app/corvane", fs::perms::owner_all);
    return true;
  }();
  (void)ready;

  FuzzedDataProvider in(data, size);
  const std::string theirs = in.ConsumeRandomLengthString(400);
  const std::string index = in.ConsumeRandomLengthString(400);
  const std::string foreign = in.ConsumeRandomLengthString(200);
  const std::string userDirs = in.ConsumeRemainingBytesAsString();
  const std::string applications = root + "home/data/applications/";
  const std::string item = corvane::ShellVerbFiles("soundrec", "Encode").back();
  fs::create_directories(applications);
  fs::create_directories(fs::path(item).parent_path());
  // An older version's entry, with the default it wrote down first in the
  // folder's choices and its line in the folder's index.
  fuzzsupport::writeBytes(applications + kOldEntry,
                          "[Desktop Entry]\nType=Application\nName=Encode\nExec=corvane %f\n"
                          "X-Corvane-Verb=Encode\nX-Corvane-Class=soundrec\n"
                          "X-Corvane-Default=audio/x-wav=player.desktop;\n");
  const std::string choices = "[Default Applications]\naudio/x-wav=player.desktop;\n" + theirs;
  fuzzsupport::writeBytes(applications + "mimeapps.list", choices);
  fuzzsupport::writeBytes(applications + "mimeinfo.cache",
                          "[MIME Cache]\naudio/x-wav=" + std::string(kOldEntry) + ";\n" + index);
  if (!foreign.empty()) fuzzsupport::writeBytes(item, foreign);
  fuzzsupport::writeBytes(root + "config/user-dirs.dirs", userDirs);
  corvane::GetSpecialFolderPath(corvane::kFolderDesktopDirectory);

  corvane::AddShellVerb("soundrec", "wav", "Encode");
  corvane::RemoveShellVerb("soundrec", "Encode");
  check(!fs::exists(applications + kOldEntry), "the old entry goes");

  const std::string after = fuzzsupport::readBytes(applications + "mimeapps.list").value_or("");
  const std::vector<std::string> lines = linesWithText(theirs);
  check(keptInOrder(lines, after), "every line of the others' choices stays",
        "before: " + shown(choices) + "\nafter: " + shown(after));
  check(after.find("=player.desktop;") == std::string::npos ||
            theirs.find("=player.desktop;") != std::string::npos,
        "the default the old entry wrote down goes with it",
        "before: " + shown(choices) + "\nafter: " + shown(after));

  const std::string indexAfter = fuzzsupport::readBytes(applications + "mimeinfo.cache").value_or("");
  check(indexAfter.find(kOldEntry) == std::string::npos || index.find(kOldEntry) != std::string::npos,
        "the old entry's index line goes", "after: " + shown(indexAfter));
  // An index that lists nothing more goes; otherwise every line that does
  // not name the old entry stays as it was.
  if (fs::exists(applications + "mimeinfo.cache"))
    for (const std::string& line : linesWithText(index))
      check(line.find(kOldEntry) != std::string::npos || indexAfter.find(line) != std::string::npos,
            "every other line of the index stays",
            "before: " + shown(index) + "\nafter: " + shown(indexAfter));

  const std::optional<std::string> itemAfter = fuzzsupport::readBytes(item);
  check(itemAfter == std::optional<std::string>(foreign) || foreign.empty() ||
            foreign.find("X-Corvane-Verb") != std::string::npos,
        "another program's file of an item's name stays as it was",
        "before: " + shown(foreign) + "\nafter: " + shown(itemAfter.value_or("(none)")));
  std::error_code ec;
  fs::remove_all(root + "home", ec);
  return 0;
}
