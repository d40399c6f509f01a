/*
 * Builds WAV bytes bottom-up. le16 and le32 encode fields, fmtPayload and pcm16 make payloads,
 * riffChunk wraps a payload with id, size and pad, and riffWave wraps chunks in the RIFF header.
 * wavBytes, writeWav and writeToneWav chain these into whole files.
 */
#include "support/wav_writer.h"

#include <cmath>

#include "support/test_env.h"

namespace testsupport {

std::string le16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

std::string riffChunk(const std::string& id, const std::string& payload, int64_t declaredSize) {
  // A negative declaredSize uses the real payload size; any other value is written as given, so
  // the field can disagree with the payload.
  uint32_t size = declaredSize < 0 ? static_cast<uint32_t>(payload.size())
                                   : static_cast<uint32_t>(declaredSize);
  std::string out = id + le32(size) + payload;
  // The pad byte is not counted in the size field.
  if (payload.size() % 2) out += '\0';
  return out;
}

std::string fmtPayload(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits) {
  // Bytes per frame, with bits rounded up to whole bytes: 2 channels of 16 bits give 4, 24 bits
  // give 3 per channel.
  uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  return le16(formatTag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) +
         le16(bits);
}

std::string riffWave(const std::string& chunks) {
  // The size counts "WAVE" and the chunks but not "RIFF" or the size field itself: 4 + 24 (fmt) +
  // 12 (4-byte data) = 40.
  return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string pcm16(const std::vector<int16_t>& samples) {
  std::string out;
  out.reserve(samples.size() * 2);
  for (int16_t s : samples) out += le16(static_cast<uint16_t>(s));
  return out;
}

std::string wavBytes(const std::string& pcm, uint16_t channels, uint32_t rate, uint16_t bits) {
  return riffWave(riffChunk("fmt ", fmtPayload(1, channels, rate, bits)) +
                  riffChunk("data", pcm));
}

void writeWav(const std::string& path, const std::vector<int16_t>& samples, uint16_t channels,
              uint32_t rate) {
  writeFile(path, wavBytes(pcm16(samples), channels, rate, 16));
}

std::string writeToneWav(const std::string& path, double seconds) {
  std::vector<int16_t> samples;
  // Truncated: 0.5 s gives 22050 frames, each a left then a right sample.
  const int frames = static_cast<int>(44100 * seconds);
  samples.reserve(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / 44100)));
    samples.push_back(static_cast<int16_t>(6000 * std::sin(i * 2 * M_PI * 660 / 44100)));
  }
  writeWav(path, samples);
  return path;
}

}  // namespace testsupport
