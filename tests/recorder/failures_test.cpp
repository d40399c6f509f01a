// What a recording does when the sound input, the disc or the save fails.
#include <gtest/gtest.h>

#include "recorder_fixture.h"

namespace recordertest {
namespace {

using platform::Answer;
using platform::Icon;

bool contains(const std::vector<std::string>& commands, const std::string& command) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// A failed start shows its boxes, cancels, and the first tick ends the run:
// nothing saved, nothing of the disc played.
TEST_F(RecorderTest, AFailedStartShowsItsBoxesAndCancels) {
  struct Row {
    const char* what;
    uint32_t ScriptedInput::*inputError;
    uint32_t ScriptedDisc::*discError;
    std::vector<std::string> boxes;
    bool cdOpened;
  } rows[] = {
      {"the sound input",
       &ScriptedInput::openError,
       nullptr,
       {"Error opening waveaudio", "Error setting wave format"},
       false},
      {"the format", &ScriptedInput::formatError, nullptr, {"Error setting wave format"}, false},
      // A sound input that cannot record (no sound server) is found before
      // the disc plays, and told once.
      {"recording",
       &ScriptedInput::recordError,
       nullptr,
       {"Error recording from the sound input\r\nThere is a problem with your media device. "
        "Make sure it is working correctly.\r\nThe sound server says: Connection refused"},
       true},
      {"the disc", nullptr, &ScriptedDisc::openError, {"Error opening cd!"}, true},
      {"playing", nullptr, &ScriptedDisc::playError, {"Error playing cd!"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    input = {};
    cd.openError = cd.playError = 0;
    class linecatch::frm1& window = load();
    select({2, 3});
    if (row.inputError) input.*row.inputError = platform::kMciHardware;
    if (row.discError) cd.*row.discError = platform::kMciHardware;
    for (size_t i = 0; i <= row.boxes.size(); ++i) prompter.answerBox(Answer::OK);
    sent();
    window.cmdStart_Click();
    EXPECT_EQ(newBoxes(), row.boxes);
    EXPECT_EQ(prompter.boxes().back().icon, Icon::Critical);
    EXPECT_EQ(window.EndPosition, 0);
    const std::vector<std::string> commands = sent();
    EXPECT_EQ(contains(commands, "open  E: type cdaudio alias cd") ||
                  contains(commands, "open  E: type cdaudio alias cd -> 262"),
              row.cdOpened);
    const bool played = contains(commands, "play cd from 4000") ||
                        contains(commands, "play cd from 4000 -> 262");
    EXPECT_EQ(played, row.discError == &ScriptedDisc::playError);
    EXPECT_TRUE(window.running()) << "the timer's first tick ends it";
    EXPECT_TRUE(window.tmrRecord->isActive());

    tick(4000);
    EXPECT_EQ(newBoxes(), std::vector<std::string>{"Cancelled"});
    EXPECT_EQ(prompter.boxes().back().icon, Icon::Exclamation);
    EXPECT_FALSE(window.running());
    EXPECT_TRUE(window.cmdStart->isEnabled() && window.lstTracks->isEnabled() &&
                window.cmbRate->isEnabled() && window.cmdCDdrv->isEnabled());
    EXPECT_FALSE(window.cmdCancel->isEnabled());
    // A take that played no disc is saved only when it was recording.
    EXPECT_EQ(input.saves, row.discError == &ScriptedDisc::playError ? 1 : 0);
    for (const std::string& file : testsupport::filesIn(waveFolder()))
      std::filesystem::remove(waveFolder() + file);
    delete &window;
  }
}

// A disc that stops before the file's end, or whose position cannot be read,
// ends the file; the run goes on with the next track.
TEST_F(RecorderTest, AFileEndsWhenTheDiscStopsOrItsPositionCannotBeRead) {
  for (const bool stops : {true, false}) {
    SCOPED_TRACE(stops ? "stopped" : "unreadable");
    cd.mode = "playing";
    cd.positionReadable = true;
    class linecatch::frm1& window = load();
    select({2, 3});
    window.cmdStart_Click();
    tick(5000);
    EXPECT_EQ(window.WavePath, waveFolder() + "Track02.wav") << "the file goes on";
    if (stops)
      cd.mode = "stopped";
    else
      cd.positionReadable = false;
    tick(5000);
    EXPECT_EQ(window.WavePath, waveFolder() + "Track03.wav") << "the next track has begun";
    cd.mode = "playing";
    cd.positionReadable = true;
    tick(12000);
    EXPECT_FALSE(window.running());
    EXPECT_EQ(testsupport::filesIn(waveFolder()),
              (std::vector<std::string>{"Track02.wav", "Track03.wav"}));
    EXPECT_TRUE(newBoxes().empty());
    for (const std::string& file : testsupport::filesIn(waveFolder()))
      std::filesystem::remove(waveFolder() + file);
    delete &window;
  }
}

// A take that cannot be saved is told in a box that says where it is kept,
// and not handed over; the run ends there as a cancelled one, and what was
// saved before it is handed over when the user says so.
TEST_F(RecorderTest, AFileThatCannotBeSavedIsToldAndNotHandedOver) {
  const std::string corvane = mainProgram();
  const std::string kept = appFolder() + "capture/take1.wav";
  class linecatch::frm1& window = load();
  window.chkToCV->setChecked(true);
  select({2, 3, 4});
  window.cmdStart_Click();
  tick(7000);
  input.saveError = platform::kMciFileNotSaved;
  input.keptAt = kept;
  prompter.answerBox(Answer::OK);
  prompter.answerBox(Answer::OK);
  prompter.answerBox(Answer::Yes);
  sent();
  tick(12000);
  EXPECT_FALSE(window.running()) << "the run ends at this tick";
  EXPECT_EQ(newBoxes(),
            (std::vector<std::string>{
                "Could not save " + waveFolder() + "Track03.wav\r\nThe file was not saved.\r\n" +
                    "It cannot be written as " + waveFolder() + "Track03.wav: Permission denied" +
                    "\r\nWhat was recorded is in " + kept,
                "Cancelled", "Cancelled"}));
  EXPECT_EQ(prompter.boxes().end()[-3].icon, Icon::Critical);
  EXPECT_EQ(window.lblStatus->text(), "Cancelled");
  EXPECT_FALSE(contains(sent(), "play cd from 12000")) << "track 4 is not played";
  EXPECT_EQ(testsupport::filesIn(waveFolder()), std::vector<std::string>{"Track02.wav"});
  EXPECT_EQ(testsupport::readFile(appFolder() + "tovrt.tmp"), waveFolder() + "Track02.wav\r\n");
  EXPECT_EQ(runsOf(corvane), std::vector<std::string>{"0:"});
}

// A sound input that stops during a take is told at the next tick: the disc
// stops, the take is saved under its name (or the box names where it is
// kept), and the run ends as a cancelled one, in both modes.
TEST_F(RecorderTest, AnInputThatStopsDuringATakeEndsTheRunAtOnce) {
  const std::string stopped =
      "There is a problem with your media device. Make sure it is working correctly.\r\n"
      "The sound input stopped during the recording.";
  const std::string kept = appFolder() + "capture/take1.wav";
  struct Row {
    const char* what;
    bool singleFile;
    bool saveFails;
    std::string file;  // the take's name
    std::vector<std::string> boxes;
  } rows[] = {
      {"a file for each track", false, false, "Track01.wav",
       {stopped + "\r\nWhat was recorded is in " + waveFolder() + "Track01.wav", "Cancelled"}},
      {"one file for the range", true, false, "Track01-02.wav",
       {stopped + "\r\nWhat was recorded is in " + waveFolder() + "Track01-02.wav", "Cancelled"}},
      {"a take that cannot be saved", false, true, "Track01.wav",
       {"Could not save " + waveFolder() + "Track01.wav\r\nThe file was not saved.\r\n" +
            "It cannot be written as " + waveFolder() + "Track01.wav: Permission denied" +
            "\r\nWhat was recorded is in " + kept,
        stopped, "Cancelled"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    input = {};
    class linecatch::frm1& window = load();
    window.chkAllTracks->setChecked(row.singleFile);
    select({1, 2});
    window.cmdStart_Click();
    tick(1000);
    ASSERT_TRUE(window.tmrRecord->isActive()) << "the take goes on";
    input.mode = "stopped";
    input.stopError = platform::kMciHardware;
    if (row.saveFails) {
      input.saveError = platform::kMciFileNotSaved;
      input.keptAt = kept;
    }
    for (size_t i = 0; i < row.boxes.size(); ++i) prompter.answerBox(Answer::OK);
    sent();
    tick(1500);
    EXPECT_FALSE(window.running()) << "the run ends at this tick";
    EXPECT_EQ(newBoxes(), row.boxes);
    const std::vector<std::string> commands = sent();
    EXPECT_TRUE(contains(commands, "stop cd"));
    EXPECT_EQ(window.WavePath, waveFolder() + row.file) << "no further track is begun";
    EXPECT_EQ(testsupport::filesIn(waveFolder()),
              row.saveFails ? std::vector<std::string>{} : std::vector<std::string>{row.file});
    for (const std::string& file : testsupport::filesIn(waveFolder()))
      std::filesystem::remove(waveFolder() + file);
    delete &window;
  }
}

// A sound input that stops recording between two tracks is told once, before
// the next track plays, and the run ends there; what was saved stays.
TEST_F(RecorderTest, AnInputThatCannotRecordEndsTheRunBeforeTheNextTrackPlays) {
  class linecatch::frm1& window = load();
  select({2, 3, 4});
  window.cmdStart_Click();
  input.recordError = platform::kMciWaveInputUnavailable;
  prompter.answerBox(Answer::OK);
  prompter.answerBox(Answer::OK);
  sent();
  tick(7000);
  EXPECT_FALSE(window.tmrRecord->isActive() && window.EndPosition != 0);
  const std::vector<std::string> commands = sent();
  EXPECT_TRUE(contains(commands, "record capture overwrite -> 322"));
  EXPECT_FALSE(contains(commands, "play cd from 7000")) << "track 3 does not play";
  tick(7000);
  EXPECT_EQ(newBoxes(), (std::vector<std::string>{
                            "Error recording from the sound input\r\nThe sound input cannot be "
                            "opened.\r\nThe sound server says: Connection refused",
                            "Cancelled"}));
  EXPECT_FALSE(window.running());
  EXPECT_EQ(window.WavePath, waveFolder() + "Track03.wav") << "track 4 was never begun";
  EXPECT_EQ(testsupport::filesIn(waveFolder()), std::vector<std::string>{"Track02.wav"});
}

}  // namespace
}  // namespace recordertest
