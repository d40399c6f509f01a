/*
 * Turns track box text into track numbers and reads delimited text files into tag records for the
 * editor's entries. ReadTextImport checks the file's size, reads its bytes and hands them to
 * ParseTextImport. ParseTextImport decodes the text, splits it into rows by commas or tabs, maps
 * header cells to fields by caption and fills one TrackTag per data row with only the named
 * fields. TakeImportedRow later copies those named fields from a parsed row into a record.
 * TrackBoxNumber and FitsTrackBox share leadingNumber, so both read the same number from a text.
 */
#include "tagging/tag_sources.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include "common/helpers.h"
#include "platform/textfile.h"

namespace corvane {

// Indexed by ImportField, so this order must match the enum: ParseTextImport pairs caption f with
// field f.
const std::array<const char*, kImportFieldCount> kImportCaptions = {
    "Title", "Artist", "Album", "Genre", "SubGenre", "Year", "Comment"};

namespace {

// The number a track box's text begins with, rounded; none when it begins
// with no number.
std::optional<double> leadingNumber(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  size_t end = start;
  bool point = false;
  // Digits and at most one point are taken; a second point or any other character ends the number,
  // so "12.5.3" reads as 12.5 and "3a" as 3.
  while (end < text.size() &&
         ((text[end] >= '0' && text[end] <= '9') || (text[end] == '.' && !point))) {
    point = point || text[end] == '.';
    ++end;
  }
  double value = 0;
  const auto [stop, ec] = std::from_chars(text.data() + start, text.data() + end, value);
  // A text that begins with "." and no digit reaches from_chars as "." alone and fails, giving
  // none.
  if (ec != std::errc() || stop == text.data() + start) return std::nullopt;
  // For example "12.5" gives 12 and "13.5" gives 14.
  return std::nearbyint(value);  // the default rounding: a half to even
}

}  // namespace

int16_t TrackBoxNumber(const std::string& text) {
  const std::optional<double> whole = leadingNumber(text);
  // No sign is ever read, so the value is never negative; above 32767 gives 0 rather than a
  // wrapped number.
  return !whole || *whole > 32767 ? 0 : static_cast<int16_t>(*whole);
}

bool FitsTrackBox(const std::string& text) {
  const std::optional<double> whole = leadingNumber(text);
  // Unlike TrackBoxNumber, a large number is refused here: "300" gives false, while "abc" fits as
  // 0.
  return !whole || *whole <= kMostTrackPos;
}

bool IsCommaSeparated(const std::string& path) {
  return platform::asciiLower(path).ends_with(".csv");
}

namespace {

using Row = std::vector<std::string>;

// Rows of a comma-separated text, a quoted cell running to its closing quote.
std::vector<Row> commaRows(const std::string& text) {
  std::vector<Row> rows;
  // Each row starts with one empty cell, so a character can always be appended to row.back().
  Row row{""};
  bool quoted = false;    // inside a quoted cell
  bool cellStart = true;  // nothing of the cell read yet
  auto endRow = [&] {
    rows.push_back(std::move(row));
    row = Row{""};
    cellStart = true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        row.back() += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        row.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    // A quote opens a quoted cell only as the cell's first character; anywhere else it is kept as
    // text.
    if (c == '"' && cellStart) {
      quoted = true;
      cellStart = false;
    } else if (c == ',') {
      row.emplace_back();
      cellStart = true;
    } else if (c == '\n') {
      // Only a CR right before an unquoted LF is dropped; line breaks inside quoted cells stay in
      // the cell for oneLine to turn into blanks.
      if (!row.back().empty() && row.back().back() == '\r') row.back().pop_back();
      endRow();
    } else {
      row.back() += c;
      cellStart = false;
    }
  }
  // The unfinished last row is kept unless nothing followed the final line end, so a trailing
  // newline adds no empty row, while a text ending in "a," still adds a row of two cells.
  if (!(row.size() == 1 && row.front().empty() && cellStart)) endRow();
  return rows;
}

std::vector<Row> tabRows(const std::string& text) {
  std::vector<Row> rows;
  // splitLines decides where lines end; every tab starts a new cell and quotes stay as text.
  for (const std::string& line : platform::splitLines(text)) {
    Row row{""};
    for (char c : line) {
      if (c == '\t') row.emplace_back();
      else row.back() += c;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A cell's text on one line: each line break in it (CR LF, LF or a lone CR)
// becomes a blank, so that a title stays one line of the editor's lists and
// of the entries file, and no line break reaches a tag.
std::string oneLine(const std::string& cell) {
  std::string line;
  line.reserve(cell.size());
  for (size_t i = 0; i < cell.size(); ++i) {
    const char c = cell[i];
    // A CR followed by LF is skipped so the pair becomes a single blank: "a\r\nb" gives "a b".
    if (c == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') continue;
    line += c == '\r' || c == '\n' ? ' ' : c;
  }
  return line;
}

// A row counts as blank when every cell holds only blanks, tabs or CRs.
bool blank(const Row& row) {
  for (const std::string& cell : row)
    if (cell.find_first_not_of(" \t\r") != std::string::npos) return false;
  return true;
}

// The text entry of a field; nullptr for the genre, which is a number.
template <class Tag>
auto fieldOf(Tag& t, int field) -> decltype(&t.Title) {
  // kImportGenre, and any index outside the fields, gives nullptr, so every caller handles the
  // genre in its else branch.
  switch (field) {
    case kImportTitle: return &t.Title;
    case kImportArtist: return &t.Artist;
    case kImportAlbum: return &t.Album;
    case kImportSubGenre: return &t.SubGenre;
    case kImportYear: return &t.Year;
    case kImportComment: return &t.Comment;
    default: return nullptr;
  }
}

}  // namespace

TextImport ParseTextImport(std::string_view bytes, bool comma) {
  TextImport import;
  const std::string text = platform::decodeText(bytes);
  std::vector<Row> rows = comma ? commaRows(text) : tabRows(text);
  while (!rows.empty() && blank(rows.back())) rows.pop_back();
  if (rows.size() < 2) {
    import.problem = ImportProblem::NoDataRow;
    return import;
  }
  std::array<size_t, kImportFieldCount> column{};
  const Row& header = rows.front();
  // Every header cell is checked against every caption, so when two columns name the same field
  // the later one wins in column[f].
  for (size_t c = 0; c < header.size(); ++c) {
    const std::string name(platform::trimChars(header[c], " \t"));
    for (int f = 0; f < kImportFieldCount; ++f) {
      if (!platform::equalsNoCase(name, kImportCaptions[f])) continue;
      import.named[f] = true;
      column[f] = c;
    }
  }
  bool any = false;
  for (bool named : import.named) any = any || named;
  if (!any) {
    import.problem = ImportProblem::NoNamedField;
    return import;
  }
  // Each remaining row gives one record, a blank one between rows included; fields the header does
  // not name keep TrackTag's defaults.
  for (size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    TrackTag t;
    for (int f = 0; f < kImportFieldCount; ++f) {
      if (!import.named[f]) continue;
      // A row too short for the column gives an empty cell; for the genre that empty text still
      // goes through GetGenreIndex.
      const std::string cell = column[f] < row.size() ? oneLine(row[column[f]]) : std::string();
      if (std::string* value = fieldOf(t, f)) *value = cell;
      else t.Genre = GetGenreIndex(cell);
    }
    import.rows.push_back(std::move(t));
  }
  return import;
}

TextImport ReadTextImport(const std::string& path) {
  TextImport import;
  std::error_code ec;
  // The size is checked before reading so a file over kMaxImportBytes is never loaded; a size
  // error counts as unreadable.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    import.problem = ImportProblem::Unreadable;
    return import;
  }
  if (size > kMaxImportBytes) {
    import.problem = ImportProblem::TooLarge;
    return import;
  }
  const std::optional<std::string> bytes = platform::readFileBytes(path);
  if (!bytes) {
    import.problem = ImportProblem::Unreadable;
    return import;
  }
  // The separator is chosen by the file name alone, not by its contents.
  return ParseTextImport(*bytes, IsCommaSeparated(path));
}

void TakeImportedRow(const TextImport& import, const TrackTag& row, TrackTag& record) {
  for (int f = 0; f < kImportFieldCount; ++f) {
    if (!import.named[f]) continue;
    // fieldOf yields a pointer for the same fields on row as on record, so the dereference is
    // reached only for text fields.
    if (std::string* value = fieldOf(record, f)) *value = *fieldOf(row, f);
    else record.Genre = row.Genre;
  }
}

}  // namespace corvane
