// The PCM converter driver of the ACM control: converts a PCM WAV file to
// another sample rate (with libsamplerate), sample size or channel count.
#pragma once

#include "platform/acm.h"

namespace platform {

class PcmConverter : public AcmDriver {
 public:
  PcmConverter();
  std::string name() const override;
  const std::vector<AcmFormatTag>& formatTags() const override { return tags_; }
  bool accepts(const std::string& inputPath, const AcmFormat& format) const override;
  int16_t convert(const AcmJob& job, QIODevice& out, AcmProgress& progress) const override;

 private:
  std::vector<AcmFormatTag> tags_;
};

}  // namespace platform
