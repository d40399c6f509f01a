// A recording never replaces a file: a taken name gets "0" in front, then
// "00", then the user is asked to move the file, and while the name is still
// taken one more "0". A name taken at the very moment of the save gets its
// "0" then.
#include <gtest/gtest.h>

#include "recorder_fixture.h"

namespace recordertest {
namespace {

TEST_F(RecorderTest, ATakenNameGetsZerosInFront) {
  struct Row {
    std::vector<std::string> taken;
    bool asked;
    bool movedAway;  // the user moves the file the box names
    const char* saved;
    const char* cameAtSave = "";  // a file that comes as the take is saved
  } rows[] = {
      {{}, false, false, "Track03.wav"},
      {{}, false, false, "0Track03.wav", "Track03.wav"},
      {{"Track03.wav"}, false, false, "00Track03.wav", "0Track03.wav"},
      {{"Track03.wav"}, false, false, "0Track03.wav"},
      {{"Track03.wav", "0Track03.wav"}, false, false, "00Track03.wav"},
      {{"Track03.wav", "0Track03.wav", "00Track03.wav"}, true, false, "000Track03.wav"},
      {{"Track03.wav", "0Track03.wav", "00Track03.wav", "000Track03.wav"},
       true,
       false,
       "0000Track03.wav"},
      {{"Track03.wav", "0Track03.wav", "00Track03.wav"}, true, true, "00Track03.wav"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.saved);
    std::filesystem::remove_all(waveFolder());
    std::filesystem::create_directories(waveFolder());
    for (const std::string& name : row.taken)
      testsupport::writeFile(waveFolder() + name, "old " + name);
    class linecatch::frm1& window = load();
    select({3});
    window.cmdStart_Click();
    if (row.asked) {
      prompter.answerBox(platform::Answer::OK);
      prompter.onBox = [&](const testsupport::PromptRecord&) {
        if (row.movedAway) std::filesystem::remove(waveFolder() + "00Track03.wav");
      };
    }
    if (*row.cameAtSave) input.comesAtSave = waveFolder() + row.cameAtSave;
    tick(12000);
    prompter.onBox = nullptr;
    EXPECT_EQ(newBoxes(),
              row.asked ? std::vector<std::string>{waveFolder() +
                                                   "00Track03.wav already exists\r\n"
                                                   "Rename or move existing file then press OK"}
                        : std::vector<std::string>{});
    if (row.asked) {
      EXPECT_EQ(prompter.boxes().back().icon, platform::Icon::Exclamation);
    }
    EXPECT_EQ(testsupport::readFile(waveFolder() + row.saved),
              "take " + std::to_string(input.saves));
    for (const std::string& name : row.taken) {
      if (row.movedAway && name == "00Track03.wav") continue;
      EXPECT_EQ(testsupport::readFile(waveFolder() + name), "old " + name);
    }
    if (*row.cameAtSave) {
      EXPECT_EQ(testsupport::readFile(waveFolder() + row.cameAtSave), "came");
    }
    delete &window;
  }
}

}  // namespace
}  // namespace recordertest
