// Recording from the file panel: one file or a series, the time limit, Pause,
// files that are there already, a save that fails and a disk that fills up.
// The input is a tone that comes at the pace of the test's clock.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "platform/acm_wave.h"
#include "platform/diskspace.h"
#include "platform/mci_wave.h"
#include "sound_fixture.h"
#include "sources/frmRecSet.h"
#include "common/diskspace.h"
#include "support/fake_diskspace.h"
#include "support/screenshot.h"

using namespace corvane;
using platform::Answer;
namespace fs = std::filesystem;

namespace {

// What a saved recording of `ms` milliseconds of 16-bit sound starts with.
std::string headerOf(int rate, int channels, int64_t ms) {
  const auto bytes = static_cast<uint32_t>(ms * rate / 1000 * channels * 2);
  return platform::WaveHeader(platform::PcmFmtPayload({rate, int16_t(channels), 16}), bytes);
}

// A file holds a recording of `ms` milliseconds at 44,100 Hz in stereo.
::testing::AssertionResult isTake(const std::string& path, int64_t ms, int rate = 44100, int channels = 2) {
  const std::string file = testsupport::readFile(path);
  const std::string header = headerOf(rate, channels, ms);
  if (file.size() != header.size() + static_cast<size_t>(ms * rate / 1000 * channels * 2))
    return ::testing::AssertionFailure() << path << " holds " << file.size() << " bytes";
  if (file.compare(0, header.size(), header) != 0)
    return ::testing::AssertionFailure() << path << " has another header";
  return ::testing::AssertionSuccess();
}

}  // namespace

class RecordTest : public SoundTest {
 protected:
  // Record: in the record settings dialog the save dialog gives `answer`
  // ("" for none), then the series, the limit and "Start recording"; the
  // boxes that follow get `boxAnswers`.
  void record(const std::string& answer, int files, int seconds, int rateRow = 0, int modeRow = 0,
              const std::vector<Answer>& boxAnswers = {}) {
    prompter->answerModal([=](QWidget&) {
      class frmRecSet& r = frmRecSet();
      if (!answer.empty()) r.cdmGetFile->click();
      if (r.chkMultipleRec->isChecked() != (files > 0)) r.chkMultipleRec->click();
      if (files > 0) r.VScroll1->setValue(files);
      r.HScroll1->setValue(seconds);
      r.cmbRecRate->setCurrentIndex(rateRow);
      r.cmbRecMode->setCurrentIndex(modeRow);
      r.cmdBegin->click();
    });
    if (!answer.empty()) prompter->answerSave(answer);
    for (Answer a : boxAnswers) prompter->answerBox(a);
    dialog().cmdRecord->click();
  }

  // Records a file that has just started until its time limit of `seconds`
  // ends it.
  void recordToTheLimit(int seconds) {
    advance(seconds * 1000, "newav", seconds * 1000);
    dialog().tmrRec_Timer();
  }
};

TEST_F(RecordTest, ASeriesOfThreeAsksBeforeTheSecondAndTheThird) {
  panel();
  record(folder + "Track.wav", 3, 2);
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "open new type waveaudio alias newav",
                        "set newav bitspersample 16 bytespersec 176400 samplespersec 44100 channels 2 alignment 4",
                        "record newav overwrite"}));
  EXPECT_TRUE(dialog().Recording);
  EXPECT_EQ(enabled(), "Pause Stop");
  EXPECT_EQ(dialog().lblWavFmt->text(), "44Khz 16 Bit Stereo");
  EXPECT_EQ(dialog().lblTotal->text(), "00:02");

  advance(1000, "newav", 1000);
  dialog().tmrRec_Timer();
  EXPECT_EQ(sent(), std::vector<std::string>{"status newav position"});
  EXPECT_EQ(dialog().lblCounter->text(), "00:01");
  EXPECT_TRUE(dialog().Recording);

  prompter->answerBox(Answer::OK);
  advance(1000, "newav", 2000);  // the limit counts from the start
  dialog().tmrRec_Timer();
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "stop newav", "save newav \"" + folder + "Track01.wav\" new", "close newav",
                        "open new type waveaudio alias newav",
                        "set newav bitspersample 16 bytespersec 176400 samplespersec 44100 channels 2 alignment 4",
                        "record newav overwrite"}));
  EXPECT_EQ(enabled(), "Pause Stop") << "the new file's Pause";
  prompter->answerBox(Answer::OK);
  recordToTheLimit(2);
  recordToTheLimit(2);

  for (const char* name : {"Track01.wav", "Track02.wav", "Track03.wav"})
    EXPECT_TRUE(isTake(folder + name, 2000)) << name;
  ASSERT_EQ(prompter->boxes().size(), 2u);
  for (const auto& box : prompter->boxes()) {
    EXPECT_EQ(box.text, "Press OK When ready to start next file");
    EXPECT_EQ(box.buttons, platform::Buttons::OKCancel);
  }
  EXPECT_FALSE(dialog().Recording);
  EXPECT_EQ(enabled(), "Record Start");
  EXPECT_EQ(dialog().txtFileName->text(), "Track03.wav");
  EXPECT_EQ(dialog().FileWav->count(), 3) << "the panel shows the folder of the recordings";
  EXPECT_TRUE(testsupport::filesIn(platform::CaptureFolder()).empty()) << "saved captures are gone";
}

TEST_F(RecordTest, TheFormatOfEveryRateAndMode) {
  const char* expected[] = {
      "set newav bitspersample 16 bytespersec 176400 samplespersec 44100 channels 2 alignment 4",
      "set newav bitspersample 16 bytespersec 88200 samplespersec 44100 channels 1 alignment 2",
      "set newav bitspersample 16 bytespersec 128000 samplespersec 32000 channels 2 alignment 4",
      "set newav bitspersample 16 bytespersec 64000 samplespersec 32000 channels 1 alignment 2",
      "set newav bitspersample 16 bytespersec 96000 samplespersec 24000 channels 2 alignment 4",
      "set newav bitspersample 16 bytespersec 48000 samplespersec 24000 channels 1 alignment 2",
      "set newav bitspersample 16 bytespersec 88200 samplespersec 22050 channels 2 alignment 4",
      "set newav bitspersample 16 bytespersec 44100 samplespersec 22050 channels 1 alignment 2",
  };
  const char* formats[] = {"44Khz 16 Bit Stereo", "44Khz 16 Bit Mono", "32Khz 16 Bit Stereo",
                           "32Khz 16 Bit Mono",   "24Khz 16 Bit Stereo", "24Khz 16 Bit Mono",
                           "22Khz 16 Bit Stereo", "22Khz 16 Bit Mono"};
  panel();
  for (int i = 0; i < 8; ++i) {
    sent();
    record(folder + "take.wav", 0, 1, i / 2, i % 2);
    const std::vector<std::string> commands = sent();
    ASSERT_EQ(commands.size(), 3u) << i;
    EXPECT_EQ(commands[1], expected[i]);
    EXPECT_EQ(dialog().lblWavFmt->text(), formats[i]);
    recordToTheLimit(1);
    EXPECT_TRUE(isTake(folder + "take.wav", 1000, kRecordRates[i / 2], i % 2 ? 1 : 2)) << i;
  }
  EXPECT_TRUE(prompter->boxes().empty()) << "a name chosen in the save dialog is not asked about again";
}

TEST_F(RecordTest, CancelBeforeTheSecondFileKeepsTheFirst) {
  panel();
  record(folder + "Track.wav", 3, 1);
  sent();
  prompter->answerBox(Answer::Cancel);
  recordToTheLimit(1);
  EXPECT_EQ(sent(), (std::vector<std::string>{"stop newav", "save newav \"" + folder + "Track01.wav\" new",
                                              "close newav"}));
  EXPECT_TRUE(isTake(folder + "Track01.wav", 1000));
  EXPECT_FALSE(fs::exists(folder + "Track02.wav"));
  EXPECT_FALSE(dialog().Recording);
  EXPECT_FALSE(dialog().tmrRec->isActive());
  EXPECT_EQ(enabled(), "Record Start");
}

TEST_F(RecordTest, TheTimeLimitEndsAFileAtTheFirstTickPastIt) {
  panel();
  record(folder + "take.wav", 0, 1);
  advance(999, "newav", 998);  // 44,055 frames, 998.98 ms
  dialog().tmrRec_Timer();
  EXPECT_TRUE(dialog().Recording);
  advance(1, "newav", 1000);
  dialog().tmrRec_Timer();
  EXPECT_FALSE(dialog().Recording);
  EXPECT_TRUE(isTake(folder + "take.wav", 1000));
}

TEST_F(RecordTest, PausesDoNotCountAgainstTheLimit) {
  panel();
  record(folder + "take.wav", 0, 30);
  advance(10000, "newav", 10000);
  sent();
  dialog().cmdPause->click();
  EXPECT_TRUE(dialog().Paused);
  clock->advance(20000);
  dialog().tmrRec_Timer();  // nothing happens while paused
  dialog().cmdPause->click();
  EXPECT_FALSE(dialog().Paused);
  EXPECT_EQ(sent(), (std::vector<std::string>{"pause newav", "record newav overwrite"}));
  advance(19000, "newav", 29000);
  dialog().tmrRec_Timer();
  EXPECT_TRUE(dialog().Recording);
  advance(1000, "newav", 30000);
  dialog().tmrRec_Timer();
  EXPECT_FALSE(dialog().Recording);
  EXPECT_TRUE(isTake(folder + "take.wav", 30000));
}

// A file that comes under a take's name while it records (a track ripped
// into the same folder) stays: the take gets the next free name, says so, and
// the series goes on.
TEST_F(RecordTest, ANameTakenWhileRecordingGivesTheTakeTheNextFreeName) {
  panel();
  record(folder + "Track.wav", 2, 1);
  testsupport::writeFile(folder + "Track01.wav", "a track ripped meanwhile");
  prompter->answerBox(Answer::OK);
  recordToTheLimit(1);
  EXPECT_EQ(testsupport::readFile(folder + "Track01.wav"), "a track ripped meanwhile");
  EXPECT_TRUE(isTake(folder + "Track01Tmp01.wav", 1000));
  EXPECT_EQ(dialog().txtFileName->text(), "Track01Tmp01.wav");
  ASSERT_TRUE(dialog().Recording) << "the series goes on";
  recordToTheLimit(1);
  EXPECT_TRUE(isTake(folder + "Track02.wav", 1000));
  EXPECT_EQ(testsupport::filesIn(folder),
            (std::vector<std::string>{"Track01.wav", "Track01Tmp01.wav", "Track02.wav"}));
}

// A take that gets the next free name while the CD panel shows keeps saying
// so when the file panel shows again.
TEST_F(RecordTest, TheNameATakeWasSavedUnderStaysInViewAcrossThePanels) {
  panel();
  record(folder + "Track.wav", 0, 1);
  dialog().toglFrames(0);
  testsupport::writeFile(folder + "Track.wav", "a track ripped meanwhile");
  recordToTheLimit(1);
  EXPECT_TRUE(isTake(folder + "TrackTmp01.wav", 1000));
  dialog().toglFrames(1);
  EXPECT_EQ(dialog().txtFileName->text(), "TrackTmp01.wav");
}

TEST_F(RecordTest, AFileThatIsThereAlreadyIsAskedAbout) {
  testsupport::writeFile(folder + "Track02.wav", "older");
  panel();
  record(folder + "Track.wav", 3, 1);
  // The real questions: Esc and their close boxes leave them open.
  prompter->tryClosingQuestions();
  prompter->answerBox(Answer::No);
  recordToTheLimit(1);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, folder + "Track02.wav already exists.\r\nDo you want to record over it?");
  EXPECT_EQ(prompter->boxes()[0].buttons, platform::Buttons::YesNo);
  EXPECT_TRUE(isTake(folder + "Track01.wav", 1000));
  EXPECT_EQ(testsupport::readFile(folder + "Track02.wav"), "older");
  EXPECT_FALSE(dialog().Recording);
  EXPECT_EQ(enabled(), "Record Start");

  // "Start recording" at once records under the last name: asked, since
  // that save dialog did not ask this time.
  testsupport::writeFile(folder + "take.wav", "older");
  record(folder + "take.wav", 0, 1);
  recordToTheLimit(1);
  record("", 0, 1, 0, 0, {Answer::Yes});
  ASSERT_EQ(prompter->boxes().size(), 2u);
  EXPECT_EQ(prompter->boxes()[1].text, folder + "take.wav already exists.\r\nDo you want to record over it?");
  EXPECT_EQ(prompter->closeTries().size(), 2u);
  EXPECT_TRUE(prompter->closedOnlyByAnAnswer());
  EXPECT_TRUE(dialog().Recording);
  advance(2000, "newav", 2000);
  dialog().tmrRec_Timer();
  EXPECT_TRUE(isTake(folder + "take.wav", 2000));
}

// Recording over a name that another user's link holds in a shared folder
// writes nothing through the link: the save says whose the name is and
// offers another, and the file the link leads to stays as it was.
TEST_F(RecordTest, RecordingOverAnotherUsersLinkWritesNothingThroughIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  const std::string victim = root() + "diary.wav", take = folder + "take.wav";
  testsupport::writeFile(victim, "the user's diary");
  fs::create_symlink(victim, take);
  ASSERT_EQ(::lchown(take.c_str(), 65534, 65534), 0);
  const passwd* other = ::getpwuid(65534);
  panel();
  record(take, 0, 1);  // chosen in the save dialog, which asked about it
  prompter->answerBox(Answer::OK);
  prompter->answerSave(folder + "other");
  recordToTheLimit(1);
  const std::vector<testsupport::PromptRecord> asked = prompter->records();
  ASSERT_EQ(asked.size(), 4u);  // the record settings and their save dialog, the box, the save dialog
  EXPECT_EQ(asked[2].text, "Save Recording Error: The file was not saved.\r\nIt cannot be written: " +
                               take + " belongs to another user (" +
                               (other ? std::string(other->pw_name) : "65534") + ")");
  EXPECT_EQ(testsupport::readFile(victim), "the user's diary");
  EXPECT_TRUE(fs::is_symlink(take));
  EXPECT_TRUE(isTake(folder + "other.wav", 1000));
}

TEST_F(RecordTest, ASaveThatFailsOffersAnotherNameAndKeepsTheTake) {
  fs::create_directories(folder + "gone");
  panel();
  record(folder + "gone/take.wav", 0, 5);
  advance(1000, "newav", 1000);
  fs::remove_all(folder + "gone");
  prompter->answerBox(Answer::OK);
  prompter->answerSave(folder + "other");
  dialog().cmdStop->click();
  std::vector<testsupport::PromptRecord> asked = prompter->records();
  ASSERT_EQ(asked.size(), 4u);  // the record settings and their save dialog, the box, the save dialog
  EXPECT_EQ(asked[2].text, "Save Recording Error: The file was not saved.\r\nIt cannot be written as " + folder +
                               "gone/take.wav: No such file or directory");
  EXPECT_EQ(asked[3].kind, "save");
  EXPECT_EQ(asked[3].title, "Create Name for Wave");
  EXPECT_EQ(asked[3].initial, folder + "gone/|take.wav");
  EXPECT_TRUE(isTake(folder + "other.wav", 1000));
  EXPECT_EQ(dialog().txtFileName->text(), "other.wav");
  EXPECT_EQ(dialog().fileFolder(), folder);

  // Given up: the take stays in the capture folder, and a box says where.
  fs::create_directories(folder + "gone");
  record(folder + "gone/take.wav", 0, 5);
  advance(500, "newav", 500);
  fs::remove_all(folder + "gone");
  prompter->answerBox(Answer::OK);
  prompter->answerSave("");
  prompter->answerBox(Answer::OK);
  dialog().cmdStop->click();
  const std::vector<std::string> kept = testsupport::filesIn(platform::CaptureFolder());
  ASSERT_EQ(kept.size(), 1u);
  const std::string capture = platform::CaptureFolder() + kept[0];
  EXPECT_EQ(prompter->boxes().back().text, "The recording was not saved. It is kept as\r\n" + capture);
  EXPECT_TRUE(isTake(capture, 500));
  EXPECT_FALSE(dialog().Recording);
  EXPECT_EQ(enabled(), "Record Start");
}

namespace {

// Every folder has plenty of room but those under `fullFolder`, which hold 1 MB.
std::string fullFolder;
platform::VolumeSpace measure(const std::string& path) {
  platform::VolumeSpace space;
  space.measured = true;
  space.folder = path;
  space.availableBytes = path.starts_with(fullFolder) ? 1000000 : 500000000000;
  return space;
}

}  // namespace

TEST_F(RecordTest, TheDiskTimerWatchesTheRecordingsOwnFolder) {
  fs::create_directories(folder + "full");
  fullFolder = out;
  platform::setVolumeSpaceFunction(&measure);
  panel();
  record(folder + "full/Track.wav", 3, 60);
  advance(1000, "newav", 1000);
  dialog().tmrRecWarn_Timer();
  EXPECT_TRUE(dialog().Recording) << "the output folder's drive is full, the recording's is not";
  EXPECT_TRUE(dialog().lblSpaceVal[0]->text().endsWith(" Free Space"));

  // Ten seconds of sound besides the take no longer fit: the file is saved
  // and the series ends.
  fullFolder = folder + "full/";
  prompter->answerBox(Answer::OK);
  dialog().tmrRecWarn_Timer();
  platform::setVolumeSpaceFunction(nullptr);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].title, "Low Disk Space Warning");
  EXPECT_EQ(prompter->boxes()[0].text,
            "Insufficient Disk Space!!\r\nCannot Create Wave File\r\nSelect Another Destination Drive");
  EXPECT_TRUE(isTake(folder + "full/Track01.wav", 1000));
  EXPECT_FALSE(fs::exists(folder + "full/Track02.wav"));
  EXPECT_FALSE(dialog().Recording);
  EXPECT_EQ(dialog().lblSpaceVal[0]->text(), "");
  EXPECT_EQ(enabled(), "Record Start");
}

TEST_F(RecordTest, TheFreeSpaceShowsWhole) {
  panel();
  dialog().show();
  record(folder + "take.wav", 0, 60);
  advance(200, "newav", 200);
  for (uint64_t free : {uint64_t{80'369'000'000}, uint64_t{1'047'527'424}, uint64_t{22'000'000'000'000}}) {
    testsupport::FakeDiskSpace space(free);
    dialog().tmrRecWarn_Timer();
    ASSERT_TRUE(dialog().Recording);
    const std::string text = dialog().lblSpaceVal[0]->text().toStdString();
    EXPECT_EQ(text, FormatBytes(free) + " Free Space");
    EXPECT_TRUE(testsupport::shotShowsText(dialog(), *dialog().lblSpaceVal[0])) << text;
  }
  dialog().cmdStop->click();
}

TEST_F(RecordTest, AFullCaptureFolderStopsTheRecordingToo) {
  testsupport::FakeDiskSpace full(100000);
  panel();
  record(folder + "take.wav", 0, 60);
  advance(200, "newav", 200);
  prompter->answerBox(Answer::OK);
  dialog().tmrRecWarn_Timer();
  EXPECT_FALSE(dialog().Recording);
  EXPECT_TRUE(isTake(folder + "take.wav", 200));
}

TEST_F(RecordTest, AHiddenDialogGoesOnRecordingAndSavesAtTheLimit) {
  panel();
  dialog().show();
  record(folder + "take.wav", 0, 1);
  dialog().cmdCancel_Click(1);
  EXPECT_FALSE(dialog().isVisible());
  EXPECT_TRUE(dialog().tmrRec->isActive());
  recordToTheLimit(1);
  EXPECT_TRUE(isTake(folder + "take.wav", 1000));
}

TEST_F(RecordTest, AResumeThatFailsSavesTheFile) {
  panel();
  record(folder + "take.wav", 0, 10);
  advance(300, "newav", 300);
  dialog().cmdPause->click();
  ASSERT_TRUE(dialog().Paused);
  setenv("CORVANE_AUDIO_IN", "nosuch", 1);  // the input has gone meanwhile
  prompter->answerBox(Answer::OK);
  sent();
  dialog().cmdPause->click();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Pause Error: The sound input cannot be opened.\r\nThe sound input \"nosuch\" is not known.");
  EXPECT_EQ(sent(), (std::vector<std::string>{"record newav overwrite -> 322", "stop newav",
                                              "save newav \"" + folder + "take.wav\" new", "close newav"}));
  EXPECT_TRUE(isTake(folder + "take.wav", 300));
  EXPECT_FALSE(dialog().Recording);
  EXPECT_FALSE(dialog().Paused);
  EXPECT_FALSE(dialog().tmrRec->isActive());
  EXPECT_EQ(enabled(), "Record Start");
}

TEST_F(RecordTest, WhileRecordingAFileCheckGivesNeitherPlayNorRecordNorStart) {
  wav("song.wav", 4410, 1, 22050);
  makeMp3(folder + "tune.mp3");
  panel();
  record(folder + "take.wav", 0, 10);
  for (int formatRow : {0, 1}) {
    dialog().cmbSrcFormat->setCurrentIndex(formatRow);
    dialog().cmbSrcFormat_Click();
    clickFile(formatRow == 0 ? "song.wav" : "tune.mp3");
    EXPECT_EQ(enabled(), "Pause Stop") << formatRow << ": Start would encode while the take goes on";
    EXPECT_EQ(dialog().lblWavFmt->text().toStdString(), "44Khz 16 Bit Stereo") << "the recording's format";
    EXPECT_EQ(dialog().lblTotal->text().toStdString(), "00:10") << "the recording's time limit";
  }
  dialog().cmbSrcFormat->setCurrentIndex(0);
  dialog().cmbSrcFormat_Click();
  dialog().cmdStop->click();
  EXPECT_EQ(enabled(), "Play Record Start");
}

// Exit, or the main window's close box, while a take is recorded: the take is
// saved under its name as Stop saves it (a series ends with it), and the
// program ends.
TEST_F(RecordTest, ClosingTheProgramSavesTheTakeBeingRecorded) {
  struct Case {
    const char* what;
    bool exitCommand;  // else the main window's close box
    int files;
    bool paused;
    const char* saved;
  };
  for (const Case& c : {Case{"Exit", true, 0, false, "take.wav"},
                        Case{"the close box", false, 0, false, "take.wav"},
                        Case{"Exit during a series", true, 3, false, "Track01.wav"},
                        Case{"Exit while paused", true, 0, true, "take.wav"}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    window();
    app().MainFormActive = true;  // as the main window's preparation leaves it
    panel();
    dialog().show();
    record(folder + (c.files ? "Track.wav" : "take.wav"), c.files, 60);
    advance(1500, "newav", 1500);
    if (c.paused) dialog().cmdPause->click();
    if (c.exitCommand)
      window().mnuExit->trigger();
    else
      window().close();
    QCoreApplication::sendPostedEvents();  // the close runs from the event loop
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(corvane::EncoderLoaded()) << "the program ends";
    EXPECT_EQ(testsupport::filesIn(folder), std::vector<std::string>{c.saved});
    EXPECT_TRUE(isTake(folder + c.saved, 1500));
    EXPECT_TRUE(testsupport::filesIn(platform::CaptureFolder()).empty());
    EXPECT_TRUE(prompter->boxes().empty()) << "a series asks for no next file";
  }
}

// An extra instance records into its own folder, and Exit comes during the
// take: the take is saved under its name before the instance moves its files
// back into the base folder and removes its own.
TEST_F(RecordTest, AnExtraInstancesExitSavesTheTakeBeforeItsFolderGoes) {
  writeSettings({"[options]", "enc_disp=LAME 128 kbit/s", "destination_folder=" + out});
  app().NewInstance = true;
  app().InstanceNumber = "1";
  window();
  app().MainFormActive = true;
  const std::string own = out + "TmpDrv01/";
  ASSERT_EQ(settings().OutputFolder, own);
  panel();
  dialog().showFilesAt(own);
  dialog().show();
  record(own + "ni.wav", 0, 60);
  advance(1500, "newav", 1500);
  window().mnuExit->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(corvane::EncoderLoaded());
  EXPECT_TRUE(isTake(out + "ni.wav", 1500));
  EXPECT_FALSE(std::filesystem::exists(own));
  EXPECT_TRUE(testsupport::filesIn(platform::CaptureFolder()).empty());
  EXPECT_TRUE(prompter->boxes().empty());
}
