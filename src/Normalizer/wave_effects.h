// Peak normalization of the samples a CWaveFile holds in memory: one gain for
// all channels, raising the loudest sample to a percentage of full scale. It
// only ever amplifies.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>

#include "Normalizer/wave_file.h"

namespace tovrnorm {

class CWaveEffects {
 public:
  // The wave worked on; setting nothing releases it. Reading it when none is
  // set gives a new, empty wave.
  void setWave(std::shared_ptr<CWaveFile> wave) { wave_ = std::move(wave); }
  std::shared_ptr<CWaveFile> Wave();

  // Scales the wave's 8- or 16-bit samples so that the peak becomes `percent`
  // (1 to 100) of full scale, then releases the wave and returns true. Returns
  // false and leaves the data untouched when the percent is out of range, the
  // sample width is neither 8 nor 16, or the peak is already at or above the
  // target. Raises error 11 "Division by zero" when the data is silent or
  // there is none. The data is searched and scaled in pieces; a stop asked
  // of `stop` raises NormStopped before the next piece (see stopping.h).
  bool ChangeVolume(float percent, const std::stop_token& stop = {});

  // The largest sample magnitude found by the last ChangeVolume.
  int32_t Peak() const { return peak_; }

 private:
  std::shared_ptr<CWaveFile> wave_;
  int32_t peak_ = 0;
};

}  // namespace tovrnorm
