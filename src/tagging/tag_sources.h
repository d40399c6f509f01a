// The rules of the tag editor's entries that need no window: the number a
// track box holds, and the delimited text files ("CSV file") that fill the
// entries of a run, one row per track.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/state.h"

namespace corvane {

// The track number a track box's text gives: the number it begins with
// (blanks skipped; digits with at most one decimal point), rounded to the
// nearest whole number, a half to the even one. 0 when the text begins with
// no number or the number does not fit in a track number (above 32767).
int16_t TrackBoxNumber(const std::string& text);

// The highest track number a tag holds: it has one byte for it.
constexpr int kMostTrackPos = 255;

// True when a track box may hold `text`: the number it gives fits in a tag
// (0 to kMostTrackPos). A text that begins with no number gives 0 and fits.
bool FitsTrackBox(const std::string& text);

// The entries a header cell can name, in the order of their captions.
enum ImportField { kImportTitle, kImportArtist, kImportAlbum, kImportGenre, kImportSubGenre,
                   kImportYear, kImportComment, kImportFieldCount };

// The captions of the tag editor's entry labels; a header cell that equals one
// of them (blanks around it and letter case aside) names that entry.
extern const std::array<const char*, kImportFieldCount> kImportCaptions;

// A file larger than this is no list of tag entries.
constexpr uint64_t kMaxImportBytes = 4 * 1024 * 1024;

enum class ImportProblem { None, Unreadable, TooLarge, NoDataRow, NoNamedField };

// What a delimited text file holds: which entries its header names and one
// record per data row, in file order (row k is the entry of track k).
struct TextImport {
  ImportProblem problem = ImportProblem::None;
  std::array<bool, kImportFieldCount> named{};
  // Only the named entries are set: the cell of the column the header gives
  // them (the later column when two name the same entry), an empty text for a
  // row that is too short; Genre is the genre number of the "Genre" cell.
  std::vector<TrackTag> rows;
};

// True when a file is read as comma-separated: its name ends in ".csv", in
// any letter case. Any other file is read as tab-separated.
bool IsCommaSeparated(const std::string& path);

// Reads the text of a delimited file. Each line is UTF-8, or Windows-1252
// when it is not; a byte-order mark is skipped; lines end at LF, with or
// without CR, and the last line needs no line end. The first line is the
// header. In a comma-separated file a cell that starts with a double quote
// runs to its closing quote (a doubled quote inside stands for one, and
// separators and line ends inside are text); a tab-separated file keeps its
// quotes as they are. Blank lines at the end are dropped; one between rows is
// a row. Cells of data rows are taken as they stand, but for a line break
// inside one (CR LF, LF or a lone CR), which becomes a blank.
TextImport ParseTextImport(std::string_view bytes, bool comma);

// Reads the file at `path` by the rules above, separated as its name says.
TextImport ReadTextImport(const std::string& path);

// Copies the entries the import names from `row` into `record`; the others,
// and the record's file name and track number, stay as they were.
void TakeImportedRow(const TextImport& import, const TrackTag& row, TrackTag& record);

}  // namespace corvane
