// The real tag editor as the main window reaches it: filled by the load and
// the collector, shown before a run, and its Cancel Run and folder button
// acting on the main window's jobs, menus and label.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "common/cd_id.h"
#include "common/handover.h"
#include "common/lookup_settings.h"
#include "engine/intake.h"
#include "engine/tag_editor_window.h"
#include "engine_fixture.h"
#include "support/cd_image.h"
#include "support/wav_writer.h"
#include "tagging/frmTag.h"

using corvane::frmTag;
using corvane::run;
using corvane::settings;
using corvane::tables;
using platform::Answer;
using testsupport::readFile;

namespace {

// Fixture that hands a real TagEditorWindow to the engine, so the main window's jobs, menus and
// labels and the frmTag form are exercised together rather than through a fake editor.
class TagEditorTest : public EngineTest {
 protected:
  // The editor is registered before initForm runs. TearDown clears the registration before the
  // member editor is destroyed, so the engine is never left with a pointer to a dead object.
  void SetUp() override {
    EngineTest::SetUp();
    encoderChosen();
    corvane::setTagEditor(&editor);
    window().initForm();  // sets MainFormActive, tool tips off
  }

  void TearDown() override {
    corvane::setTagEditor(nullptr);
    // Checked first so that teardown deletes the form only when a test actually loaded it.
    if (corvane::frmTagLoaded()) delete &frmTag();
    // Other top-level windows are collected in QPointers before any is deleted. If deleting one
    // destroys another, that pointer becomes null and its delete does nothing. The main window is
    // left for EngineTest::TearDown.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &window()) windows.emplace_back(w);
    for (QPointer<QWidget>& w : windows) delete w.data();
    EngineTest::TearDown();
  }

  // Three jobs of a run about to start, its second the current one.
  void runAboutToStart(int jobIndex = 1) {
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
      window().addJob(0, root() + name, corvane::kJobFile);
      window().lstPath->addItem(name);
    }
    run().JobIndex = jobIndex;
    run().JobCount = 3;
    run().RunBusy = true;
    window().mnuStop->setEnabled(true);
    for (QAction* menu : {window().mnuRip, window().mnuEnc, window().mnuSetEnc,
                          window().mnuOptions})
      menu->setEnabled(false);
    tables().trackTags.assign(3, corvane::TrackTag{});
    tables().trackTags[0].Title = "First";
  }

  // Checks everything Cancel Run must undo. Both job lists are empty, Stop is off, the other menus
  // are back on and the run is no longer busy. JobIndex equals JobCount, so no job counts as
  // pending, and TagCancelled is set.
  void expectIdle() {
    EXPECT_EQ(window().cmbPath[0]->count(), 0);
    EXPECT_EQ(window().lstPath->count(), 0);
    EXPECT_FALSE(window().mnuStop->isEnabled());
    for (QAction* menu : {window().mnuRip, window().mnuEnc, window().mnuSetEnc,
                          window().mnuOptions})
      EXPECT_TRUE(menu->isEnabled()) << menu->objectName().toStdString();
    EXPECT_FALSE(run().RunBusy);
    EXPECT_EQ(run().JobIndex, run().JobCount);
    EXPECT_TRUE(run().TagCancelled);
  }

  // The editor the engine reaches through setTagEditor. It lives as long as the fixture.
  corvane::TagEditorWindow editor;
};

}  // namespace

// The load alone fills all 126 genres. The device table's second letter is written as "F" without
// a colon, yet it shows as "F:" in row 1 of the lookup box, which shows that the letters are
// normalised.
TEST_F(TagEditorTest, TheLoadFillsTheGenresAndTheDevicesTheDrives) {
  EXPECT_EQ(frmTag().cmbGenreSorted->count(), 126);
  writeSettings({"[options]", "enc_disp=LAME", "[devices]", "num=2", "logical_1=E:",
                 "device_name_1=one", "device_id_1=1", "logical_2=F",
                 "device_name_2=two", "device_id_2=2"});
  window().loadDevices();
  ASSERT_EQ(frmTag().cmbCDlook->count(), 2);
  EXPECT_EQ(frmTag().cmbCDlook->itemText(1).toStdString(), "F:");
}

TEST_F(TagEditorTest, CancelRunSavesWhatTheUserKeeps) {
  const std::string handOver = corvane::HandOverFile();
  const std::string entries = appFolder() + "cvtag.dat";
  // All four pairs of answers are tried. The first box answered is the one about jobs and the
  // second is the one about tags.
  for (Answer jobs : {Answer::Yes, Answer::No}) {
    for (Answer tags : {Answer::Yes, Answer::No}) {
      const std::string what = std::string(jobs == Answer::Yes ? "jobs " : "") +
                               (tags == Answer::Yes ? "tags" : "");
      // Both files are removed and the flags reset each time, so output from an earlier pass
      // cannot satisfy a later check.
      std::filesystem::remove(handOver);
      std::filesystem::remove(entries);
      run().ListSaved = false;
      run().TagCancelled = false;
      runAboutToStart();
      prompter->answerBox(jobs);
      prompter->answerBox(tags);
      QTest::mouseClick(frmTag().cmdCancel, Qt::LeftButton);
      // With JobIndex 1, only b.wav and c.wav are still pending, so the hand-over file holds
      // exactly those two paths, each ending in CRLF.
      if (jobs == Answer::Yes)
        EXPECT_EQ(readFile(handOver), root() + "b.wav\r\n" + root() + "c.wav\r\n") << what;
      else
        EXPECT_FALSE(std::filesystem::exists(handOver)) << what;
      EXPECT_EQ(run().ListSaved, jobs == Answer::Yes) << what;
      // One line is written per entry of trackTags, three in all, and only the first carries the
      // title "First".
      if (tags == Answer::Yes)
        EXPECT_EQ(readFile(entries), "%%%255%%First%0%%\r\n%%%255%%%0%%\r\n%%%255%%%0%%\r\n") << what;
      else
        EXPECT_FALSE(std::filesystem::exists(entries)) << what;
      expectIdle();
      EXPECT_TRUE(frmTag().isHidden());
    }
  }
}

// JobIndex 3 equals JobCount, so no job remains. Answering Yes to the jobs box still creates the
// hand-over file, but it is empty.
TEST_F(TagEditorTest, NoJobLeftSavesAnEmptyList) {
  runAboutToStart(3);
  prompter->answerBox(Answer::Yes);
  prompter->answerBox(Answer::No);
  QTest::mouseClick(frmTag().cmdCancel, Qt::LeftButton);
  EXPECT_TRUE(std::filesystem::exists(corvane::HandOverFile()));
  EXPECT_EQ(readFile(corvane::HandOverFile()), "");
}

// Closing the editor by its close box posts Cancel Run, which asks its two boxes. Closing the main
// window also closes the editor, but asks nothing, so the box count stays at 2.
TEST_F(TagEditorTest, TheCloseBoxCancelsTheRunTheMainWindowsCloseDoesNot) {
  runAboutToStart();
  frmTag().show();
  prompter->answerBox(Answer::No);
  prompter->answerBox(Answer::No);
  frmTag().close();
  QCoreApplication::sendPostedEvents();  // Cancel Run asks from the event loop
  EXPECT_EQ(prompter->boxes().size(), 2u);
  expectIdle();
  ASSERT_TRUE(corvane::frmTagLoaded()) << "hidden, still loaded";
  EXPECT_TRUE(frmTag().isHidden());

  QPointer<QWidget> tagWindow(&frmTag());
  frmTag().show();
  window().show();
  window().close();  // its unload closes the editor; nothing is asked
  QCoreApplication::sendPostedEvents();
  // The first sendPostedEvents call runs the posted close. This second call processes the deferred
  // deletes, after which the QPointer to the form must be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(prompter->boxes().size(), 2u);
  EXPECT_TRUE(tagWindow.isNull()) << "unloaded with the main window";
}

// Runs once with Done and once with Cancel. In both cases the two handed-over files fill the
// editor, each title comes from the file name without its extension ("one.wav" becomes "one"), and
// the typed artist "Ann" lands in trackTags[0].
TEST_F(TagEditorTest, TheCollectorShowsTheEditorBeforeTheRun) {
  testsupport::FakeRunSteps steps;
  settings().TagFiles = true;
  settings().TagInternally = true;
  const std::string one = root() + "one.wav", two = root() + "two.wav";
  testsupport::writeWav(one, std::vector<int16_t>(200, 0));
  testsupport::writeWav(two, std::vector<int16_t>(200, 0));
  for (bool start : {true, false}) {
    // Cleared so that each pass checks only the steps it caused itself.
    steps.calls.clear();
    handOver(one + "\r\n" + two + "\r\n");
    prompter->answerModal([&](QWidget& w) {
      // The elaborated "class" keyword is required, because the using-declaration makes frmTag
      // name the accessor function in this scope.
      auto& t = static_cast<class corvane::frmTag&>(w);
      EXPECT_EQ(t.lstFiles->count(), 2);
      EXPECT_EQ(t.lstFiles->item(1)->text().toStdString(), "two.wav");
      EXPECT_EQ(t.lstTitles->item(0)->text().toStdString(), "one");
      EXPECT_EQ(t.lstFiles->currentRow(), 0);
      EXPECT_EQ(t.txtMtag[0]->text().toStdString(), "one") << "a file brings its name as title";
      EXPECT_EQ(t.cmbTagAction->currentText().toStdString(), "Tag files only");
      EXPECT_EQ(t.lblDestFolder->text().toStdString(), settings().OutputFolder);
      QTest::keyClicks(t.txtMtag[1], "Ann");
      if (start) {
        QTest::mouseClick(t.cmdDone, Qt::LeftButton);
      } else {
        prompter->answerBox(Answer::No);
        prompter->answerBox(Answer::No);
        QTest::mouseClick(t.cmdCancel, Qt::LeftButton);
      }
    });
    window().collectIt();
    EXPECT_EQ(tables().trackTags[0].Artist, "Ann");
    if (start) {
      // Done starts the run, and the first job's EncWave is its only step. endRun finishes it
      // before the next pass.
      EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + one});
      EXPECT_TRUE(run().RunBusy);
      endRun();
    } else {
      EXPECT_TRUE(steps.calls.empty());
      expectIdle();
    }
  }
}

// A name that is not UTF-8 shows in the tag editor as in the main window,
// its title too.
TEST_F(TagEditorTest, ANameThatIsNotUtf8ShowsAsInTheMainWindow) {
  // The file name's bytes are not valid UTF-8. The editor's list must show the same text as the
  // main window's list, and the title is that text without ".wav".
  testsupport::FakeRunSteps steps;
  settings().TagFiles = true;
  settings().TagInternally = true;
  const std::string file = root() + "\xE9t\xE9.wav";
  testsupport::writeWav(file, std::vector<int16_t>(200, 0));
  handOver(file + "\r\n");
  prompter->answerModal([&](QWidget& w) {
    auto& t = static_cast<class corvane::frmTag&>(w);
    ASSERT_EQ(t.lstFiles->count(), 1);
    EXPECT_EQ(t.lstFiles->item(0)->text(), window().lstPath->item(0)->text());
    EXPECT_EQ(t.lstFiles->item(0)->text().toStdString(), "\xC3\xA9t\xC3\xA9.wav");
    EXPECT_EQ(t.lstTitles->item(0)->text().toStdString(), "\xC3\xA9t\xC3\xA9");
    QTest::mouseClick(t.cmdDone, Qt::LeftButton);
  });
  window().collectIt();
  EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + file});
  endRun();
}

TEST_F(TagEditorTest, ARunOfFilesOnlyListsTheCdDrivesInTheEditor) {
  // A run of files needs no CD drive, yet the editor's lookup drive box lists
  // the drives of the device table, read without a word, and "freedb" is on
  // for a drive that holds a disc. Without a device table the box stays
  // empty, "freedb" is off, and nothing asks for the tester.
  testsupport::FakeRunSteps steps;
  settings().TagFiles = true;
  settings().TagInternally = true;
  standInTester();
  testsupport::writeFile(corvane::LookupSettingsFile(),
                         "[SavedSettings]\r\nserver=freedb.localhost:1\r\n");
  const testsupport::CdImage image = testsupport::WriteCdImage(root(), "disc", {75, 75, 75});
  testsupport::SetDrives({{"E:", image.cuePath}});
  const std::string one = root() + "one.wav";
  testsupport::writeWav(one, std::vector<int16_t>(200, 0));
  for (bool table : {true, false}) {
    SCOPED_TRACE(table ? "a device table" : "no device table");
    // The form is deleted and DevicesLoaded cleared on each pass, so the editor is rebuilt and the
    // device table read afresh.
    if (corvane::frmTagLoaded()) delete &frmTag();
    corvane::disc().DevicesLoaded = false;
    if (table)
      writeSettings({"[options]", "enc_disp=LAME", "[devices]", "num=1", "logical_1=E:",
                     "device_name_1=disc", "device_id_1=0"});
    else
      writeSettings({"[options]", "enc_disp=LAME"});
    handOver(one + "\r\n");
    prompter->answerModal([&](QWidget& w) {
      auto& t = static_cast<class corvane::frmTag&>(w);
      EXPECT_EQ(t.cmbCDlook->count(), table ? 1 : 0);
      EXPECT_EQ(t.cmbCDlook->currentText().toStdString(), table ? "E:" : "");
      EXPECT_TRUE(t.cmdFDB->isVisible());
      EXPECT_EQ(t.cmdFDB->isEnabled(), table);
      QTest::mouseClick(t.cmdDone, Qt::LeftButton);
    });
    window().collectIt();
    EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + one});
    // No box is asked and the tester is never started, with or without a device table.
    EXPECT_TRUE(prompter->boxes().empty());
    EXPECT_EQ(testerStarts(), 0);
    endRun();
    steps.calls.clear();
  }
}

TEST_F(TagEditorTest, TheLookupDriveIsTheDriveOfTheInstance) {
  // Two drives in the device table, E: and F:, with different discs. "New
  // inst" numbers an extra instance by its drive's row, and that instance
  // rips its own drive: its editor looks at that drive and its disc, as the
  // first instance's looks at the first drive. An instance whose number
  // names no drive has no disc to look up.
  const testsupport::CdImage e = testsupport::WriteCdImage(root(), "e", {75, 75, 75});
  const testsupport::CdImage f = testsupport::WriteCdImage(root(), "f", {150, 75, 75, 75});
  testsupport::SetDrives({{"E:", e.cuePath}, {"F:", f.cuePath}});
  testsupport::writeFile(corvane::LookupSettingsFile(),
                         "[SavedSettings]\r\nserver=freedb.localhost:1\r\n");
  writeSettings({"[options]", "enc_disp=LAME", "[devices]", "num=2", "logical_1=E:",
                 "device_name_1=e", "device_id_1=0", "logical_2=F:", "device_name_2=f",
                 "device_id_2=1"});
  // The two discs must give different ids, or the CurrentCDID check could not tell which drive was
  // read. The images differ in their track lists.
  ASSERT_NE(corvane::GetCDID("E:"), corvane::GetCDID("F:"));
  const struct {
    const char* name;
    bool extra;
    const char* number;
    const char* drive;
  } cases[] = {
      {"the first instance", false, "", "E:"},
      {"the extra instance of drive 1", true, "1", "F:"},
      {"an extra instance of no drive", true, "5", ""},
  };
  // The instance number counts rows from zero: "1" picks the second row, F:. "5" names no row, so
  // the lookup box still lists both drives but selects none, and lookup is disabled.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (corvane::frmTagLoaded()) delete &frmTag();
    corvane::disc().DevicesLoaded = false;
    // Cleared so that the expected id can only come from this case's preparation.
    corvane::disc().CurrentCDID.clear();
    corvane::app().NewInstance = c.extra;
    corvane::app().InstanceNumber = c.number;
    settings().RipToWaveOnly = false;  // a run that encodes, as the collector starts one
    const std::string drive = c.drive;
    prompter->answerModal([&](QWidget& w) {
      auto& t = static_cast<class corvane::frmTag&>(w);
      EXPECT_EQ(t.cmbCDlook->count(), 2);
      EXPECT_EQ(t.cmbCDlook->currentText().toStdString(), drive);
      EXPECT_EQ(corvane::disc().CurrentCDID, drive.empty() ? "" : corvane::GetCDID(drive));
      EXPECT_EQ(t.cmdFDB->isEnabled(), !drive.empty());
      QTest::mouseClick(t.cmdDone, Qt::LeftButton);
    });
    // Called directly with 0 instead of through the collector, since only the editor's preparation
    // is under test.
    corvane::prepareTagEditor(0);
    EXPECT_TRUE(prompter->boxes().empty());
  }
}

// The chosen folder gains a trailing "/". For example, root()+"Music" becomes root()+"Music/". The
// label prefixes it with "Output Folder: ", while the tool tip holds the bare path.
TEST_F(TagEditorTest, ANewOutputFolderShowsInTheMainWindow) {
  const std::string chosen = root() + "Music";
  std::filesystem::create_directories(chosen);
  prompter->answerFolder(chosen);
  QTest::mouseClick(frmTag().cmdDestFold, Qt::LeftButton);
  EXPECT_EQ(window().lblDest->text().toStdString(), "Output Folder: " + chosen + "/");
  EXPECT_EQ(window().lblDest->toolTip().toStdString(), chosen + "/");
}
