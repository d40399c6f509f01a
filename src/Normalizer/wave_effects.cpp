#include "Normalizer/wave_effects.h"

#include "Normalizer/norm_error.h"
#include "Normalizer/sample_scaling.h"
#include "Normalizer/stopping.h"

namespace tovrnorm {

std::shared_ptr<CWaveFile> CWaveEffects::Wave() {
  if (!wave_) wave_ = std::make_shared<CWaveFile>();
  return wave_;
}

bool CWaveEffects::ChangeVolume(float percent, const std::stop_token& stop) {
  if (percent < 1.0f || percent > 100.0f) return false;
  peak_ = 0;
  CWaveFile& wave = *Wave();
  const int bits = wave.BitsPerSample();
  if (bits != 8 && bits != 16) return false;
  // The pieces are of an even size, so a 16-bit sample never straddles two.
  uint8_t* const data = wave.Data();
  const size_t length = wave.Length();
  for (size_t at = 0; at < length; at += kStopPiece) {
    BeforePiece(stop);
    const size_t piece = length - at < kStopPiece ? length - at : kStopPiece;
    const int32_t peak = bits == 8 ? FindPeak8(data + at, piece) : FindPeak16(data + at, piece);
    peak_ = peak > peak_ ? peak : peak_;
  }
  const int32_t target = TargetPeak(bits, percent);
  if (peak_ >= target) return false;
  if (peak_ == 0) throw NormError(11, "Division by zero", "tovrNormalizer.CWaveEffects");
  const float gain = GainFor(target, peak_);
  // Every possible sample is scaled once into a table; the data then takes
  // one pass of table look-ups.
  Table8 table8;
  std::unique_ptr<Table16> table16;
  if (bits == 8) {
    BuildTable8(gain, table8);
  } else {
    table16 = std::make_unique<Table16>();
    BuildTable16(gain, *table16);
  }
  for (size_t at = 0; at < length; at += kStopPiece) {
    BeforePiece(stop);
    const size_t piece = length - at < kStopPiece ? length - at : kStopPiece;
    if (bits == 8) ApplyTable8(table8, data + at, piece);
    else ApplyTable16(*table16, data + at, piece);
  }
  wave_.reset();
  return true;
}

}  // namespace tovrnorm
