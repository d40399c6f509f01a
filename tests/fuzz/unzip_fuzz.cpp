// The unzip library on any archive: whatever the entries are called and hold,
// what is extracted lands in the target folder as plain files of at most the
// allowed size, nothing else is written, and no temporary file is left.
#include <filesystem>
#include <set>

#include "fuzz_support.h"
#include "platform/unzip.h"

namespace fs = std::filesystem;
using fuzzsupport::check;
using fuzzsupport::shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzzsupport::scratch() + "unzip/";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root + "out", ec);
  const std::string archive = root + "archive.zip";
  fuzzsupport::writeBytes(archive, std::string_view(reinterpret_cast<const char*>(data), size));
  // A link that a careless extraction would write through.
  fs::create_symlink(root + "victim", root + "out/lame", ec);

  platform::UnzipOptions options;
  options.archive = archive;
  options.listOnly = true;
  platform::UnzipCallbacks callbacks;
  uint64_t declared = 0;
  callbacks.message = [&declared](const platform::UnzipEntry& e) { declared += e.size; };
  platform::Unzip(options, {}, {}, callbacks);
  // A small archive may claim gigabytes; such runs would only measure the disk.
  if (declared > (4U << 20)) return 0;

  options.listOnly = false;
  options.folder = root + "out";
  callbacks.replace = [](const std::string&) { return platform::kUnzipOverwrite; };
  callbacks.password = [](const std::string&, std::string& password) {
    password = "fenlubra";
    return true;
  };
  std::set<std::string> written;
  callbacks.print = [&written](const std::string& text) {
    const std::string said = "  inflating: ";
    if (text.starts_with(said)) written.insert(fs::path(text.substr(said.size())).filename());
  };
  platform::Unzip(options, {}, {}, callbacks);

  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    check(name == "out" || name == "archive.zip", "nothing beside the folder", shown(name));
  }
  for (const auto& entry : fs::directory_iterator(root + "out")) {
    const std::string name = entry.path().filename().string();
    if (name == "lame" && entry.is_symlink()) continue;  // the link was not replaced
    check(entry.is_regular_file() && !entry.is_symlink(), "only plain files", shown(name));
    check(written.count(name) == 1, "only files it says it wrote (no temporary file)", shown(name));
    check(entry.file_size() <= platform::kUnzipMostBytes, "no file over the limit", shown(name));
  }
  check(!fs::exists(root + "victim"), "nothing is written through a link");
  return 0;
}
