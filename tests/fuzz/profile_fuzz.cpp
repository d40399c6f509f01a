// The INI reader and writer on any file: a read never fails; a write that
// succeeds reads back exactly (text as text, any bytes as bytes), keeps the
// bytes of every other line and changes one line at most (besides adding a
// missing section's header and ending a last line that had no line end).
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz_support.h"
#include "platform/profile.h"
#include "platform/textfile.h"

using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

// A section or key name as the programs of the suite write them: printable ASCII.
std::string nameFrom(FuzzedDataProvider& in) {
  std::string name = in.ConsumeRandomLengthString(16);
  for (char& c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) c = static_cast<char>(0x20 + b % 95);
  }
  return name;
}

// The lines of a file, each with its line end: a line ends after LF.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

// What a read gives for a value written: without CR, LF and NUL, trimmed,
// and without one pair of enclosing quotes.
std::string readForm(const std::string& value) {
  std::string v(platform::trimChars(platform::stripLineBreaks(value)));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = nameFrom(in);
  const std::string key = nameFrom(in);
  // Text, or a path's bytes in any encoding.
  const bool text = in.ConsumeBool();
  std::string value = in.ConsumeRandomLengthString(48);
  if (text) value = fuzzsupport::asText(value);
  const std::string before = in.ConsumeRemainingBytesAsString();

  const std::string path = fuzzsupport::scratch() + "test.ini";
  fuzzsupport::writeBytes(path, before);
  platform::readString(path, section, key);
  if (!platform::writeString(path, section, key, value)) return 0;  // a name the writer refuses
  const std::string after = fuzzsupport::readBytes(path).value_or("");
  const std::string report = "section [" + shown(section) + "] key [" + shown(key) + "] value [" +
                             shown(value) + "]\nbefore: " + shown(before) + "\nafter:  " +
                             shown(after);

  // A written value reads back exactly, whatever the encoding of the lines
  // around it: its bytes always, and text as text.
  const std::string expected = readForm(value);
  const std::string bytes = platform::readStringBytes(path, section, key);
  check(bytes == expected, "a written value reads back as its bytes",
        "read [" + shown(bytes) + "]\n" + report);
  if (platform::isValidUtf8(expected)) {
    const std::string got = platform::readString(path, section, key);
    check(got == expected, "a written text reads back", "read [" + shown(got) + "]\n" + report);
  }

  // A byte-order mark is no line: it stays at the start, before the lines.
  const std::string_view mark = "\xEF\xBB\xBF";
  const bool marked = std::string_view(before).starts_with(mark);
  check(std::string_view(after).starts_with(mark) == marked, "a byte-order mark stays", report);
  // The other lines keep their bytes: the lines before and after the change
  // are the old ones, and at most one old line is gone.
  const std::vector<std::string> old = linesOf(before.substr(marked ? mark.size() : 0)),
                                 now = linesOf(after.substr(marked ? mark.size() : 0));
  size_t head = 0;
  while (head < old.size() && head < now.size() && old[head] == now[head]) ++head;
  size_t tail = 0;
  while (tail < old.size() - head && tail < now.size() - head &&
         old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  size_t gone = old.size() - head - tail, added = now.size() - head - tail;
  // A last line without a line end that a new line follows gains one.
  if (gone == 1 && head + 1 == old.size() && added >= 1 && !old[head].ends_with('\n') &&
      now[head] == old[head] + "\r\n")
    gone = 0, --added;
  check(gone <= 1 && added <= 2 && (gone == 0 || added == 1),
        "a write changes one line and keeps the others", report);
  return 0;
}
