// The Windows command-line splitter: any text splits; words quoted by the
// Windows rules and joined by blanks split back into the same words, and so
// does a command line whose program word is quoted.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz_support.h"
#include "platform/launcher.h"

using fuzzsupport::check;
using fuzzsupport::shown;
using fuzzsupport::shownWords;

namespace {

// One word as a Windows program's command line holds it: as it is when it
// needs no quotes, else in quotes, with the backslashes before a quote (or
// before the closing quote) doubled and each quote escaped by a backslash.
std::string quoted(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string program = in.ConsumeRandomLengthString(24);
  std::vector<std::string> words;
  while (in.remaining_bytes() > 0 && words.size() < 12) words.push_back(in.ConsumeRandomLengthString(24));

  const std::string raw(reinterpret_cast<const char*>(data), size);
  platform::splitArguments(raw);
  platform::splitCommandLine(raw);

  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + quoted(w);
  check(platform::splitArguments(line) == words, "quoted words split back",
        "words: " + shownWords(words) + "\nline: " + shown(line) + "\nsplit: " +
            shownWords(platform::splitArguments(line)));

  // The program word has no escapes: in quotes it may hold anything but a quote.
  std::erase(program, '"');
  if (program.empty()) program = "p";
  std::vector<std::string> all{program};
  all.insert(all.end(), words.begin(), words.end());
  const std::string command = "\"" + program + "\"" + (line.empty() ? "" : " ") + line;
  check(platform::splitCommandLine(command) == all, "a quoted command line splits back",
        "words: " + shownWords(all) + "\nline: " + shown(command) + "\nsplit: " +
            shownWords(platform::splitCommandLine(command)));
  return 0;
}
