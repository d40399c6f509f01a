/*
 * Finds the largest sample magnitude and derives one gain from it and the target peak. It then
 * precomputes the rounded, clamped result of every possible sample into a lookup table, which is
 * applied to the data in place, so each sample ends up exactly as ScaleSample would give it.
 */
#include "Normalizer/sample_scaling.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace tovrnorm {

static_assert(std::endian::native == std::endian::little,
              "16-bit samples are read in the file's little-endian layout");

namespace {

// Rounds to the nearest integer, ties to even (the default rounding mode).
double RoundEven(double x) { return std::nearbyint(x); }

}  // namespace

double FullScale(int bitsPerSample) { return bitsPerSample == 8 ? 127.0 : 32767.0; }

// Example: 8 bits at 50 percent gives 127 / 100 * 50 = 63.5, which rounds to the even 64.
int32_t TargetPeak(int bitsPerSample, float percent) {
  return static_cast<int32_t>(RoundEven(FullScale(bitsPerSample) / 100.0 * percent));
}

float GainFor(int32_t target, int32_t peak) {
  return static_cast<float>(static_cast<double>(target) / static_cast<double>(peak));
}

// With gain 1.5, value 3 gives 4.5 and rounds to 4, and value 5 gives 7.5 and rounds to 8. The
// 8-bit value 100 gives 150, which is clamped to 127.
int32_t ScaleSample(int32_t value, float gain, int32_t lo, int32_t hi) {
  double y = RoundEven(static_cast<double>(value) * static_cast<double>(gain));
  if (y < lo) return lo;
  if (y > hi) return hi;
  return static_cast<int32_t>(y);
}

int32_t FindPeak8(const uint8_t* data, size_t length) {
  // Both bounds start at silence, so empty or silent data gives 0; bytes 0 and 200 give up 72 and
  // down 128, so the peak is 128.
  uint8_t lo = 128, hi = 128;
  for (size_t i = 0; i < length; ++i) {
    lo = data[i] < lo ? data[i] : lo;
    hi = data[i] > hi ? data[i] : hi;
  }
  int32_t up = hi - 128, down = 128 - lo;
  return up > down ? up : down;
}

int32_t FindPeak16(const uint8_t* data, size_t length) {
  // Minimum and maximum in blocks of a fixed number of samples, which the
  // compiler turns into vector instructions; the rest one by one.
  constexpr size_t kBlock = 2048;
  const size_t count = length / 2;
  int16_t lo = 0, hi = 0;
  int16_t block[kBlock];
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    std::memcpy(block, data + 2 * i, sizeof block);
    for (size_t k = 0; k < kBlock; ++k) {
      lo = block[k] < lo ? block[k] : lo;
      hi = block[k] > hi ? block[k] : hi;
    }
  }
  for (; i < count; ++i) {
    int16_t s;
    std::memcpy(&s, data + 2 * i, 2);
    lo = s < lo ? s : lo;
    hi = s > hi ? s : hi;
  }
  // Negating in 32 bits lets the sample -32768 give 32768 without overflow; an odd trailing byte
  // belongs to no sample here.
  const int32_t up = hi, down = -static_cast<int32_t>(lo);
  return up > down ? up : down;
}

void BuildTable8(float gain, Table8& table) {
  for (int b = 0; b < 256; ++b)
    table[b] = static_cast<uint8_t>(ScaleSample(b - 128, gain, -128, 127) + 128);
}

void BuildTable16(float gain, Table16& table) {
  // Each result is stored at the sample's bit pattern read as unsigned, so -1 goes to index 65535,
  // as ApplyTable16 looks it up.
  for (int32_t s = -32768; s <= 32767; ++s)
    table[static_cast<uint16_t>(s)] = static_cast<int16_t>(ScaleSample(s, gain, -32768, 32767));
}

void ApplyTable8(const Table8& table, uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) data[i] = table[data[i]];
}

void ApplyTable16(const Table16& table, uint8_t* data, size_t length) {
  const size_t count = length / 2;
  for (size_t i = 0; i < count; ++i) {
    uint16_t s;
    std::memcpy(&s, data + 2 * i, 2);
    int16_t y = table[s];
    std::memcpy(data + 2 * i, &y, 2);
  }
  // Example with gain 1.5: a last byte of 200 is looked up as sample 200, scaled to 300 (0x12C),
  // and stored as 44.
  if (length % 2) data[length - 1] = static_cast<uint8_t>(table[data[length - 1]] & 0xFF);
}

}  // namespace tovrnorm
