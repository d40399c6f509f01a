// Each change of the track selection checks, in bytes, that the selected
// tracks fit in the wave folder.
#include <gtest/gtest.h>

#include "common/diskspace.h"
#include "recorder_fixture.h"

namespace recordertest {
namespace {

// 5:01 and 6:01: 53,096,444 and 63,680,444 bytes at 44,100 Hz stereo.
constexpr int32_t kFiveOne = 301000;
constexpr int32_t kSixOne = 361000;

TEST_F(RecorderTest, TheSelectedTracksMustFitInTheWaveFolder) {
  struct Row {
    int format;
    std::optional<uint64_t> free;
    std::initializer_list<int> tracks;
    int warnings;
  } rows[] = {
      {0, 100000000, {1}, 0},    {0, 100000000, {2}, 0},
      {0, 100000000, {1, 2}, 1},                            // alone each fits, together they do not
      {1, 100000000, {1, 2}, 0},                            // half the rate, half the bytes
      {2, 100000000, {1, 2}, 0},                            // mono
      {3, 100000000, {1, 2}, 0}, {2, 58000000, {1, 2}, 1},  // 58,388,488 bytes
      {0, 53096444, {1}, 0},                                // exactly the file
      {0, 53096443, {1}, 1},     {0, 60000000, {2, 1}, 1},  // track 2 alone does not fit: told once
      {0, 50000000, {1, 2}, 1},  {0, std::nullopt, {1}, 1},  // no measure: nothing fits, told once
      {0, std::nullopt, {}, 0},
  };
  disc({kFiveOne, kSixOne});
  class linecatch::frm1& window = load();
  for (const Row& row : rows) {
    SCOPED_TRACE("format " + std::to_string(row.format) + ", " +
                 (row.free ? std::to_string(*row.free) : "unmeasured") + " free, " +
                 std::to_string(row.tracks.size()) + " tracks");
    space.emplace(row.free);
    window.cmbRate->setCurrentIndex(row.format);
    for (int i = 0; i < row.warnings; ++i) prompter.answerBox(platform::Answer::OK);
    select(row.tracks);
    const std::vector<std::string> boxes = newBoxes();
    EXPECT_EQ(static_cast<int>(boxes.size()), row.warnings);
    EXPECT_EQ(window.cmdStart->isEnabled(), row.warnings == 0);
    EXPECT_EQ(window.FreeBytes, row.free.value_or(0));
  }
}

TEST_F(RecorderTest, TheLowSpaceWarningNamesTheWaveFolder) {
  disc({kFiveOne, kSixOne});
  space.emplace(100000000);
  class linecatch::frm1& window = load();
  prompter.answerBox(platform::Answer::OK);
  select({1, 2});
  const std::string folder = root() + "wave";
  EXPECT_EQ(
      newBoxes(),
      std::vector<std::string>{
          "Insufficient Disk Space!! on " + folder +
          " drive to copy tracks selected to wave file \r\nThere is " +
          corvane::FormatBytes(100000000) + " free space available on " + folder +
          " drive\r\n\r\nDe-Select current Tracks or select a larger hard disc drive for Wave "
          "folder"});
  EXPECT_EQ(prompter.boxes().back().title, "Low Disk Space Warning");
  EXPECT_EQ(prompter.boxes().back().icon, platform::Icon::Critical);
  EXPECT_FALSE(window.cmdStart->isEnabled());
  // The next click checks again.
  select({1});
  EXPECT_TRUE(window.cmdStart->isEnabled());
}

}  // namespace
}  // namespace recordertest
