// The MPEG Layer-3 codec driver of the ACM control. Tag 1 ("PCM") decodes an
// MP3 file to a 16-bit WAV file with libmpg123; tag 2 ("MPEG Layer-3")
// encodes a PCM WAV file to MP3 with libmp3lame. An output named ".wav" (any
// letter case) holds the MP3 stream inside a RIFF WAVE file (format 0x55);
// any other name gets a plain MP3 file.
#pragma once

#include "platform/acm.h"

namespace platform {

class Mp3Codec : public AcmDriver {
 public:
  Mp3Codec();
  std::string name() const override;
  const std::vector<AcmFormatTag>& formatTags() const override { return tags_; }
  bool accepts(const std::string& inputPath, const AcmFormat& format) const override;
  int16_t convert(const AcmJob& job, QIODevice& out, AcmProgress& progress) const override;

 private:
  int16_t decode(const AcmJob& job, QIODevice& out, AcmProgress& progress) const;
  int16_t encode(const AcmJob& job, QIODevice& out, AcmProgress& progress) const;

  std::vector<AcmFormatTag> tags_;
};

}  // namespace platform
