// The arithmetic of peak normalization: targets, and the look-up tables that
// scale the data checked against the plain formula for every possible sample.
#include "Normalizer/sample_scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace tovrnorm;

TEST(TargetPeak, RoundsHalfToEven) {
  struct Case {
    float percent;
    int32_t target16, target8;
  } cases[] = {{1, 328, 1}, {50, 16384, 64}, {98, 32112, 124}, {100, 32767, 127}};
  for (const Case& c : cases) {
    EXPECT_EQ(TargetPeak(16, c.percent), c.target16) << c.percent;
    EXPECT_EQ(TargetPeak(8, c.percent), c.target8) << c.percent;
  }
}

TEST(GainFor, IsTheQuotientInSinglePrecision) {
  EXPECT_EQ(GainFor(32112, 16000), 2.006999969482422f);
  EXPECT_EQ(GainFor(32112, 21408), 1.5f);
  EXPECT_EQ(GainFor(124, 64), 1.9375f);
}

TEST(FindPeak, TakesTheLargestMagnitudeOfEitherSign) {
  std::vector<int16_t> s16 = {5, -32768, 7};
  EXPECT_EQ(FindPeak16(reinterpret_cast<const uint8_t*>(s16.data()), 6), 32768);
  s16 = {100, -99, 0};
  EXPECT_EQ(FindPeak16(reinterpret_cast<const uint8_t*>(s16.data()), 6), 100);
  // An odd last byte is not a whole sample and does not count.
  uint8_t odd[] = {1, 0, 0xFF};
  EXPECT_EQ(FindPeak16(odd, 3), 1);
  uint8_t s8[] = {128, 129, 100};
  EXPECT_EQ(FindPeak8(s8, 3), 28);
  uint8_t zero[] = {0, 255};
  EXPECT_EQ(FindPeak8(zero, 2), 128);
  EXPECT_EQ(FindPeak8(s8, 0), 0);
}

// Every 16-bit sample, in file layout, scaled through the table, against the
// plain formula; the pairs include gains whose products fall on exact halves.
TEST(ApplyTable16, MatchesTheFormulaForEverySample) {
  struct Pair {
    int32_t peak;
    float percent;
  } pairs[] = {{16000, 98}, {21408, 98}, {30001, 98}, {10922, 50}, {1, 100}, {32766, 100}};
  for (const Pair& p : pairs) {
    const float gain = GainFor(TargetPeak(16, p.percent), p.peak);
    std::vector<uint8_t> data(65536 * 2 + 1);
    for (int32_t s = -32768; s <= 32767; ++s) {
      auto v = static_cast<uint16_t>(s);
      data[2 * (s + 32768)] = static_cast<uint8_t>(v & 0xFF);
      data[2 * (s + 32768) + 1] = static_cast<uint8_t>(v >> 8);
    }
    data.back() = 0xC3;
    auto table = std::make_unique<Table16>();
    BuildTable16(gain, *table);
    ApplyTable16(*table, data.data(), data.size());
    int ties = 0;
    for (int32_t s = -32768; s <= 32767; ++s) {
      const size_t at = 2 * static_cast<size_t>(s + 32768);
      const auto got = static_cast<int16_t>(data[at] | data[at + 1] << 8);
      ASSERT_EQ(got, ScaleSample(s, gain, -32768, 32767)) << "sample " << s << " gain " << gain;
      const double product = static_cast<double>(s) * gain;
      ties += product - std::floor(product) == 0.5;
    }
    // The odd last byte is the sample 0xC3; only its low byte is kept.
    EXPECT_EQ(data.back(), static_cast<uint8_t>(ScaleSample(0xC3, gain, -32768, 32767) & 0xFF));
    if (gain == 1.5f) {
      EXPECT_EQ(ties, 32768);
    }
  }
}

TEST(ApplyTable8, MatchesTheFormulaForEveryByte) {
  struct Pair {
    int32_t peak;
    float percent;
  } pairs[] = {{64, 98}, {3, 50}, {2, 100}, {84, 98}};
  for (const Pair& p : pairs) {
    const float gain = GainFor(TargetPeak(8, p.percent), p.peak);
    std::vector<uint8_t> data(256);
    for (int b = 0; b < 256; ++b) data[b] = static_cast<uint8_t>(b);
    Table8 table;
    BuildTable8(gain, table);
    ApplyTable8(table, data.data(), data.size());
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(data[b], ScaleSample(b - 128, gain, -128, 127) + 128) << "byte " << b;
  }
}

TEST(ScaleSample, RoundsTiesToEvenAndClamps) {
  EXPECT_EQ(ScaleSample(1, 1.5f, -32768, 32767), 2);
  EXPECT_EQ(ScaleSample(3, 1.5f, -32768, 32767), 4);
  EXPECT_EQ(ScaleSample(-3, 1.5f, -32768, 32767), -4);
  EXPECT_EQ(ScaleSample(5, 1.5f, -32768, 32767), 8);
  EXPECT_EQ(ScaleSample(30000, 1.5f, -32768, 32767), 32767);
  EXPECT_EQ(ScaleSample(-30000, 1.5f, -32768, 32767), -32768);
}
