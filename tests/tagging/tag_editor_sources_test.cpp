// The tag editor's entry sources: the CD title database, a delimited text
// file, an MP3 file's tag and the entries saved last time, with the track
// picker and the entry chooser.
#include <filesystem>

#include "common/settings.h"
#include "support/cd_image.h"
#include "tag_editor_env.h"
#include "tagging/frmSelLookup.h"
#include "tagging/frmSortLookup.h"
#include "tagging/tag_entries.h"

using namespace corvane;
using platform::Answer;
using testsupport::writeFile;

namespace {

// Fixture for the source tests; its helpers write the cdplayer.ini, mount a disc image in E:,
// build records whose fields show what a source overwrites, and answer the track picker.
class TagEditorSources : public tagtest::TagEditorEnv {
 protected:
  // cdplayer.ini with the three-track disc "900" and a twelve-track disc.
  void writeCdPlayerIni(const std::string& genre900 = "Rock") {
    // Section "[900]" numbers its titles from key 0, so track 1 is "Intro". The genre is a
    // parameter so that one pass can use a genre name that is not in the list.
    std::string text = "[900]\r\nnumtracks=3\r\nartist=Ann\r\ntitle=Blue\r\nyear=1999\r\ngenre=" +
                       genre900 + "\r\n0=Intro\r\n1=Middle\r\n2=Outro\r\n\r\n";
    text += "[A12]\r\nnumtracks=12\r\nartist=Bo\r\ntitle=Twelve\r\n";
    // Keys 0 to 11 give titles "T1" to "T12", so key i names track i + 1; for example, key 3 gives
    // "T4".
    for (int i = 0; i < 12; ++i) text += std::to_string(i) + "=T" + std::to_string(i + 1) + "\r\n";
    // The file goes in the Windows folder, where the CD lookup buttons read it.
    writeFile(windowsFolder() + "cdplayer.ini", text);
  }

  // The image of a disc of three 75-sector tracks in drive E:, whose CD ID is 900.
  void discInE() {
    // Three tracks of 75 sectors each; the tests rely on this layout giving the CD ID "900" that
    // matches the first section.
    image = testsupport::WriteCdImage(root(), "disc", {75, 75, 75});
    // Drive E: is first mapped to the image's cue sheet and then registered with the editor, so a
    // lookup on E: reads this disc.
    testsupport::SetDrives({{"E:", image.cuePath}});
    editor().addLookupDrive("E:");
  }

  // Records whose entries a source must keep or replace.
  static std::vector<TrackTag> kept(int count) {
    // Each record has a file name, an "old" title, a "keep" comment, year 1980, genre 1 and
    // sub-genre "sub"; the tests compare against these values to tell replaced fields from kept
    // ones.
    std::vector<TrackTag> records;
    for (int i = 0; i < count; ++i) {
      TrackTag t;
      t.FileName = "file" + std::to_string(i) + ".wav";
      t.Title = "old " + std::to_string(i);
      t.Comment = "keep " + std::to_string(i);
      t.Year = "1980";
      t.Genre = 1;
      t.SubGenre = "sub";
      records.push_back(t);
    }
    return records;
  }

  // The user presses the picker's button after acting on it.
  void answerPicker(std::function<void(class frmSortLookup&)> act) {
    // The handler runs on the next modal window and casts it to the picker, so it must only be
    // queued when the picker is the next modal. The button is clicked after act, so act's
    // selection is what gets applied.
    prompter->answerModal([act](QWidget& w) {
      auto& picker = static_cast<class frmSortLookup&>(w);
      act(picker);
      QTest::mouseClick(picker.Command1, Qt::LeftButton);
    });
  }

  // Kept so that a test can eject the disc and load it again by its cue path.
  testsupport::CdImage image;
};

// Reads Label1[0] even while it is hidden; ThePickersCountsAndOrder shows that its text is kept up
// to date either way.
std::string labelText(class frmSortLookup& picker) { return picker.Label1[0]->text().toStdString(); }

}  // namespace

TEST_F(TagEditorSources, IniByCdCopiesTheDiscsEntryDirectly) {
  for (const char* genre : {"Rock", "Nu Gaze"}) {
    writeCdPlayerIni(genre);
    // Cleared on each pass so that the second pass reads the rewritten file, with its new genre,
    // instead of treating the file as already loaded.
    disc().CdPlayerIniLoaded = false;
    discInE();
    // Three files at tracks 1 to 3 match the disc's three tracks, so the entry is copied without a
    // chooser or a picker.
    fill(kept(3), {1, 2, 3});
    QTest::mouseClick(editor().cmdCDini[0], Qt::LeftButton);
    EXPECT_TRUE(prompter->records().empty()) << "no box, no window";
    EXPECT_EQ(disc().CurrentCDID, "900");
    const std::vector<TrackTag>& r = tables().trackTags;
    EXPECT_EQ(recordTitles(), (std::vector<std::string>{"Intro", "Middle", "Outro"}));
    EXPECT_EQ(titleLines(), recordTitles());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r[i].TrackPos, i + 1);
      EXPECT_EQ(r[i].Artist, "Ann");
      EXPECT_EQ(r[i].Album, "Blue");
      EXPECT_EQ(r[i].Year, "1999");
      EXPECT_EQ(r[i].Comment, "keep " + std::to_string(i)) << "comments stay";
      EXPECT_EQ(r[i].FileName, "file" + std::to_string(i) + ".wav");
    }
    // "Rock" is in the genre list and becomes 17, which TagEditorWindow shows is Rock's value. "Nu
    // Gaze" is not in the list, so it becomes kGenreOther and is carried in the sub-genre,
    // replacing "sub".
    if (std::string(genre) == "Rock") {
      EXPECT_EQ(r[0].Genre, 17);
      EXPECT_EQ(r[0].SubGenre, "sub") << "a known genre leaves the sub-genre";
    } else {
      EXPECT_EQ(r[0].Genre, kGenreOther);
      EXPECT_EQ(r[0].SubGenre, "Nu Gaze");
    }
    EXPECT_EQ(editor().lstFiles->currentRow(), 0);
    EXPECT_EQ(editor().txtMtag[0]->text().toStdString(), "Intro");
    // Each pass deletes the editor, so the next editor() call builds a fresh one.
    delete &editor();
  }
}

TEST_F(TagEditorSources, MoreTitlesThanFilesGoThroughThePicker) {
  writeCdPlayerIni();
  // Five files at tracks 2, 4, 6, 8 and 12, so the twelve-track entry has more titles than there
  // are files.
  fill(kept(5), {2, 4, 6, 8, 12});
  prompter->answerModal([](QWidget& w) {
    auto& chooser = static_cast<class frmSelLookup&>(w);
    EXPECT_EQ(chooser.windowTitle().toStdString(), "cdplayer.ini entries");
    EXPECT_EQ(chooser.cmbCDiniList[0]->currentIndex(), 0) << "opens on the first entry";
    // The second album in the list belongs to the twelve-track entry "A12".
    choose(chooser.cmbCDiniList[1], 1);
    QTest::mouseClick(chooser.Command1, Qt::LeftButton);
  });
  answerPicker([](class frmSortLookup& picker) {
    EXPECT_EQ(picker.windowTitle().toStdString(), "Tracks to use");
    EXPECT_EQ(picker.lstTracks->count(), 12);
    // Each row is a file's track minus one: track 2 is row 1, and track 12 is row 11.
    EXPECT_EQ(chosenRows(picker), (std::vector<int>{1, 3, 5, 7, 11})) << "by the files' tracks";
    EXPECT_EQ(labelText(picker), "Files to tag =5 / Tags selected =5");
    EXPECT_EQ(picker.Command1->text().toStdString(), "Done");
    // This makes six rows selected for five files, so the button reads "Un-Matched". The result
    // below still takes rows 0, 1, 3, 5 and 7: rows are taken in list order, the first five
    // selected ones, and row 11 ("T12") is dropped.
    picker.lstTracks->item(0)->setSelected(true);  // chosen last, first in the list
    EXPECT_EQ(picker.Command1->text().toStdString(), "Un-Matched");
  });
  QTest::mouseClick(editor().cmdCDini[1], Qt::LeftButton);
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"T1", "T2", "T4", "T6", "T8"}));
  EXPECT_EQ(titleLines(), recordTitles());
  std::vector<int> tracks;
  for (const TrackTag& r : tables().trackTags) tracks.push_back(r.TrackPos);
  // Track positions follow the rows taken, row + 1, replacing each file's own track.
  EXPECT_EQ(tracks, (std::vector<int>{1, 2, 4, 6, 8}));
  // Section "A12" has no genre key, so every record gets kGenreNone rather than keeping genre 1.
  EXPECT_EQ(tables().trackTags[0].Genre, kGenreNone) << "the entry has no genre";
  EXPECT_EQ(tables().trackTags[4].Comment, "keep 4");
}

TEST_F(TagEditorSources, NoDiscLetsTheUserChooseAnEntry) {
  writeCdPlayerIni();
  discInE();
  // With the disc ejected, the lookup finds no CD ID and falls back to the "no CD" notice and the
  // question.
  ASSERT_TRUE(platform::EjectDevice(image.cuePath));
  fill(kept(3));
  const std::vector<TrackTag> before = tables().trackTags;
  const std::string noCd = "NO CD found in E: Drive";
  const std::string question =
      "NO System CD Player List info found for the\r\nCD ID# in E: Drive\r\n\r\n"
      "Do you want to choose an entry manually\r\nfrom the cdplayer.ini ?";

  // No: nothing more. The real question: Esc and its close boxes leave it
  // open.
  prompter->tryClosingQuestions();
  // Queued in order: OK for the "no CD" notice, then No for the question.
  prompter->answerBox(Answer::OK);
  prompter->answerBox(Answer::No);
  QTest::mouseClick(editor().cmdCDini[0], Qt::LeftButton);
  EXPECT_TRUE(prompter->closedOnlyByAnAnswer());
  ASSERT_EQ(prompter->boxes().size(), 2u);
  EXPECT_EQ(prompter->boxes()[0].text, noCd);
  EXPECT_EQ(prompter->boxes()[0].title, "Corvane");
  EXPECT_EQ(prompter->boxes()[1].text, question);
  EXPECT_EQ(prompter->boxes()[1].icon, platform::Icon::Question);

  // Yes opens the chooser; its lists follow each other; closing it takes nothing.
  prompter->answerBox(Answer::OK);
  prompter->answerBox(Answer::Yes);
  prompter->answerModal([](QWidget& w) {
    auto& chooser = static_cast<class frmSelLookup&>(w);
    // Choosing the second album moves the artist list to the same entry and shows that entry's CD
    // ID and its twelve tracks; choosing the first artist moves everything back.
    choose(chooser.cmbCDiniList[1], 1);
    EXPECT_EQ(chooser.cmbCDiniList[0]->currentIndex(), 1);
    EXPECT_EQ(chooser.cmbCDiniList[0]->currentText().toStdString(), "Bo");
    EXPECT_EQ(chooser.lblCDID->text().toStdString(), "A12");
    EXPECT_EQ(chooser.lstTracks->count(), 12);
    choose(chooser.cmbCDiniList[0], 0);
    EXPECT_EQ(chooser.cmbCDiniList[1]->currentText().toStdString(), "Blue");
    EXPECT_EQ(chooser.lblCDID->text().toStdString(), "900");
    EXPECT_EQ(chooser.lstTracks->item(2)->text().toStdString(), "Outro");
    w.close();
  });
  // Closing the chooser applies no entry, so the old titles stay.
  QTest::mouseClick(editor().cmdCDini[0], Qt::LeftButton);
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"old 0", "old 1", "old 2"}));
  EXPECT_EQ(titleLines(), recordTitles());

  // Esc backs out as well; OK untouched applies the entry it opened on.
  prompter->answerBox(Answer::OK);
  prompter->answerBox(Answer::Yes);
  prompter->answerModal([](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); });
  QTest::mouseClick(editor().cmdCDini[0], Qt::LeftButton);
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"old 0", "old 1", "old 2"}));
  prompter->answerBox(Answer::OK);
  prompter->answerBox(Answer::Yes);
  // Clicking OK without touching the lists applies the first entry, "900", whose three titles fit
  // the three files.
  prompter->answerModal([](QWidget& w) {
    QTest::mouseClick(static_cast<class frmSelLookup&>(w).Command1, Qt::LeftButton);
  });
  QTest::mouseClick(editor().cmdCDini[0], Qt::LeftButton);
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"Intro", "Middle", "Outro"}));
  // The disc is loaded again so that the ejected state does not carry past this test.
  platform::LoadDevice(image.cuePath);
}

TEST_F(TagEditorSources, NoCdPlayerIni) {
  // writeCdPlayerIni is not called here, so no cdplayer.ini exists.
  fill(kept(1));
  prompter->answerBox(Answer::OK);
  QTest::mouseClick(editor().cmdCDini[1], Qt::LeftButton);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, "NO System CD Player List file found (cdplayer.ini)");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::None);
}

TEST_F(TagEditorSources, TextFileRowsForTheFilesTracks) {
  std::string csv = "Title,Artist,Genre\r\n";
  // The header names Title, Artist and Genre; rows "Row 1" to "Row 10" follow in file order.
  for (int k = 1; k <= 10; ++k) csv += "Row " + std::to_string(k) + ",Ann,Rock\r\n";
  writeFile(root() + "out/tags.csv", csv);
  for (Answer deselect : {Answer::Yes, Answer::No}) {
    // Files at tracks 2, 3, 7 and 9; the picker preselects rows 1, 2, 6 and 8, giving "Row 2",
    // "Row 3", "Row 7" and "Row 9".
    fill(kept(4), {2, 3, 7, 9});
    class frmTag& t = editor();
    t.chkTagAllTracks[3]->setChecked(true);
    prompter->tryClosingQuestions();  // the real question
    // Queued in order: OK for the header notice, the file to open, the picker, then the "Same
    // Entry warning" answer.
    prompter->answerBox(Answer::OK);
    prompter->answerOpen(root() + "out/tags.csv");
    answerPicker([](class frmSortLookup& picker) {
      EXPECT_EQ(chosenRows(picker), (std::vector<int>{1, 2, 6, 8}));
      EXPECT_EQ(labelText(picker), "Files to tag =4 / Tags selected =4");
    });
    prompter->answerBox(deselect);
    QTest::mouseClick(t.cmdSampCSV, Qt::LeftButton);
    const std::vector<testsupport::PromptRecord> records = prompter->records();
    EXPECT_EQ(records[0].text,
              "Text file must contain header names the same as Tag entry caption names.\r\n\r\n"
              "Title,Artist,Album,Genre,SubGenre,Year,Comment");
    EXPECT_EQ(records[0].title, "Importing Text");
    EXPECT_EQ(records[1].title, "Open delimited text file");
    EXPECT_EQ(records[1].text,
              "CSV Comma seperated values (*.csv)|*.csv|Tab delimited values (*.txt)|*.txt");
    EXPECT_EQ(records[1].initial, root() + "out/");
    EXPECT_EQ(records.back().title, "Same Entry warning");
    EXPECT_TRUE(prompter->closedOnlyByAnAnswer());
    // Yes to the warning unchecks the box, and No leaves it checked.
    EXPECT_EQ(t.chkTagAllTracks[3]->isChecked(), deselect == Answer::No);
    EXPECT_EQ(recordTitles(), (std::vector<std::string>{"Row 2", "Row 3", "Row 7", "Row 9"}));
    EXPECT_EQ(titleLines(), recordTitles());
    const TrackTag& r = tables().trackTags[0];
    EXPECT_EQ(r.Artist, "Ann");
    EXPECT_EQ(r.Genre, 17);
    EXPECT_EQ(r.Year, "1980") << "no column names the year: it stays";
    EXPECT_EQ(r.Comment, "keep 0");
    EXPECT_EQ(r.FileName, "file0.wav");
    delete &t;
    // A new prompter for each pass, so records() starts empty and its indexes match this pass's
    // boxes.
    prompter.reset();
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }
}

TEST_F(TagEditorSources, TextFilesThatCannotFill) {
  writeFile(root() + "names.csv", "Name,Singer\r\nA,B\r\n");
  writeFile(root() + "empty.txt", "Title\tArtist\r\n\r\n");
  // The header line plus kMaxImportBytes bytes makes the file larger than the limit.
  writeFile(root() + "big.csv", "Title\r\n" + std::string(kMaxImportBytes, 'x'));
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {root() + "names.csv",
       "The header line of names.csv names no tag entry.\r\n\r\n"
       "Title,Artist,Album,Genre,SubGenre,Year,Comment"},
      {root() + "empty.txt", "The file empty.txt holds no row of entries below its header line."},
      {root() + "big.csv",
       "The file big.csv is larger than 4 MB, too large for a list of tag entries."},
      {root() + "gone.csv", "The file gone.csv cannot be read."},
  };
  fill(kept(2));
  for (const auto& c : cases) {
    // Each case queues three answers: OK for the header notice, the path to open, and OK for the
    // error box, which is expected last.
    prompter->answerBox(Answer::OK);
    prompter->answerOpen(c.path);
    prompter->answerBox(Answer::OK);
    QTest::mouseClick(editor().cmdSampCSV, Qt::LeftButton);
    EXPECT_EQ(prompter->boxes().back().text, c.text);
    EXPECT_EQ(prompter->boxes().back().icon, platform::Icon::Exclamation);
  }
  // Cancelled: no more than the notice.
  prompter->answerBox(Answer::OK);
  // An empty path stands for a cancelled open dialog; no error box follows, so none is queued.
  prompter->answerOpen("");
  QTest::mouseClick(editor().cmdSampCSV, Qt::LeftButton);
  // Closing the picker takes no row.
  writeFile(root() + "good.csv", "Title\r\nA\r\nB\r\n");
  prompter->answerBox(Answer::OK);
  prompter->answerOpen(root() + "good.csv");
  // Closing the picker instead of clicking its button takes no row, so both old titles stay.
  prompter->answerModal([](QWidget& w) { w.close(); });
  QTest::mouseClick(editor().cmdSampCSV, Qt::LeftButton);
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"old 0", "old 1"}));
  EXPECT_EQ(titleLines(), recordTitles());
}

TEST_F(TagEditorSources, TheTagOfAnMp3File) {
  // The tagged file has only an ID3v1 tag, holding title, artist, album, year, comment, genre and
  // track.
  const std::string tagged = makeMp3(root() + "tagged.mp3", {"--tt", "Song", "--ta", "Ann",
                                                             "--tl", "Blue", "--ty", "2001",
                                                             "--tc", "Live", "--tg", "Rock",
                                                             "--tn", "9", "--id3v1-only"});
  const std::string plain = makeMp3(root() + "plain.mp3", {});
  for (Answer across : {Answer::Yes, Answer::No}) {
    fill(kept(3));
    // Selects the second file, the one that takes the tag when the answer is No.
    clickLine(editor().lstFiles, 1);
    prompter->tryClosingQuestions();  // the real question
    prompter->answerOpen(tagged);
    // Yes applies the tag to every record, and No applies it only to the selected record (index
    // 1).
    prompter->answerBox(across);
    QTest::mouseClick(editor().cmdSampMP3, Qt::LeftButton);
    EXPECT_TRUE(prompter->closedOnlyByAnAnswer());
    EXPECT_EQ(prompter->records()[0].title, "Scan an MP3 File");
    EXPECT_EQ(prompter->records()[0].text, "MP3 File (*.mp3)|*.mp3");
    EXPECT_EQ(prompter->records()[0].initial, std::filesystem::current_path().string());
    EXPECT_EQ(prompter->boxes()[0].title, "Tags found in MP3");
    for (int i = 0; i < 3; ++i) {
      const TrackTag& r = tables().trackTags[i];
      // takes is true for the records that receive the tag; the others keep their values from
      // kept().
      const bool takes = across == Answer::Yes || i == 1;
      EXPECT_EQ(r.Artist, takes ? "Ann" : "") << i;
      EXPECT_EQ(r.Album, takes ? "Blue" : "") << i;
      EXPECT_EQ(r.Year, takes ? "2001" : "1980") << i;
      EXPECT_EQ(r.Comment, takes ? "Live" : "keep " + std::to_string(i)) << i;
      EXPECT_EQ(r.Genre, takes ? 17 : 1) << i;
      EXPECT_EQ(r.Title, "old " + std::to_string(i)) << "titles stay";
      EXPECT_EQ(r.TrackPos, 0) << "track numbers stay";
    }
    EXPECT_EQ(editor().txtMtag[1]->text().toStdString(), "Ann") << "the selected file shown";
    // After the scan the editor's working tag is empty, so nothing of the scanned tag is left
    // behind.
    EXPECT_EQ(tables().id3Tag.Artist, "");
    delete &editor();
    prompter.reset();
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }

  fill(kept(2));
  prompter->answerOpen(plain);
  prompter->answerBox(Answer::OK);
  QTest::mouseClick(editor().cmdSampMP3, Qt::LeftButton);
  // The file has no tag, so a box reports this and no record changes.
  EXPECT_EQ(prompter->boxes().back().text, "No ID3 tag found in plain.mp3");
  EXPECT_EQ(tables().trackTags[0].Comment, "keep 0") << "nothing changes";
  EXPECT_EQ(tables().trackTags[0].Genre, 1);
}

TEST_F(TagEditorSources, RecallTheEntriesSavedLastTime) {
  auto saved = [](int count) {
    std::vector<TrackTag> entries;
    for (int i = 0; i < count; ++i) {
      TrackTag t;
      t.Title = "Saved " + std::to_string(i);
      t.Artist = "Ann";
      t.Genre = kGenreNone;
      t.SubGenre = "Trip-Hop";
      t.TrackPos = static_cast<int16_t>(i + 1);
      entries.push_back(t);
    }
    return entries;
  };
  // Fewer entries than files: the first records take them, no picker.
  ASSERT_TRUE(SaveTagEntries(saved(10)));
  fill(kept(12));
  QTest::mouseClick(editor().cmdSavedTags, Qt::LeftButton);
  EXPECT_TRUE(prompter->records().empty());
  const std::vector<TrackTag>& r = tables().trackTags;
  EXPECT_EQ(r[9].Title, "Saved 9");
  EXPECT_EQ(r[9].Genre, kGenreNone) << "no genre comes back as none";
  EXPECT_EQ(r[9].SubGenre, "Trip-Hop");
  EXPECT_EQ(r[9].TrackPos, 10);
  // The whole saved entry replaces the record, so its empty comment replaces "keep 9"; only the
  // file name stays.
  EXPECT_EQ(r[9].Comment, "") << "the saved entry whole";
  EXPECT_EQ(r[9].FileName, "file9.wav");
  EXPECT_EQ(r[10].Title, "old 10");
  EXPECT_EQ(r[11].Comment, "keep 11");
  EXPECT_EQ(titleLines(), recordTitles()) << "a line for each file";
  EXPECT_TRUE(tables().tagImport.empty());
  delete &editor();

  // More entries than files: all offered, the first ones in list order taken.
  ASSERT_TRUE(SaveTagEntries(saved(12)));
  fill(kept(10));
  answerPicker([](class frmSortLookup& picker) {
    EXPECT_EQ(picker.lstTracks->count(), 12);
    // With more entries than files, every row starts selected: 12 tags for 10 files.
    EXPECT_EQ(chosenRows(picker).size(), 12u) << "all chosen";
    EXPECT_EQ(labelText(picker), "Files to tag =10 / Tags selected =12");
    // Deselecting row 0 leaves rows 1 to 11; the first ten of these in list order ("Saved 1" to
    // "Saved 10") are applied, and "Saved 11" is left out.
    picker.lstTracks->item(0)->setSelected(false);
  });
  QTest::mouseClick(editor().cmdSavedTags, Qt::LeftButton);
  EXPECT_EQ(tables().trackTags[0].Title, "Saved 1");
  EXPECT_EQ(tables().trackTags[9].Title, "Saved 10");
  EXPECT_EQ(titleLines(), recordTitles());

  // Nothing saved.
  writeFile(appFolder() + "cvtag.dat", " \r\n\r\n");
  prompter->answerBox(Answer::OK);
  QTest::mouseClick(editor().cmdSavedTags, Qt::LeftButton);
  EXPECT_EQ(prompter->boxes().back().text, "No saved tag information to recall");
  EXPECT_EQ(prompter->boxes().back().title, "Recall tags");
  EXPECT_EQ(tables().trackTags[0].Title, "Saved 1");
}

TEST_F(TagEditorSources, ThePickersCountsAndOrder) {
  writeFile(root() + "out/tags.csv", "Title\r\nA\r\nB\r\nC\r\nD\r\n");
  // Track 0 matches no row, so the picker starts with nothing selected.
  fill(kept(2), {0, 0});
  prompter->answerBox(Answer::OK);
  prompter->answerOpen(root() + "out/tags.csv");
  answerPicker([](class frmSortLookup& picker) {
    EXPECT_EQ(labelText(picker), "Files to tag =2 / Tags selected =0") << "none preselected";
    // While the count differs from the file count, Label1[0] is hidden and Label1[1] is shown in
    // red; at an equal count the two swap.
    EXPECT_TRUE(picker.Label1[0]->isHidden());
    EXPECT_FALSE(picker.Label1[1]->isHidden());
    EXPECT_EQ(picker.Label1[1]->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(picker.Command1->text().toStdString(), "Un-Matched");
    // One row selected for two files still reads "Un-Matched"; two read "Done", and three read
    // "Un-Matched" again.
    picker.lstTracks->item(3)->setSelected(true);
    EXPECT_EQ(picker.Command1->text().toStdString(), "Un-Matched") << "one fewer";
    picker.lstTracks->item(1)->setSelected(true);
    EXPECT_EQ(labelText(picker), "Files to tag =2 / Tags selected =2");
    EXPECT_FALSE(picker.Label1[0]->isHidden());
    EXPECT_TRUE(picker.Label1[1]->isHidden());
    EXPECT_EQ(picker.Label1[0]->palette().color(QPalette::WindowText),
              picker.palette().color(QPalette::WindowText));
    EXPECT_EQ(picker.Command1->text().toStdString(), "Done");
    picker.lstTracks->item(0)->setSelected(true);
    EXPECT_EQ(picker.Command1->text().toStdString(), "Un-Matched") << "one more";
  });
  QTest::mouseClick(editor().cmdSampCSV, Qt::LeftButton);
  // Rows 0, 1 and 3 are selected; the first two in list order give "A" and "B", and "D" is
  // ignored.
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"A", "B"})) << "list order, extras ignored";
}
