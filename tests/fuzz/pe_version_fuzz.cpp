// The PE version reader on any file: it never reads outside the file, and it
// finds a version only in a file that begins as a program file does and
// holds a fixed version block.
#include <cstring>

#include "fuzz_support.h"
#include "platform/pe_version.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::scratch() + "file.dll";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzzsupport::writeBytes(path, bytes);
  const auto version = platform::ReadFileVersion(path);
  if (!version) return 0;
  check(bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z', "a version needs the MZ header");
  const char signature[4] = {'\xBD', '\x04', '\xEF', '\xFE'};
  check(bytes.find(std::string(signature, 4)) != std::string::npos,
        "a version needs a fixed block's signature");
  check(platform::ReadFileVersion(path) == version, "a second reading gives the same version");
  return 0;
}
