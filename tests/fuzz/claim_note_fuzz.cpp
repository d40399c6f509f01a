// A note of a half-done rename, as the sweep of a folder reads it: whatever
// the note holds, nothing outside the folder changes, no file of the user's
// in it loses its bytes, and the only file that can come under a new name is
// the note's writer's own temporary, beside the note or in a private folder
// of that writer's there. An empty file takes the temporary's bytes, or
// goes, only when the note tells that file by its device and inode, or,
// telling no claim, was written before that file was made.
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "fuzz_support.h"
#include "platform/atomic_file.h"

using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

// A name of this process's, of the given kind and counter, with its process
// field replaced by a number no process can have (above any pid_max): a
// writer that is gone.
std::string goneName(const std::string& kind, const std::string& counter) {
  std::string name = platform::ownName(kind);
  size_t at = name.find('-', std::string(".corvane-").size() + kind.size() + 1);  // after the machine
  at = name.find('-', at + 1);                                                   // after the boot
  name.replace(at + 1, name.find('-', at + 1) - at - 1, "7ffffffe");
  return name.substr(0, name.rfind('-') + 1) + counter;
}

std::string identityOf(const std::string& path) {
  struct stat file {};
  if (::lstat(path.c_str(), &file) != 0) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%llx:%llx", static_cast<unsigned long long>(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  return text;
}

// What a folder shows: each name that is not hidden, with what it holds.
std::map<std::string, std::string> shownFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with('.')) files[name] = fuzzsupport::readBytes(entry.path().string()).value_or("?");
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string base = fuzzsupport::scratch() + "claims/";
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  const std::string shared = base + "shared/", other = base + "other/";
  std::filesystem::create_directories(shared, ec);
  std::filesystem::create_directories(other, ec);
  const std::string note = goneName("claim", "1"), temp = goneName("tmp", "2");
  const std::string privateFolder = goneName("dir", "3");
  fuzzsupport::writeBytes(shared + "song.mp3", "song");
  fuzzsupport::writeBytes(shared + "empty.txt", "");
  fuzzsupport::writeBytes(shared + temp, "temp");
  std::filesystem::create_directories(shared + privateFolder, ec);
  fuzzsupport::writeBytes(shared + privateFolder + "/encoded", "temp");
  fuzzsupport::writeBytes(other + "diary.txt", "diary");
  const std::string emptyIdentity = identityOf(shared + "empty.txt");
  const std::string pieces[] = {temp,
                                "",
                                privateFolder + "/encoded",
                                privateFolder + "/../song.mp3",
                                privateFolder,
                                "song.mp3",
                                "empty.txt",
                                "new.txt",
                                "../other/diary.txt",
                                shared + temp,
                                shared + "empty.txt",
                                other + "diary.txt",
                                emptyIdentity,
                                identityOf(shared + "song.mp3")};

  // The note: up to four fields, each a name or path of the folders, an
  // identity, or bytes as they come, with a NUL after each but maybe the last.
  std::string text;
  const int fields = in.ConsumeIntegralInRange<int>(1, 4);
  for (int i = 0; i < fields; ++i) {
    if (in.ConsumeBool()) text += pieces[in.ConsumeIntegralInRange<size_t>(0, std::size(pieces) - 1)];
    else text += in.ConsumeRandomLengthString(64);
    if (i + 1 < fields || in.ConsumeBool()) text += '\0';
  }
  fuzzsupport::writeBytes(shared + note, text);
  // The note was written before the empty file was made, or after.
  const bool noteFirst = in.ConsumeBool();
  struct timespec written[2] {};
  ::clock_gettime(CLOCK_REALTIME, &written[1]);
  written[1].tv_sec += noteFirst ? -10 : 10;
  written[0] = written[1];
  ::utimensat(AT_FDCWD, (shared + note).c_str(), written, 0);
  const std::map<std::string, std::string> before = shownFiles(shared);

  platform::removeStaleTemporaries(shared);

  check(shownFiles(other) == std::map<std::string, std::string>{{"diary.txt", "diary"}},
        "nothing outside the note's folder changes", shown(text));
  const std::map<std::string, std::string> after = shownFiles(shared);
  check(after.count("song.mp3") && after.at("song.mp3") == "song", "a file of the user's keeps its bytes",
        shown(text));
  const bool toldEmpty = noteFirst || text.find(emptyIdentity) != std::string::npos;
  check(after.count("empty.txt") ? after.at("empty.txt").empty() ||
                                        (toldEmpty && after.at("empty.txt") == "temp")
                                  : toldEmpty,
        "an empty file takes bytes, or goes, only when the note tells it or came before it", shown(text));
  int placed = 0;
  for (const auto& [name, bytes] : after) {
    if (before.count(name)) continue;
    ++placed;
    check(bytes == "temp", "only the writer's own temporary comes under a new name", shown(text));
  }
  check(placed <= 1, "one temporary takes one name", shown(text));
  return 0;
}
