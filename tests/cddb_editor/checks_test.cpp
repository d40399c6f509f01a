// The checks after each load (duplicate IDs, wrong track counts) and the
// merge of a second file.
#include <QPlainTextEdit>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "cddb_editor/frmLogLook.h"
#include "editor_env.h"

using platform::Answer;
using testsupport::writeFile;

namespace {

class Checks : public edtest::EditorEnv {
 protected:
  // Merges `file`, answering its report with OK; gives the report.
  std::string merge(edtest::MainWindow& w, const std::string& file) {
    // Queued before the click: the open dialog gets the file and the report box gets OK, and
    // lastBox returns that report.
    prompter->answerOpen(file);
    prompter->answerBox(Answer::OK);
    w.cmdMerge->click();
    return lastBox();
  }
};

TEST_F(Checks, DuplicateIdsAreListedAndReported) {
  // D sits at positions 2 and 5, counted from 1, which the log line names.
  writeFile(iniPath, edtest::section("A", "a", "", {"1"}) + edtest::section("D", "d", "", {"1"}) +
                         edtest::section("B", "b", "", {"1"}) +
                         edtest::section("C", "c", "", {"1"}) +
                         edtest::section("D", "e", "", {"1"}));
  prompter->answerBox(Answer::OK);
  open();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, "Found 1 duplicate entries.");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Exclamation);
  ASSERT_TRUE(tovrlook::frmLogLookLoaded());
  // The log names the duplicate pair by 1-based position.
  EXPECT_EQ(tovrlook::frmLogLook().txtlog->toPlainText(), "> Duplicate entry at 2 and 5");
  EXPECT_TRUE(tovrlook::frmLogLook().isVisible());
  EXPECT_TRUE(tovrlook::editor().DuplicatesShown);
  EXPECT_EQ(corvane::tables().cdEntries.size(), 5u) << "both are kept";
}

TEST_F(Checks, ThreeEntriesOfOneIdGiveThreeLines) {
  // Three sections of one ID give three pairs: 1-2, 1-3 and 2-3.
  writeFile(iniPath, edtest::section("D", "a", "", {"1"}) + edtest::section("D", "b", "", {"1"}) +
                         edtest::section("D", "c", "", {"1"}));
  prompter->answerBox(Answer::OK);
  open();
  EXPECT_EQ(lastBox(), "Found 3 duplicate entries.");
  EXPECT_EQ(tovrlook::frmLogLook().txtlog->toPlainText(),
            "> Duplicate entry at 1 and 2\n> Duplicate entry at 1 and 3\n"
            "> Duplicate entry at 2 and 3");
}

TEST_F(Checks, WrongTrackCountsAreFixedWithoutMarkingTheFile) {
  // B claims 12 tracks but has 10 track lines, so it is fixed to 10. C claims 5 and has none, so
  // it is fixed to 0. That makes 2 fixes.
  writeFile(iniPath, edtest::section("A", "a", "", {"1"}) +
                         "[B]\r\nnumtracks=12\r\nartist=b\r\n" + [] {
                           std::string t;
                           for (int k = 0; k < 10; ++k)
                             t += std::to_string(k) + "=x\r\n";
                           return t;
                         }() + "\r\n[C]\r\nnumtracks=5\r\nartist=c\r\n\r\n");
  prompter->answerBox(Answer::OK);
  edtest::MainWindow& w = open();
  EXPECT_EQ(lastBox(), "Found and fixed 2 Track number entry errors");
  const auto& entries = corvane::tables().cdEntries;
  EXPECT_EQ(entries[1].NumTracks, "10");
  EXPECT_EQ(entries[2].NumTracks, "0");
  // The fixes mark Apply but not "Save to file", and no warning is shown.
  EXPECT_TRUE(w.applyMarked());
  EXPECT_FALSE(w.saveMarked());
  EXPECT_EQ(w.lblWarn->text(), "");
}

// With the shown drive's disc in the file, showing its entry after the load
// leaves the check's fixes marked: "Apply" stays bold and Close asks to save
// them.
TEST_F(Checks, TheFixesStayMarkedWhenTheDrivesEntryIsShown) {
  const std::string id = insertDisc(2);
  // The drive's disc has two tracks. Z9 claims 7 but has 2 lines, so it is the one fix.
  const std::string file = edtest::section(id, "d", "", {"x", "y"}) +
                           "[Z9]\r\nnumtracks=7\r\n0=a\r\n1=b\r\n\r\n";
  writeFile(iniPath, file);
  prompter->answerBox(Answer::OK);  // "Found and fixed 1 Track number entry errors"
  edtest::MainWindow& w = open();
  EXPECT_EQ(lastBox(), "Found and fixed 1 Track number entry errors");
  EXPECT_TRUE(w.applyMarked());
  EXPECT_TRUE(w.cmdApplyEd->isEnabled());
  prompter->answerBox(Answer::Yes);  // save the last changes
  prompter->answerBox(Answer::No);   // no backup copy
  closeWindow(w);
  ASSERT_GE(prompter->boxes().size(), 2u);
  // Box 0 was the load's report, so box 1 is the not-saved question raised by the title-bar close.
  EXPECT_EQ(prompter->boxes()[1].title, "Changes not Saved");
  EXPECT_NE(ini().find("[Z9]\r\nnumtracks=2\r\n"), std::string::npos) << ini();
}

// The check's fixes mark "Apply", and saving them, at Close or by Apply and
// "Save to file", applies no box the user did not type in: every key of
// every disc stays, and a section whose only change is its track count
// keeps its other lines as they were, Windows-1252 text included.
TEST_F(Checks, SavingTheFixesKeepsEveryKeyAndEveryOtherLine) {
  // E1's count is right, so its keys, ordering lines included, must come back unchanged.
  const std::string e1 =
      "[E1]\r\nnumtracks=1\r\nartist=Ann\r\ntitle=Blue\r\nentrytype=1\r\norder=0\r\nnumplay=1\r\n"
      "0=one\r\n\r\n";
  // Claims 5 tracks but has 2. The fix keeps the key's spelling "NumTracks" and the Windows-1252
  // text.
  const std::string e2 = "[E2]\r\nNumTracks=5\r\nartist=Caf\xE9\r\ntitle=\xC0 la\r\n0=x\r\n1=y\r\n\r\n";
  // No count at all. The fix inserts "numtracks=1" after the header, with this section's LF
  // ending.
  const std::string e3 = "[E3]\nartist=Lf\n0=z\n";  // no count at all, LF line ends
  const std::string fixed = e1 +
                            "[E2]\r\nNumTracks=2\r\nartist=Caf\xE9\r\ntitle=\xC0 la\r\n0=x\r\n1=y\r\n\r\n" +
                            "[E3]\nnumtracks=1\nartist=Lf\n0=z\n";
  struct Way {
    const char* name;
    std::function<void(edtest::MainWindow&)> save;
  } ways[] = {
      {"Close, Yes",
       [this](edtest::MainWindow& w) {
         prompter->answerBox(Answer::Yes);  // save the last changes
         prompter->answerBox(Answer::No);   // no backup copy
         w.cmdClose->click();
         // Box 0 is the load's report.
         EXPECT_EQ(prompter->boxes()[1].title, "Changes not Saved");
       }},
      {"Apply, then Save to file",
       [this](edtest::MainWindow& w) {
         // Apply takes the fixes into the table and marks "Save to file".
         w.cmdApplyEd->click();
         EXPECT_TRUE(w.saveMarked());
         prompter->answerBox(Answer::No);  // no backup copy
         w.cmdSave->click();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    restart();
    writeFile(iniPath, e1 + e2 + e3);
    prompter->answerBox(Answer::OK);
    edtest::MainWindow& w = open();
    ASSERT_EQ(lastBox(), "Found and fixed 2 Track number entry errors");
    ASSERT_TRUE(w.applyMarked());
    way.save(w);
    EXPECT_EQ(ini(), fixed);
  }
}

TEST_F(Checks, MergeAddsNewDiscsOnce) {
  struct Case {
    const char* name;
    // An empty string means no cdplayer.ini, so the load starts from an empty table.
    std::string table;  // cdplayer.ini, "" for none
    std::string mergeFile;
    std::string report;
    std::vector<std::string> ids;  // the table's IDs after
    // Whether "Save to file" is marked after the merge. It is marked only when at least one disc
    // was added.
    bool marked;
  } cases[] = {
      {"into the empty table", "",
       edtest::section("N1", "n", "", {"1"}) + edtest::section("N2", "m", "", {"1", "2"}),
       "2 new entries merged to cdplayer.ini", {"N1", "N2"}, true},
      {"a new disc twice in the file", edtest::section("A", "a", "", {"1"}),
       edtest::section("N1", "first", "", {"1"}) + edtest::section("N1", "second", "", {"1"}),
       "1 new entries merged to cdplayer.ini", {"A", "N1"}, true},
      {"all present", edtest::section("A", "a", "", {"1"}) + edtest::section("B", "b", "", {"1"}),
       edtest::section("B", "b2", "", {"1"}) + edtest::section("A", "a2", "", {"1"}),
       "Found 2 duplicate entries in file to be merged.\r\nDuplicates will not be merged.\r\n\r\n"
       "No new entries found to merge to cdplayer.ini",
       {"A", "B"}, false},
      {"one present, one new", edtest::section("A", "a", "", {"1"}),
       edtest::section("A", "a2", "", {"1"}) + edtest::section("N1", "n", "", {"1"}),
       "Found 1 duplicate entries in file to be merged.\r\nDuplicates will not be merged.\r\n\r\n"
       "1 new entries merged to cdplayer.ini",
       {"A", "N1"}, true},
      {"nothing new", edtest::section("A", "a", "", {"1"}), "; only a comment\r\n",
       "No new entries found to merge to cdplayer.ini", {"A"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    // Removed first, so an empty `table` leaves no file from the round before.
    std::filesystem::remove(iniPath);
    if (!c.table.empty()) writeFile(iniPath, c.table);
    writeFile(root() + "merge.ini", c.mergeFile);
    edtest::MainWindow& w = open();
    EXPECT_EQ(merge(w, root() + "merge.ini"), c.report);
    std::vector<std::string> ids;
    for (const corvane::CDEntry& e : corvane::tables().cdEntries) ids.push_back(e.ID);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(w.saveMarked(), c.marked);
    // The total shown must match the table's entry count after the merge.
    EXPECT_EQ(w.lblTotEntry->text().toStdString(), std::to_string(c.ids.size()));
  }
  // The first prompt recorded carries the title "Merge INI".
  EXPECT_EQ(prompter->records()[0].title, "Merge INI");
}

TEST_F(Checks, TheFirstOfTwoEqualNewDiscsIsTheOneMerged) {
  writeFile(iniPath, edtest::section("A", "a", "", {"1"}));
  // N1 twice in the merge file, the first with two tracks. Only one N1 is added, and it must be
  // the first.
  writeFile(root() + "merge.ini", edtest::section("N1", "first", "", {"1", "2"}) +
                                      edtest::section("N1", "second", "", {"1"}));
  edtest::MainWindow& w = open();
  merge(w, root() + "merge.ini");
  const auto& added = corvane::tables().cdEntries.back();
  EXPECT_EQ(added.Artist, "first");
  EXPECT_EQ(added.NumTracks, "2");
}

TEST_F(Checks, AMergeThatAddsNothingLeavesEarlierChangesMarked) {
  writeFile(iniPath, edtest::section("A", "a", "", {"1"}));
  writeFile(root() + "merge.ini", edtest::section("A", "a", "", {"1"}));
  edtest::MainWindow& w = open();
  // Typed and applied by hand, marking the save before the merge.
  w.cmbCDiniList[0]->lineEdit()->setText("z");
  w.fraEntry->cmbCDiniList_Typed(0);
  w.cmdApplyEd->click();
  merge(w, root() + "merge.ini");
  EXPECT_TRUE(w.saveMarked());
}

TEST_F(Checks, AFaultyMergeFileChangesNothing) {
  writeFile(iniPath, edtest::section("A", "a", "", {"1"}));
  // A track line before any section makes the merge file faulty.
  writeFile(root() + "merge.ini", "0=title before any section\r\n");
  edtest::MainWindow& w = open();
  EXPECT_EQ(merge(w, root() + "merge.ini"), "Fault in ini file selected, cannot load it.");
  EXPECT_EQ(prompter->boxes().back().title, "CDplayer.ini merge load fail");
  // A failed merge leaves the table with its one entry and marks nothing.
  EXPECT_EQ(corvane::tables().cdEntries.size(), 1u);
  EXPECT_FALSE(w.saveMarked());
}

}  // namespace
