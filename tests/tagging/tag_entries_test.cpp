/*
 * Checks how tag records travel through cvtag.dat in the program folder. SaveTagEntries writes
 * each TrackTag as one line of %-ended fields, and ReadTagEntries parses those lines back. The
 * tests pin the field order and line ends, the escaping of % and backslash, and the dropping of
 * line breaks. They also cover how old, damaged or Windows-1252 files and out-of-range numbers are
 * read. Each test runs in a fresh TagEnv, so no cvtag.dat exists until a test writes one.
 */
#include "tagging/tag_entries.h"

#include <gtest/gtest.h>

#include "tag_env.h"

using namespace corvane;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class TagEntries : public tagtest::TagEnv {};

// Album, artist and year are fixed, so tests vary only title, genre and track. Comment, SubGenre
// and FileName keep their defaults.
TrackTag record(const std::string& title, int16_t genre, int16_t track) {
  TrackTag t;
  t.Album = "Blue";
  t.Artist = "Ann";
  t.Title = title;
  t.Genre = genre;
  t.TrackPos = track;
  t.Year = "1999";
  return t;
}

// Compares the eight fields the file holds. The read-back record `b` must have an empty FileName,
// since no name is stored.
void expectSame(const TrackTag& a, const TrackTag& b) {
  EXPECT_EQ(a.Album, b.Album);
  EXPECT_EQ(a.Artist, b.Artist);
  EXPECT_EQ(a.Comment, b.Comment);
  EXPECT_EQ(a.Genre, b.Genre);
  EXPECT_EQ(a.SubGenre, b.SubGenre);
  EXPECT_EQ(a.Title, b.Title);
  EXPECT_EQ(a.TrackPos, b.TrackPos);
  EXPECT_EQ(a.Year, b.Year);
  EXPECT_EQ(b.FileName, "");
}

}  // namespace

// The expected text gives the order Album, Artist, Comment, Genre, SubGenre, Title, TrackPos,
// Year, with each field followed by % and each line ending in CRLF. The FileName "Track01.cda"
// does not appear.
TEST_F(TagEntries, WritesOneLineOfEightFieldsPerRecord) {
  TrackTag a = record("Intro", 17, 1);
  a.FileName = "Track01.cda";
  ASSERT_TRUE(SaveTagEntries({a, record("Outro", 255, 2)}));
  EXPECT_EQ(readFile(appFolder() + "cvtag.dat"),
            "Blue%Ann%%17%%Intro%1%1999%\r\nBlue%Ann%%255%%Outro%2%1999%\r\n");
}

TEST_F(TagEntries, GivesBackWhatWasSavedFieldForField) {
  // Literal % signs, backslashes and UTF-8 in one title force the reader to tell escapes from
  // text.
  TrackTag odd = record("100% \\pure\\ \\% \xC3\xA9t\xC3\xA9", 255, 12);
  odd.SubGenre = "Trip-Hop";
  odd.Comment = "a%b\\";
  // A first field that begins with U+FEFF is no byte-order mark to drop.
  TrackTag marked = record("Intro", 17, 1);
  marked.Album = "\xEF\xBB\xBF" "Blue";
  // An all-default TrackTag{} still makes a line and comes back as a record.
  std::vector<TrackTag> saved = {marked, odd, TrackTag{}};
  ASSERT_TRUE(SaveTagEntries(saved));
  std::vector<TrackTag> back = ReadTagEntries();
  ASSERT_EQ(back.size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) expectSame(saved[i], back[i]);
}

TEST_F(TagEntries, KeepsEveryRecordOnOneLine) {
  // CR and LF are removed from values, not replaced, so "two\r\nlines\n" reads back as "twolines"
  // and the next record stays whole.
  TrackTag t = record("two\r\nlines\n", 1, 1);
  SaveTagEntries({t, record("next", 2, 2)});
  std::vector<TrackTag> back = ReadTagEntries();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Title, "twolines");
  EXPECT_EQ(back[1].Title, "next");
}

TEST_F(TagEntries, ReadsOldAndDamagedFiles) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> titles;
    int16_t genre, track;
    std::string album;
  } cases[] = {
      {"an old file: a lone backslash is itself", "C:\\x%a%%17%%T%3%1999%\r\n", {"T"}, 17, 3,
       "C:\\x"},
      {"genre and track that are no numbers", "a%b%%rock%%T%x1%%\r\n", {"T"}, 0, 0, "a"},
      // Numbers as the boxes take them: a genre outside 0 to 255 is none, a
      // track that does not fit in a tag none.
      {"numbers out of range", "a%b%%99999%%T%-70000%%\r\n", {"T"}, 255, 0, "a"},
      {"track 300, genre 300", "a%b%%300%%T%300%%\r\n", {"T"}, 255, 0, "a"},
      {"track and genre -1", "a%b%%-1%%T%-1%%\r\n", {"T"}, 255, 0, "a"},
      {"the highest of each", "a%b%%255%%T%255%%\r\n", {"T"}, 255, 255, "a"},
      {"a track the box rounds", "a%b%%0%%T% 2.5 %%\r\n", {"T"}, 0, 2, "a"},
      {"LF only, last line without end", "a%%%1%%T%2%%\nb%%%1%%U%2%%", {"T", "U"}, 1, 2, "a"},
      {"missing fields, blank lines skipped", "\r\n  \r\na%%%5%\r\n", {""}, 5, 0, "a"},
      {"Windows-1252 bytes", "Caf\xE9%%%1%%T%1%%\r\n", {"T"}, 1, 1, "Caf\xC3\xA9"},
      {"an old file: a value ending in a backslash", "C:\\%Ann%%17%%T%3%1999%\r\n", {"T"}, 17, 3,
       "C:\\"},
      {"an old file: a backslash before the last %", "a%b%%17%%T\\%3%1999\\%\r\n", {"T\\"}, 17, 3,
       "a"},
  };
  // Every case rewrites the file, but only the first record's genre, track and album are checked.
  for (const Case& c : cases) {
    writeFile(appFolder() + "cvtag.dat", c.file);
    std::vector<TrackTag> r = ReadTagEntries();
    ASSERT_EQ(r.size(), c.titles.size()) << c.what;
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].Title, c.titles[i]) << c.what;
    EXPECT_EQ(r[0].Genre, c.genre) << c.what;
    EXPECT_EQ(r[0].TrackPos, c.track) << c.what;
    EXPECT_EQ(r[0].Album, c.album) << c.what;
  }
  // Each line by itself: its encoding, and whether it was written with escapes.
  writeFile(appFolder() + "cvtag.dat",
            "Caf\xE9%%%1%%T%1%%\r\nMot\xC3\xB6rhead%%%1%%U%2%%\r\nC:\\%Ann%%17%%V%3%1999%\r\n");
  std::vector<TrackTag> r = ReadTagEntries();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].Album, "Mot\xC3\xB6rhead");
  EXPECT_EQ(r[2].Artist, "Ann");
  EXPECT_EQ(r[2].Year, "1999");
}

// The first read runs before any file exists. Afterwards, lines of blanks alone give no records.
TEST_F(TagEntries, AMissingOrBlankFileHoldsNoEntries) {
  EXPECT_TRUE(ReadTagEntries().empty());
  writeFile(appFolder() + "cvtag.dat", "   \r\n ");
  EXPECT_TRUE(ReadTagEntries().empty());
}
