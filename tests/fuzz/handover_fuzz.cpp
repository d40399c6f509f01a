// The hand-over file tovrt.tmp: lines appended come back as the same bytes when
// the file is taken (less the CR, LF and NUL that an append leaves out), after
// the lines another program left there.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <vector>

#include "fuzz_support.h"
#include "platform/textfile.h"

using fuzzsupport::check;
using fuzzsupport::shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Lines left by another program, whole lines only.
  std::string left = in.ConsumeRandomLengthString(64);
  if (!left.empty() && !left.ends_with('\n')) left += "\r\n";
  std::vector<std::string> appended;
  while (in.remaining_bytes() > 0 && appended.size() < 16)
    appended.push_back(in.ConsumeRandomLengthString(48));

  const std::string path = fuzzsupport::scratch() + "tovrt.tmp";
  std::remove(path.c_str());
  if (!left.empty()) fuzzsupport::writeBytes(path, left);
  for (const std::string& line : appended)
    check(platform::appendLineLocked(path, line), "a line is appended");
  auto taken = platform::takeFile(path);
  check(taken.has_value() || (left.empty() && appended.empty()), "the file is taken");
  check(!fuzzsupport::readBytes(path), "a taken file is gone");
  if (!taken) return 0;

  std::string report = "left: " + shown(left);
  for (const std::string& line : appended) report += "\nappended: " + shown(line);
  check(taken->size() >= appended.size(), "every appended line comes back", report);
  const size_t first = taken->size() - appended.size();
  for (size_t i = 0; i < appended.size(); ++i) {
    const std::string expected = platform::stripLineBreaks(appended[i]);
    check((*taken)[first + i] == expected, "an appended line comes back unchanged",
          "got: " + shown((*taken)[first + i]) + "\n" + report);
  }
  return 0;
}
