// The record of the folders that hold temporaries, as the start-up sweep reads
// it: whatever its lines hold, only temporaries of this machine's writers that
// are gone go, every other file stays, and the lines left in the record are
// lines it held whose writers are not known to be gone, so a second sweep
// removes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "fuzz_support.h"
#include "platform/atomic_file.h"
#include "platform/textfile.h"

using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

// A name of this process's with its process field replaced by a number no
// process can have (above any pid_max): a writer that is gone.
std::string goneName() {
  std::string name = platform::ownName("tmp");
  size_t at = name.find('-', std::string(".corvane-tmp-").size());  // after the machine
  at = name.find('-', at + 1);                                     // after the boot
  return name.replace(at + 1, name.find('-', at + 1) - at - 1, "7ffffffe");
}

bool exists(const std::string& path) {
  struct stat file {};
  return ::lstat(path.c_str(), &file) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string base = fuzzsupport::scratch() + "folders/";
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  const std::string folders[] = {base + "a", base + "b c", base + "d/e"};
  for (const std::string& folder : folders) std::filesystem::create_directories(folder, ec);
  // In each folder: a gone writer's temporary, a file of this process, and a
  // file of the user's.
  const std::string gone = goneName(), own = platform::ownName("tmp");
  for (const std::string& folder : folders)
    for (const std::string& name : {gone, own, std::string("song.wav")})
      fuzzsupport::writeBytes(folder + "/" + name, "x");

  // Lines: a folder of ours with a name from the input (often the gone
  // writer's or this process's), or bytes as they come.
  std::string record;
  for (int lines = 0; in.remaining_bytes() > 0 && lines < 8; ++lines) {
    std::string line;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: line = folders[in.ConsumeIntegralInRange<size_t>(0, 2)] + "/" + gone; break;
      case 1: line = folders[in.ConsumeIntegralInRange<size_t>(0, 2)] + "/" + own; break;
      case 2:
        line = folders[in.ConsumeIntegralInRange<size_t>(0, 2)] + "/" + in.ConsumeRandomLengthString(64);
        break;
      default: line = in.ConsumeRandomLengthString(96); break;
    }
    record += line + (in.ConsumeBool() ? "\r\n" : "\n");
  }
  fuzzsupport::writeBytes(platform::TemporaryFolders(), record);

  const int removed = platform::removeRecordedTemporaries();
  int goneNow = 0;
  for (const std::string& folder : folders) {
    check(exists(folder + "/" + own), "a temporary of a writer that runs stays", shown(record));
    check(exists(folder + "/song.wav"), "a file of the user's stays", shown(record));
    goneNow += exists(folder + "/" + gone) ? 0 : 1;
  }
  check(removed == goneNow, "the count tells what went", shown(record));

  // The lines as the sweep reads them, and those it left.
  auto linesOf = [](std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return platform::splitLines(text);
  };
  const std::vector<std::string> read = linesOf(record);
  const std::set<std::string> held(read.begin(), read.end());
  const std::optional<std::string> after = fuzzsupport::readBytes(platform::TemporaryFolders());
  for (const std::string& line : linesOf(after.value_or(""))) {
    check(held.count(line) == 1, "only lines the record held are left", shown(line));
    check(!line.ends_with("/" + gone), "the line of a writer that is gone leaves the record",
          shown(line));
  }
  check(platform::removeRecordedTemporaries() == 0, "a second sweep removes nothing", shown(record));
  return 0;
}
