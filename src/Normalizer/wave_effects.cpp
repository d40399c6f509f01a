#include "Normalizer/wave_effects.h"

#include "Normalizer/norm_error.h"
#include "Normalizer/sample_scaling.h"

namespace tovrnorm {

std::shared_ptr<CWaveFile> CWaveEffects::Wave() {
  if (!wave_) wave_ = std::make_shared<CWaveFile>();
  return wave_;
}

bool CWaveEffects::ChangeVolume(float percent) {
  if (percent < 1.0f || percent > 100.0f) return false;
  peak_ = 0;
  CWaveFile& wave = *Wave();
  const int bits = wave.BitsPerSample();
  if (bits != 8 && bits != 16) return false;
  peak_ =
      bits == 8 ? FindPeak8(wave.Data(), wave.Length()) : FindPeak16(wave.Data(), wave.Length());
  const int32_t target = TargetPeak(bits, percent);
  if (peak_ >= target) return false;
  if (peak_ == 0) throw NormError(11, "Division by zero", "tovrNormalizer.CWaveEffects");
  const float gain = GainFor(target, peak_);
  // Every possible sample is scaled once into a table; the data then takes
  // one pass of table look-ups.
  if (bits == 8) {
    Table8 table;
    BuildTable8(gain, table);
    ApplyTable8(table, wave.Data(), wave.Length());
  } else {
    auto table = std::make_unique<Table16>();
    BuildTable16(gain, *table);
    ApplyTable16(*table, wave.Data(), wave.Length());
  }
  wave_.reset();
  return true;
}

}  // namespace tovrnorm
