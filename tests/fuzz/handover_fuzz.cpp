// The hand-over file tovrt.tmp: lines appended come back as the same bytes when
// the file is taken, after the lines another program left there and those a
// killed collector had taken (given back at the start); a line that a line
// cannot hold (CR, LF or NUL in it) is refused and leaves no trace.
// When the collector takes the file, a line another program left with a NUL
// in it is told, once, and never becomes a path; every other line does.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/handover.h"
#include "common/state.h"
#include "fuzz_support.h"
#include "platform/atomic_file.h"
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
  // What a collector killed after its take had left, whole lines only.
  std::string taken = in.ConsumeRandomLengthString(64);
  std::vector<std::string> appended;
  while (in.remaining_bytes() > 0 && appended.size() < 16)
    appended.push_back(in.ConsumeRandomLengthString(48));

  const std::string path = fuzzsupport::scratch() + "tovrt.tmp";
  std::remove(path.c_str());
  if (!left.empty()) fuzzsupport::writeBytes(path, left);
  // The take's name: a writer whose process number no process can have.
  std::string take = platform::ownName("taken");
  size_t at = take.find('-', std::string(".corvane-taken-").size());
  at = take.find('-', at + 1);
  take.replace(at + 1, take.find('-', at + 1) - at - 1, "7ffffffe");
  fuzzsupport::writeBytes(fuzzsupport::scratch() + take, taken);
  check(platform::giveBackTakes(path) == 1, "a killed collector's take is given back");
  check(!fuzzsupport::readBytes(fuzzsupport::scratch() + take), "the take is gone once given back");
  std::string_view givenText = taken;
  if (givenText.starts_with("\xEF\xBB\xBF")) givenText.remove_prefix(3);
  const std::vector<std::string> given = platform::splitLines(givenText);
  std::vector<std::string> kept;
  for (const std::string& line : appended) {
    const bool holds = platform::lineHolds(line);
    check(platform::appendLineLocked(path, line) == holds,
          holds ? "a line is appended" : "a line with a line break is refused", shown(line));
    if (holds) kept.push_back(line);
  }
  auto lines = platform::takeFile(path);
  check(lines.has_value() || (left.empty() && taken.empty() && kept.empty()), "the file is taken");
  check(!fuzzsupport::readBytes(path), "a taken file is gone");
  if (!lines) return 0;

  std::string report = "left: " + shown(left) + "\ntaken: " + shown(taken);
  for (const std::string& line : appended) report += "\nappended: " + shown(line);
  check(lines->size() >= given.size() + kept.size(), "every line given back and appended comes back",
        report);
  const size_t first = lines->size() - kept.size() - given.size();
  for (size_t i = 0; i < given.size(); ++i)
    check((*lines)[first + i] == given[i], "a line given back comes back unchanged",
          "got: " + shown((*lines)[first + i]) + "\n" + report);
  for (size_t i = 0; i < kept.size(); ++i)
    check((*lines)[first + given.size() + i] == kept[i], "an appended line comes back unchanged",
          "got: " + shown((*lines)[first + given.size() + i]) + "\n" + report);

  // The same lines taken by the collector.
  corvane::app().AppFolder = fuzzsupport::scratch() + "app/";
  std::string again;
  for (const std::string& line : *lines) again += line + "\r\n";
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
  const size_t withNul = static_cast<size_t>(std::count_if(lines->begin(), lines->end(), holdsNul));
  check(paths.has_value(), "the collector takes the file", report);
  check(told == withNul, "each line with a NUL is told once", report);
  check(paths->size() + withNul == lines->size(), "every other line becomes a path", report);
  check(std::none_of(paths->begin(), paths->end(), holdsNul), "no path holds a NUL", report);
  return 0;
}
