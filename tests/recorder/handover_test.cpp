// Handing the recorded files to the main program: their paths go to the
// hand-over file through the locked append, and the main program starts.
#include <gtest/gtest.h>

#include "recorder_fixture.h"

namespace recordertest {
namespace {

using platform::Answer;

// Two runs with the box ticked each end in a hand-over. The first run writes both files' paths and
// starts the main program once. The list is emptied after each hand-over, so the second run writes
// only its own file.
TEST_F(RecorderTest, TheSavedFilesAreHandedOverAndTheMainProgramStarts) {
  const std::string corvane = mainProgram();
  // A folder whose name is not UTF-8, chosen in the folder dialog.
  const std::string folder = root() + "caf\xE9 takes";
  std::filesystem::create_directories(folder);
  class linecatch::frm1& window = load();
  // The folder answer is queued before the click, because the click opens the dialog that takes
  // it.
  prompter.answerFolder(folder);
  window.cmdBrowse->click();
  EXPECT_EQ(window.WaveFolder, folder);
  // The box is enabled only when a main program exists, so the rest of the test depends on this.
  ASSERT_TRUE(window.chkToCV->isEnabled());
  window.chkToCV->setChecked(true);
  select({1, 2});
  window.cmdStart_Click();
  // Each tick sets the disc's position in milliseconds. On the fixture's disc, track 1 ends at
  // 4000 and track 2 at 7000, so each of these two ticks ends and saves one file.
  tick(4000);
  tick(7000);
  // Each path is the chosen folder as given, byte 0xE9 and all, joined with "/", and every line
  // ends in CR LF.
  EXPECT_EQ(testsupport::readFile(appFolder() + "tovrt.tmp"),
            folder + "/Track01.wav\r\n" + folder + "/Track02.wav\r\n");
  // Each entry of runsOf is one run of the program; the number before the colon counts its
  // arguments.
  EXPECT_EQ(runsOf(corvane), std::vector<std::string>{"0:"}) << "no argument";
  EXPECT_TRUE(window.HandOverList.empty());

  // A second run hands over its own files only.
  std::filesystem::remove(appFolder() + "tovrt.tmp");
  select({3});
  window.cmdStart_Click();
  // 12000 is where track 3 ends.
  tick(12000);
  EXPECT_EQ(testsupport::readFile(appFolder() + "tovrt.tmp"), folder + "/Track03.wav\r\n");
  // Two runs in all now, neither with an argument.
  EXPECT_EQ(runsOf(corvane, 2), (std::vector<std::string>{"0:", "0:"}));
  EXPECT_TRUE(newBoxes().empty());
}

// The same cancelled run is checked once for each answer to the question asked before handing
// over.
TEST_F(RecorderTest, ACancelledRunAsksBeforeItHandsOver) {
  for (const Answer answer : {Answer::No, Answer::Yes}) {
    SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
    std::filesystem::remove(appFolder() + "tovrt.tmp");
    const std::string corvane = mainProgram();
    // The ".ran" file records the program's runs, so it is removed to count only this pass's
    // start.
    std::filesystem::remove(corvane + ".ran");
    class linecatch::frm1& window = load();
    window.chkToCV->setChecked(true);
    select({2, 4, 6});
    window.cmdStart_Click();
    // 5000 lies inside track 2 (4000 to 7000), so the cancel cuts that take short.
    tick(5000);
    window.cmdCancel->click();
    // The first answer closes the "Cancelled" note; the second answers the Yes/No question, whose
    // text is also "Cancelled".
    prompter.answerBox(Answer::OK);
    prompter.answerBox(answer);
    // The cancel takes effect at this tick, which saves the partial take and ends the run.
    tick(5000);
    EXPECT_EQ(newBoxes(), (std::vector<std::string>{"Cancelled", "Cancelled"}));
    EXPECT_EQ(prompter.boxes().back().icon, platform::Icon::Question);
    EXPECT_EQ(prompter.boxes().back().buttons, platform::Buttons::YesNo);
    EXPECT_EQ(testsupport::filesIn(waveFolder()), std::vector<std::string>{"Track02.wav"})
        << "the partial track 2, and neither 4 nor 6";
    // With No, the files are dropped rather than kept for a later run.
    EXPECT_TRUE(window.HandOverList.empty());
    if (answer == Answer::Yes) {
      EXPECT_EQ(testsupport::readFile(appFolder() + "tovrt.tmp"), waveFolder() + "Track02.wav\r\n");
      EXPECT_EQ(runsOf(corvane), std::vector<std::string>{"0:"});
    } else {
      EXPECT_FALSE(std::filesystem::exists(appFolder() + "tovrt.tmp"));
    }
    std::filesystem::remove(waveFolder() + "Track02.wav");
    delete &window;
  }
  // A run cancelled before anything was saved hands nothing over and asks nothing.
  std::filesystem::remove(appFolder() + "tovrt.tmp");
  class linecatch::frm1& window = load();
  window.chkToCV->setChecked(true);
  select({1});
  // The sound input fails to open, so the start fails before anything is recorded.
  input.openError = platform::kMciHardware;
  // Three answers are queued: two for the error boxes and one for the "Cancelled" note.
  for (int i = 0; i < 3; ++i) prompter.answerBox(Answer::OK);
  window.cmdStart_Click();
  // A failed start ends at the first tick, whatever the disc's position.
  tick(0);
  EXPECT_EQ(newBoxes(), (std::vector<std::string>{"Error opening waveaudio",
                                                  "Error setting wave format", "Cancelled"}));
  EXPECT_FALSE(std::filesystem::exists(appFolder() + "tovrt.tmp"));
}

// Whether a file is handed over is decided as it is saved, by the box's state at that moment.
TEST_F(RecorderTest, OnlyFilesSavedWhileTheBoxIsTickedAreHandedOver) {
  const std::string corvane = mainProgram();
  class linecatch::frm1& window = load();
  window.chkToCV->setChecked(true);
  select({1, 2, 3});
  window.cmdStart_Click();
  // Track 1 is saved here while the box is still ticked, so it joins the list.
  tick(4000);
  window.chkToCV->setChecked(false);  // during the run
  tick(7000);
  tick(12000);
  // The run ended unticked, so nothing was written, yet Track01 still waits in the list.
  EXPECT_FALSE(std::filesystem::exists(appFolder() + "tovrt.tmp"));
  EXPECT_EQ(window.HandOverList, std::vector<std::string>{waveFolder() + "Track01.wav"});
  // Ticked again, the next run hands over what waits with its own.
  window.chkToCV->setChecked(true);
  select({4});
  window.cmdStart_Click();
  // 18000 is where track 4 ends.
  tick(18000);
  EXPECT_EQ(testsupport::readFile(appFolder() + "tovrt.tmp"),
            waveFolder() + "Track01.wav\r\n" + waveFolder() + "Track04.wav\r\n");
}

// Without mainProgram() no main program exists, so the box is both disabled and unticked.
TEST_F(RecorderTest, WithoutAMainProgramNoHandOverCanBeAskedFor) {
  class linecatch::frm1& window = load();
  EXPECT_FALSE(window.chkToCV->isEnabled());
  EXPECT_FALSE(window.chkToCV->isChecked());
}

TEST_F(RecorderTest, AHandOverThatFailsIsTold) {
  const std::string corvane = mainProgram();
  class linecatch::frm1& window = load();
  window.chkToCV->setChecked(true);

  // The main program has gone since the window opened.
  std::filesystem::remove(corvane);
  select({1});
  window.cmdStart_Click();
  // This answer closes the shell error box.
  prompter.answerBox(Answer::OK);
  tick(4000);
  EXPECT_EQ(newBoxes(), std::vector<std::string>{"Shell error opening corvane"});
  EXPECT_EQ(prompter.boxes().back().title, "Shell error");
  // The list was written before the start failed.
  EXPECT_EQ(testsupport::readFile(appFolder() + "tovrt.tmp"), waveFolder() + "Track01.wav\r\n");

  // The hand-over file cannot be written: the files wait for the next one.
  std::filesystem::remove(appFolder() + "tovrt.tmp");
  // A folder standing at the file's path makes the write fail.
  std::filesystem::create_directories(appFolder() + "tovrt.tmp");
  select({2});
  window.cmdStart_Click();
  prompter.answerBox(Answer::OK);
  tick(7000);
  EXPECT_EQ(newBoxes(), std::vector<std::string>{"Could not write " + appFolder() + "tovrt.tmp"});
  // Only this run's file waits; Track01 was written before the failure.
  EXPECT_EQ(window.HandOverList, std::vector<std::string>{waveFolder() + "Track02.wav"});
  EXPECT_FALSE(window.running());
  EXPECT_TRUE(window.cmdStart->isEnabled());
}

// A path holding a line break cannot go on one line of the hand-over file.
TEST_F(RecorderTest, AFileWhoseNameTheListCannotHoldIsToldAndTheOthersGoOn) {
  const std::string corvane = mainProgram();
  // A wave folder whose name holds a line feed, chosen in the folder dialog.
  const std::string odd = root() + "live\ntakes";
  std::filesystem::create_directories(odd);
  class linecatch::frm1& window = load();
  prompter.answerFolder(odd);
  window.cmdBrowse->click();
  ASSERT_EQ(window.WaveFolder, odd);
  window.chkToCV->setChecked(true);
  select({1});
  window.cmdStart_Click();
  prompter.answerBox(Answer::OK);
  tick(4000);
  // The box shows the line feed as "?".
  EXPECT_EQ(newBoxes(), std::vector<std::string>{
                            "Cannot hand over\r\n" + root() + "live?takes/Track01.wav\r\n\r\n"
                            "Its name holds a line break, which the list of files to encode "
                            "cannot hold.\r\nRename the file, then try again."});
  EXPECT_TRUE(std::filesystem::exists(odd + "/Track01.wav")) << "the take is saved";
  // The refused file is dropped, not kept waiting.
  EXPECT_TRUE(window.HandOverList.empty());

  // It never stands in the way of the files of a later run.
  const std::string plain = root() + "takes";
  std::filesystem::create_directories(plain);
  prompter.answerFolder(plain);
  window.cmdBrowse->click();
  select({2});
  window.cmdStart_Click();
  tick(7000);
  EXPECT_EQ(testsupport::readFile(appFolder() + "tovrt.tmp"), plain + "/Track02.wav\r\n");
  EXPECT_TRUE(window.HandOverList.empty());
  // The first run started nothing, so this is the only run.
  EXPECT_EQ(runsOf(corvane), std::vector<std::string>{"0:"})
      << "started for the run that handed a file over";
  EXPECT_TRUE(newBoxes().empty());
}

}  // namespace
}  // namespace recordertest
