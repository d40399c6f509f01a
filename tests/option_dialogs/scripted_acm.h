// ACM drivers whose names and MPEG formats a test chooses, for the codec
// probe and the codec's format list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/acm.h"

namespace testsupport {

// A driver with a PCM tag and an "MPEG Layer-3" tag holding `mpegFormats`
// (their texts only). It counts in `asked` how often the control asked it
// anything.
class ScriptedAcmDriver : public platform::AcmDriver {
 public:
  ScriptedAcmDriver(std::string name, const std::vector<std::string>& mpegFormats, int* asked)
      : name_(std::move(name)), asked_(asked) {
    std::vector<platform::AcmFormat> mpeg;
    for (const std::string& text : mpegFormats) mpeg.push_back({0, 0, 0, 0, text});
    tags_ = {{"PCM", {platform::PcmFormat(44100, 16, 2)}}, {"MPEG Layer-3", mpeg}};
  }
  std::string name() const override {
    ++*asked_;
    return name_;
  }
  const std::vector<platform::AcmFormatTag>& formatTags() const override {
    ++*asked_;
    return tags_;
  }
  bool accepts(const std::string&, const platform::AcmFormat&) const override { return false; }
  int16_t convert(const platform::AcmJob&, QIODevice&, platform::AcmProgress&) const override {
    return platform::kAcmCodecError;
  }

 private:
  std::string name_;
  std::vector<platform::AcmFormatTag> tags_;
  int* asked_;
};

// The first MPEG formats of the two editions: the low-rate one begins at 56 kBit/s.
inline constexpr char kFullRateFormat[] = "320 kBit/s, 44,100 Hz, Stereo";
inline constexpr char kLowRateFormat[] = "56 kBit/s, 24,000 Hz, Stereo";

}  // namespace testsupport
