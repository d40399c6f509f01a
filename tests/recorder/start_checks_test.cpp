// What Start checks before a recording begins, and the file it then records.
#include <gtest/gtest.h>

#include "recorder_fixture.h"

namespace recordertest {
namespace {

using platform::Answer;

// Each row sets the name, the one-file choice and the selection, then presses Start. A refused row
// must show exactly its box and send no command; an accepted row must record to the given file and
// then be run to its end.
TEST_F(RecorderTest, StartChecksTheNameAndTheSelection) {
  struct Row {
    const char* name;
    bool oneFile;
    std::initializer_list<int> tracks;
    const char* refusal;  // the box, or nullptr when the recording starts
    const char* file;     // the file it records
    const char* ending;   // the name's ending that the window shows
  } rows[] = {
      {"", false, {1}, "You must enter a filename to add to the .WAV extension", nullptr, "xx.wav"},
      {"   ", false, {5}, nullptr, "05.wav", "xx.wav"},
      {"Song.WAV", false, {1}, "Don't include the .WAV extension.", nullptr, "xx.wav"},
      {"my.wavfile", false, {1}, "Don't include the .WAV extension.", nullptr, "xx.wav"},
      {"a/b", false, {1}, "The file name cannot hold /", nullptr, "xx.wav"},
      {"My \"Live\" Take", false, {1}, "The file name cannot hold \"", nullptr, "xx.wav"},
      {"Track", false, {}, "No Tracks Selected", nullptr, "xx.wav"},
      {"Track",
       true,
       {2, 3, 5},
       "You must select the first and the last track and all tracks in between to copy them all "
       "to one wav file",
       nullptr,
       "xx-xx.wav"},
      {"Track", true, {3, 4, 5, 6, 7}, nullptr, "Track03-07.wav", "03-07.wav"},
      {"Track", true, {4}, nullptr, "Track04-04.wav", "04-04.wav"},
      {" Live Take ", false, {2, 6}, nullptr, "Live Take02.wav", "xx.wav"},
  };
  class linecatch::frm1& window = load();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("name \"") + row.name + "\"");
    window.txtFile->setText(row.name);
    window.chkAllTracks->setChecked(row.oneFile);
    window.chkAllTracks_Click();
    select(row.tracks);
    // Empties the log so that the refusal check sees only what Start sent.
    sent();
    // Queues the OK that answers the refusal box.
    if (row.refusal) prompter.answerBox(Answer::OK);
    window.cmdStart_Click();
    if (row.refusal) {
      EXPECT_EQ(newBoxes(), std::vector<std::string>{row.refusal});
      EXPECT_EQ(prompter.boxes().back().title, "Linecatch");
      EXPECT_EQ(prompter.boxes().back().icon, platform::Icon::Exclamation);
      EXPECT_FALSE(window.running());
      EXPECT_TRUE(sent().empty()) << "nothing starts";
    } else {
      EXPECT_TRUE(window.running());
      EXPECT_EQ(window.WavePath, waveFolder() + row.file);
      EXPECT_FALSE(window.txtFile->isEnabled());
      // The recording goes to its end.
      tick(window.EndPosition);
      // Only the two-file row with tracks 2 and 6 is still running here; its second tick records
      // track 6.
      if (!window.running()) {
        EXPECT_TRUE(newBoxes().empty());
      } else {
        tick(window.EndPosition);  // the second of two tracks
        EXPECT_EQ(window.WavePath, waveFolder() + "Live Take06.wav");
      }
      EXPECT_FALSE(window.running());
      EXPECT_TRUE(window.txtFile->isEnabled());
    }
    // The ending label follows only the one-file choice, whether or not Start was refused.
    EXPECT_EQ(window.Label1[5]->text().toStdString(), row.ending);
  }
}

TEST_F(RecorderTest, AWaveFolderWithAQuoteIsRefusedBeforeAnythingPlays) {
  class linecatch::frm1& window = load();
  // Set after load, so the quote check at Start applies to this value and not to the folder from
  // corvane.ini.
  window.WaveFolder = waveFolder() + "say \"hi\"/";
  window.txtFile->setText("Track");
  select({1});
  sent();
  prompter.answerBox(Answer::OK);
  window.cmdStart_Click();
  EXPECT_EQ(newBoxes(),
            std::vector<std::string>{"The wave folder cannot hold \"\r\nChoose another with Browse."});
  EXPECT_FALSE(window.running());
  EXPECT_TRUE(sent().empty()) << "nothing starts";
}

// Clicking the box twice brings back the label it started with.
TEST_F(RecorderTest, TheNameEndingFollowsSingleFileOutput) {
  class linecatch::frm1& window = load();
  EXPECT_EQ(window.Label1[5]->text(), "xx.wav");
  window.chkAllTracks->click();
  EXPECT_EQ(window.Label1[5]->text(), "xx-xx.wav");
  window.chkAllTracks->click();
  EXPECT_EQ(window.Label1[5]->text(), "xx.wav");
}

}  // namespace
}  // namespace recordertest
