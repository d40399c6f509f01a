#include "platform/profile.h"

#include <vector>

#include "platform/textfile.h"

namespace platform {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kNone = static_cast<size_t>(-1);

enum class Kind { Other, Header, Key };

// What one line is (its line end already removed): a section header with its
// name, a key line with its name and raw value, or anything else (blank,
// comment, text without "=").
struct Parsed {
  Kind kind = Kind::Other;
  std::string_view name;
  std::string_view value;
};

std::string_view withoutEnd(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

Parsed parse(std::string_view line) {
  Parsed p;
  line = trimChars(withoutEnd(line));
  if (line.empty() || line.front() == ';') return p;
  if (line.front() == '[') {
    size_t close = line.rfind(']');
    if (close != std::string_view::npos) {
      p.kind = Kind::Header;
      p.name = trimChars(line.substr(1, close - 1));
      return p;
    }
  }
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return p;
  p.kind = Kind::Key;
  p.name = trimChars(line.substr(0, eq));
  p.value = line.substr(eq + 1);
  return p;
}

// Where a section and a key are among the lines: the first header of that
// name, the first line of that key within it, and the last key line of the
// section (kNone for each that is missing).
struct Found {
  size_t header = kNone;
  size_t key = kNone;
  size_t lastKey = kNone;
};

Found find(const std::vector<std::string_view>& lines, std::string_view section,
           std::string_view key) {
  Found f;
  for (size_t i = 0; i < lines.size(); ++i) {
    Parsed p = parse(lines[i]);
    if (f.header == kNone) {
      if (p.kind == Kind::Header && equalsNoCase(p.name, section)) f.header = i;
      continue;
    }
    if (p.kind == Kind::Header) break;
    if (p.kind != Kind::Key) continue;
    f.lastKey = i;
    if (f.key == kNone && equalsNoCase(p.name, key)) f.key = i;
  }
  return f;
}

// The line end a line carries, so that a replaced line keeps its style.
std::string_view endOf(std::string_view line) {
  return line.substr(withoutEnd(line).size());
}

}  // namespace

std::string readString(const std::string& file, const std::string& section,
                       const std::string& key) {
  auto text = readTextFile(file);
  if (!text) return "";
  auto lines = splitLinesKeepEnds(*text);
  Found f = find(lines, trimChars(section), trimChars(key));
  if (f.key == kNone) return "";
  std::string_view value = trimChars(parse(lines[f.key]).value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

bool writeString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
  std::string sectionName(trimChars(stripLineBreaks(section)));
  std::string keyName(trimChars(stripLineBreaks(key)));
  std::string cleanValue(trimChars(stripLineBreaks(value)));

  FileLock lock(file);
  if (!lock.locked()) return false;
  bool missing = false;
  auto bytes = readFileBytes(file, &missing);
  if (!bytes && !missing) return false;
  std::string raw = bytes.value_or("");
  std::string text = decodeText(raw);
  auto lines = splitLinesKeepEnds(text);
  Found f = find(lines, sectionName, keyName);

  // One line changes: the key's own line is replaced, or a new key line goes
  // after the section's last key (or its header), or a new section goes at the
  // end. A line that gets a line after it gains a line end if it had none.
  std::string newLine = keyName + "=" + cleanValue + "\r\n";
  size_t insertAfter = f.key != kNone      ? kNone
                       : f.lastKey != kNone ? f.lastKey
                       : f.header != kNone  ? f.header
                                            : lines.size() - 1;  // kNone when there are no lines
  if (f.header == kNone) newLine = "[" + sectionName + "]\r\n" + newLine;

  std::string out(raw.starts_with(kBom) ? kBom : "");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == f.key) {
      out += std::string(parse(lines[i]).name) + "=" + cleanValue;
      out += endOf(lines[i]);
      continue;
    }
    out += lines[i];
    if (i == insertAfter) {
      if (endOf(lines[i]).empty()) out += "\r\n";
      out += newLine;
    }
  }
  if (lines.empty()) out += newLine;
  return writeFileAtomic(file, out);
}

}  // namespace platform
