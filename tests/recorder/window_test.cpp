// The window as it opens: its drives, its wave folder, its controls.
#include <gtest/gtest.h>
#include <csignal>

#include "platform/atomic_file.h"
#include "platform/mci_wave.h"
#include "recorder_fixture.h"
#include "support/cd_image.h"
#include "support/processes.h"
#include "support/wav_writer.h"

namespace recordertest {
namespace {

TEST_F(RecorderTest, EveryCdDriveIsListedAndTheFirstIsReadAtOnce) {
  testsupport::SetDrives({{"D:", root() + "one.cue"}, {"E:", root() + "two.cue"}});
  class linecatch::frm1& window = load();
  ASSERT_EQ(window.cmdCDdrv->count(), 2);
  EXPECT_EQ(window.cmdCDdrv->itemText(0), "D:");
  EXPECT_EQ(window.cmdCDdrv->itemText(1), "E:");
  EXPECT_EQ(sent().front(), "open  D: type cdaudio alias cd");
  EXPECT_EQ(window.lstTracks->count(), 7);
  window.cmdCDdrv->setCurrentIndex(1);
  emit window.cmdCDdrv->activated(1);
  EXPECT_EQ(sent().front(), "open  E: type cdaudio alias cd");
}

TEST_F(RecorderTest, WithoutACdDriveTheListStaysEmpty) {
  setenv("CORVANE_DRIVES", "", 1);
  class linecatch::frm1& window = load();
  EXPECT_EQ(window.cmdCDdrv->count(), 0);
  EXPECT_EQ(window.lstTracks->count(), 0);
  EXPECT_TRUE(sent().empty());
}

TEST_F(RecorderTest, TheWaveFolderStartsAtTheOutputFolderWhenItIsThere) {
  const std::string deep = root() + std::string(70, 'x') + "/Recordings of the long evening";
  std::filesystem::create_directories(deep);
  struct Row {
    std::string value;
    std::string folder;
  } rows[] = {
      {deep + "/", deep},  // read whole, however long
      {root() + "missing/", home()},
      {"", home()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    testsupport::writeFile(appFolder() + "corvane.ini",
                           "[options]\r\ndestination_folder=" + row.value + "\r\n");
    class linecatch::frm1& window = load();
    EXPECT_EQ(window.WaveFolder, row.folder);
    EXPECT_EQ(window.Dir1->text().toStdString(), row.folder);
    delete &window;
  }
}

// A recorder killed during a take left it hidden in the capture folder, and
// one killed as it saved a file left a temporary in the wave folder, which the
// record of temporary folders names: the next start keeps the take for the
// user as take1.wav and removes the temporary; a running writer's stay.
TEST_F(RecorderTest, StartingKeepsTheTakeOfAKilledRecorderAndRemovesItsTemporaries) {
  const pid_t gone = testsupport::goneProcess();
  ASSERT_GT(gone, 0);
  const std::string capture = platform::CaptureFolder();
  const std::string sound = testsupport::wavBytes(std::string(400, 's'));
  const std::string take = capture + testsupport::goneWritersName("take", gone);
  const std::string temp = waveFolder() + testsupport::goneWritersName("tmp", gone);
  const std::string running[] = {capture + platform::ownName("take"),
                                 waveFolder() + platform::ownName("tmp")};
  testsupport::writeFile(take, sound);
  testsupport::writeFile(temp, "part of a saved take");
  for (const std::string& path : running) testsupport::writeFile(path, sound);
  testsupport::writeFile(platform::TemporaryFolders(), temp + "\r\n");
  prompter.answerBox(platform::Answer::OK);
  load();
  EXPECT_TRUE(testsupport::readFile(capture + "take1.wav") == sound) << "kept whole";
  ASSERT_FALSE(prompter.boxes().empty());
  EXPECT_EQ(prompter.boxes()[0].text, "What was recorded is in " + capture + "take1.wav")
      << "the start says where it is";
  EXPECT_FALSE(std::filesystem::exists(take));
  EXPECT_FALSE(std::filesystem::exists(temp));
  for (const std::string& path : running) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST_F(RecorderTest, ThePictureButtonsSayWhatTheyDo) {
  class linecatch::frm1& window = load();
  EXPECT_EQ(window.windowTitle(), "Linecatch");
  struct Row {
    QPushButton* button;
    const char* tip;
  } rows[] = {
      {window.cmdChoose[0], "Select all tracks."},
      {window.cmdChoose[1], "De-select all tracks."},
      {window.cmdRefresh, "Refresh the list above, re-reads the disc."},
      {window.cmdMixer, "Open system mixer to set recording input as CD and set level."},
      {window.cmdStart, "Begin recording Tracks selected."},
      {window.cmdCancel, "Stop recording."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.button->toolTip().toStdString(), row.tip);
    EXPECT_FALSE(row.button->icon().isNull()) << row.tip;
    EXPECT_TRUE(row.button->text().isEmpty()) << row.tip;
  }
  EXPECT_EQ(window.txtFile->text(), "Track");
  EXPECT_FALSE(window.chkToCV->isEnabled());
  EXPECT_FALSE(window.cmdCancel->isEnabled());
}

TEST_F(RecorderTest, TheChooseButtonsSelectAllOrNothingAndCheckTheSpace) {
  disc({301000, 361000});
  space.emplace(100000000);
  class linecatch::frm1& window = load();
  prompter.answerBox(platform::Answer::OK);
  window.cmdChoose[0]->click();
  EXPECT_EQ(window.lstTracks->selectedItems().size(), 2);
  EXPECT_EQ(newBoxes().size(), 1u) << "the two tracks do not fit";
  EXPECT_FALSE(window.cmdStart->isEnabled());
  window.cmdChoose[1]->click();
  EXPECT_TRUE(window.lstTracks->selectedItems().isEmpty());
  EXPECT_TRUE(window.cmdStart->isEnabled());
}

// A signal that ends the program (a logout, a shutdown, Ctrl+C) at its
// very start, as soon as the program has taken it, ends it cleanly: no
// moment of the start is left to the signal's default action.
TEST_F(RecorderTest, ASignalAtTheVeryStartEndsTheProgramCleanly) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_EQ(testsupport::signalAtStart(CORVANE_LINECATCH, {}, signal), "");
  }
}

}  // namespace
}  // namespace recordertest
