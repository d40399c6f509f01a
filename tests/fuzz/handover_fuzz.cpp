// The hand-over file tovrt.tmp: lines appended come back as the same bytes when
// the file is taken, after the lines another program left there; a line that
// a line cannot hold (CR, LF or NUL in it) is refused and leaves no trace.
// When the collector takes the file, a line another program left with a NUL
// in it is told, once, and never becomes a path; every other line does.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/handover.h"
#include "common/state.h"
#include "fuzz_support.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "support/box_answers.h"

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
  std::vector<std::string> kept;
  for (const std::string& line : appended) {
    const bool holds = platform::lineHolds(line);
    check(platform::appendLineLocked(path, line) == holds,
          holds ? "a line is appended" : "a line with a line break is refused", shown(line));
    if (holds) kept.push_back(line);
  }
  auto taken = platform::takeFile(path);
  check(taken.has_value() || (left.empty() && kept.empty()), "the file is taken");
  check(!fuzzsupport::readBytes(path), "a taken file is gone");
  if (!taken) return 0;

  std::string report = "left: " + shown(left);
  for (const std::string& line : appended) report += "\nappended: " + shown(line);
  check(taken->size() >= kept.size(), "every appended line comes back", report);
  const size_t first = taken->size() - kept.size();
  for (size_t i = 0; i < kept.size(); ++i)
    check((*taken)[first + i] == kept[i], "an appended line comes back unchanged",
          "got: " + shown((*taken)[first + i]) + "\n" + report);

  // The same lines taken by the collector.
  corvane::app().AppFolder = fuzzsupport::scratch() + "app/";
  std::string again;
  for (const std::string& line : *taken) again += line + "\r\n";
  fuzzsupport::writeBytes(corvane::HandOverFile(), again);
  size_t told = 0;
  testsupport::BoxAnswers prompter([&](const std::string&, platform::Buttons) {
    ++told;
    return platform::Answer::OK;
  });
  platform::setPrompter(&prompter);
  const auto paths = corvane::takeHandOver();
  platform::setPrompter(nullptr);
  const auto holdsNul = [](const std::string& line) {
    return line.find('\0') != std::string::npos;
  };
  const size_t withNul = static_cast<size_t>(std::count_if(taken->begin(), taken->end(), holdsNul));
  check(paths.has_value(), "the collector takes the file", report);
  check(told == withNul, "each line with a NUL is told once", report);
  check(paths->size() + withNul == taken->size(), "every other line becomes a path", report);
  check(std::none_of(paths->begin(), paths->end(), holdsNul), "no path holds a NUL", report);
  return 0;
}
