// The Windows command-line splitter: any text splits; words quoted by the
// Windows rules and joined by blanks split back into the same words, and so
// does a command line whose program word is quoted.
// The start's arguments: "-newinst-" and digits only make an extra instance;
// otherwise every line handed over is a drive path, an absolute path or a CD
// address left for the intake to refuse, never a name of the caller's folder
// left relative.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "engine/command_line.h"
#include "fuzz_support.h"
#include "platform/drives.h"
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

  // The drives are given, so no device list is asked for.
  setenv("CORVANE_DRIVES", "E:=/nonexistent/disc.cue", 1);
  const corvane::StartPlan plan = corvane::planStart(words);
  if (plan.newInstance) {
    check(!words.empty() && words.front().starts_with("-newinst-") && !plan.instanceNumber.empty() &&
              plan.instanceNumber.find_first_not_of("0123456789") == std::string::npos,
          "an extra instance has a number of digits only",
          "words: " + shownWords(words) + "\nnumber: " + shown(plan.instanceNumber));
    check(plan.handOver.empty(), "an extra instance hands nothing over", shownWords(words));
  }
  for (const std::string& line : plan.handOver)
    check(platform::IsDrivePath(line) || line.starts_with('/') || platform::IsCdAddress(line),
          "a handed-over line is a drive path, an absolute path or a CD address",
          "words: " + shownWords(words) + "\nline: " + shown(line));
  return 0;
}
