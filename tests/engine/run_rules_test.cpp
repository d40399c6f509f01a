// The small rules of a run: progress widths, track numbers, rip names.
#include <gtest/gtest.h>

#include "engine/run_rules.h"
#include "support/test_env.h"

using namespace corvane;

TEST(RunRulesTest, ProgressWidthsRoundHalvesToEven) {
  struct Case {
    int full;
    double fraction;
    int jobs, stages, index, encodes;
    int item, total;
  };
  // Each case lists the bar's full width, the item's fraction, jobs, stages per job, job index and
  // encodes done. In every case the total equals full ÷ (jobs × stages) × (index + encodes +
  // fraction): for example 300 ÷ 8 × 1.25 = 46.875, which becomes 47.
  const Case cases[] = {
      {300, 0.0, 1, 1, 0, 0, 0, 0},
      {300, 1.0, 1, 1, 0, 0, 300, 300},
      {300, 0.5, 3, 1, 1, 0, 150, 150},        // 100 + 50
      {5, 0.5, 1, 1, 0, 0, 2, 2},              // 2.5 goes down to 2
      {7, 0.5, 1, 1, 0, 0, 4, 4},              // 3.5 goes up to 4
      {300, 0.0025, 1, 1, 0, 0, 1, 1},         // 0.75 goes up
      {300, 0.5, 2, 2, 1, 2, 150, 262},        // 75 × 3 + 37.5 = 262.5 goes down to even
      {300, 0.25, 4, 2, 0, 1, 75, 47},         // 37.5 + 9.375 = 46.875
      {300, 0.5, 0, 1, 0, 0, 150, 0},          // no jobs: the run's bar stays empty
  };
  for (const Case& c : cases) {
    const ProgressWidths w = progressWidths(c.full, c.fraction, c.jobs, c.stages, c.index, c.encodes);
    EXPECT_EQ(w.item, c.item) << c.full << " " << c.fraction;
    EXPECT_EQ(w.total, c.total) << c.full << " " << c.fraction << " " << c.index;
  }
}

TEST(RunRulesTest, TrackFromPathTakesTheFirstTwoDigits) {
  // The first two digits from the second character on make the number, wherever they stand. A lone
  // digit gives 0, and digits after the second are dropped (Track123 gives 12).
  const std::pair<const char*, int> cases[] = {
      {"E:\\Track05.cda", 5},  {"E:\\Track12.cda", 12}, {"e:\\track99.cda", 99},
      {"E:\\Track1.cda", 0},   {"E:\\Track.cda", 0},    {"", 0},
      {"5:\\Track07.cda", 7},  // the first character never counts
      {"E:\\T1r2ack.cda", 12}, {"E:\\Track123.cda", 12},
  };
  for (const auto& [path, track] : cases) EXPECT_EQ(trackFromPath(path), track) << path;
}

class RipNameTest : public testsupport::TempEnv {};

TEST_F(RipNameTest, TakenNamesGetTmpNumbersThatCountPast99) {
  // The stem starts free. A .wav under the stem, or an output-named file, already counts as taken.
  const std::string stem = root() + "Track05";
  EXPECT_EQ(freeRipName(stem, ".mp3"), stem);
  testsupport::writeFile(stem + ".wav", "");
  EXPECT_EQ(freeRipName(stem, ".mp3"), stem + "Tmp01");
  testsupport::writeFile(stem + "Tmp01.mp3", "");  // the output's name counts too
  EXPECT_EQ(freeRipName(stem, ".mp3"), stem + "Tmp02");
  // Tmp02 to Tmp99 are taken as .wav files, so the next number is 100, written in three digits.
  for (int n = 2; n <= 99; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Tmp%02d.wav", n);
    testsupport::writeFile(stem + name, "");
  }
  EXPECT_EQ(freeRipName(stem, ".mp3"), stem + "Tmp100");
}

TEST(RunRulesTest, ElapsedTextAndLeadingNumbers) {
  // elapsedText takes milliseconds and drops the remainder (61,999 gives 0:01:01), and its hours
  // go past 24.
  EXPECT_EQ(elapsedText(0), "0:00:00");
  EXPECT_EQ(elapsedText(61'999), "0:01:01");
  EXPECT_EQ(elapsedText(25 * 3600'000LL + 5000), "25:00:05");
  // leadingNumber skips leading spaces and stops where the number stops, so the comma ends 44,100
  // at 44. Text with no number gives 0.
  EXPECT_EQ(leadingNumber("44,100 Hz"), 44);
  EXPECT_EQ(leadingNumber("  22.05 kHz"), 22.05);
  EXPECT_EQ(leadingNumber("Hz"), 0);
}

