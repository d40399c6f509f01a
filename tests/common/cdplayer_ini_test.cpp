/*
 * Tests reading, writing and appending the cdplayer.ini table of CDEntry records. ParseCdPlayerIni
 * and ReadCdIniSections turn text into entries. FormatCdPlayerIni turns a table back into text,
 * and when it is given the old text, sections the table leaves unchanged keep their exact bytes.
 * SaveCdPlayerIni adds the backup question, the cdplayer.BAC copy and consent to replace a file
 * that did not load; AppendCdPlayerIni adds one looked-up section. The file tests use a temporary
 * Windows folder, and ScriptedPrompter answers each box in the order it is queued.
 */
#include "common/cdplayer_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/processes.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace corvane {
namespace {

using platform::Answer;
using testsupport::readFile;
using testsupport::writeFile;

// Builds an entry with only an ID and titles; every other field keeps its default, which the byte
// checks below rely on.
CDEntry entry(const std::string& id, std::vector<std::string> tracks) {
  CDEntry e;
  e.ID = id;
  e.Tracks = std::move(tracks);
  return e;
}

// Each case parses its text, checks the list of IDs, then checks the titles, artist and title of
// the last entry only.
TEST(CdPlayerIniParse, LinesKeysAndTracks) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> ids;
    std::vector<std::string> tracks;  // of the last entry
    std::string artist;               // of the last entry
    std::string title;
  };
  // Rules shown by the cases: a track key puts a title at its index and pads with empty titles
  // (3=d gives four titles), and the first key name found anywhere before the first = wins, so
  // MYARTIST is the artist. Values keep blanks and any later =.
  const Case cases[] = {
      {"a plain section", "[A0D]\r\nnumtracks=2\r\nartist=Band\r\n0=One\r\n1=Two\r\n", {"A0D"},
       {"One", "Two"}, "Band", ""},
      {"track keys out of order never shorten the list", "[X]\r\n2=c\r\n0=a\r\n1=b\r\n", {"X"},
       {"a", "b", "c"}, "", ""},
      {"sparse keys", "[X]\r\n3=d\r\n1=\r\n", {"X"}, {"", "", "", "d"}, "", ""},
      {"key names in any case, anywhere before the =",
       "[X]\r\nMYARTIST=Foo\r\nSubTitle=a=b\r\n", {"X"}, {}, "Foo", "a=b"},
      {"a name after the = is no key", "[X]\r\nfoo=artist=bar\r\n", {"X"}, {}, "", ""},
      {"values keep their blanks", "[X]\r\nartist= Foo \r\n", {"X"}, {}, " Foo ", ""},
      {"a header with blanks around it", "  [ABC]  \r\n0=t\r\n", {"ABC"}, {"t"}, "", ""},
      {"[A]B] is no header", "[A]\r\n[A]B]\r\n0=t\r\n", {"A"}, {"t"}, "", ""},
      {"LF line ends and a last line without one", "[A]\nartist=x\n0=t", {"A"}, {"t"}, "x", ""},
      {"comments and lines without =", "[A]\r\n;artist=no\r\n/title=no\r\nartist\r\n5\r\n",
       {"A"}, {}, "", ""},
      {"the first key name found decides", "[A]\r\nartisttitle=x\r\n", {"A"}, {}, "x", ""},
      {"two sections with one ID are both kept", "[A]\r\n0=a\r\n[A]\r\n0=b\r\n", {"A", "A"},
       {"b"}, "", ""},
      {"one empty title", "[A]\r\nnumtracks=1\r\n0=\r\n", {"A"}, {""}, "", ""},
      {"a section without titles", "[A]\r\nnumtracks=0\r\n", {"A"}, {}, "", ""},
      // A CD holds at most 99 tracks: higher keys make no titles.
      {"the 99th track", "[A]\r\n98=x\r\n", {"A"}, [] {
         // Key 98 is the 99th title, so the list grows to 99 with only the last one set.
         std::vector<std::string> t(99);
         t[98] = "x";
         return t;
       }(), "", ""},
      {"track keys above 98", "[A]\r\n0=a\r\n99=x\r\n32767=y\r\n", {"A"}, {"a"}, "", ""},
      {"empty text", "", {""}, {}, "", ""},
  };
  // Every case expects at least one entry, since even empty text gives one entry with an empty ID,
  // so got.back() is valid here.
  for (const Case& c : cases) {
    std::vector<CDEntry> got;
    ASSERT_TRUE(ParseCdPlayerIni(c.text, got)) << c.name;
    ASSERT_EQ(got.size(), c.ids.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].ID, c.ids[i]) << c.name;
    EXPECT_EQ(got.back().Tracks, c.tracks) << c.name;
    EXPECT_EQ(got.back().Artist, c.artist) << c.name;
    EXPECT_EQ(got.back().Title, c.title) << c.name;
  }
}

// A key before any header, a track key of 32768 (32767 is accepted elsewhere), or a number too
// large to read make parsing fail. Each failure leaves one empty entry, the same shape as empty
// text.
TEST(CdPlayerIniParse, FaultsLeaveTheEmptyTable) {
  for (const char* text : {"artist=x\r\n[A]\r\n", "0=x\r\n[A]\r\n", "[A]\r\n32768=x\r\n",
                           "[A]\r\n0=a\r\n99999999999999999999=x\r\n"}) {
    std::vector<CDEntry> got;
    EXPECT_FALSE(ParseCdPlayerIni(text, got)) << text;
    ASSERT_EQ(got.size(), 1u) << text;
    EXPECT_TRUE(got[0].ID.empty()) << text;
    EXPECT_TRUE(got[0].Tracks.empty()) << text;
  }
  // A line before the first header that names no key is only ignored.
  std::vector<CDEntry> got;
  // A line before the first header that is no key makes no fault.
  EXPECT_TRUE(ParseCdPlayerIni("heading\r\n[A]\r\n", got));
}

class CdPlayerIniFile : public testsupport::TempEnv {
 protected:
  // Each test starts from reset state with the disc's cdplayer.ini path set to this temporary
  // Windows folder.
  void SetUp() override {
    TempEnv::SetUp();
    resetState();
    disc().CdPlayerIniPath = path();
  }
  // The path is rebuilt on each call from windowsFolder, so it always follows the fixture's
  // temporary folder.
  std::string path() const { return windowsFolder() + "cdplayer.ini"; }
};

// The byte-order mark is skipped, UTF-8 is kept as it is, and a Windows-1252 byte is converted to
// UTF-8. The third file mixes both, which shows the choice is made line by line.
TEST_F(CdPlayerIniFile, BytesAreReadAsUtf8OrWindows1252AndAByteOrderMarkIsSkipped) {
  writeFile(path(), "\xEF\xBB\xBF[A]\r\nartist=Caf\xC3\xA9\r\n");
  std::vector<CDEntry> got;
  ASSERT_EQ(ReadCdPlayerIni(path(), got), CdIniRead::Loaded);
  EXPECT_EQ(got[0].ID, "A");
  EXPECT_EQ(got[0].Artist, "Caf\xC3\xA9");
  writeFile(path(), "[A]\r\nartist=Caf\xE9\r\n");
  ASSERT_EQ(ReadCdPlayerIni(path(), got), CdIniRead::Loaded);
  EXPECT_EQ(got[0].Artist, "Caf\xC3\xA9");
  // Each line by itself.
  writeFile(path(), "[A]\r\nartist=Caf\xE9\r\ntitle=Mot\xC3\xB6rhead\r\n");
  ASSERT_EQ(ReadCdPlayerIni(path(), got), CdIniRead::Loaded);
  EXPECT_EQ(got[0].Artist, "Caf\xC3\xA9");
  EXPECT_EQ(got[0].Title, "Mot\xC3\xB6rhead");
}

// A missing file counts as loaded but not present, with no box. An empty file is present and gives
// one empty entry.
TEST_F(CdPlayerIniFile, LoadSetsTheFlagsAndReportsAFaultOnce) {
  {
    testsupport::ScriptedPrompter prompter;  // no box for a missing file
    LoadCdPlayerIni();
    EXPECT_TRUE(disc().CdPlayerIniLoaded);
    EXPECT_FALSE(disc().CdPlayerIniPresent);
  }
  writeFile(path(), "");
  LoadCdPlayerIni();
  EXPECT_TRUE(disc().CdPlayerIniPresent);
  EXPECT_EQ(tables().cdEntries.size(), 1u);

  // 40000 is above the highest key accepted, 32767, so the B section makes the whole file fail.
  // One exclamation box appears, the table is left empty, and the file counts as not present.
  writeFile(path(), "[A]\r\n0=a\r\n[B]\r\n40000=x\r\n");
  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(Answer::OK);
  LoadCdPlayerIni();
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "CDplayer.ini load fail");
  EXPECT_EQ(prompter.boxes()[0].text,
            "Fault in cdplayer.ini file cannot load it\r\n\r\nUse the Discledger provided to fix "
            "the file.");
  EXPECT_EQ(prompter.boxes()[0].icon, platform::Icon::Exclamation);
  EXPECT_TRUE(disc().CdPlayerIniLoaded);
  EXPECT_FALSE(disc().CdPlayerIniPresent);
  ASSERT_EQ(tables().cdEntries.size(), 1u);
  EXPECT_TRUE(tables().cdEntries[0].ID.empty());

  // Passing false gives the shorter message, without the advice line.
  prompter.answerBox(Answer::OK);
  LoadCdPlayerIni(false);
  EXPECT_EQ(prompter.boxes().back().text, "Fault in cdplayer.ini file cannot load it");
}

// A missing merge file returns false without a box, and keys above 98 are dropped quietly. A fault
// shows its own box, and merge then holds no entry with an empty ID.
TEST_F(CdPlayerIniFile, MergeFilesLoadQuietlyOrReportTheirFault) {
  testsupport::ScriptedPrompter prompter;
  std::vector<CDEntry> merge;
  EXPECT_FALSE(LoadMergeIni(root() + "none.ini", merge));
  writeFile(root() + "m.ini", "[M]\r\n0=x\r\n");
  EXPECT_TRUE(LoadMergeIni(root() + "m.ini", merge));
  EXPECT_EQ(merge[0].ID, "M");
  writeFile(root() + "big.ini", "[M]\r\n0=a\r\n32767=x\r\n");
  EXPECT_TRUE(LoadMergeIni(root() + "big.ini", merge));
  EXPECT_EQ(merge[0].Tracks, std::vector<std::string>{"a"}) << "keys above 98 make no titles";
  writeFile(root() + "bad.ini", "0=x\r\n");
  prompter.answerBox(Answer::OK);
  EXPECT_FALSE(LoadMergeIni(root() + "bad.ini", merge));
  EXPECT_EQ(prompter.boxes().at(0).title, "CDplayer.ini merge load fail");
  EXPECT_EQ(prompter.boxes().at(0).text, "Fault in ini file selected, cannot load it.");
  EXPECT_EQ(FindEntryID(merge, ""), std::nullopt);
}

// The table holds an empty entry and then two A0D entries. The search takes the first exact match
// (index 1, not 2), matches case exactly, finds nothing for an empty ID, and finds nothing when
// the file is not present. Without a match, CDEntryIndex keeps its 7.
TEST(CdPlayerIniFind, TheFirstEntryOfTheExactIdWhenTheFileWasRead) {
  const struct {
    bool present;
    std::string id;
    bool found;
    int index;  // CDEntryIndex afterwards; it starts at 7
  } cases[] = {
      {true, "A0D", true, 1}, {true, "B", true, 3},   {true, "a0d", false, 7},
      {true, "", false, 7},   {false, "A0D", false, 7}, {true, "C", false, 7},
  };
  for (const auto& c : cases) {
    resetState();
    tables().cdEntries = {entry("", {}), entry("A0D", {}), entry("A0D", {"x"}), entry("B", {})};
    disc().CdPlayerIniPresent = c.present;
    // CDFound starts as the opposite of the expected result, so every case must change it.
    disc().CDFound = !c.found;
    disc().CDEntryIndex = 7;
    FindCdEntry(c.id);
    EXPECT_EQ(disc().CDFound, c.found) << c.id << c.present;
    EXPECT_EQ(disc().CDEntryIndex, c.index) << c.id << c.present;
  }
  resetState();
}

// numtracks follows the titles list, not NumTracks (7 given, 2 written). Artist and title lines
// are written even when empty, while other fields are written only when non-empty. Carriage
// returns, line feeds and NUL bytes are removed from values, each section ends with a blank line,
// and the empty table gives empty text.
TEST(CdPlayerIniFormat, TheWritersExactBytes) {
  EXPECT_EQ(FormatCdPlayerIni(EmptyCdTable()), "");
  CDEntry full = entry("A0D", {"One", "Two\r\nthree\0"});
  // The string literal stops at its embedded NUL, so a NUL is pushed on here to put one in the
  // title.
  full.Tracks[1].push_back('\0');
  full.Artist = "Band";
  full.Title = "Album";
  full.Genre = "Rock";
  full.Year = "1999";
  full.EntryType = "1";
  full.NumPlay = "3";
  full.NumTracks = "7";  // ignored: the count follows the titles
  CDEntry firstEmpty = entry("B", {"", "", "c"});
  CDEntry none = entry("C", {});
  CDEntry oneEmpty = entry("D", {""});
  // A value that holds only what a line cannot keep is no value.
  oneEmpty.NumPlay = std::string(1, '\0');
  oneEmpty.Year = "\r\n";
  EXPECT_EQ(FormatCdPlayerIni({full, firstEmpty, none, oneEmpty}),
            "[A0D]\r\nnumtracks=2\r\nartist=Band\r\ntitle=Album\r\ngenre=Rock\r\nyear=1999\r\n"
            "entrytype=1\r\nnumplay=3\r\n0=One\r\n1=Twothree\r\n\r\n"
            "[B]\r\nnumtracks=3\r\nartist=\r\ntitle=\r\n0=\r\n1=\r\n2=c\r\n\r\n"
            "[C]\r\nnumtracks=0\r\nartist=\r\ntitle=\r\n\r\n"
            "[D]\r\nnumtracks=1\r\nartist=\r\ntitle=\r\n0=\r\n\r\n");
}

// A save over a file keeps the bytes of what it does not change: the
// byte-order mark and comments before the first section, and each section
// that still reads as its entry; the sections it changes are written anew,
// in UTF-8.
TEST(CdPlayerIniFormat, WhatTheTableDoesNotChangeKeepsItsBytes) {
  // The old text has a byte-order mark and a comment before the first section, then a Windows-1252
  // section, an LF-ended section, a section with a comment, an upper-case key and an unused key
  // 99, and finally a last line with no line end.
  const std::string latin = "[A1]\r\nartist=\xC9t\xE9\r\ntitle=Caf\xE9\r\n0=\xC0 la\r\n\r\n";
  const std::string lf = "[L]\nnumtracks=1\n0=x\n";
  const std::string odd = "[O]\r\n0=a\r\n; a note\r\nARTIST=Me\r\n99=ignored\r\n";
  const std::string last = "[Z]\r\nnumtracks=1\r\n0=end";
  const std::string old = "\xEF\xBB\xBF; my discs\r\n" + latin + lf + odd + last;
  std::vector<CDEntry> loaded;
  ASSERT_TRUE(ParseCdPlayerIni(old, loaded));
  ASSERT_EQ(loaded.size(), 4u);
  // formatted gives the bytes the writer makes for one entry written anew.
  auto formatted = [](const CDEntry& e) { return FormatCdPlayerIni({e}); };

  struct Case {
    const char* name;
    std::function<void(std::vector<CDEntry>&)> change;
    std::function<std::string(const std::vector<CDEntry>&)> expected;
  } cases[] = {
      // Only the last line gets the line end it lacked.
      {"nothing", [](std::vector<CDEntry>&) {},
       [&](const std::vector<CDEntry>&) { return old + "\r\n"; }},
      {"one title of the Windows-1252 section",
       [](std::vector<CDEntry>& t) { t[0].Tracks[0] = "\xC3\x80 moi"; },
       [&](const std::vector<CDEntry>& t) {
         // Only the changed section is written anew in UTF-8. The lead text and the other sections
         // keep their bytes.
         return "\xEF\xBB\xBF; my discs\r\n" + formatted(t[0]) + lf + odd + last + "\r\n";
       }},
      {"another order, a section gone, a new one",
       [](std::vector<CDEntry>& t) {
         // The table becomes Z, O, A1, then NEW is added at t[3]. Old sections move whole into the
         // new order, only NEW is formatted, and Z gains the line end it lacked.
         std::swap(t[0], t[3]);
         t.erase(t.begin() + 1);
         t.push_back(entry("NEW", {"n"}));
       },
       [&](const std::vector<CDEntry>& t) {
         return "\xEF\xBB\xBF; my discs\r\n" + last + "\r\n" + odd + latin + formatted(t[3]);
       }},
      // A track count set right changes the count alone: the other lines
      // keep their bytes (the check after each load sets counts right).
      {"a track count set right where there was none",
       [](std::vector<CDEntry>& t) { t[2].NumTracks = "1"; },
       [&](const std::vector<CDEntry>&) {
         // Only a numtracks line is inserted after the header; the comment, the upper-case key and
         // key 99 stay as they were.
         return "\xEF\xBB\xBF; my discs\r\n" + latin + lf +
                "[O]\r\nnumtracks=1\r\n0=a\r\n; a note\r\nARTIST=Me\r\n99=ignored\r\n" + last +
                "\r\n";
       }},
      {"a track count set right in a Windows-1252 section",
       [](std::vector<CDEntry>& t) { t[0].NumTracks = "1"; },
       [&](const std::vector<CDEntry>&) {
         return "\xEF\xBB\xBF; my discs\r\n[A1]\r\nnumtracks=1\r\nartist=\xC9t\xE9\r\ntitle=Caf\xE9\r\n"
                "0=\xC0 la\r\n\r\n" +
                lf + odd + last + "\r\n";
       }},
      {"a title changed with the count is written anew",
       [](std::vector<CDEntry>& t) {
         // Changing a title along with the count means the whole O section is written anew.
         t[2].NumTracks = "1";
         t[2].Tracks[0] = "b";
       },
       [&](const std::vector<CDEntry>& t) {
         return "\xEF\xBB\xBF; my discs\r\n" + latin + lf + formatted(t[2]) + last + "\r\n";
       }},
  };
  // Every result must also parse back to the same IDs, artists and titles as the table it came
  // from.
  for (const Case& c : cases) {
    std::vector<CDEntry> table = loaded;
    c.change(table);
    const std::string text = FormatCdPlayerIni(table, old);
    EXPECT_EQ(text, c.expected(table)) << c.name;
    std::vector<CDEntry> again;
    ASSERT_TRUE(ParseCdPlayerIni(text, again)) << c.name;
    ASSERT_EQ(again.size(), table.size()) << c.name;
    for (size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(again[i].ID, table[i].ID) << c.name;
      EXPECT_EQ(again[i].Artist, table[i].Artist) << c.name;
      EXPECT_EQ(again[i].Tracks, table[i].Tracks) << c.name;
    }
  }
  EXPECT_EQ(FormatCdPlayerIni(EmptyCdTable(), old), "") << "the empty table is an empty file";
  // Two sections of one ID: each entry keeps the one that reads as it does.
  const std::string twice = "[A]\r\n0=x\r\n\r\n[A]\r\n0=y\r\n\r\n";
  // The table lists y before x, and each entry takes the old section that reads the same, so the
  // two sections trade places with their bytes intact.
  EXPECT_EQ(FormatCdPlayerIni({entry("A", {"y"}), entry("A", {"x"})}, twice),
            "[A]\r\n0=y\r\n\r\n[A]\r\n0=x\r\n\r\n");
  // Unchanged, sections of one ID stay in their order, though a later one is
  // in the bytes the editor writes for an earlier one.
  const std::string x = "[A]\r\n0=x\r\n";
  // The first and third sections of dup both read as A with x. Keeping dup unchanged shows that
  // sections are matched in order and not by the first one that reads alike.
  const std::string y = "[A]\r\n0=y\r\n";
  const std::string dup = x + y + FormatCdPlayerIni({entry("A", {"x"})});
  std::vector<CDEntry> dupTable;
  ASSERT_TRUE(ParseCdPlayerIni(dup, dupTable));
  EXPECT_EQ(FormatCdPlayerIni(dupTable, dup), dup);
  // A file that ends in a header without a line end keeps its bytes too.
  const std::string bare = "[A]\r\n0=x\r\n\r\n[B]";
  std::vector<CDEntry> bareTable;
  ASSERT_TRUE(ParseCdPlayerIni(bare, bareTable));
  EXPECT_EQ(FormatCdPlayerIni(bareTable, bare), bare + "\r\n");
  // So does one that starts with a byte-order mark and a header.
  const std::string marked = "\xEF\xBB\xBF[A]\r\n0=x\r\n";
  std::vector<CDEntry> markedTable;
  ASSERT_TRUE(ParseCdPlayerIni(marked, markedTable));
  EXPECT_EQ(FormatCdPlayerIni(markedTable, marked), marked);
}

// Each section read by itself: a fault in one leaves the others readable,
// and its ID is still known.
TEST(CdPlayerIniFormat, EachSectionIsReadByItself) {
  // The lead text before the first header is no section. The section with key 40000 fails alone
  // but keeps its ID, converted to UTF-8. The last section, with LF ends and no final line end,
  // still reads.
  const std::string text = "\xEF\xBB\xBF; lead\r\n[A1]\r\nartist=\xC9t\xE9\r\n0=a\r\n\r\n"
                           "[X\xE9]\n40000=x\n[N9]\nartist=New\n0=n";
  const std::vector<CdIniSection> sections = ReadCdIniSections(text);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].id, "A1");
  ASSERT_TRUE(sections[0].disc);
  EXPECT_EQ(sections[0].disc->ID, "A1");
  EXPECT_EQ(sections[0].disc->Artist, "\xC3\x89t\xC3\xA9");
  EXPECT_EQ(sections[0].disc->Tracks, std::vector<std::string>{"a"});
  EXPECT_EQ(sections[1].id, "X\xC3\xA9") << "a faulty section keeps its ID";
  EXPECT_FALSE(sections[1].disc);
  EXPECT_EQ(sections[2].id, "N9");
  ASSERT_TRUE(sections[2].disc);
  EXPECT_EQ(sections[2].disc->Tracks, std::vector<std::string>{"n"});
  // Text with no header gives no sections at all.
  EXPECT_TRUE(ReadCdIniSections("; no sections\r\n").empty());
}

// The file mixes an upper-case key, an = inside a value, an order key, titles out of order, LF
// ends and Windows-1252. Saving the loaded table unchanged must keep every byte, and reloading
// must give equal fields.
TEST_F(CdPlayerIniFile, LoadSaveLoadKeepsTheEntries) {
  writeFile(path(),
            "; my discs\r\n[A0D]\r\nnumtracks=2\r\nARTIST=Band\r\ntitle=a=b\r\norder=0 1\r\n"
            "1=Two\r\n0=One\r\n[1F2]\nartist=Caf\xE9\ngenre=Jazz\n"
            "[E]\r\nnumtracks=1\r\n0=\r\n");
  LoadCdPlayerIni();
  const std::vector<CDEntry> first = tables().cdEntries;
  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(Answer::No);  // no backup copy
  const std::string before = readFile(path());
  ASSERT_EQ(SaveCdPlayerIni(path(), first), CdIniSave::Saved);
  EXPECT_EQ(readFile(path()), before) << "a table that changed nothing keeps every byte";
  LoadCdPlayerIni();
  const std::vector<CDEntry>& second = tables().cdEntries;
  ASSERT_EQ(second.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(second[i].ID, first[i].ID);
    EXPECT_EQ(second[i].Artist, first[i].Artist);
    EXPECT_EQ(second[i].Title, first[i].Title);
    EXPECT_EQ(second[i].Genre, first[i].Genre);
    EXPECT_EQ(second[i].Order, first[i].Order);
    EXPECT_EQ(second[i].Tracks, first[i].Tracks);
  }
  EXPECT_EQ(second[1].Artist, "Caf\xC3\xA9");
}

// Yes and the name root/copy write copy.ini, with the .ini extension added. The old bytes also
// replace the older cdplayer.BAC.
TEST_F(CdPlayerIniFile, SavingKeepsTheLastBackupBesideIt) {
  writeFile(path(), "[OLD]\r\n");
  writeFile(windowsFolder() + "cdplayer.BAC", "older");
  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(Answer::Yes);
  prompter.answerSave(root() + "copy");
  ASSERT_EQ(SaveCdPlayerIni(path(), {entry("NEW", {"x"})}), CdIniSave::Saved);
  EXPECT_EQ(readFile(windowsFolder() + "cdplayer.BAC"), "[OLD]\r\n");
  EXPECT_EQ(readFile(root() + "copy.ini"), "[OLD]\r\n");
  EXPECT_EQ(readFile(path()), "[NEW]\r\nnumtracks=1\r\nartist=\r\ntitle=\r\n0=x\r\n\r\n");
  EXPECT_EQ(prompter.boxes().at(0).text, "Do you want to save a backup copy of cdplayer.ini ?");
  EXPECT_EQ(prompter.boxes().at(0).title, "Discledger");
}

// An empty name from the save dialog means the backup was cancelled. A box says so and the file is
// left as it was.
TEST_F(CdPlayerIniFile, ACancelledBackupSavesNothing) {
  writeFile(path(), "[OLD]\r\n");
  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(Answer::Yes);
  prompter.answerSave("");
  prompter.answerBox(Answer::OK);
  EXPECT_EQ(SaveCdPlayerIni(path(), {entry("NEW", {"x"})}), CdIniSave::NotSaved);
  EXPECT_EQ(prompter.boxes().at(1).text, "No Backup Created, changes not saved to file.");
  EXPECT_EQ(readFile(path()), "[OLD]\r\n");
}

// The backup copy goes to the name the user chose and confirmed; one that
// cannot be written there stops the save.
TEST_F(CdPlayerIniFile, TheBackupCopyIsWrittenWhereChosenOrNothingIsSaved) {
  struct Case {
    const char* name;
    std::string copy;  // the name chosen, without ".ini"
    bool saved;
  } cases[] = {
      // Root may write into any folder: a plain file where the folder belongs stops it.
      {"a folder that cannot take it", root() + "plain/copy", false},
      {"over an older copy", root() + "copy", true},
  };
  // A plain file named plain makes plain/copy unwritable even for root, which writes anywhere
  // else.
  writeFile(root() + "plain", "not a folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path(), "[OLD]\r\n");
    writeFile(root() + "copy.ini", "older copy");
    testsupport::ScriptedPrompter prompter;
    prompter.answerBox(Answer::Yes);
    prompter.answerSave(c.copy);
    if (!c.saved) prompter.answerBox(Answer::OK);
    EXPECT_EQ(SaveCdPlayerIni(path(), {entry("NEW", {"x"})}),
              c.saved ? CdIniSave::Saved : CdIniSave::NotSaved);
    if (c.saved) {
      EXPECT_EQ(readFile(c.copy + ".ini"), "[OLD]\r\n");
      EXPECT_EQ(readFile(path()), "[NEW]\r\nnumtracks=1\r\nartist=\r\ntitle=\r\n0=x\r\n\r\n");
    } else {
      ASSERT_EQ(prompter.boxes().size(), 2u);
      EXPECT_EQ(prompter.boxes()[1].text, "No Backup Created, changes not saved to file.");
      EXPECT_EQ(readFile(path()), "[OLD]\r\n");
    }
  }
}

// A file that failed to load brings a Yes/No question after the backup question. No keeps the
// file; Yes replaces it, here with the empty table, which writes an empty file.
TEST_F(CdPlayerIniFile, AFileThatDidNotLoadIsReplacedOnlyWithConsent) {
  writeFile(path(), "0=x\r\n[A]\r\n");
  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(Answer::No);  // no backup
  prompter.answerBox(Answer::No);  // do not replace
  EXPECT_EQ(SaveCdPlayerIni(path(), EmptyCdTable()), CdIniSave::NotSaved);
  EXPECT_EQ(readFile(path()), "0=x\r\n[A]\r\n");
  EXPECT_EQ(prompter.boxes().at(1).buttons, platform::Buttons::YesNo);
  prompter.answerBox(Answer::No);
  prompter.answerBox(Answer::Yes);
  EXPECT_EQ(SaveCdPlayerIni(path(), EmptyCdTable()), CdIniSave::Saved);
  EXPECT_EQ(readFile(path()), "");
}

// Only old texts that fail to parse bring the second question. A heading line, key 99 and a marked
// Windows-1252 file all read, so they get one box and the save goes ahead.
TEST_F(CdPlayerIniFile, EveryFaultOfTheOldFileAsksBeforeItIsReplaced) {
  const struct {
    std::string old;
    bool reads;
  } cases[] = {
      {"artist=x\r\n[A]\r\n", false},
      {"0=x\r\n[A]\r\n", false},
      {"[A]\r\n32768=x\r\n", false},
      {"[A]\r\n0=a\r\n99999999999999999999=x\r\n", false},
      {"heading\r\n[A]\r\n99=x\r\n", true},
      {"\xEF\xBB\xBF[A]\r\nartist=Caf\xE9\r\n", true},
  };
  for (const auto& c : cases) {
    writeFile(path(), c.old);
    testsupport::ScriptedPrompter prompter;
    prompter.answerBox(Answer::No);                  // no backup copy
    if (!c.reads) prompter.answerBox(Answer::No);  // do not replace it
    EXPECT_EQ(SaveCdPlayerIni(path(), {entry("NEW", {"x"})}),
              c.reads ? CdIniSave::Saved : CdIniSave::NotSaved)
        << c.old;
    EXPECT_EQ(prompter.boxes().size(), c.reads ? 1u : 2u) << c.old;
    EXPECT_EQ(readFile(path()).find("[NEW]") != std::string::npos, c.reads) << c.old;
  }
}

// The three cases are: no other name, a hard link elsewhere, and cdplayer.BAC already hard-linked
// to the file. The backup must hold the old bytes with a link count of 1. It is the old file
// itself (same inode) only when no other name existed; otherwise it is a separate copy, checked by
// writing through mine.
TEST_F(CdPlayerIniFile, TheBackupHoldsTheOldBytesAndNothingElseChangesThem) {
  namespace fs = std::filesystem;
  const std::string backup = windowsFolder() + "cdplayer.BAC";
  const std::string mine = root() + "mine.ini";
  // The old file alone, as a save leaves it; with another name the user gave
  // it; and with a backup that is already another name of it. A file that has
  // another name could change through it after the save, so the backup must
  // then be a copy of its own.
  const struct {
    const char* name;
    std::function<void()> setUp;
    std::string otherName;
  } cases[] = {
      {"the file alone", [] {}, ""},
      {"another name elsewhere", [&] { fs::create_hard_link(path(), mine); }, mine},
      {"the backup is another name of it", [&] { fs::create_hard_link(path(), backup); },
       backup},
  };
  for (const auto& c : cases) {
    // Each case clears the previous case's backup and link first.
    fs::remove(backup);
    fs::remove(mine);
    writeFile(path(), "[OLD]\r\n");
    c.setUp();
    struct stat old {};
    ASSERT_EQ(stat(path().c_str(), &old), 0);
    testsupport::ScriptedPrompter prompter;
    prompter.answerBox(Answer::No);  // no backup copy
    ASSERT_EQ(SaveCdPlayerIni(path(), {entry("NEW", {"x"})}), CdIniSave::Saved) << c.name;
    EXPECT_EQ(readFile(backup), "[OLD]\r\n") << c.name;
    EXPECT_EQ(readFile(path()), "[NEW]\r\nnumtracks=1\r\nartist=\r\ntitle=\r\n0=x\r\n\r\n")
        << c.name;
    EXPECT_EQ(fs::hard_link_count(backup), 1u) << c.name;
    // The old file alone becomes the backup itself: its bytes are not written again.
    struct stat kept {};
    ASSERT_EQ(stat(backup.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino == old.st_ino, c.otherName.empty()) << c.name;
    if (c.otherName == mine) {
      writeFile(mine, "changed in place");
      EXPECT_EQ(readFile(backup), "[OLD]\r\n") << c.name;
    }
    // Exactly two files remain afterwards; no temporary is left in the folder.
    std::vector<std::string> files = testsupport::filesIn(windowsFolder());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"cdplayer.BAC", "cdplayer.ini"}))
        << c.name;
  }
}

// A directory where cdplayer.BAC belongs, together with a read-only folder, makes the save fail.
// The second box, with an exclamation icon, says the file could not be written, and the old file
// is untouched.
TEST_F(CdPlayerIniFile, ASaveThatCannotWriteLeavesTheOldFileAndSaysSo) {
  writeFile(path(), "[OLD]\r\n");
  // Root may write into any folder: a folder where the backup belongs stops it too.
  std::filesystem::create_directory(windowsFolder() + "cdplayer.BAC");
  chmod(windowsFolder().c_str(), 0555);
  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(Answer::No);
  prompter.answerBox(Answer::OK);
  EXPECT_EQ(SaveCdPlayerIni(path(), {entry("NEW", {"x"})}), CdIniSave::Failed);
  // Write permission is restored right away so the fixture can remove the folder later.
  chmod(windowsFolder().c_str(), 0755);
  EXPECT_EQ(readFile(path()), "[OLD]\r\n");
  ASSERT_EQ(prompter.boxes().size(), 2u);
  EXPECT_EQ(prompter.boxes()[1].icon, platform::Icon::Exclamation);
  EXPECT_NE(prompter.boxes()[1].text.find("could not be written"), std::string::npos);
}

// With the Windows folder removed, the first run saves and the second appends. Each creates the
// folder and writes without showing any box.
TEST_F(CdPlayerIniFile, TheFirstWriteOnANewAccountMakesTheFolder) {
  testsupport::ScriptedPrompter prompter;
  for (int run = 0; run < 2; ++run) {
    std::filesystem::remove_all(windowsFolder());
    if (run == 0) {
      EXPECT_EQ(SaveCdPlayerIni(path(), {entry("A0D", {"x"})}), CdIniSave::Saved);
      EXPECT_EQ(readFile(path()), FormatCdPlayerIni({entry("A0D", {"x"})}));
    } else {
      FreedbInfo info;
      info.Tracks = {"", "x"};
      EXPECT_TRUE(AppendCdPlayerIni(path(), "A0D", info));
      EXPECT_NE(readFile(path()).find("[A0D]"), std::string::npos);
    }
  }
  EXPECT_TRUE(prompter.boxes().empty());
}

// Tracks[0] is left empty and T1 to Tn follow, so each written key is one less than the index in
// Tracks (T1 becomes 0=T1).
FreedbInfo lookupResult(int titles) {
  FreedbInfo info;
  info.Artist = "Band";
  info.Album = "Album";
  info.Tracks.push_back("");
  for (int i = 1; i <= titles; ++i) info.Tracks.push_back("T" + std::to_string(i));
  return info;
}

// An append to a missing file writes a leading blank line, then the header, numtracks, artist,
// title, the titles and a closing blank line.
TEST_F(CdPlayerIniFile, TheAppendedSectionsBytes) {
  FreedbInfo info = lookupResult(12);
  std::string tracks;
  for (int k = 0; k < 12; ++k) tracks += std::to_string(k) + "=T" + std::to_string(k + 1) + "\r\n";
  ASSERT_TRUE(AppendCdPlayerIni(path(), "A0D", info));
  EXPECT_EQ(readFile(path()),
            "\r\n[A0D]\r\nnumtracks=12\r\nartist=Band\r\ntitle=Album\r\n" + tracks + "\r\n");

  // Year and genre appear after title only when they are set. Line ends and NULs are removed from
  // values, so the artist cannot begin a new section line.
  info = lookupResult(1);
  info.Year = "2001";
  info.Genre = "Rock";
  info.Artist = "Evil\r\n[X]\0";
  info.Artist.push_back('\0');
  writeFile(path(), "[OLD]\r\n");
  disc().CdPlayerIniLoaded = true;
  ASSERT_TRUE(AppendCdPlayerIni(path(), "B1", info));
  EXPECT_EQ(readFile(path()),
            "[OLD]\r\n\r\n[B1]\r\nnumtracks=1\r\nartist=Evil[X]\r\ntitle=Album\r\nyear=2001\r\n"
            "genre=Rock\r\n0=T1\r\n\r\n");
  // The append clears CdPlayerIniLoaded; reading the file back finds the new section at index 1.
  EXPECT_FALSE(disc().CdPlayerIniLoaded);
  std::vector<CDEntry> got;
  ASSERT_EQ(ReadCdPlayerIni(path(), got), CdIniRead::Loaded);
  EXPECT_EQ(FindEntryID(got, "B1"), 1u);
}

// A header equal to [B1], even with blanks around it or last without a line end, stops the append.
// A longer ID or the text inside a value does not.
TEST_F(CdPlayerIniFile, ADiscTheFileHoldsAlreadyGetsNoSecondSection) {
  const struct {
    const char* name;
    std::string file;
    bool appended;
  } cases[] = {
      {"held", "[OLD]\r\n\r\n[B1]\r\nartist=Theirs\r\n0=t\r\n", false},
      {"held last, without a line end", "[OLD]\r\n[B1]", false},
      {"held with blanks around its header", "  [B1] \r\nartist=Theirs\r\n", false},
      {"a name that begins so", "[B10]\r\n", true},
      {"the name as a value", "[OLD]\r\ntitle=[B1]\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path(), c.file);
    disc().CdPlayerIniLoaded = true;
    ASSERT_TRUE(AppendCdPlayerIni(path(), "B1", lookupResult(1)));
    EXPECT_EQ(readFile(path()),
              c.appended ? c.file + FormatLookupSection("B1", lookupResult(1)) : c.file);
    EXPECT_FALSE(disc().CdPlayerIniLoaded);
  }
}

// The appended section is UTF-8 beside a section in Windows-1252, which keeps
// its bytes: every character of both reads back.
TEST_F(CdPlayerIniFile, AppendingNeverWritesAnEmptyIdAndKeepsEveryCharacter) {
  // An empty ID, or one made only of line-end characters, appends nothing and creates no file.
  EXPECT_FALSE(AppendCdPlayerIni(path(), "", lookupResult(1)));
  EXPECT_FALSE(AppendCdPlayerIni(path(), "\r\n", lookupResult(1)));
  EXPECT_FALSE(std::filesystem::exists(path()));

  // The old Windows-1252 bytes stay first, and the UTF-8 artist is appended as it is. On reading,
  // both come out as UTF-8.
  const std::string old = "[A]\r\nartist=Caf\xE9\r\n";
  writeFile(path(), old);
  FreedbInfo info = lookupResult(1);
  info.Artist = "Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x9C\x93";  // "Café 東京 ✓"
  ASSERT_TRUE(AppendCdPlayerIni(path(), "B", info));
  EXPECT_EQ(readFile(path()).substr(0, old.size()), old);
  EXPECT_NE(readFile(path()).find("artist=" + info.Artist + "\r\ntitle"), std::string::npos);
  std::vector<CDEntry> got;
  ASSERT_EQ(ReadCdPlayerIni(path(), got), CdIniRead::Loaded);
  EXPECT_EQ(got[0].Artist, "Caf\xC3\xA9");
  EXPECT_EQ(got[1].Artist, info.Artist);
}

// Both the append and the save write through the symbolic link into its target, and the link
// itself stays a link.
TEST_F(CdPlayerIniFile, ALinkedFileStaysALinkAndItsFileGetsTheText) {
  std::filesystem::create_directories(root() + "shared");
  const std::string real = root() + "shared/cdplayer.ini";
  writeFile(real, "[OLD]\r\n");
  std::filesystem::create_symlink(real, path());
  ASSERT_TRUE(AppendCdPlayerIni(path(), "B1", lookupResult(1)));
  EXPECT_TRUE(std::filesystem::is_symlink(path()));
  // rfind at position 0 tests that the target now starts with the old section followed by B1.
  EXPECT_EQ(readFile(real).rfind("[OLD]\r\n\r\n[B1]\r\n", 0), 0u);

  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(Answer::No);  // no backup copy
  ASSERT_EQ(SaveCdPlayerIni(path(), {entry("NEW", {"x"})}), CdIniSave::Saved);
  EXPECT_TRUE(std::filesystem::is_symlink(path()));
  EXPECT_EQ(readFile(real), "[NEW]\r\nnumtracks=1\r\nartist=\r\ntitle=\r\n0=x\r\n\r\n");
}

TEST_F(CdPlayerIniFile, AFileTheUserMayNotWriteGetsNoSection) {
  namespace fs = std::filesystem;
  // root and the Windows folder are opened to other users while the file is made read-only.
  // runAsOrdinaryUser returns no value when there is no such user, and the test is then skipped.
  fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(windowsFolder(), fs::perms::all);
  writeFile(path(), "[OLD]\r\n");
  fs::permissions(path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::optional<bool> appended = testsupport::runAsOrdinaryUser(
      [&] { return AppendCdPlayerIni(path(), "B1", lookupResult(1)); });
  if (!appended) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_FALSE(*appended);
  EXPECT_EQ(readFile(path()), "[OLD]\r\n");
}

}  // namespace
}  // namespace corvane
