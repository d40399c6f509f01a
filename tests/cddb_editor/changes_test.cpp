// Changes that are not saved yet: which commands mark them, the question at
// Close, at the title-bar close and before the raw edit's reload, and what
// cdplayer.ini holds afterwards; and a file that another program wrote
// while the editor had it loaded.
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>

#include "common/cdplayer_ini.h"
#include "editor_env.h"
#include "platform/launcher.h"

using platform::Answer;
using testsupport::writeFile;

namespace {

// The exact text of the Yes/No question asked before the window closes or the file is reloaded
// with changes unsaved. Tests compare a box's text against it to tell whether the question was
// asked. When nothing changed, they also check that any box that does appear is some other box.
constexpr char kNotSaved[] =
    "The last changes you made are not saved to INI file.\r\n\r\nDo you want to save the last "
    "change made to INI ?";

// Each test in this fixture starts from an ini holding A1 with three tracks and B2. It also gets
// two merge sources: one whose disc M1 is new, and one whose only disc B2 is already in the ini,
// so merging it adds nothing.
class Changes : public edtest::EditorEnv {
 protected:
  void SetUp() override {
    EditorEnv::SetUp();
    original = edtest::section("A1", "Ann", "Blue", {"one", "two", "three"}) +
               edtest::section("B2", "Bo", "Red", {"x"});
    mergeFile = root() + "more.ini";
    writeFile(mergeFile, edtest::section("M1", "Mo", "New", {"m"}));
    presentFile = root() + "present.ini";
    writeFile(presentFile, edtest::section("B2", "Bo", "Red", {"x"}));
    // A three-track disc is put in the drive before any test opens the window.
    discId = insertDisc(3);
  }

  // Sets the first box's text, calls the typed handler as a keystroke would, and clicks Apply, so
  // the table takes the change and "Save to file" is marked.
  void typeArtist(edtest::MainWindow& w, const char* artist) {
    w.cmbCDiniList[0]->lineEdit()->setText(artist);
    w.fraEntry->cmbCDiniList_Typed(0);
    w.cmdApplyEd->click();
  }

  // Save over a file another program changed: "Yes" takes in its discs, and
  // no backup copy is kept.
  void saveTakingInOtherDiscs(edtest::MainWindow& w) {
    // Answers are taken in the order the boxes come. The first answers the question about the
    // other program's write with Yes, taking in its discs. The second answers the backup question
    // with No.
    prompter->answerBox(Answer::Yes);
    prompter->answerBox(Answer::No);
    w.cmdSave->click();
  }

  // `original` is written before each window opens. `mergeFile` and `presentFile` are handed to
  // the merge's open dialog.
  std::string original, mergeFile, presentFile, discId;
};

// Each action is crossed with each way of leaving. The answer alternates with the round, not per
// pair. With 3 ways per action, the answers run Y,N,Y for "nothing", then N,Y,N for Add, and so
// on, so every action and every way meets both Yes and No.
TEST_F(Changes, EveryChangeIsAskedAboutBeforeTheWindowClosesOrTheFileIsReloaded) {
  struct Action {
    const char* name;
    std::function<void(edtest::MainWindow&)> run;
  };
  const std::vector<Action> actions = {
      {"nothing", [](edtest::MainWindow&) {}},
      {"Add", [](edtest::MainWindow& w) { w.cmdNewEnt->click(); }},
      {"Copy", [](edtest::MainWindow& w) { w.cmdCopyEnt->click(); }},
      {"Apply", [this](edtest::MainWindow& w) { typeArtist(w, "Zed"); }},
      {"Delete",
       [this](edtest::MainWindow& w) {
         // Delete first asks for confirmation, so its OK is queued before the click.
         prompter->answerBox(Answer::OK);
         w.cmdDelEntry->click();
       }},
      {"merge that adds",
       [this](edtest::MainWindow& w) {
         // The open dialog returns the merge file, and the merge's report box is answered OK.
         prompter->answerOpen(mergeFile);
         prompter->answerBox(Answer::OK);
         w.cmdMerge->click();
       }},
      {"merge that adds nothing, after an edit",
       [this](edtest::MainWindow& w) {
         // The edit marks the save, and the merge that follows adds nothing; the question must
         // still come.
         typeArtist(w, "Zed");
         prompter->answerOpen(presentFile);
         prompter->answerBox(Answer::OK);
         w.cmdMerge->click();
       }},
  };
  struct Way {
    const char* name;
    std::function<void(edtest::MainWindow&)> run;
    bool reloads;
  };
  const std::vector<Way> ways = {
      {"Close", [](edtest::MainWindow& w) { w.cmdClose->click(); }, false},
      {"title-bar close", [](edtest::MainWindow& w) { closeWindow(w); }, false},
      {"Raw Edit INI", [](edtest::MainWindow& w) { w.cmdEditini->click(); }, true},
  };
  int round = 0;
  for (const Action& action : actions) {
    for (const Way& way : ways) {
      const bool yes = round++ % 2 == 0;
      SCOPED_TRACE(std::string(action.name) + " then " + way.name + (yes ? ", Yes" : ", No"));
      // A fresh window over a freshly written file in each round, so no answer or mark carries
      // over from the round before.
      restart();
      writeFile(iniPath, original);
      edtest::MainWindow& w = open();
      action.run(w);
      // Every action except "nothing" must leave the save marked.
      const bool changed = std::string(action.name) != "nothing";
      EXPECT_EQ(w.saveMarked(), changed);
      // The table as it would be written now, taken before the way runs. With Yes, the file must
      // then hold exactly these bytes.
      const std::string edited = corvane::FormatCdPlayerIni(corvane::tables().cdEntries);
      // The first box the way raises sits at this index.
      const size_t before = prompter->boxes().size();
      if (changed) {
        // Queued before the way runs: Yes or No to the not-saved question, then, only after Yes,
        // No to the backup question.
        prompter->answerBox(yes ? Answer::Yes : Answer::No);
        if (yes) prompter->answerBox(Answer::No);  // no backup copy
      }
      // The raw edit ends with an OK box. Answering it reloads the file into the table.
      if (way.reloads) prompter->answerBox(Answer::OK);
      way.run(w);
      const auto boxes = prompter->boxes();
      ASSERT_GE(boxes.size(), before + (changed ? 1 : 0));
      if (changed) {
        EXPECT_EQ(boxes[before].text, kNotSaved);
        EXPECT_EQ(boxes[before].title, "Changes not Saved");
        EXPECT_EQ(boxes[before].buttons, platform::Buttons::YesNo);
      } else if (boxes.size() > before) {
        EXPECT_NE(boxes[before].text, kNotSaved);
      }
      // The file is rewritten only for a change answered Yes; a No, or no change at all, leaves
      // the file as written.
      EXPECT_EQ(ini(), changed && yes ? edited : original);
      if (way.reloads) {
        // After the reload, the table written out again gives the file's bytes, whatever the
        // answer was.
        EXPECT_EQ(corvane::FormatCdPlayerIni(corvane::tables().cdEntries), ini())
            << "the reload shows the file";
      }
    }
  }
}

// Typing that Apply has not taken yet is a change too: Yes applies it, then saves.
TEST_F(Changes, TypingNotYetAppliedIsAskedAboutAndYesSavesIt) {
  struct Way {
    const char* name;
    std::function<void(edtest::MainWindow&)> run;
    bool reloads;
  };
  const std::vector<Way> ways = {
      {"Close", [](edtest::MainWindow& w) { w.cmdClose->click(); }, false},
      {"title-bar close", [](edtest::MainWindow& w) { closeWindow(w); }, false},
      {"Raw Edit INI", [](edtest::MainWindow& w) { w.cmdEditini->click(); }, true},
  };
  for (const Way& way : ways) {
    for (bool yes : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (yes ? ", Yes" : ", No"));
      restart();
      writeFile(iniPath, original);
      edtest::MainWindow& w = open();
      // Typed but not applied: applyMarked is true while the table still holds "Ann".
      w.cmbCDiniList[0]->lineEdit()->setText("Zed");
      w.fraEntry->cmbCDiniList_Typed(0);
      ASSERT_TRUE(w.applyMarked());
      const size_t before = prompter->boxes().size();
      prompter->answerBox(yes ? Answer::Yes : Answer::No);
      if (yes) prompter->answerBox(Answer::No);  // no backup copy
      if (way.reloads) prompter->answerBox(Answer::OK);
      way.run(w);
      const auto boxes = prompter->boxes();
      ASSERT_GT(boxes.size(), before);
      EXPECT_EQ(boxes[before].text, kNotSaved);
      EXPECT_EQ(boxes[before].title, "Changes not Saved");
      // A1's section carries the typed artist only if Yes applied the typing before saving.
      if (yes)
        EXPECT_NE(ini().find("[A1]\r\nnumtracks=3\r\nartist=Zed\r\n"), std::string::npos);
      else
        EXPECT_EQ(ini(), original);
    }
  }
}

TEST_F(Changes, TheRawEditOpensTheFileInTheEditorAndCancelKeepsTheTable) {
  writeFile(iniPath, original);
  edtest::MainWindow& w = open();
  typeArtist(w, "Zed");
  // Cleared so that only this click's launch is counted.
  platform::launchRecords().clear();
  // No answers the not-saved question, then Cancel answers the box that would reload the file.
  prompter->answerBox(Answer::No);
  prompter->answerBox(Answer::Cancel);
  w.cmdEditini->click();
  ASSERT_EQ(platform::launchRecords().size(), 1u);
  EXPECT_EQ(platform::launchRecords()[0].argv.back(), iniPath);
  EXPECT_EQ(prompter->boxes().back().text,
            "When finished raw editing ini directly, press OK to re-load ini to the program "
            "without restarting.");
  // Cancel skipped the reload, so the applied but unsaved edit stays in the table and stays
  // marked.
  EXPECT_EQ(corvane::tables().cdEntries[0].Artist, "Zed");
  EXPECT_TRUE(w.saveMarked());
}

// Yes keeps the edit and takes in N9, No saves the list over the file and loses N9, and Cancel
// writes nothing and leaves the save marked.
TEST_F(Changes, AFileWrittenByAnotherProgramSinceTheLoadIsAskedAbout) {
  struct Case {
    Answer answer;
    bool hasOwnEdit, hasOtherDisc, stillMarked;
  } cases[] = {
      {Answer::Yes, true, true, false},
      {Answer::No, true, false, false},
      {Answer::Cancel, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    restart();
    writeFile(iniPath, original);
    edtest::MainWindow& w = open();
    typeArtist(w, "Zed");
    corvane::FreedbInfo other;
    other.Artist = "Other";
    other.Album = "Disc";
    other.Tracks = {"", "o1", "o2"};
    // Another program's write after the load, appending N9 to the file behind the editor.
    ASSERT_TRUE(corvane::AppendCdPlayerIni(iniPath, "N9", other));
    const std::string appended = ini();

    prompter->answerBox(c.answer);
    // The backup question comes only when the save goes ahead.
    if (c.answer != Answer::Cancel) prompter->answerBox(Answer::No);  // no backup copy
    w.cmdSave->click();
    const auto boxes = prompter->boxes();
    ASSERT_FALSE(boxes.empty());
    // With Cancel the question is the last box. Otherwise the backup question follows it, so it is
    // the last but one.
    const auto& asked = boxes[boxes.size() - (c.answer == Answer::Cancel ? 1 : 2)];
    EXPECT_EQ(asked.text,
              "cdplayer.ini was changed by another program since it was loaded.\r\n\r\n"
              "Yes: add its new discs to this list, then save.\r\nNo: save this list over it.\r\n"
              "Cancel: do not save.");
    EXPECT_EQ(asked.title, "Discledger");
    EXPECT_EQ(asked.icon, platform::Icon::Exclamation);
    EXPECT_EQ(asked.buttons, platform::Buttons::YesNoCancel);

    const std::string now = ini();
    if (c.answer == Answer::Cancel) {
      EXPECT_EQ(now, appended) << "untouched";
    }
    EXPECT_EQ(now.find("artist=Zed") != std::string::npos, c.hasOwnEdit);
    EXPECT_EQ(now.find("[N9]") != std::string::npos, c.hasOtherDisc);
    // Expected bytes: A1 rewritten with Zed, B2 as it was, the blank line the append wrote before
    // N9, then N9.
    if (c.answer == Answer::Yes) {
      // B2 keeps its bytes, with the empty line the append put before N9.
      EXPECT_EQ(now, edtest::section("A1", "Zed", "Blue", {"one", "two", "three"}) +
                         edtest::section("B2", "Bo", "Red", {"x"}) + "\r\n" +
                         edtest::section("N9", "Other", "Disc", {"o1", "o2"}));
    }
    EXPECT_EQ(w.saveMarked(), c.stillMarked);
  }
}

// "Yes" adds the discs another program wrote since the load, and only those:
// a disc the user deleted stays deleted, an edit stays, and a file of
// Windows-1252 text with a byte-order mark keeps the bytes of every section
// the user did not change.
TEST_F(Changes, YesAddsOnlyTheDiscsWrittenSinceTheLoadAndKeepsTheBytesOfTheRest) {
  // A byte-order mark and a comment line, which must survive the save.
  const std::string lead = "\xEF\xBB\xBF; my discs\r\n";
  const std::string a1 = "[A1]\r\nnumtracks=1\r\nartist=\xC9t\xE9\r\ntitle=Caf\xE9\r\n0=\xC0 la\r\n\r\n";
  const std::string b2 = edtest::section("B2", "Bo", "Red", {"x"});
  const std::string n9 = edtest::section("N9", "Other", "Disc", {"o1"});
  struct Case {
    const char* name;
    std::function<void(edtest::MainWindow&)> act;
    std::string expected;
  } cases[] = {
      {"A1 deleted",
       [this](edtest::MainWindow& w) {
         prompter->answerBox(Answer::OK);
         w.cmdDelEntry->click();
       },
       lead + b2 + "\r\n" + n9},
      {"B2 edited",
       [this](edtest::MainWindow& w) {
         // The scrollbar moves to the second entry, B2, so the edit goes there.
         w.vscrEnt->setValue(1);
         typeArtist(w, "Zo\xC3\xAB");
       },
       lead + a1 + edtest::section("B2", "Zo\xC3\xAB", "Red", {"x"}) + n9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    // The bytes the editor loads. N9 is appended to them only after the action.
    writeFile(iniPath, lead + a1 + b2);
    edtest::MainWindow& w = open();
    ASSERT_EQ(corvane::tables().cdEntries.size(), 2u);
    EXPECT_EQ(corvane::tables().cdEntries[0].Artist, "\xC3\x89t\xC3\xA9");
    c.act(w);
    corvane::FreedbInfo other;
    other.Artist = "Other";
    other.Album = "Disc";
    other.Tracks = {"", "o1"};
    ASSERT_TRUE(corvane::AppendCdPlayerIni(iniPath, "N9", other));
    saveTakingInOtherDiscs(w);
    EXPECT_EQ(ini(), c.expected);
    EXPECT_FALSE(w.saveMarked());
  }
}

// A disc is new only when its ID was not in the file at the load: after
// "Yes", a disc deleted here stays deleted and an edit made here stands,
// whatever the other program wrote, and the other program's discs that were
// not touched here keep its text.
TEST_F(Changes, YesNeverBringsBackADeletedDiscAndKeepsTheOtherProgramsText) {
  const std::string a1 = edtest::section("A1", "Ann", "Blue", {"one"});
  const std::string b2 = edtest::section("B2", "Bo", "Red", {"x"});
  const std::string c3 = edtest::section("C3", "Cy", "Gold", {"y"});
  auto lf = [](std::string text) {
    // Erases the CR of each CR LF, leaving LF line ends.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    // Replaces the first occurrence of `from`, which must be present; find's npos would make
    // replace throw.
    return text.replace(text.find(from), from.size(), to);
  };
  // Delete's confirmation is answered OK before the click, which removes the entry on screen.
  auto deleteShown = [this](edtest::MainWindow& w) {
    prompter->answerBox(Answer::OK);
    w.cmdDelEntry->click();
  };
  struct Case {
    const char* name;
    std::function<void(edtest::MainWindow&)> act;
    std::string other;  // the file as the other program leaves it
    std::string expected;
  } cases[] = {
      {"A1 deleted, the file written again with LF line ends", deleteShown,
       lf(a1 + b2 + c3), lf(b2 + c3)},
      {"A1 deleted, its title changed in place", deleteShown,
       replaced(a1, "title=Blue", "title=Green") + b2 + c3, b2 + c3},
      {"C3 deleted, B2's title changed in place",
       [&](edtest::MainWindow& w) {
         // Shows the third entry, C3, before deleting it.
         w.vscrEnt->setValue(2);
         deleteShown(w);
       },
       a1 + replaced(b2, "title=Red", "title=Other") + c3,
       a1 + replaced(b2, "title=Red", "title=Other")},
      {"B2 edited here and there",
       [this](edtest::MainWindow& w) {
         w.vscrEnt->setValue(1);
         typeArtist(w, "Zed");
       },
       a1 + replaced(b2, "title=Red", "title=Other") + c3,
       a1 + edtest::section("B2", "Zed", "Red", {"x"}) + c3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    writeFile(iniPath, a1 + b2 + c3);
    edtest::MainWindow& w = open();
    c.act(w);
    // Stands for the other program rewriting the file between the load and the save.
    writeFile(iniPath, c.other);
    saveTakingInOtherDiscs(w);
    EXPECT_EQ(ini(), c.expected);
    EXPECT_FALSE(w.saveMarked());
  }
}

// With one ID in three sections, another program's change to the second
// alone is taken in, and every section the user did not change keeps its
// bytes: the CR LF line ends, and the Windows-1252 text of the changed one.
TEST_F(Changes, YesTakesInAChangeToOneOfSeveralSectionsOfAnIdWithItsBytes) {
  // An X1 section whose artist varies and whose other text is Windows-1252 bytes. Those bytes must
  // come through the save unchanged.
  auto x = [](const std::string& artist) {
    return "[X1]\r\nnumtracks=1\r\nartist=" + artist + "\r\ntitle=Caf\xE9\r\n0=\xC0 la\r\n\r\n";
  };
  const std::string first = edtest::section("X1", "short", "One", {"s"});
  const std::string b2 = edtest::section("B2", "Bo", "Red", {"x"});
  const std::string c3 = edtest::section("C3", "Cy", "Gold", {"y"});
  const std::string third = edtest::section("X1", "third", "Three", {"t"});
  // X1 appears as the first, third and fifth sections.
  writeFile(iniPath, first + b2 + x("long") + c3 + third);
  // Three X1 sections make three pairs, 1-3, 1-5 and 3-5, hence 3 duplicates.
  prompter->answerBox(Answer::OK);  // "Found 3 duplicate entries."
  edtest::MainWindow& w = open();
  ASSERT_EQ(corvane::tables().cdEntries.size(), 5u);
  // The edit goes to the second entry, B2.
  w.vscrEnt->setValue(1);
  typeArtist(w, "Zed");
  // Another program changes the second section of X1 only.
  writeFile(iniPath, first + b2 + x("MODLONG") + c3 + third);
  saveTakingInOtherDiscs(w);
  EXPECT_EQ(ini(), first + edtest::section("B2", "Zed", "Red", {"x"}) + x("MODLONG") + c3 + third);
  // Table entry 2 is the second X1 section, whose artist the other program changed.
  EXPECT_EQ(corvane::tables().cdEntries[2].Artist, "MODLONG");
}

// What "Yes" takes in, for the table as loaded from `before`, maybe changed
// here, and the file as another program left it.
TEST(TakeInOtherChanges, ADiscIsNewOnlyWhenItsIdWasNotInTheFile) {
  const std::string a = "[A1]\r\nartist=\xC9t\xE9\r\n0=a\r\n";
  const std::string b = "[B2]\r\nartist=Bo\r\n0=b\r\n";
  const std::string n = "[N9]\r\nartist=New\r\n0=n\r\n";
  const std::string a2 = "[A1]\r\nartist=Again\r\n0=a\r\n";
  const std::string ete = "\xC3\x89t\xC3\xA9";
  const std::string x1 = "[X]\r\nartist=short\r\n0=s\r\n";
  const std::string x2 = "[X]\r\nartist=long\r\n0=l\r\n";
  const std::string x2mod = "[X]\r\nartist=MODLONG\r\n0=l\r\n";
  const std::string x3 = "[X]\r\nartist=third\r\n0=t\r\n";
  // For cases with no edit made here.
  const std::function<void(tovrlook::EntryTable&)> untouched = [](tovrlook::EntryTable&) {};
  struct Case {
    const char* name;
    std::string before, now;
    std::function<void(tovrlook::EntryTable&)> here;
    std::vector<std::string> artists;  // of the table afterwards
    // What TakeInOtherChanges returns: how many entries it took in from `now`.
    int taken;
  } cases[] = {
      {"an append", a + "\r\n" + b, a + "\r\n" + b + "\r\n\r\n" + n, untouched,
       {ete, "Bo", "New"}, 1},
      {"nothing new", a + b, a + "\r\n" + b + "\r\n", untouched, {ete, "Bo"}, 0},
      {"a known disc appended again", a + b, a + b + "\r\n" + a2, untouched, {ete, "Bo"}, 0},
      {"a disc written anew", a + b, a2 + b, untouched, {"Again", "Bo"}, 1},
      {"a disc written anew, deleted here", a + b, a2 + b,
       [](tovrlook::EntryTable& t) { tovrlook::DeleteEntry(t, 0); }, {"Bo"}, 0},
      {"a disc written anew, edited here", a + b, a2 + b,
       [](tovrlook::EntryTable& t) { t[0].Artist = "Mine"; }, {"Mine", "Bo"}, 0},
      {"a section gone", a + b, b, untouched, {ete, "Bo"}, 0},
      {"a faulty section is left out", a, a + "[X]\r\n40000=x\r\n" + n, untouched, {ete, "New"}, 1},
      {"no file before", "", a + n, untouched, {ete, "New"}, 2},
      // One ID in three sections: each entry goes with its own.
      {"the second of three sections of an ID written anew", x1 + b + x2 + n + x3,
       x1 + b + x2mod + n + x3, untouched, {"short", "Bo", "MODLONG", "New", "third"}, 1},
      {"the second of three sections written anew, the first deleted here",
       x1 + b + x2 + n + x3, x1 + b + x2mod + n + x3,
       [](tovrlook::EntryTable& t) { tovrlook::DeleteEntry(t, 0); },
       {"Bo", "MODLONG", "New", "third"}, 1},
      {"the second of three sections written anew, the third edited here",
       x1 + b + x2 + n + x3, x1 + b + x2mod + n + x3,
       [](tovrlook::EntryTable& t) { t[4].Artist = "Mine"; },
       {"short", "Bo", "MODLONG", "New", "Mine"}, 1},
  };
  // Each case loads `before` into a table, applies the change made here, and takes in the
  // difference between the sections of `before` and `now`.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tovrlook::EntryTable table;
    corvane::ParseCdPlayerIni(c.before, table);
    c.here(table);
    EXPECT_EQ(tovrlook::TakeInOtherChanges(table, corvane::ReadCdIniSections(c.before),
                                           corvane::ReadCdIniSections(c.now)),
              c.taken);
    std::vector<std::string> artists;
    for (const corvane::CDEntry& e : table) artists.push_back(e.Artist);
    EXPECT_EQ(artists, c.artists);
  }
}

TEST_F(Changes, ADiscAppendedWhileTheSaveAsksIsAskedAboutAndKept) {
  writeFile(iniPath, original);
  edtest::MainWindow& w = open();
  typeArtist(w, "Zed");
  // The main program appends a looked-up disc while the backup question is open.
  bool appended = false;
  // Runs as each box is shown, so the append lands while the backup question is open.
  prompter->onBox = [&](const testsupport::PromptRecord& box) {
    // Appends only once, and only during a box that asks about a backup copy.
    if (appended || box.text.find("backup copy") == std::string::npos) return;
    corvane::FreedbInfo other;
    other.Artist = "Other";
    other.Album = "Disc";
    other.Tracks = {"", "o1"};
    appended = corvane::AppendCdPlayerIni(iniPath, "N9", other);
  };
  // Answers queued No, Yes, No. Box 0 is the backup question, during which N9 is appended; box 1
  // asks about the other program's write and gets Yes; box 2 asks about a backup again and gets
  // No.
  prompter->answerBox(Answer::No);   // no backup copy
  saveTakingInOtherDiscs(w);
  ASSERT_TRUE(appended);
  const auto boxes = prompter->boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text.rfind("cdplayer.ini was changed by another program", 0), 0u);
  EXPECT_EQ(ini(), edtest::section("A1", "Zed", "Blue", {"one", "two", "three"}) +
                       edtest::section("B2", "Bo", "Red", {"x"}) + "\r\n" +
                       edtest::section("N9", "Other", "Disc", {"o1"}));
  EXPECT_FALSE(w.saveMarked());
  // The editor's own write is not taken for another program's.
  typeArtist(w, "Yan");
  prompter->answerBox(Answer::No);
  w.cmdSave->click();
  // A second save adds only its backup question, one box, so the editor's own last write is not
  // taken for a change by another program.
  EXPECT_EQ(prompter->boxes().size(), 4u);
}

TEST_F(Changes, AYesWhoseSaveDidNotHappenKeepsTheWindowAndTheChanges) {
  struct Way {
    const char* name;
    std::function<void(edtest::MainWindow&)> run;
  } ways[] = {
      {"Close", [](edtest::MainWindow& w) { w.cmdClose->click(); }},
      {"title-bar close", [](edtest::MainWindow& w) { closeWindow(w); }},
      {"Raw Edit INI", [](edtest::MainWindow& w) { w.cmdEditini->click(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    restart();
    writeFile(iniPath, original);
    edtest::MainWindow& w = open();
    typeArtist(w, "Zed");
    prompter->answerBox(Answer::Yes);  // save the changes
    // Yes to a backup copy opens a save dialog, whose empty answer cancels it.
    prompter->answerBox(Answer::Yes);  // a backup copy
    prompter->answerSave("");          // ... whose dialog is cancelled
    // OK answers the report that no backup was made.
    prompter->answerBox(Answer::OK);
    way.run(w);
    EXPECT_EQ(lastBox(), "No Backup Created, changes not saved to file.");
    EXPECT_TRUE(tovrlook::frmMainLoaded());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.saveMarked());
    EXPECT_EQ(corvane::tables().cdEntries[0].Artist, "Zed");
    // The save never happened, so the window stays, the edit stays marked, and the file keeps its
    // bytes.
    EXPECT_EQ(ini(), original);
  }
}

TEST_F(Changes, ASaveOfTheEditorsOwnFileAsksNothingMore) {
  writeFile(iniPath, original);
  edtest::MainWindow& w = open();
  typeArtist(w, "Zed");
  prompter->answerBox(Answer::No);
  w.cmdSave->click();
  typeArtist(w, "Yan");
  prompter->answerBox(Answer::No);
  w.cmdSave->click();
  // Two saves in a row ask two questions in all: only the backup question each time.
  ASSERT_EQ(prompter->boxes().size(), 2u) << "only the backup questions";
  EXPECT_NE(ini().find("artist=Yan"), std::string::npos);
}

}  // namespace
