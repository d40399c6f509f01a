// Desktop entry files: any file on the desktop loads as a launcher or is
// refused without harm; a launcher the suite saves loads back with the same
// program and folder; quoted Exec arguments parse back into the same words.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "common/desktop.h"
#include "fuzz_support.h"

using fuzzsupport::check;
using fuzzsupport::shown;
using fuzzsupport::shownWords;

namespace {

// A path as a launcher can hold it: text, without the NUL, CR and LF that an
// Exec line leaves out.
std::string pathText(const std::string& bytes) {
  std::string text = fuzzsupport::asText(bytes);
  std::erase_if(text, [](char c) { return c == '\0' || c == '\r' || c == '\n'; });
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string file = fuzzsupport::scratch() + "Corvane.desktop";
  fuzzsupport::writeBytes(file, raw);
  corvane::CShellLink any;
  any.Load(file);
  corvane::IsLauncherOf(file, "/opt/corvane");
  corvane::ParseDesktopExec(raw);

  FuzzedDataProvider in(data, size);
  const std::string program = pathText(in.ConsumeRandomLengthString(48));
  const std::string folder = pathText(in.ConsumeRandomLengthString(48));
  std::vector<std::string> words;
  while (in.remaining_bytes() > 0 && words.size() < 8)
    words.push_back(pathText(in.ConsumeRandomLengthString(24)));

  const std::string exec = corvane::DesktopExec(words, "%f");
  check(corvane::ParseDesktopExec(exec) == words, "quoted Exec words parse back",
        "words: " + shownWords(words) + "\nexec: " + shown(exec) +
            "\nparsed: " + shownWords(corvane::ParseDesktopExec(exec)));

  if (program.empty()) return 0;
  corvane::CShellLink link;
  link.Path(program);
  link.WorkingDirectory(folder);
  check(link.Save(file, true), "a launcher is saved");
  corvane::CShellLink back;
  check(back.Load(file), "a saved launcher loads");
  const std::string report = "program: " + shown(program) + "\nfolder: " + shown(folder) +
                             "\nfile: " + shown(fuzzsupport::readBytes(file).value_or(""));
  check(back.Path() == program, "the launcher starts the program it was saved with", report);
  check(back.WorkingDirectory() == folder, "the launcher starts in the folder it was saved with",
        report);
  check(corvane::IsLauncherOf(file, program), "a saved launcher is known as the program's",
        report);
  return 0;
}
