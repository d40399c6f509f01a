/*
 * Exercises the tag import rules: `TrackBoxNumber` turns a track text into a number,
 * `IsCommaSeparated` picks the separator from the file name, and `ParseTextImport` turns raw bytes
 * into rows plus a mask of the header-named entries. `ReadTextImport` adds the file checks, and
 * `TakeImportedRow` copies one row into an existing record. The table tests compare each import
 * through `rowsOf`, which flattens every row to one string. Only the last test needs a folder on
 * disk.
 */
#include "tagging/tag_sources.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tag_env.h"

using namespace corvane;
using testsupport::writeFile;

namespace {

// Only `ReadsAFileAndRefusesWhatIsNoList` needs the fixture, for the `root()` folder it writes
// into and reads from.
class TagSources : public tagtest::TagEnv {};

// The named entries of each row, in caption order, "-" for an entry the
// header does not name; the genre as its number.
std::vector<std::string> rowsOf(const TextImport& import) {
  std::vector<std::string> rows;
  for (const TrackTag& t : import.rows) {
    std::string row;
    // The array is indexed with the same `f` as `import.named`, so its order has to follow the
    // caption order: Title, Artist, Album, Genre, SubGenre, Year, Comment. For example, a header
    // naming Title and Artist with the cells "Intro" and "Ann" gives "Intro|Ann|-|-|-|-|-|".
    const std::string values[] = {t.Title, t.Artist, t.Album, std::to_string(t.Genre),
                                  t.SubGenre, t.Year, t.Comment};
    // Every field, the last included, is followed by a bar, so an empty named cell shows as "||"
    // and stays distinct from an unnamed "-".
    for (int f = 0; f < kImportFieldCount; ++f) row += (import.named[f] ? values[f] : "-") + "|";
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// The leading number is rounded half to even, so "2.5" gives 2 and "3.5" gives 4. A value past the
// 16-bit range gives 0, while 32767 itself is kept. Leading blanks are skipped, and text after the
// number is ignored, so " 12 of 14" gives 12. A sign, an empty text or no digit at all gives 0.
TEST(TrackBox, TheLeadingNumberRoundedHalfToEven) {
  const struct {
    const char* text;
    int16_t track;
  } cases[] = {
      {"07", 7},   {"2.5", 2},   {"3.5", 4},      {"", 0},        {"x", 0},
      {"70000", 0}, {"32767", 32767}, {" 12 of 14", 12}, {"4.49", 4}, {"-3", 0},
      {".", 0},    {"9x", 9},    {"99999999999999999999999", 0},
  };
  // Streaming the text names the failing input in the message.
  for (const auto& c : cases) EXPECT_EQ(TrackBoxNumber(c.text), c.track) << c.text;
}

// Only the extension counts, with any letter case; a last path part that is just "csv", with no
// dot, is not a comma file.
TEST(TextImportRules, SeparatorByTheNameInAnyCase) {
  EXPECT_TRUE(IsCommaSeparated("/m/tags.csv"));
  EXPECT_TRUE(IsCommaSeparated("/m/TAGS.CSV"));
  EXPECT_TRUE(IsCommaSeparated("/m/tags.Csv"));
  EXPECT_FALSE(IsCommaSeparated("/m/tags.txt"));
  EXPECT_FALSE(IsCommaSeparated("/m/csv"));
}

// Each row feeds raw bytes with the separator flag and expects no problem. A line that is not
// valid UTF-8 comes out with the same UTF-8 bytes as the line that already was.
TEST(TextImportRules, RowsByTheRules) {
  const struct {
    const char* what;
    std::string bytes;
    bool comma;
    std::vector<std::string> rows;
  } cases[] = {
      {"header cells trimmed and matched without case; unnamed entries left alone",
       "title ,ARTIST,Album\r\nIntro,Ann,Blue\r\n", true, {"Intro|Ann|Blue|-|-|-|-|"}},
      {"the later of two columns naming one entry",
       "Title,Title\r\nfirst,second\r\n", true, {"second|-|-|-|-|-|-|"}},
      {"a last row without line end, and LF-only lines",
       "Title,Year\nA,1999\nB,2000", true, {"A|-|-|-|-|1999|-|", "B|-|-|-|-|2000|-|"}},
      {"Windows-1252 and UTF-8 lines, byte-order mark skipped",
       "\xEF\xBB\xBFTitle\r\nCaf\xE9\r\nCaf\xC3\xA9\r\n", true,
       {"Caf\xC3\xA9|-|-|-|-|-|-|", "Caf\xC3\xA9|-|-|-|-|-|-|"}},
      {"a quoted cell runs to its closing quote; a doubled quote is one",
       "Title,Artist,Album\r\n\"Live, Loud\",\"Ann \"\"A\"\"\",Blue\r\n", true,
       {"Live, Loud|Ann \"A\"|Blue|-|-|-|-|"}},
      {"a line break in a quoted cell is a blank",
       "Title,Artist,Album\r\n\"Two\r\nLines\",\"Ann\nB\",\"x\r\r\ny\"\r\n", true,
       {"Two Lines|Ann B|x  y|-|-|-|-|"}},
      {"a lone CR in a tab file's cell is a blank", "Title\tArtist\r\nTwo\rLines\tAnn\r\n",
       false, {"Two Lines|Ann|-|-|-|-|-|"}},
      {"a tab file keeps quotes and commas", "Title\tArtist\r\n\"Live, Loud\"\tAnn\r\n", false,
       {"\"Live, Loud\"|Ann|-|-|-|-|-|"}},
      {"data cells keep their blanks", "Title,Comment\r\n  A  , b \r\n", true,
       {"  A  |-|-|-|-|-| b |"}},
      {"short rows give empty cells", "Title,Artist,Year\r\nA\r\nB,Bo\r\n", true,
       {"A||-|-|-||-|", "B|Bo|-|-|-||-|"}},
      {"blank lines at the end dropped, inner ones rows", "Title\r\nA\r\n\r\nC\r\n\r\n\r\n", true,
       {"A|-|-|-|-|-|-|", "|-|-|-|-|-|-|", "C|-|-|-|-|-|-|"}},
      {"genre by name; a text no name holds is Other; the sub-genre as it stands",
       "Genre,SubGenre\r\nRock,Live\r\nNu Gaze,Nu Gaze\r\n", true,
       {"-|-|-|17|Live|-|-|", "-|-|-|12|Nu Gaze|-|-|"}},
  };
  for (const auto& c : cases) {
    // A false flag means the cells are split on tabs, where quotes carry no meaning.
    const TextImport import = ParseTextImport(c.bytes, c.comma);
    EXPECT_EQ(import.problem, ImportProblem::None) << c.what;
    EXPECT_EQ(rowsOf(import), c.rows) << c.what;
  }
}

// An empty file, a header alone and a header followed only by blank or space-only lines all give
// `NoDataRow`. Cells that name no known entry give `NoNamedField` even when a data row exists.
TEST(TextImportRules, FilesThatHoldNoEntries) {
  const struct {
    const char* what;
    std::string bytes;
    ImportProblem problem;
  } cases[] = {
      {"empty", "", ImportProblem::NoDataRow},
      {"a header only", "Title,Artist\r\n", ImportProblem::NoDataRow},
      {"a header and blank lines", "Title\r\n\r\n  \r\n", ImportProblem::NoDataRow},
      {"no cell names an entry", "Name,Singer\r\nA,B\r\n", ImportProblem::NoNamedField},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseTextImport(c.bytes, true).problem, c.problem) << c.what;
}

// The upper-case ".CSV" still selects commas, as the quoted "B, C" kept in one cell shows.
TEST_F(TagSources, ReadsAFileAndRefusesWhatIsNoList) {
  const std::string good = root() + "tags.CSV";
  writeFile(good, "Title,Artist\r\nA,\"B, C\"\r\n");
  TextImport import = ReadTextImport(good);
  ASSERT_EQ(import.problem, ImportProblem::None);
  EXPECT_EQ(rowsOf(import), std::vector<std::string>{"A|B, C|-|-|-|-|-|"});

  // A missing file and a folder both give `Unreadable`.
  EXPECT_EQ(ReadTextImport(root() + "missing.csv").problem, ImportProblem::Unreadable);
  EXPECT_EQ(ReadTextImport(root()).problem, ImportProblem::Unreadable) << "a folder";
  const std::string big = root() + "big.txt";
  // The header makes the file longer than `kMaxImportBytes` by seven bytes, so the size limit is
  // crossed by exactly that much.
  writeFile(big, "Title\r\n" + std::string(kMaxImportBytes, 'a'));
  EXPECT_EQ(ReadTextImport(big).problem, ImportProblem::TooLarge);
}

// Only Artist and Genre are named, so Title, Year, FileName and TrackPos must keep their earlier
// values. Genre 255 is replaced by 17, the number "Rock" maps to.
TEST(TextImportRules, TakesOnlyTheNamedEntries) {
  const TextImport import = ParseTextImport("Artist,Genre\r\nAnn,Rock\r\n", true);
  ASSERT_EQ(import.rows.size(), 1u);
  TrackTag record;
  record.FileName = "Track02.cda";
  record.Title = "Kept";
  record.Year = "1999";
  record.TrackPos = 2;
  record.Genre = 255;
  TakeImportedRow(import, import.rows[0], record);
  EXPECT_EQ(record.FileName, "Track02.cda");
  EXPECT_EQ(record.Title, "Kept");
  EXPECT_EQ(record.Year, "1999");
  EXPECT_EQ(record.TrackPos, 2);
  EXPECT_EQ(record.Artist, "Ann");
  EXPECT_EQ(record.Genre, 17);
}
