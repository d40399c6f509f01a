// The desktop's file associations, which other programs write: the
// mimeapps.list of the suite's applications folder and of a system folder,
// a system folder's mimeinfo.cache and the user-dirs settings, on any bytes.
// Adding the "Encode" entry and removing it again takes back what the suite
// wrote and leaves every line of the others'.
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
    setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "system").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "etc").c_str(), 1);
    unsetenv("XDG_DESKTOP_DIR");
    unsetenv("XDG_CURRENT_DESKTOP");
    fs::create_directories(root + "system/applications");
    fs::create_directories(root + "config");
    fuzzsupport::writeBytes(root + "app/corvane", "#!/bin/sh\n");
    fs::permissions(root + "app/corvane", fs::perms::owner_all);
    fuzzsupport::writeBytes(root + "system/applications/player.desktop",
                            "[Desktop Entry]\nType=Application\nName=Player\nExec=true %f\n"
                            "MimeType=audio/x-wav;\n");
    return true;
  }();
  (void)ready;

  FuzzedDataProvider in(data, size);
  const std::string theirs = in.ConsumeRandomLengthString(400);
  const std::string systemList = in.ConsumeRandomLengthString(400);
  const std::string systemIndex = in.ConsumeRemainingBytesAsString();
  const std::string applications = root + "data/applications/";
  fs::create_directories(applications);
  fuzzsupport::writeBytes(applications + "mimeapps.list", theirs);
  fuzzsupport::writeBytes(root + "system/applications/mimeapps.list", systemList);
  fuzzsupport::writeBytes(root + "system/applications/mimeinfo.cache",
                          "[MIME Cache]\naudio/x-wav=player.desktop;\n" + systemIndex);
  fuzzsupport::writeBytes(root + "config/user-dirs.dirs", systemIndex);
  corvane::GetSpecialFolderPath(corvane::kFolderDesktopDirectory);

  corvane::AddShellVerb("soundrec", "wav", "Encode");
  corvane::RemoveShellVerb("soundrec", "Encode");
  const std::string entry = corvane::ShellVerbFile("soundrec", "Encode");
  check(!fs::exists(entry), "the removal takes the entry away");
  const std::string after = fuzzsupport::readBytes(applications + "mimeapps.list").value_or("");
  const std::vector<std::string> lines = linesWithText(theirs);
  const bool onlyAnEmptyGroup =
      lines.size() == 1 && platform::trimChars(lines[0], " \t\r") == "[Default Applications]";
  check(onlyAnEmptyGroup || keptInOrder(lines, after),
        "every line of the others' choices stays",
        "before: " + shown(theirs) + "\nafter: " + shown(after));
  check(after.find("=player.desktop;") == std::string::npos ||
            theirs.find("=player.desktop;") != std::string::npos,
        "the default the suite wrote down goes with its entry",
        "before: " + shown(theirs) + "\nafter: " + shown(after));
  std::error_code ec;
  fs::remove_all(applications, ec);
  return 0;
}
