#include "tagging/tag_entries.h"

#include <charconv>

#include "platform/paths.h"
#include "platform/textfile.h"
#include "tagging/tag_sources.h"

namespace corvane {
namespace {

void appendField(std::string& line, const std::string& value) {
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') continue;
    if (c == '%' || c == '\\') line += '\\';
    line += c;
  }
  line += '%';
}

constexpr size_t kFields = 8;

// The fields of one line: "%" ends a field, and text after the last "%" is
// one more. With `escaped`, "\%" and "\\" stand for the character after the
// backslash and any other "\" is itself; without, every character is itself.
std::vector<std::string> splitFields(const std::string& line, bool escaped) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (escaped && c == '\\' && i + 1 < line.size() &&
        (line[i + 1] == '%' || line[i + 1] == '\\')) {
      fields.back() += line[++i];
    } else if (c == '%') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (fields.back().empty()) fields.pop_back();  // nothing after the last "%"
  return fields;
}

// A line written before escaping existed may hold a "\" that escaping would
// misread (a value ending in "\" swallows the "%" after it); such a line has
// not its eight fields when read escaped, and is read plainly.
std::vector<std::string> lineFields(const std::string& line) {
  std::vector<std::string> fields = splitFields(line, true);
  if (fields.size() != kFields) fields = splitFields(line, false);
  fields.resize(kFields);
  return fields;
}

// The genre number as the genre list takes it: a number outside 0 to 255 is
// none (255); a field that is no number reads as 0.
int16_t genreNumber(const std::string& field) {
  size_t a = field.find_first_not_of(' ');
  size_t b = field.find_last_not_of(' ');
  if (a == std::string::npos) return 0;
  long long v = 0;
  const char* first = field.data() + a;
  const char* last = field.data() + b + 1;
  auto [end, ec] = std::from_chars(first, last, v);
  if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) return 0;
  if (ec != std::errc() || v < 0 || v > kGenreNone) return kGenreNone;
  return static_cast<int16_t>(v);
}

// The track number as the track box takes it: the number the field begins
// with, 0 (none) when that does not fit in a tag.
int16_t trackNumber(const std::string& field) {
  return FitsTrackBox(field) ? TrackBoxNumber(field) : 0;
}

}  // namespace

std::string TagEntriesPath() { return platform::AppFolder() + "cvtag.dat"; }

std::string TagEntriesText(const std::vector<TrackTag>& records) {
  std::string text;
  for (const TrackTag& r : records) {
    appendField(text, r.Album);
    appendField(text, r.Artist);
    appendField(text, r.Comment);
    appendField(text, std::to_string(r.Genre));
    appendField(text, r.SubGenre);
    appendField(text, r.Title);
    appendField(text, std::to_string(r.TrackPos));
    appendField(text, r.Year);
    text += "\r\n";
  }
  return text;
}

std::vector<TrackTag> ParseTagEntries(const std::string& text) {
  std::vector<TrackTag> records;
  for (const std::string& line : platform::splitLines(text)) {
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::vector<std::string> f = lineFields(line);
    TrackTag r;
    r.Album = f[0];
    r.Artist = f[1];
    r.Comment = f[2];
    r.Genre = genreNumber(f[3]);
    r.SubGenre = f[4];
    r.Title = f[5];
    r.TrackPos = trackNumber(f[6]);
    r.Year = f[7];
    records.push_back(std::move(r));
  }
  return records;
}

bool SaveTagEntries(const std::vector<TrackTag>& records) {
  // Written as lines, so that a first value beginning with U+FEFF gets the
  // byte-order mark that keeps it whole.
  return platform::writeTextFile(TagEntriesPath(), platform::splitLines(TagEntriesText(records)));
}

std::vector<TrackTag> ReadTagEntries() {
  std::optional<std::string> text = platform::readTextFile(TagEntriesPath());
  return text ? ParseTagEntries(*text) : std::vector<TrackTag>{};
}

}  // namespace corvane
