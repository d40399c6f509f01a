#include "platform/profile.h"

#include "platform/textfile.h"

namespace platform {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kNone = static_cast<size_t>(-1);

enum class Kind { Other, Header, Key };

// What one line is (without its line end): a section header with its name, a
// key line with its name and raw value, or anything else (blank, comment, text
// without "="). The marks that make a line what it is are ASCII, so the parts
// fall alike in a line's bytes and in its decoded text.
struct Parsed {
  Kind kind = Kind::Other;
  std::string_view name;
  std::string_view value;
};

Parsed parse(std::string_view line) {
  Parsed p;
  line = trimChars(line);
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

// Where a section and a key are among the decoded lines: the first header of
// that name, the first line of that key within it, and the last key line of
// the section (kNone for each that is missing).
struct Found {
  size_t header = kNone;
  size_t key = kNone;
  size_t lastKey = kNone;
};

Found find(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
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

// The value of a key line as a read gives it: up to its first NUL, without
// surrounding blanks and tabs, then without one pair of enclosing quotes.
// Alike for a line's bytes and its decoded text, as the marks are ASCII.
std::string_view valueOf(std::string_view line) {
  std::string_view value = parse(line).value;
  value = trimChars(value.substr(0, value.find('\0')));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

ProfileSnapshot::ProfileSnapshot(const std::string& file) {
  const std::optional<std::string> bytes = readFileBytes(file);
  if (!bytes) return;
  std::string_view body = *bytes;
  if (body.starts_with(kBom)) body.remove_prefix(kBom.size());
  for (std::string_view line : splitLinesKeepEnds(body)) {
    raw_.emplace_back(withoutLineEnd(line));
    lines_.push_back(decodeLine(raw_.back()));
  }
}

std::string ProfileSnapshot::readString(const std::string& section,
                                        const std::string& key) const {
  const size_t at = lineOf(section, key);
  return at == kNone ? std::string() : std::string(valueOf(lines_[at]));
}

std::string ProfileSnapshot::readStringBytes(const std::string& section,
                                             const std::string& key) const {
  const size_t at = lineOf(section, key);
  return at == kNone ? std::string() : std::string(valueOf(raw_[at]));
}

size_t ProfileSnapshot::lineOf(const std::string& section, const std::string& key) const {
  return find(lines_, trimChars(section), trimChars(key)).key;
}

std::string readString(const std::string& file, const std::string& section,
                       const std::string& key) {
  return ProfileSnapshot(file).readString(section, key);
}

std::string readStringBytes(const std::string& file, const std::string& section,
                            const std::string& key) {
  return ProfileSnapshot(file).readStringBytes(section, key);
}

namespace {

// `raw`, the bytes of a settings file, with `key` in `section` set to `value`
// as writeString sets it; std::nullopt for a name that would make another
// line than the one meant.
std::optional<std::string> withString(const std::string& raw, const std::string& section,
                                      const std::string& key, const std::string& value) {
  std::string sectionName(trimChars(stripLineBreaks(section)));
  std::string keyName(trimChars(stripLineBreaks(key)));
  std::string cleanValue(trimChars(stripLineBreaks(value)));
  // Such a name would make another line than the one meant: a key line that
  // begins with ";" reads as a comment.
  if (sectionName.find_first_of("=[]") != std::string::npos ||
      keyName.find_first_of("=[]") != std::string::npos || keyName.starts_with(';'))
    return std::nullopt;

  std::string_view body = raw;
  if (body.starts_with(kBom)) body.remove_prefix(kBom.size());
  const auto lines = splitLinesKeepEnds(body);
  std::vector<std::string> decoded;
  decoded.reserve(lines.size());
  for (std::string_view line : lines) decoded.push_back(decodeLine(withoutLineEnd(line)));
  Found f = find(decoded, sectionName, keyName);

  // One line changes: the key's own line is replaced, or a new key line goes
  // after the section's last key (or its header), or a new section goes at the
  // end. A line that gets a line after it gains a line end if it had none.
  // The lines written are UTF-8, whatever the file's other lines are, so they
  // read back exactly; the value's bytes go in as given (a path is bytes).
  std::string newLines = keyName + "=" + cleanValue + "\r\n";
  if (f.header == kNone) newLines = "[" + sectionName + "]\r\n" + newLines;
  size_t insertAfter = f.key != kNone      ? kNone
                       : f.lastKey != kNone ? f.lastKey
                       : f.header != kNone  ? f.header
                                            : lines.size() - 1;  // kNone when there are no lines

  std::string out(raw.substr(0, raw.size() - body.size()));  // the byte-order mark
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == f.key) {
      // The name keeps its spelling, in UTF-8 like the rest of the line.
      out += parse(decoded[i]).name;
      out += "=" + cleanValue;
      out += lineEnd(lines[i]);
      continue;
    }
    out += lines[i];
    if (i == insertAfter) {
      if (lineEnd(lines[i]).empty()) out += "\r\n";
      out += newLines;
    }
  }
  if (lines.empty()) out += newLines;
  return out;
}

}  // namespace

bool writeString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
  return writeStrings(file, {{section, key, value}});
}

bool writeStrings(const std::string& file, const std::vector<ProfileEntry>& entries) {
  if (entries.empty()) return true;
  // A name that could never be written fails the whole write before the lock.
  for (const ProfileEntry& e : entries)
    if (!withString("", e.section, e.key, e.value)) return false;
  FileLock lock(file);
  if (!lock.locked()) return false;
  bool missing = false;
  auto bytes = readFileBytes(file, &missing);
  if (!bytes && !missing) return false;
  std::string out = bytes.value_or("");
  for (const ProfileEntry& e : entries) out = *withString(out, e.section, e.key, e.value);
  return writeFileAtomic(file, out);
}

}  // namespace platform
