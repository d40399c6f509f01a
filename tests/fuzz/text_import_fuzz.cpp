// The tag editor's delimited text files on any bytes, read as comma- and as
// tab-separated: a file that fills entries names one and holds rows, every
// entry is one line, and the rows of a comma-separated file come back the
// same from a file written with every cell quoted (and a column no caption
// names, so that no row is blank).
#include <cstring>

#include "common/state.h"
#include "fuzz_support.h"
#include "tagging/tag_sources.h"

using namespace corvane;
using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

std::string quoted(const std::string& cell) {
  std::string out = "\"";
  for (char c : cell) out += c == '"' ? "\"\"" : std::string(1, c);
  return out + "\"";
}

// The text of each named entry of a row; the genre by its name.
std::vector<std::string> cells(const TextImport& import, const TrackTag& t) {
  const std::string genre =
      t.Genre >= 0 && t.Genre < static_cast<int>(genreNames.size()) ? genreNames[t.Genre] : "";
  const std::string values[] = {t.Title, t.Artist, t.Album, genre, t.SubGenre, t.Year, t.Comment};
  std::vector<std::string> out;
  for (int f = 0; f < kImportFieldCount; ++f)
    if (import.named[f]) out.push_back(values[f]);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool comma : {true, false}) {
    const TextImport import = ParseTextImport(bytes, comma);
    bool named = false;
    for (bool n : import.named) named = named || n;
    check((import.problem == ImportProblem::None) == (named && !import.rows.empty()),
          "a file fills entries exactly when it names one and holds a row", shown(bytes));
    for (const TrackTag& t : import.rows) {
      check(t.Genre == kGenreNone || (t.Genre >= 0 && t.Genre < 126), "a genre is a genre number",
            shown(bytes));
      for (const std::string* text :
           {&t.Title, &t.Artist, &t.Album, &t.SubGenre, &t.Year, &t.Comment})
        check(text->find_first_of("\r\n") == std::string::npos, "an entry is one line",
              shown(bytes));
    }
    if (!comma || import.problem != ImportProblem::None) continue;

    std::string again = "-";
    for (int f = 0; f < kImportFieldCount; ++f)
      if (import.named[f]) again += "," + quoted(kImportCaptions[f]);
    again += "\r\n";
    for (const TrackTag& t : import.rows) {
      again += "x";
      for (const std::string& cell : cells(import, t)) again += "," + quoted(cell);
      again += "\r\n";
    }
    const TextImport back = ParseTextImport(again, true);
    check(back.named == import.named, "the named entries come back", shown(bytes));
    check(back.rows.size() == import.rows.size(), "every row comes back",
          "file: " + shown(bytes) + "\nwritten: " + shown(again));
    for (size_t r = 0; r < back.rows.size() && r < import.rows.size(); ++r)
      check(cells(back, back.rows[r]) == cells(import, import.rows[r]), "a row comes back the same",
            "file: " + shown(bytes) + "\nwritten: " + shown(again));
  }
  return 0;
}
