// The names in a folder, as the start-up sweep judges them: only a name of the
// writer's own form, of this machine, whose process is gone, is removed; a
// file of any other name, and the file of a process that runs, stay.
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "fuzz_support.h"
#include "platform/atomic_file.h"

using fuzzsupport::check;
using fuzzsupport::shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string own = platform::ownName("tmp");
  // A name of this process's with one of its "-" fields replaced, or a name
  // as it comes.
  std::string name;
  if (in.ConsumeBool()) {
    const size_t field = in.ConsumeIntegralInRange<size_t>(0, 6);
    size_t begin = 0;
    for (size_t i = 0; i < field && begin != std::string::npos; ++i) begin = own.find('-', begin + 1);
    if (begin == std::string::npos) return 0;
    const size_t end = own.find('-', begin + 1);
    name = own.substr(0, begin + (field ? 1 : 0)) + in.ConsumeRandomLengthString(24) +
           (end == std::string::npos ? "" : own.substr(end));
  } else {
    name = in.ConsumeRandomLengthString(255);
  }
  if (name.empty() || name == "." || name == ".." || name.size() > 255 ||
      name.find_first_of(std::string("/\0", 2)) != std::string::npos)
    return 0;

  const std::string folder = fuzzsupport::scratch() + "sweep/";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  fuzzsupport::writeBytes(folder + name, "x");
  if (name != own) fuzzsupport::writeBytes(folder + own, "x");
  const int removed = platform::removeStaleTemporaries(folder);
  struct stat file {};
  const bool gone = ::stat((folder + name).c_str(), &file) != 0;
  check(removed == (gone ? 1 : 0), "the count tells what went", shown(name));
  check(::stat((folder + own).c_str(), &file) == 0, "a file of a process that runs stays", shown(name));
  // Everything up to the boot is the machine's: another machine's file stays.
  const size_t machineEnd = own.find('-', own.find('-', own.find('-', 1) + 1) + 1);
  check(!gone || name.compare(0, machineEnd + 1, own, 0, machineEnd + 1) == 0,
        "only a name of this machine's writers goes", shown(name));
  return 0;
}
