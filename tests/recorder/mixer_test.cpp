// The mixer reminder at start-up and the mixer button.
#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "recorder_fixture.h"

namespace recordertest {
namespace {

using platform::Answer;

// Builds the start-up question around a first line that differs between the set mixer and the
// found volume control.
std::string question(const std::string& firstLine) {
  return firstLine +
         "\r\n\r\nEnsure you select CD-ROM in system <Recording> mixer settings and is set to a "
         "reasonable input level\r\nFailure to select CD or set input volume up will result in low "
         "recorded volume or no sound.\r\n\r\nDo you need to open the sound mixer control ?";
}

// Overwrites the whole settings file with a mixer entry only.
void setMixer(const std::string& appFolder, const std::string& mixer) {
  testsupport::writeFile(appFolder + "corvane.ini", "[options]\r\nmixer=" + mixer + "\r\n");
}

// The set command is split as a command line: the quoted path is the program, and the quotes are
// dropped from "CD in", giving three arguments.
TEST_F(RecorderTest, TheMixerOfTheSettingsIsOfferedAndKeptForTheButton) {
  const std::string mixer = program("my mixer");
  setMixer(appFolder(), "\"" + mixer + "\" --input \"CD in\" -r");
  prompter.tryClosingQuestions();  // the real question
  prompter.answerBox(Answer::No);
  class linecatch::frm1& window = load(false);
  EXPECT_TRUE(prompter.closedOnlyByAnAnswer());
  ASSERT_EQ(boxTexts(), std::vector<std::string>{question(
                            "CD-Rom will be extracted to Wav via the sound card (Non DAE or "
                            "analogue method)")});
  EXPECT_EQ(prompter.boxes()[0].title, "Linecatch");
  EXPECT_EQ(prompter.boxes()[0].icon, platform::Icon::Exclamation);
  EXPECT_EQ(prompter.boxes()[0].buttons, platform::Buttons::YesNo);
  EXPECT_TRUE(window.cmdMixer->isEnabled());
  // The ".ran" file appears only once the program has run.
  EXPECT_FALSE(std::filesystem::exists(mixer + ".ran")) << "No starts nothing";
  window.cmdMixer->click();
  EXPECT_EQ(runsOf(mixer), std::vector<std::string>{"3:--input CD in -r"});
}

TEST_F(RecorderTest, TheVolumeControlIsFoundWhenNoMixerIsSet) {
  const std::string volume = program("pavucontrol", true);
  prompter.answerBox(Answer::Yes);
  class linecatch::frm1& window = load(false);
  ASSERT_EQ(boxTexts(), std::vector<std::string>{question(
                            "CD-Rom will be extracted to Wav via the sound card in (Non DAE or "
                            "analogue method)")});
  // Its recording devices, only recorded in a test's dry run.
  const std::vector<platform::LaunchRecord> started = {{"program", {volume, "--tab=4"}}};
  // The Yes answer starts the volume control on its recording tab.
  EXPECT_EQ(platform::launchRecords(), started);
  // The found volume control is started directly, while MixerCommand holds a fixed command for the
  // button.
  EXPECT_EQ(window.MixerCommand, "Sndvol32.exe /r");
  window.cmdMixer->click();
  // The button adds a second launch record.
  EXPECT_EQ(platform::launchRecords().size(), 2u);
}

// With no mixer set and none found, start-up shows a plain OK note instead of the question, and
// the button stays disabled.
TEST_F(RecorderTest, WithoutAMixerOnlyANoteIsShown) {
  class linecatch::frm1& window = load();
  EXPECT_EQ(
      boxTexts(),
      std::vector<std::string>{
          "Ensure CD-ROM is selected in Windows <Recording> Mixer Settings and is set to full "
          "CD volume\r\nFailure to enable CD in mixer or set volume will result in low "
          "recorded volume or no sound"});
  EXPECT_EQ(prompter.boxes()[0].buttons, platform::Buttons::OK);
  EXPECT_FALSE(window.cmdMixer->isEnabled());
  EXPECT_TRUE(window.MixerCommand.empty());
}

TEST_F(RecorderTest, AMixerThatCannotStartIsToldOnlyFromTheButton) {
  setMixer(appFolder(), "no-such-mixer -r");
  prompter.answerBox(Answer::Yes);
  class linecatch::frm1& window = load(false);
  // A Yes that fails to start the mixer at start-up shows no box.
  EXPECT_EQ(boxTexts().size(), 1u) << "start-up goes on without a word";
  // This answer closes the shell error box the button brings up.
  prompter.answerBox(Answer::OK);
  window.cmdMixer->click();
  EXPECT_EQ(newBoxes(), std::vector<std::string>{"Shell error opening no-such-mixer -r"});
  EXPECT_EQ(prompter.boxes().back().title, "Shell error");
}

}  // namespace
}  // namespace recordertest
