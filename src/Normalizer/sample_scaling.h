// The arithmetic of peak normalization for 8-bit (unsigned, 128 is silence)
// and 16-bit (signed little-endian) PCM samples.
//
// Rounding is to the nearest integer with ties to the even one, in double
// precision; the gain is single precision. This code must be built without
// fast-math so that every product is rounded exactly once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovrnorm {

// Full scale of a sample width: 127 for 8 bits, 32767 for 16 bits.
double FullScale(int bitsPerSample);

// The peak to reach: full scale / 100 * percent, rounded ties-to-even.
int32_t TargetPeak(int bitsPerSample, float percent);

// The gain that takes `peak` to `target`: their quotient in double precision,
// rounded to single precision. `peak` must not be 0.
float GainFor(int32_t target, int32_t peak);

// The reference formula for one sample: value * gain rounded ties-to-even,
// clamped to lo ... hi.
int32_t ScaleSample(int32_t value, float gain, int32_t lo, int32_t hi);

// The largest sample magnitude: 0 to 128 for 8-bit data, 0 to 32768 for 16-bit
// data. 16-bit data is read as length / 2 whole samples.
int32_t FindPeak8(const uint8_t* data, size_t length);
int32_t FindPeak16(const uint8_t* data, size_t length);

// Every result of the reference formula for one gain: indexed by the byte for
// 8-bit data, by the sample's 16 bits (as unsigned) for 16-bit data.
using Table8 = std::array<uint8_t, 256>;
using Table16 = std::array<int16_t, 65536>;
void BuildTable8(float gain, Table8& table);
void BuildTable16(float gain, Table16& table);

// Scales all `length` bytes in place through the table. For 16-bit data of odd
// length the last byte is taken as a sample whose high byte is 0, and only the
// low byte of its result is stored.
void ApplyTable8(const Table8& table, uint8_t* data, size_t length);
void ApplyTable16(const Table16& table, uint8_t* data, size_t length);

}  // namespace tovrnorm
