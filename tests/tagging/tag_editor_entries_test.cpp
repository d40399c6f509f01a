// Editing the entries in the tag editor: typing with completion, the track
// box, the length warnings, the buttons on the entries and the name preview.
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <filesystem>
#include <functional>

#include "common/settings.h"
#include "support/cd_image.h"
#include "support/fake_mounts.h"
#include "tag_editor_env.h"
#include "tagging/id3.h"
#include "tagging/tag_entries.h"
#include "tagging/tag_file.h"

using namespace corvane;
using platform::Answer;
using testsupport::readFile;

namespace {

// Adds focus and text helpers to TagEditorEnv for these tests.
class TagEditorEntries : public tagtest::TagEditorEnv {
 protected:
  // The user leaves a box for another control of the window.
  static void leave(QWidget* box, Qt::FocusReason reason = Qt::TabFocusReason) {
    // The FocusOut goes straight to the box instead of through a real focus change. The box's
    // leave handling runs with the chosen reason, and the focus stays where it was.
    QFocusEvent out(QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(box, &out);
  }
  // Both helpers return UTF-8 std::string, so the checks compare bytes as written in the cases.
  static std::string selected(QLineEdit* box) { return box->selectedText().toStdString(); }
  static std::string text(QLineEdit* box) { return box->text().toStdString(); }
};

// The common ending of each length warning. The first lines name the field and its limit.
constexpr char kLengthTail[] =
    "\r\n\r\nIt will be allowed for the file Re-Naming (if selected) however,\r\n"
    "it will be appended (shortened) in the ID3 tag entry,\r\ninside the MP3 file";

}  // namespace

// A record whose entry begins with the typed text, ignoring case, supplies a suggestion. The typed
// part keeps the user's case and the added rest is selected, so the next key replaces it. The
// record stores the whole suggested text.
TEST_F(TagEditorEntries, TypingCompletesFromTheOtherRecords) {
  settings().AutoFill = true;
  std::vector<TrackTag> records = tracks({"One", "Two", "Three"});
  records[0].Artist = "Abba";
  records[1].Artist = "ABC";
  fill(records);
  class frmTag& t = editor();
  // Selects the third file, whose artist is empty.
  clickLine(t.lstFiles, 2);
  QLineEdit* artist = t.txtMtag[1];
  artist->setFocus();

  QTest::keyClick(artist, Qt::Key_A, {}, 0);
  EXPECT_EQ(text(artist), "abba") << "the typed part in the user's case";
  EXPECT_EQ(selected(artist), "bba");
  EXPECT_EQ(tables().trackTags[2].Artist, "abba") << "stored with the suggestion";
  QTest::keyClick(artist, Qt::Key_B);
  EXPECT_EQ(text(artist), "abba");
  EXPECT_EQ(selected(artist), "ba");
  QTest::keyClick(artist, Qt::Key_C);
  EXPECT_EQ(text(artist), "abc") << "matched by ABC, nothing left to add";
  EXPECT_EQ(selected(artist), "");
  EXPECT_EQ(tables().trackTags[2].Artist, "abc");

  // Backspace stores the shortened text without completing, so a suggestion can be deleted.
  QTest::keyClick(artist, Qt::Key_Backspace);
  EXPECT_EQ(text(artist), "ab") << "no completion after Backspace";
  EXPECT_EQ(tables().trackTags[2].Artist, "ab") << "but the text is stored";
  // After setText, it is the release of End that brings the suggestion.
  artist->setText("a");
  QTest::keyClick(artist, Qt::Key_End);
  EXPECT_EQ(selected(artist), "bba");
  // Delete removes the selected suggestion, and completion then adds it again.
  QTest::keyClick(artist, Qt::Key_Delete);
  EXPECT_EQ(text(artist), "abba") << "Delete brings the suggestion back";
  EXPECT_EQ(selected(artist), "bba");

  // The records and the other boxes stay as they were.
  EXPECT_EQ(tables().trackTags[0].Artist, "Abba");
  EXPECT_EQ(tables().trackTags[1].Artist, "ABC");
  EXPECT_EQ(tables().trackTags[2].Title, "Three");
}

TEST_F(TagEditorEntries, ACompletionNeverTakesAwayWhatTheBoxHolds) {
  // The artist typed for all three files, a long title, a click on the
  // artist box and the length warning closed: the focus comes back to the
  // artist box with its text selected, and the next key released there must
  // leave the artist of every file as it is. So must a key let go over a
  // suggestion still standing.
  settings().AutoFill = true;
  const struct {
    const char* name;
    bool suggestion;          // "Ann Art" typed, "ist" suggested and selected
    Qt::Key key;
    bool releaseOnly;         // pressed in the warning box, let go in the artist box
  } cases[] = {
      {"Esc that closed the warning", false, Qt::Key_Escape, true},
      {"F1", false, Qt::Key_F1, false},
      {"Insert", false, Qt::Key_Insert, false},
      {"Caps Lock", false, Qt::Key_CapsLock, false},
      {"Esc over a suggestion", true, Qt::Key_Escape, true},
  };
  // Each case builds its own files and window. Outside the suggestion case the artist's tag-all
  // box is ticked, so the typed artist reaches all three records.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TrackTag> records = tracks({"One", "Two", "Three"});
    if (c.suggestion) records[0].Artist = "Ann Artist";
    fill(records);
    class frmTag& t = editor();
    QLineEdit* artist = t.txtMtag[1];
    t.chkTagAllTracks[1]->setChecked(!c.suggestion);
    if (c.suggestion) {
      clickLine(t.lstFiles, 2);
      QTest::keyClicks(artist, "Ann Art");
      ASSERT_EQ(selected(artist), "ist");
    } else {
      artist->clear();
      QTest::keyClicks(artist, "Ann Artist");
      for (const TrackTag& r : tables().trackTags) ASSERT_EQ(r.Artist, "Ann Artist");
      // 61 characters, one past the title limit of 60, so leaving by mouse raises the length
      // warning.
      t.txtMtag[0]->setText(QString(61, 't'));
      prompter->answerBox(Answer::OK);
      leave(t.txtMtag[0], Qt::MouseFocusReason);
      ASSERT_EQ(prompter->boxes().size(), 1u) << "the length warning";
      // Stands for the focus coming back from the warning box, which selects the whole artist
      // text.
      QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
      QCoreApplication::sendEvent(artist, &back);
      ASSERT_EQ(selected(artist), "Ann Artist");
    }
    // releaseOnly sends only the release, as for a key pressed while the warning box had the
    // focus.
    if (c.releaseOnly) QTest::keyRelease(artist, c.key);
    else QTest::keyClick(artist, c.key);
    EXPECT_EQ(text(artist), "Ann Artist");
    // In the suggestion case only the third record was typed into and the second has no artist, so
    // the check starts at index 2.
    const size_t last = c.suggestion ? 2 : 0;
    for (size_t i = last; i < tables().trackTags.size(); ++i)
      EXPECT_EQ(tables().trackTags[i].Artist, "Ann Artist") << i;
    // The window is deleted and the prompter replaced, so no box, answer or focus carries into the
    // next case.
    delete &frmTag();
    prompter.reset();
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }
}

TEST_F(TagEditorEntries, OnlyTextTypedAtTheEndIsCompleted) {
  settings().AutoFill = true;
  std::vector<TrackTag> records = tracks({"One", "Two"});
  records[0].Artist = "Abbatoir";
  fill(records);
  class frmTag& t = editor();
  clickLine(t.lstFiles, 1);
  QLineEdit* artist = t.txtMtag[1];
  // The text stays "Aba" because no record begins with it ("Abbatoir" does not).
  QTest::keyClicks(artist, "Aba");
  ASSERT_EQ(text(artist), "Aba");
  // Left, then B, inserts inside the text. The result "Abba" would match, yet nothing is added
  // because the cursor is not at the end.
  QTest::keyClick(artist, Qt::Key_Left);
  QTest::keyClick(artist, Qt::Key_B);
  EXPECT_EQ(text(artist), "Abba") << "nothing added inside the text";
  EXPECT_EQ(artist->cursorPosition(), 3);
  EXPECT_EQ(tables().trackTags[1].Artist, "Abba");
  // The cursor is now at the end, and the release of End completes from there.
  QTest::keyClick(artist, Qt::Key_End);
  EXPECT_EQ(text(artist), "Abbatoir") << "completed from the end";
  EXPECT_EQ(selected(artist), "toir");
  EXPECT_EQ(tables().trackTags[0].Artist, "Abbatoir");
}

TEST_F(TagEditorEntries, CompletionCountsCharacters) {
  settings().AutoFill = true;
  std::vector<TrackTag> records = tracks({"One", "Two"});
  records[0].Album = "\xC3\x89t\xC3\xA9 \xC3\xA0 Rome";  // "Été à Rome"
  fill(records);
  class frmTag& t = editor();
  clickLine(t.lstFiles, 1);
  const QString eacute = QString::fromUtf8("\xC3\xA9");
  // Sends the accented letter as key text. The suggestion must be split by characters, not UTF-8
  // bytes, so the selection starts after the whole "é".
  QTest::sendKeyEvent(QTest::Click, t.txtMtag[2], Qt::Key_Eacute, eacute, {});
  QTest::keyClick(t.txtMtag[2], Qt::Key_T);
  // Cuts the box back to the two typed characters, "ét", before the third key.
  t.txtMtag[2]->setText(t.txtMtag[2]->text().left(2));  // the suggestion taken back
  QTest::sendKeyEvent(QTest::Click, t.txtMtag[2], Qt::Key_Eacute, eacute, {});
  EXPECT_EQ(text(t.txtMtag[2]), "\xC3\xA9t\xC3\xA9 \xC3\xA0 Rome");
  EXPECT_EQ(selected(t.txtMtag[2]), " \xC3\xA0 Rome");
}

TEST_F(TagEditorEntries, WithoutAutoFillNothingIsAdded) {
  std::vector<TrackTag> records = tracks({"One", "Two"});
  records[0].Artist = "Abba";
  fill(records);
  class frmTag& t = editor();
  clickLine(t.lstFiles, 1);
  QTest::keyClick(t.txtMtag[1], Qt::Key_A);
  EXPECT_EQ(text(t.txtMtag[1]), "a");
  EXPECT_EQ(tables().trackTags[1].Artist, "a");
}

TEST_F(TagEditorEntries, CtrlStoresOnlyPasteAndCut) {
  settings().AutoFill = true;
  fill(tracks({"One", "Two"}));
  class frmTag& t = editor();
  QLineEdit* album = t.txtMtag[2];
  album->setText("typed, not stored");
  // The album text came from setText, so a store here could only come from Ctrl+A or Ctrl+C, and
  // neither may store.
  QTest::keyPress(album, Qt::Key_Control);
  QTest::keyClick(album, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(album, Qt::Key_C, Qt::ControlModifier);
  QTest::keyRelease(album, Qt::Key_Control);
  EXPECT_EQ(tables().trackTags[0].Album, "") << "Ctrl+C stores nothing";

  QGuiApplication::clipboard()->setText("Pasted");
  album->clear();
  // Ctrl+V pastes from the clipboard and must store the pasted text.
  QTest::keyPress(album, Qt::Key_Control);
  QTest::keyClick(album, Qt::Key_V, Qt::ControlModifier);
  QTest::keyRelease(album, Qt::Key_Control);
  EXPECT_EQ(text(album), "Pasted");
  EXPECT_EQ(tables().trackTags[0].Album, "Pasted") << "Ctrl+V stores";

  // Ctrl+Enter in the comment box moves the focus to the track box, where
  // Ctrl is let go: what is typed afterwards is stored all the same.
  QLineEdit* comment = t.txtMtag[3];
  comment->setFocus();
  QTest::keyPress(comment, Qt::Key_Return, Qt::ControlModifier);  // Ctrl, then Enter
  ASSERT_EQ(t.focusWidget(), t.txtTrackPos) << "Enter leads on to the track box";
  QTest::keyRelease(t.txtTrackPos, Qt::Key_Return, Qt::ControlModifier);  // Enter, then Ctrl
  t.txtMtag[0]->clear();
  QTest::keyClicks(t.txtMtag[0], "Bee title");
  EXPECT_EQ(tables().trackTags[0].Title, "Bee title") << "typed after Ctrl was let go elsewhere";
  EXPECT_EQ(titleLines(), (std::vector<std::string>{"Bee title", "Two"}));

  // A key held down stores once, when it is let go.
  album->setText("held");
  // The final true marks the release as an auto-repeat, which must not store. Only the real
  // release after it does.
  QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_D, {}, "d", true);
  QCoreApplication::sendEvent(album, &repeated);
  EXPECT_EQ(tables().trackTags[0].Album, "Pasted");
  QTest::keyRelease(album, Qt::Key_D);
  EXPECT_EQ(tables().trackTags[0].Album, "held");
}

TEST_F(TagEditorEntries, EveryEditReachesTheRecordTheSavedEntriesAndTheTag) {
  // Edits that no key release follows: the box's own slots, which its context
  // menu (Paste, Cut, Delete, Undo), a middle click (insert) and a drop call.
  std::vector<TrackTag> records = tracks({"Old title", "Two"});
  records[0].Artist = "Old artist";
  records[0].Album = "Old album";
  records[0].Comment = "Old comment";
  records[0].Year = "1999";
  records[0].SubGenre = "Trip-Hop";
  records[0].TrackPos = 12;
  fill(records);
  class frmTag& t = editor();
  t.show();
  // Returns an edit that replaces the whole text by pasting `clip`, as the context menu's Paste
  // does.
  auto pasted = [](const char* clip) {
    return [clip](QLineEdit* box) {
      QGuiApplication::clipboard()->setText(clip);
      box->selectAll();
      box->paste();
    };
  };
  const struct {
    const char* name;
    QLineEdit* box;
    std::function<void(QLineEdit*)> edit;
    std::string shown;
  } cases[] = {
      {"Paste", t.txtMtag[0], pasted("Pasted"), "Pasted"},
      {"Delete", t.txtMtag[1],
       [](QLineEdit* box) {
         // del at position 0 removes the first character, so "Old artist" shows "ld artist".
         box->setCursorPosition(0);
         box->del();
       },
       "ld artist"},
      {"Undo of typing", t.txtMtag[2],
       [](QLineEdit* box) {
         QTest::keyClick(box, Qt::Key_End);
         QTest::keyClicks(box, "X");
         // The typed X is already stored, so only the undo below can bring the record back.
         ASSERT_EQ(tables().trackTags[0].Album, "Old albumX");
         box->undo();
       },
       "Old album"},
      {"a drop", t.txtMtag[3],
       [](QLineEdit* box) {
         QMimeData data;
         data.setText("Dropped ");
         // x = 0 places the drop before the existing text, so "Dropped " lands in front.
         const QPoint at(0, box->height() / 2);
         QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(box, &enter);
         // The drop is sent only after the box has accepted the drag, in the order a real drag
         // follows.
         ASSERT_TRUE(enter.isAccepted());
         QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(box, &drop);
       },
       "Dropped Old comment"},
      {"a middle click's insert", t.txtMtag[4],
       [](QLineEdit* box) {
         box->selectAll();
         box->insert("2001");
       },
       "2001"},
      {"Cut", t.txtMtag[5],
       [](QLineEdit* box) {
         // Selects the four characters from index 4, "-Hop", so the cut leaves "Trip".
         box->setSelection(4, 4);
         box->cut();
       },
       "Trip"},
      {"Paste in the track box", t.txtTrackPos, pasted("9"), "9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.edit(c.box);
    EXPECT_EQ(text(c.box), c.shown);
  }
  const TrackTag& record = tables().trackTags[0];
  EXPECT_EQ(record.Title, "Pasted");
  EXPECT_EQ(record.Artist, "ld artist");
  EXPECT_EQ(record.Album, "Old album");
  EXPECT_EQ(record.Comment, "Dropped Old comment");
  EXPECT_EQ(record.Year, "2001");
  EXPECT_EQ(record.SubGenre, "Trip");
  EXPECT_EQ(record.TrackPos, 9);
  EXPECT_EQ(titleLines(), (std::vector<std::string>{"Pasted", "Two"}));
  EXPECT_EQ(tables().trackTags[1].Artist, "") << "the other file keeps its entries";

  // Selected again, the file shows what the user left in the boxes.
  clickLine(t.lstFiles, 1);
  clickLine(t.lstFiles, 0);
  for (const auto& c : cases) {
    if (c.box != t.txtTrackPos) {
      EXPECT_EQ(text(c.box), c.shown) << c.name;
    }
  }
  // The track box is reloaded padded to two digits, although "9" was pasted.
  EXPECT_EQ(text(t.txtTrackPos), "09");

  // Start keeps the entries, and the run tags the file with them.
  QTest::mouseClick(t.cmdDone, Qt::LeftButton);
  const std::vector<TrackTag> saved = ParseTagEntries(readFile(TagEntriesPath()));
  ASSERT_EQ(saved.size(), 2u);
  // The same check runs on the saved entry and on the live record.
  for (const TrackTag* r : {&saved[0], static_cast<const TrackTag*>(&tables().trackTags[0])}) {
    EXPECT_EQ(r->Title + "|" + r->Artist + "|" + r->Album + "|" + r->Comment + "|" + r->Year +
                  "|" + r->SubGenre + "|" + std::to_string(r->TrackPos),
              "Pasted|ld artist|Old album|Dropped Old comment|2001|Trip|9");
  }
  std::filesystem::create_directories(settings().OutputFolder);
  // TagFile is given the file name and index 0, and an empty result is expected.
  const std::string mp3 = makeMp3(settings().OutputFolder + "Track01.mp3", {});
  EXPECT_EQ(TagFile("Track01.mp3", 0), "");
  // Clearing id3Tag first means the compared fields can only come from the file just read.
  ClearId3Tag();
  ASSERT_TRUE(ReadID3v1Tag(mp3));
  const TrackTag& tag = tables().id3Tag;
  // Trailing blanks are cut from the read fields. For an all-blank field find_last_not_of gives
  // npos, and npos + 1 wraps to 0, so the field becomes empty.
  auto trimmed = [](const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
  EXPECT_EQ(trimmed(tag.Title) + "|" + trimmed(tag.Artist) + "|" + trimmed(tag.Album) + "|" +
                trimmed(tag.Comment) + "|" + trimmed(tag.Year) + "|" + trimmed(tag.SubGenre) +
                "|" + std::to_string(tag.TrackPos),
            "Pasted|ld artist|Old album|Dropped Old comment|2001|Trip|9");
}

TEST_F(TagEditorEntries, TheSameEntryForAllAndTheTitleLine) {
  fill(tracks({"One", "Two", "Three"}));
  class frmTag& t = editor();
  clickLine(t.lstFiles, 1);
  // With the artist's tag-all box ticked, typing writes the artist of every record.
  t.chkTagAllTracks[1]->setChecked(true);
  QTest::keyClicks(t.txtMtag[1], "Zed");
  for (const TrackTag& r : tables().trackTags) EXPECT_EQ(r.Artist, "Zed");
  t.chkTagAllTracks[1]->setChecked(false);
  // Once unticked, Backspace changes only the selected file's record.
  QTest::keyClick(t.txtMtag[1], Qt::Key_Backspace);
  EXPECT_EQ(tables().trackTags[1].Artist, "Ze");
  EXPECT_EQ(tables().trackTags[0].Artist, "Zed");

  t.txtMtag[0]->clear();
  QTest::keyClicks(t.txtMtag[0], " New ");
  // The title list shows the trimmed title, while the record keeps the blanks.
  EXPECT_EQ(titleLines(), (std::vector<std::string>{"One", "New", "Three"}));
  EXPECT_EQ(t.lstFiles->currentRow(), 1) << "the same file stays selected";
  EXPECT_EQ(t.lstTitles->currentRow(), 1);
  EXPECT_EQ(tables().trackTags[1].Title, " New ") << "the record keeps the blanks";
}

TEST_F(TagEditorEntries, TheTrackBoxStoresTheNumberItBeginsWith) {
  fill(tracks({"One"}));
  class frmTag& t = editor();
  t.show();
  // A mouse click ticks the track number, so the box's text is stored.
  QTest::mouseClick(t.chkTrackPos, Qt::LeftButton);
  ASSERT_TRUE(t.chkTrackPos->isChecked());
  const struct {
    const char* typed;
    int16_t track;
  } cases[] = {{"07", 7}, {"2.5", 2}, {"3.5", 4}, {"", 0}, {"x", 0}, {"70000", 0}, {"12", 12}};
  // Each text is stored from its leading number, with halves going to the even neighbour: 2.5
  // gives 2 and 3.5 gives 4. An empty box, text with no number and an out-of-range 70000 all store
  // 0.
  for (const auto& c : cases) {
    t.txtTrackPos->setText(c.typed);
    QTest::keyClick(t.txtTrackPos, Qt::Key_End);
    EXPECT_EQ(tables().trackTags[0].TrackPos, c.track) << c.typed;
  }
  // Typed or pasted, the box takes only what a tag holds (0 to 255).
  const struct {
    const char* typed;
    const char* shown;
    int16_t track;
  } typing[] = {
      {"255", "255", 255},     {"256", "25", 25},        {"300", "30", 30},
      {"32767", "32", 32},     {"255.4", "255.4", 255},  {"255.5", "255.", 255},
      {"12 of 300", "12 of 300", 12},                      {"0", "0", 0},
  };
  // A key is refused if it would push the leading number past 255. Typing 256 stops at 25, and
  // 32767 stops at 32 because 326 and 327 are both too large. In 255.5 the last 5 would round to
  // 256 and is refused. Text after a valid number, as in "12 of 300", is kept.
  for (const auto& c : typing) {
    t.txtTrackPos->clear();
    QTest::keyClicks(t.txtTrackPos, c.typed);
    EXPECT_EQ(text(t.txtTrackPos), c.shown) << c.typed;
    EXPECT_EQ(tables().trackTags[0].TrackPos, c.track) << c.typed;
  }
  QGuiApplication::clipboard()->setText("1000");
  t.txtTrackPos->setText("7");
  // Pasting 1000 at the end of "7" would give 71000, so the whole paste is refused.
  QTest::keyClick(t.txtTrackPos, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text(t.txtTrackPos), "7") << "a pasted number too large is refused";
  EXPECT_EQ(tables().trackTags[0].TrackPos, 7);
  // Unticking stores 0 and shows "00", and ticking again reads the number back from the box.
  QTest::mouseClick(t.chkTrackPos, Qt::LeftButton);
  EXPECT_EQ(tables().trackTags[0].TrackPos, 0) << "unticked";
  EXPECT_EQ(t.txtTrackPos->text().toStdString(), "00");
  t.txtTrackPos->setText("07");
  QTest::mouseClick(t.chkTrackPos, Qt::LeftButton);
  EXPECT_EQ(tables().trackTags[0].TrackPos, 7) << "ticked again";
  QTest::keyClick(t.chkTrackPos, Qt::Key_Space);
  EXPECT_EQ(tables().trackTags[0].TrackPos, 0) << "the space bar as the mouse";
}

TEST_F(TagEditorEntries, LongEntriesWarnWhenLeftAndStayWhole) {
  fill(tracks({"One"}));
  class frmTag& t = editor();
  // 61 characters, one over the title's limit of 60.
  const std::string title61(61, 't');
  t.txtMtag[0]->setText(QString::fromStdString(title61));
  QTest::keyClick(t.txtMtag[0], Qt::Key_End);
  prompter->answerBox(Answer::OK);
  // The warning comes only on leaving, and the entry is cut neither in the box nor in the record.
  leave(t.txtMtag[0]);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            std::string("The maximum number of Characters for an ID3v1.2 tag entry is 60\r\n"
                        "The Length of an Entry was longer than 60 Characters") +
                kLengthTail);
  EXPECT_EQ(prompter->boxes()[0].title, "Corvane");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Information);
  EXPECT_EQ(tables().trackTags[0].Title, title61);
  EXPECT_EQ(text(t.txtMtag[0]), title61);

  const struct {
    int box;
    std::string text;
    const char* firstLine;  // nullptr: no warning
  } cases[] = {
      {0, std::string(60, 't'), nullptr},
      {1, std::string(60, 'x'), nullptr},
      {2, std::string("\xC3\xA9") + std::string(59, 'e'), nullptr},  // 60 characters
      {3, std::string(44, 'c'),
       "The maximum number of Characters for an ID3v1.2 comment entry is 43"},
      {3, std::string(43, 'c'), nullptr},
      {5, std::string(21, 's'),
       "The maximum number of Characters for an ID3v1.2 Sub Genre entry is 20"},
      {4, std::string(10, '9'), nullptr},
  };
  // Limits seen in the cases: 60 for title, artist and album, counted in characters (é plus 59
  // letters passes), 43 for the comment and 20 for the sub-genre. A ten-digit year gives no
  // warning.
  for (const auto& c : cases) {
    t.txtMtag[c.box]->setText(QString::fromStdString(c.text));
    // An answer is queued only where a warning is expected. The box count must grow by exactly one
    // there and stay the same everywhere else.
    if (c.firstLine) prompter->answerBox(Answer::OK);
    const size_t before = prompter->boxes().size();
    leave(t.txtMtag[c.box]);
    ASSERT_EQ(prompter->boxes().size(), before + (c.firstLine ? 1 : 0)) << c.box;
    if (c.firstLine) {
      EXPECT_EQ(prompter->boxes().back().text.find(c.firstLine), 0u) << c.box;
    }
  }
  // Another window taking the focus is no leaving.
  t.txtMtag[0]->setText(QString::fromStdString(title61));
  leave(t.txtMtag[0], Qt::ActiveWindowFocusReason);
}

TEST_F(TagEditorEntries, ClearAndClearAll) {
  std::vector<TrackTag> records = tracks({"One", "Two", "Three"});
  for (TrackTag& r : records) {
    r.Artist = "Ann";
    r.Genre = 17;
    r.TrackPos = 5;
  }
  fill(records);
  class frmTag& t = editor();
  clickLine(t.lstFiles, 1);
  // Clears the selected file's entries only, and its file name stays.
  QTest::mouseClick(t.cmdClear[0], Qt::LeftButton);
  EXPECT_EQ(titleLines(), (std::vector<std::string>{"One", "", "Three"}));
  EXPECT_EQ(tables().trackTags[1].Title, "");
  EXPECT_EQ(tables().trackTags[1].Artist, "");
  EXPECT_EQ(tables().trackTags[1].Genre, kGenreNone) << "a cleared file is not tagged Blues";
  EXPECT_EQ(tables().trackTags[1].TrackPos, 0);
  EXPECT_EQ(tables().trackTags[1].FileName, "Track02.cda");
  EXPECT_EQ(tables().trackTags[0].Artist, "Ann");
  EXPECT_EQ(text(t.txtMtag[1]), "");
  // Right after clearing, the track box shows "0", not the padded "00" it shows when reloaded.
  EXPECT_EQ(text(t.txtTrackPos), "0");

  // Clear all asks with OK and Cancel, and Cancel leaves every record as it was.
  prompter->answerBox(Answer::Cancel);
  QTest::mouseClick(t.cmdClear[1], Qt::LeftButton);
  EXPECT_EQ(prompter->boxes().back().text,
            "This will clear all entries for all tracks\r\nDo you want to clear all entries ?");
  EXPECT_EQ(prompter->boxes().back().buttons, platform::Buttons::OKCancel);
  EXPECT_EQ(tables().trackTags[0].Artist, "Ann") << "Cancel clears nothing";

  prompter->answerBox(Answer::OK);
  QTest::mouseClick(t.cmdClear[1], Qt::LeftButton);
  EXPECT_EQ(titleLines(), (std::vector<std::string>{"", "", ""}));
  for (const TrackTag& r : tables().trackTags) {
    EXPECT_EQ(r.Title + r.Artist + r.Album + r.Year + r.Comment + r.SubGenre, "");
    EXPECT_EQ(r.Genre, kGenreNone);
    EXPECT_EQ(r.TrackPos, 0);
  }
  EXPECT_EQ(tables().trackTags[2].FileName, "Track03.cda");
}

TEST_F(TagEditorEntries, MovingEntriesToTheNeighbouringFile) {
  std::vector<TrackTag> records = tracks({"One", "Two", "Three"});
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].Artist = "Artist " + std::to_string(i);
    records[i].Genre = static_cast<int16_t>(i + 1);
    records[i].TrackPos = static_cast<int16_t>(i + 1);
  }
  fill(records);
  class frmTag& t = editor();
  // Up from the first line and down from the last have nowhere to go and change nothing.
  QTest::mouseClick(t.cmdMove[0], Qt::LeftButton);  // "U" on the first line
  clickLine(t.lstTitles, 2);
  QTest::mouseClick(t.cmdMove[1], Qt::LeftButton);  // "D" on the last
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(titleLines(), (std::vector<std::string>{"One", "Two", "Three"}));

  clickLine(t.lstTitles, 0);
  // A stray title is put in id3Tag before the move, so the check at the end shows the move leaves
  // it cleared.
  tables().id3Tag.Title = "left over";
  // Down from the first line swaps its entries with the second's, while file names and track
  // numbers stay with their lines.
  QTest::mouseClick(t.cmdMove[1], Qt::LeftButton);
  const std::vector<TrackTag>& after = tables().trackTags;
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"Two", "One", "Three"}));
  EXPECT_EQ(after[0].Artist, "Artist 1");
  EXPECT_EQ(after[1].Artist, "Artist 0");
  EXPECT_EQ(after[0].Genre, 2);
  EXPECT_EQ(after[1].Genre, 1);
  EXPECT_EQ(after[0].FileName, "Track01.cda") << "files stay";
  EXPECT_EQ(after[0].TrackPos, 1) << "track numbers stay";
  EXPECT_EQ(after[1].TrackPos, 2);
  EXPECT_EQ(titleLines(), (std::vector<std::string>{"Two", "One", "Three"}));
  EXPECT_EQ(t.lstFiles->currentRow(), 1) << "the entries' new file is shown";
  EXPECT_EQ(text(t.txtMtag[0]), "One");
  const TrackTag& swap = tables().id3Tag;
  EXPECT_EQ(swap.Title + swap.Artist + swap.Album + swap.Year + swap.Comment + swap.SubGenre, "");
  EXPECT_EQ(swap.Genre, kGenreNone);
}

TEST_F(TagEditorEntries, TitlesFromTheFileNames) {
  std::vector<TrackTag> records = tracks({"Intro", "Song"});
  records[1].FileName = "song.wav";
  fill(records);
  // The title list takes each file name without its extension, and the records' titles stay
  // unchanged.
  QTest::mouseClick(editor().cmdUseFiles, Qt::LeftButton);
  EXPECT_EQ(titleLines(), (std::vector<std::string>{"Track01", "song"}));
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"Intro", "Song"}));
}

TEST_F(TagEditorEntries, TheTagActionDuringARipToWaveOnly) {
  settings().RipToWaveOnly = true;
  fill(tracks({"One"}), {}, 1);
  class frmTag& t = editor();
  EXPECT_TRUE(prompter->boxes().empty()) << "renaming only: no warning";
  prompter->answerBox(Answer::OK);
  // While ripping to wave only, choosing action 0 warns and puts the choice back to index 1,
  // renaming only, with the renamed-file preview shown.
  choose(t.cmbTagAction, 0);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "You have chosen to Rip to wave so re-naming only allowed.\r\n"
            "Tagging files internally is for compressed files like MP3");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Exclamation);
  EXPECT_EQ(t.cmbTagAction->currentIndex(), 1);
  EXPECT_EQ(tagChoices().Action, TagAction::RenameOnly);
  EXPECT_EQ(t.lblLabl->text().toStdString(), "Re Named File:");
  EXPECT_FALSE(t.txtExample[1]->isHidden());
  EXPECT_TRUE(t.txtExample[0]->isHidden());
  // Choosing index 1 again raises no further box.
  choose(t.cmbTagAction, 1);
  EXPECT_EQ(prompter->boxes().size(), 1u);
}

TEST_F(TagEditorEntries, TheLookupDriveTellsWhetherItHoldsADisc) {
  // A disc image with three tracks of 75 frames each, mounted as E:.
  testsupport::CdImage image = testsupport::WriteCdImage(root(), "disc", {75, 75, 75});
  testsupport::SetDrives({{"E:", image.cuePath}});
  class frmTag& t = editor();
  // The lookup button is disabled first, so its becoming enabled shows that the disc was read.
  t.cmdFDB->setEnabled(false);
  t.addLookupDrive("E:");
  fill(tracks({"One"}));
  EXPECT_EQ(disc().CurrentCDID, "900");
  EXPECT_TRUE(t.cmdFDB->isEnabled());
  // Once ejected the drive holds no disc, so choosing it clears the ID and disables the lookup
  // button.
  ASSERT_TRUE(platform::EjectDevice(image.cuePath));
  choose(t.cmbCDlook, 0);
  EXPECT_EQ(disc().CurrentCDID, "");
  EXPECT_FALSE(t.cmdFDB->isEnabled());
  // The image is loaded back into the drive after the check.
  platform::LoadDevice(image.cuePath);
}

TEST_F(TagEditorEntries, ThePreviewShowsTheNewName) {
  settings().BadCharReplacement = "-";
  const struct {
    const char* templ;
    bool caseOn;
    int caseRule;
    const char* track;
    int16_t genre;
    const char* name;
  } cases[] = {
      {"%A-%T-%R", false, 0, "01", 17, "Blue Hours-o'neil song-Ann"},
      {"%R\\%A\\%T", false, 0, "01", 17, "Ann/Blue Hours/o'neil song"},
      {"%P %T", false, 0, "7", 17, "07 o'neil song"},
      {"%G\\%T", false, 0, "7", 17, "Rock/o'neil song"},
      {"%G-%S", true, 2, "7", 17, "ROCK-LIVE"},
      {"%T", true, 0, "7", 17, "O'Neil Song"},
      {"%T", true, 1, "7", 17, "o'neil song"},
      {"%T (%Y)", false, 2, "7", 17, "o'neil song (1999)"},
  };
  // Each case builds a fresh window. The cases show case index 0 giving proper case, 1 lower and 2
  // upper, each applied only while chkCase is ticked.
  for (const auto& c : cases) {
    std::vector<TrackTag> records = tracks({"o'neil song"});
    records[0].Album = "Blue Hours";
    records[0].Artist = "Ann";
    records[0].Year = "1999";
    records[0].SubGenre = "live";
    records[0].Genre = c.genre;
    fill(records, {}, 2);
    class frmTag& t = editor();
    t.cmbTemplate->setEditText(c.templ);
    t.chkCase->setChecked(c.caseOn);
    // setChecked does not emit clicked, so the signal is emitted by hand for the window to see the
    // change.
    emit t.chkCase->clicked(c.caseOn);
    choose(t.cmbSetCase, c.caseRule);
    t.txtTrackPos->setText(c.track);
    // Recomputes the preview. The template's backslash shows as "/", genre 17 as "Rock", and track
    // "7" as "07".
    t.setRenTempl();
    EXPECT_EQ(t.txtExample[1]->text().toStdString(), c.name) << c.templ;
    delete &t;
  }
}

TEST_F(TagEditorEntries, ABadCharacterAsksForItsReplacementOnce) {
  fill(tracks({"One"}), {}, 2);
  class frmTag& t = editor();
  // The slash stays in the artist box. The question comes only when the preview builds a name.
  QTest::keyClicks(t.txtMtag[1], "AC/DC");
  prompter->answerInput("_");
  t.cmbTemplate->setEditText("%R");  // the preview is refreshed
  EXPECT_EQ(t.txtExample[1]->text().toStdString(), "AC_DC");
  t.cmbTemplate->setEditText("%R-%R");
  // The second preview reuses the stored "_" without asking, so only one prompt is recorded.
  EXPECT_EQ(t.txtExample[1]->text().toStdString(), "AC_DC-AC_DC");
  EXPECT_EQ(ReadIniValue("options", "bad_file_char", app().SettingsFile), "_");
  EXPECT_EQ(prompter->records().size(), 1u);
  EXPECT_EQ(prompter->records()[0].title, "Bad file re name character");
}

TEST_F(TagEditorEntries, AnEmptyTemplateAndTheLegend) {
  fill(tracks({"One"}), {}, 2);
  class frmTag& t = editor();
  t.cmbTemplate->setEditText("");
  prompter->answerBox(Answer::OK);
  // Leaving the template box empty warns and restores "%A-%T-%R", both in the box and in
  // tagChoices().
  leave(t.cmbTemplate);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, " Codes and or Characters are Required");
  EXPECT_EQ(t.cmbTemplate->currentText().toStdString(), "%A-%T-%R");
  EXPECT_EQ(tagChoices().Template, "%A-%T-%R");

  prompter->answerBox(Answer::OK);
  // The legend is a single message box of 32 lines.
  QTest::mouseClick(t.cmdTmpltLeg, Qt::LeftButton);
  const testsupport::PromptRecord legend = prompter->boxes().back();
  EXPECT_EQ(legend.title, "Template Codes");
  EXPECT_EQ(legend.icon, platform::Icon::Information);
  const std::vector<std::string> lines = platform::splitLines(legend.text);
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[0], "Type in your own Folder \\ File name Template characters,");
  EXPECT_EQ(lines[10], "%X = \xC2\xA9(Copyright)");
  EXPECT_EQ(lines[11], "%Z = \xC2\xAE(Registered Mark)");
  EXPECT_EQ(lines[22], "T is Track, P is Track number so %R-(%P) would be Track-(00).mp3");
  EXPECT_EQ(lines[31], " ensure resulting filenames are not all the same.");
}

TEST_F(TagEditorEntries, ChangingTheOutputFolder) {
  namespace fs = std::filesystem;
  const std::string chosen = root() + "Music";
  const std::string disc = root() + "cdrom";
  fs::create_directories(chosen);
  fs::create_directories(disc);
  // The mount table lists the disc folder as an iso9660 mount of /dev/sr0, so picking it counts as
  // picking the CD-ROM.
  testsupport::FakeMountTable mounts(
      testsupport::FakeMountTable::line("/", "ext4", "/dev/sda1") +
      testsupport::FakeMountTable::line(fs::canonical(disc).string(), "iso9660", "/dev/sr0"));
  fill(tracks({"One"}));
  class frmTag& t = editor();
  const std::string before = settings().OutputFolder;

  // The disc folder is refused with the CD-ROM box, and neither the setting nor the ini changes.
  prompter->answerFolder(disc + "/");
  prompter->answerBox(Answer::OK);
  QTest::mouseClick(t.cmdDestFold, Qt::LeftButton);
  EXPECT_EQ(prompter->records()[0].title, "Change the output Folder");
  EXPECT_EQ(prompter->records()[0].initial, root() + "out");
  EXPECT_EQ(prompter->boxes().at(0).text,
            "CD-ROM Cannot be used as a destination drive\r\n"
            "To send CD tracks to CDR use the CDR's program to go direct CD to CD\r\n"
            "To send MP3 tracks to CDR use the CDR's program to burn MP3 Data files");
  EXPECT_EQ(settings().OutputFolder, before);
  EXPECT_EQ(ReadIniValue("options", "destination_folder", app().SettingsFile), "");

  prompter->answerFolder(chosen);
  QTest::mouseClick(t.cmdDestFold, Qt::LeftButton);
  // A folder chosen without a trailing slash is stored, shown and saved with one added.
  EXPECT_EQ(settings().OutputFolder, chosen + "/");
  EXPECT_EQ(ReadIniValue("options", "destination_folder", app().SettingsFile), chosen + "/");
  EXPECT_EQ(t.lblDestFolder->text().toStdString(), chosen + "/");
  EXPECT_EQ(t.lblDestFolder->toolTip().toStdString(), chosen + "/");
}
