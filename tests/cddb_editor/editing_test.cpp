// Editing through the editor's window: Apply, the NumTracks questions, Add
// and Copy for the disc in a drive, Delete, and the clipboard text.
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "editor_env.h"

using platform::Answer;
using platform::Icon;
using testsupport::writeFile;

namespace {

// Each test gets a fresh temporary environment from EditorEnv's SetUp. The scripted prompter takes
// its answer through answerBox before the action that raises a box, and it records every box
// shown.
class Editing : public edtest::EditorEnv {};

// chkRetain[0], [1] and [2] hold EntryType=, Order= and Numplay=, as the expected files below
// show. Numplay= can be kept only while Order= is kept.
TEST_F(Editing, ApplyTakesTheBoxesTrimmedTitlesAndTheRetainBoxes) {
  // The file is already in the order the editor writes its keys, so the "both kept" case can
  // compare it byte for byte.
  writeFile(iniPath,
            "[ABC]\r\nnumtracks=2\r\nartist=Ann\r\ntitle=Blue\r\nentrytype=1\r\norder=0 1\r\n"
            "numplay=2\r\n0=one\r\n1=two\r\n\r\n");
  edtest::MainWindow& w = open();
  ASSERT_EQ(w.lblDiskId->text(), "ABC");
  EXPECT_TRUE(w.chkRetain[0]->isEnabled());
  EXPECT_FALSE(w.chkRetain[2]->isEnabled()) << "Numplay= waits for Order= to be ticked";

  w.cmbCDiniList[0]->setEditText("Bo");
  // setEditText does not run the editor's typing handler, so the test calls it by hand with index
  // 0. That is the artist box, as the saved artist=Bo shows.
  w.fraEntry->cmbCDiniList_Typed(0);
  EXPECT_TRUE(w.chkRetain[0]->isChecked()) << "typing ticks the boxes of fields that are set";
  EXPECT_TRUE(w.chkRetain[1]->isChecked());
  EXPECT_TRUE(w.applyMarked());
  // Typing has ticked Order='s box, which enables Numplay='s box. It is ticked now so that the
  // first case keeps all three.
  w.chkRetain[2]->setChecked(true);

  // Choosing row 1 loads the second title into the track box. The line "2: two" becomes "2:
  // second" only after the key-up handler runs.
  w.List1->setCurrentRow(1);
  EXPECT_EQ(w.txtTrack->text(), "two");
  w.txtTrack->setText("   second   ");
  // The handler is called directly with a key other than Ctrl. The spaces around the title are
  // trimmed both in the list line and in the saved "1=second".
  w.fraEntry->txtTrack_KeyUp(Qt::Key_D);
  EXPECT_EQ(w.List1->item(1)->text(), "2: second");

  // The cases run in this order on the same window, and each one starts from the previous case's
  // box states. Order= goes before EntryType= is unticked.
  struct Case {
    const char* name;
    bool entryType, order;
    const char* expected;
  } cases[] = {
      {"both kept", true, true,
       "[ABC]\r\nnumtracks=2\r\nartist=Bo\r\ntitle=Blue\r\nentrytype=1\r\norder=0 1\r\n"
       "numplay=2\r\n0=one\r\n1=second\r\n\r\n"},
      {"Order= unticked takes Numplay= with it", true, false,
       "[ABC]\r\nnumtracks=2\r\nartist=Bo\r\ntitle=Blue\r\nentrytype=1\r\n0=one\r\n"
       "1=second\r\n\r\n"},
      {"EntryType= unticked", false, false,
       "[ABC]\r\nnumtracks=2\r\nartist=Bo\r\ntitle=Blue\r\n0=one\r\n1=second\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // click() emits clicked, which setChecked would not. That is how unticking Order= can also
    // disable and untick Numplay='s box, as checked below.
    if (w.chkRetain[0]->isChecked() != c.entryType) w.chkRetain[0]->click();
    if (w.chkRetain[1]->isChecked() != c.order) w.chkRetain[1]->click();
    if (!c.order) {
      EXPECT_FALSE(w.chkRetain[2]->isEnabled());
      EXPECT_FALSE(w.chkRetain[2]->isChecked());
    }
    // click() does nothing on a disabled button, so Apply is enabled first. Each round is then a
    // real Apply followed by a save.
    w.cmdApplyEd->setEnabled(true);
    w.cmdApplyEd->click();
    EXPECT_FALSE(w.applyMarked());
    EXPECT_TRUE(w.saveMarked());
    prompter->answerBox(Answer::No);  // no backup copy
    w.cmdSave->click();
    EXPECT_EQ(ini(), c.expected);
    EXPECT_FALSE(w.saveMarked());
  }
}

// A key let go in the track box with Ctrl down changes no line; the next
// one without it does, wherever Ctrl went down or was let go.
TEST_F(Editing, TheTrackBoxTakesCtrlFromEachKey) {
  // The file holds one section with titles "one" and "two", so the track box starts on "one".
  writeFile(iniPath, edtest::section("ABC", "Ann", "Blue", {"one", "two"}));
  edtest::MainWindow& w = open();
  QTest::keyPress(w.txtTrack, Qt::Key_Control);
  QTest::keyRelease(w.List1, Qt::Key_Control);  // let go after the focus moved on
  w.txtTrack->setText("first");
  // setText leaves the cursor at the end, so the typed T gives "firstt". The line changes because
  // the Ctrl release in the list counted.
  QTest::keyClick(w.txtTrack, Qt::Key_T);
  EXPECT_EQ(w.List1->item(0)->text(), "1: firstt") << "typed after Ctrl was let go elsewhere";

  QGuiApplication::clipboard()->setText("pasted");
  w.txtTrack->selectAll();
  QTest::keyPress(w.txtTrack, Qt::Key_Control);
  // Ctrl+V replaces the selection with the clipboard. Its key release comes while Ctrl is still
  // down, so the line keeps the old title.
  QTest::keyClick(w.txtTrack, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w.txtTrack->text(), "pasted");
  EXPECT_EQ(w.List1->item(0)->text(), "1: firstt") << "not with Ctrl down";
  QTest::keyRelease(w.txtTrack, Qt::Key_Control);
  // End changes no text, but its release without Ctrl takes the pasted title into the line.
  QTest::keyClick(w.txtTrack, Qt::Key_End);
  EXPECT_EQ(w.List1->item(0)->text(), "1: pasted");
}

// A change that no key makes (a paste with the mouse or from the context
// menu, the menu's Undo or Delete, a drop) reaches the track's line at once,
// marks Apply, and is saved: no key is let go afterwards to take it.
TEST_F(Editing, TheTrackBoxTakesWhatComesWithoutAKey) {
  // Each case changes the box only through QLineEdit calls or events that come with no key
  // release.
  struct Case {
    const char* name;
    std::function<void(QLineEdit&)> change;
    const char* line;
  } cases[] = {
      {"paste",
       [](QLineEdit& box) {
         QGuiApplication::clipboard()->setText("pasted");
         box.selectAll();
         box.paste();
       },
       "1: pasted"},
      {"undo of a paste",
       [](QLineEdit& box) {
         QGuiApplication::clipboard()->setText("pasted");
         box.selectAll();
         box.paste();
         // Undo brings back "one". The line still reads "1: one", yet Apply is marked, as the loop
         // checks for every case.
         box.undo();
       },
       "1: one"},
      {"delete of a selection",
       [](QLineEdit& box) {
         // Selecting from 1 with length 2 covers "ne" of "one", so del() leaves "o".
         box.setSelection(1, 2);
         box.del();
       },
       "1: o"},
      {"drop",
       [](QLineEdit& box) {
         QMimeData data;
         data.setText("dropped");
         // The drag-enter event is sent before the drop, as in a real drag. Both are aimed at the
         // box's centre.
         const QPointF at(box.rect().center());
         QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&box, &enter);
         QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&box, &drop);
       },
       "1: onedropped"},  // dropped after the text, which is shorter than the box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites the file and opens a new window. restart() at the end of the case closes
    // it, so the next open() loads the file again.
    writeFile(iniPath, edtest::section("ABC", "Ann", "Blue", {"one", "two"}));
    edtest::MainWindow& w = open();
    ASSERT_EQ(w.txtTrack->text(), "one");
    c.change(*w.txtTrack);
    EXPECT_EQ(w.List1->item(0)->text().toStdString(), c.line);
    EXPECT_TRUE(w.applyMarked());
    w.cmdApplyEd->click();
    prompter->answerBox(Answer::No);  // no backup copy
    w.cmdSave->click();
    // substr(3) drops the "1: " prefix of the list line, so "1: pasted" is saved as the title
    // "pasted".
    EXPECT_EQ(ini(), edtest::section("ABC", "Ann", "Blue",
                                     {std::string(c.line).substr(3), "two"}));
    restart();
  }
}

// A disc as Windows writes it carries EntryType=, Order= and NumPlay=: a title
// changed in the track box keeps them, as a change in one of the four boxes
// does, until the user unticks their boxes.
TEST_F(Editing, ATitleChangedInTheTrackBoxKeepsTheRetainedValues) {
  struct Case {
    const char* name;
    std::function<void(edtest::MainWindow&)> change;
    const char* artist;
    const char* title;
  } cases[] = {
      {"typed in the artist box",
       [](edtest::MainWindow& w) {
         w.cmbCDiniList[0]->setEditText("Bo");
         w.fraEntry->cmbCDiniList_Typed(0);
       },
       "Bo", "one"},
      {"typed in the track box",
       [](edtest::MainWindow& w) {
         // end(false) moves the cursor to the end without selecting, so the typed X is appended
         // and gives "onex".
         w.txtTrack->setFocus();
         w.txtTrack->end(false);
         QTest::keyClick(w.txtTrack, Qt::Key_X);
       },
       "Ann", "onex"},
      {"pasted into the track box",
       [](edtest::MainWindow& w) {
         QGuiApplication::clipboard()->setText("pasted");
         w.txtTrack->selectAll();
         w.txtTrack->paste();
       },
       "Ann", "pasted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The keys are out of the editor's order and EntryType= is capitalised. The saved file below
    // has them lowercased and moved after title=, before the titles.
    writeFile(iniPath,
              "[ABC]\r\nEntryType=1\r\nartist=Ann\r\ntitle=Blue\r\nnumtracks=2\r\n0=one\r\n"
              "1=two\r\norder=0 1\r\nnumplay=2\r\n\r\n");
    edtest::MainWindow& w = open();
    c.change(w);
    ASSERT_TRUE(w.applyMarked());
    w.cmdApplyEd->click();
    prompter->answerBox(Answer::No);  // no backup copy
    w.cmdSave->click();
    // The artist and the first title differ between cases; the retained keys entrytype, order and
    // numplay are expected in every case.
    EXPECT_EQ(ini(), "[ABC]\r\nnumtracks=2\r\nartist=" + std::string(c.artist) +
                         "\r\ntitle=Blue\r\nentrytype=1\r\norder=0 1\r\nnumplay=2\r\n0=" +
                         c.title + "\r\n1=two\r\n\r\n");
    restart();
  }
}

TEST_F(Editing, ShowingAnEntryWhoseNumTracksDiffersAsksToFixIt) {
  writeFile(iniPath, edtest::section("A1", "a", "x", {"one", "two", "three"}) +
                         edtest::section("B2", "b", "y", {}));
  edtest::MainWindow& w = open();
  auto& entries = corvane::tables().cdEntries;
  // The NumTracks values are changed in the loaded table, so showing either entry meets a
  // mismatch. Entry 0 has 3 titles and entry 1 has none.
  entries[0].NumTracks = "5";
  entries[1].NumTracks = "5";

  // Yes answers the box raised by showing entry 1. No answers the box raised when scrolling back
  // to entry 0.
  prompter->answerBox(Answer::Yes);
  w.vscrEnt->setValue(1);
  prompter->answerBox(Answer::No);
  w.vscrEnt->setValue(0);

  const auto boxes = prompter->boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The entry without titles is offered 0 as its count, as the Yes result "0" on entries[1]
  // confirms.
  EXPECT_EQ(boxes[0].text,
            "No tracks found in this entry.\r\nNumTracks= specifies 5 track/s.\r\n\r\n"
            "Do you want to add 0 value to NumTracks= value to fix it ?");
  EXPECT_EQ(boxes[1].text,
            "Tracks found in this entry and number of tracks in NumTracks= value are not the "
            "same.\r\n3 track/s found in this entry.\r\nNumTracks= specifies 5 track/s.\r\n\r\n"
            "Do you want to add the correct value to NumTracks= value to fix it ?");
  for (const auto& b : boxes) {
    EXPECT_EQ(b.title, "Discledger");
    EXPECT_EQ(b.icon, Icon::Question);
    EXPECT_EQ(b.buttons, platform::Buttons::YesNo);
  }
  EXPECT_EQ(entries[1].NumTracks, "0") << "Yes";
  EXPECT_EQ(entries[0].NumTracks, "5") << "No";
  EXPECT_FALSE(w.saveMarked()) << "the fix does not mark the table as changed";
}

TEST_F(Editing, TypingTheTextOfAnotherEntryStaysOnTheEntryShown) {
  writeFile(iniPath, edtest::section("A1", "Ann", "x", {"1"}) + edtest::section("B2", "Bo", "y", {"2"}));
  edtest::MainWindow& w = open();
  QLineEdit* edit = w.cmbCDiniList[0]->lineEdit();
  edit->setText("Bo");
  w.fraEntry->cmbCDiniList_Typed(0);
  // Both signals are emitted by hand, as Return and leaving the box would. The check is that
  // neither one switches to the entry B2, whose artist is also "Bo".
  emit edit->returnPressed();
  emit edit->editingFinished();
  EXPECT_EQ(w.CurrentEntry, 0);
  EXPECT_EQ(w.cmbCDiniList[0]->currentText(), "Bo");
  EXPECT_TRUE(w.applyMarked());

  w.cmbCDiniList[0]->setCurrentIndex(1);
  emit w.cmbCDiniList[0]->activated(1);
  EXPECT_EQ(w.CurrentEntry, 1) << "choosing a line of the sorted list shows its entry";
  EXPECT_EQ(w.lblDiskId->text(), "B2");
}

TEST_F(Editing, CopyingTwelveTitlesToATenTrackDiscKeepsTen) {
  // insertDisc writes a 10-track image for drive E: and returns that disc's ID. The file has no
  // section with that ID.
  const std::string id = insertDisc(10);
  writeFile(iniPath, edtest::section("ABC", "Ann", "Blue", edtest::titles(12)));
  edtest::MainWindow& w = open();
  EXPECT_EQ(w.lblCurDiscID->text().toStdString(), id);
  EXPECT_EQ(w.lblWarn->text().toStdString(),
            "No CD ID entry for drive E: - Add entry, Copy entry, or Lookup freedb");
  ASSERT_TRUE(w.cmdCopyEnt->isEnabled());

  // OK answers the box about the track count that the copy raises.
  prompter->answerBox(Answer::OK);
  w.cmdCopyEnt->click();
  EXPECT_EQ(lastBox(),
            "The current disc does not have the same number of tracks as the entry copied to "
            "it.\r\nThe current CD has 10 tracks on it.\r\nThe number of tracks has been re-set "
            "to the number actually on the CD disc");
  const auto& entries = corvane::tables().cdEntries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].ID, id);
  EXPECT_EQ(entries[1].Artist, "Ann");
  // The copy keeps "t1" to "t10" of the twelve titles, and NumTracks is set to the disc's 10.
  EXPECT_EQ(entries[1].Tracks, edtest::titles(10));
  EXPECT_EQ(entries[1].NumTracks, "10");
  EXPECT_EQ(w.CurrentEntry, 1) << "the copy is shown";
  EXPECT_TRUE(w.saveMarked()) << "a copied disc is a change to save";
  EXPECT_FALSE(w.cmdCopyEnt->isEnabled());
}

// When the lengths match, no box appears, so no answer is queued.
TEST_F(Editing, CopyingToADiscOfTheSameLengthSaysNothing) {
  const std::string id = insertDisc(12);
  writeFile(iniPath, edtest::section("ABC", "Ann", "Blue", edtest::titles(12)));
  edtest::MainWindow& w = open();
  w.cmdCopyEnt->click();
  EXPECT_TRUE(prompter->boxes().empty());
  // back() is the copied entry, which is appended after "ABC".
  EXPECT_EQ(corvane::tables().cdEntries.back().Tracks, edtest::titles(12));
}

TEST_F(Editing, AddEntryGivesEveryTrackAnEmptyTitleAndFindsTheDiscAfterwards) {
  const std::string id = insertDisc(3);
  writeFile(iniPath, edtest::section("ABC", "Ann", "Blue", {"x"}));
  edtest::MainWindow& w = open();
  w.cmdNewEnt->click();
  const auto& entries = corvane::tables().cdEntries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].ID, id);
  // Three empty strings: one blank title for each track on the disc.
  EXPECT_EQ(entries[1].Tracks, std::vector<std::string>(3));
  EXPECT_EQ(w.List1->count(), 3);
  EXPECT_TRUE(w.saveMarked());
  EXPECT_FALSE(w.cmdNewEnt->isEnabled());

  // No answers the backup-copy question of the save.
  prompter->answerBox(Answer::No);
  w.cmdSave->click();
  // The drive is read again after the save. It now finds the added entry and shows it at index 1.
  w.cmbDrives_Click();
  EXPECT_EQ(w.lblWarn->text(), "CD entry found for drive E:");
  EXPECT_EQ(w.CurrentEntry, 1);
}

TEST_F(Editing, AddAndCopyRefuseADriveWithoutAudioTracks) {
  insertDisc(2);
  writeFile(iniPath, edtest::section("ABC", "Ann", "Blue", {"x"}));
  edtest::MainWindow& w = open();
  // SetDrives replaces the whole drive list, so E: now points at nothing.cue instead of the
  // 2-track image.
  testsupport::SetDrives({{"E:", root() + "nothing.cue"}});
  // One OK is queued for each refusal box: first for Add, then for Copy.
  prompter->answerBox(Answer::OK);
  w.cmdNewEnt->click();
  prompter->answerBox(Answer::OK);
  w.cmdCopyEnt->click();
  const auto boxes = prompter->boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "No Audio Cd tracks found on this CD disc.\r\nNo entry will be added for this CD disc.");
  EXPECT_EQ(boxes[1].text,
            "No Audio Cd tracks found on this CD disc.\r\nNo entry will be copied for this CD "
            "disc.");
  // Neither button changed the table, and both stay enabled.
  EXPECT_EQ(corvane::tables().cdEntries.size(), 1u);
  EXPECT_TRUE(w.cmdNewEnt->isEnabled());
  EXPECT_TRUE(w.cmdCopyEnt->isEnabled());
}

TEST_F(Editing, DeletingTheOnlyEntryLeavesTheEmptyTableAndAnEmptyFile) {
  writeFile(iniPath, edtest::section("ABC", "Ann", "Blue", {"x"}));
  edtest::MainWindow& w = open();
  // Cancel answers the delete question, and the entry stays.
  prompter->answerBox(Answer::Cancel);
  w.cmdDelEntry->click();
  EXPECT_EQ(corvane::tables().cdEntries.size(), 1u) << "Cancel keeps it";
  EXPECT_EQ(corvane::tables().cdEntries[0].ID, "ABC");

  prompter->answerBox(Answer::OK);
  w.cmdDelEntry->click();
  EXPECT_EQ(prompter->boxes().back().text, "Do you want to delete current CD entry displayed ?");
  EXPECT_EQ(prompter->boxes().back().buttons, platform::Buttons::OKCancel);
  ASSERT_EQ(corvane::tables().cdEntries.size(), 1u);
  // Deleting the last entry leaves one entry with an empty ID rather than an empty table.
  EXPECT_TRUE(corvane::tables().cdEntries[0].ID.empty());
  EXPECT_EQ(w.lblWarn->text(), "No entries left");
  EXPECT_FALSE(w.cmdDelEntry->isEnabled());
  EXPECT_TRUE(w.saveMarked());

  prompter->answerBox(Answer::No);
  w.cmdSave->click();
  // The saved file is empty.
  EXPECT_EQ(ini(), "");
  // cdplayer.BAC holds the file as it was before the save, even though No was answered to the
  // backup-copy question.
  EXPECT_EQ(testsupport::readFile(windowsFolder() + "cdplayer.BAC"),
            edtest::section("ABC", "Ann", "Blue", {"x"}));
}

TEST_F(Editing, DeleteShowsTheEntryBeforeTheDeletedOne) {
  writeFile(iniPath, edtest::section("A1", "a", "x", {"1"}) + edtest::section("B2", "b", "y", {"2"}) +
                         edtest::section("C3", "c", "z", {"3"}));
  edtest::MainWindow& w = open();
  // Value 2 shows the third entry, C3, which is then deleted.
  w.vscrEnt->setValue(2);
  prompter->answerBox(Answer::OK);
  w.cmdDelEntry->click();
  EXPECT_EQ(w.lblDiskId->text(), "B2");
  EXPECT_EQ(w.lblTotEntry->text(), "2");
  EXPECT_TRUE(w.cmdDelEntry->isEnabled());
}

TEST_F(Editing, ClipboardTextOfAnEntryWithoutTitlesEndsWithAnEmptyFirstTrack) {
  // A1 has numtracks=0 and no title lines, but it does have genre= and year=.
  writeFile(iniPath, "[A1]\r\nnumtracks=0\r\nartist=Ann\r\ntitle=Blue\r\ngenre=Pop\r\n"
                     "year=1999\r\n\r\n" +
                         edtest::section("B2", "Bo", "Red", {"one", "\xC3\xA9t\xC3\xA9"}));
  edtest::MainWindow& w = open();
  struct Case {
    int entry;
    const char* text;
  } cases[] = {
      {0,
       "Entry number: 1\r\nDisc ID: A1\r\nArtist: Ann\r\nAlbum: Blue\r\nGenre: Pop\r\n"
       "Year: 1999\r\nTrack 01: \r\n"},
      {1,
       "Entry number: 2\r\nDisc ID: B2\r\nArtist: Bo\r\nAlbum: Red\r\nGenre: \r\nYear: \r\n"
       "Track 01: one\r\nTrack 02: \xC3\xA9t\xC3\xA9\r\n"},
  };
  for (const Case& c : cases) {
    // The scroll value is the entry's index. The clipboard text and the box number it as index +
    // 1.
    w.vscrEnt->setValue(c.entry);
    // OK answers the information box that confirms the copy.
    prompter->answerBox(Answer::OK);
    w.cmdClip->click();
    // An entry without titles still ends with an empty "Track 01: " line. An entry without genre=
    // or year= gets empty "Genre: " and "Year: " lines.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.text);
    EXPECT_EQ(lastBox(), "Entry " + std::to_string(c.entry + 1) + " copied to clipboard");
    EXPECT_EQ(prompter->boxes().back().icon, Icon::Information);
  }
}

}  // namespace
