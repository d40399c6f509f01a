// Builds WAV files for tests, chunk by chunk, so a test can also make files
// with extra chunks, odd sizes or wrong fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Little-endian bytes of a number.
std::string le16(uint16_t v);
std::string le32(uint32_t v);

// One RIFF chunk: id, size, payload and a pad byte when the payload is odd.
// `declaredSize` replaces the size field when it is not -1.
std::string riffChunk(const std::string& id, const std::string& payload,
                      int64_t declaredSize = -1);

// The payload of a "fmt " chunk (16 bytes; plain PCM is format tag 1).
std::string fmtPayload(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits);

// "RIFF" size "WAVE" followed by the given chunks.
std::string riffWave(const std::string& chunks);

// Interleaved 16-bit samples as bytes.
std::string pcm16(const std::vector<int16_t>& samples);

// A plain PCM WAV file: fmt chunk and data chunk.
std::string wavBytes(const std::string& pcm, uint16_t channels = 2, uint32_t rate = 44100,
                     uint16_t bits = 16);

void writeWav(const std::string& path, const std::vector<int16_t>& samples,
              uint16_t channels = 2, uint32_t rate = 44100);

// A stereo 44.1 kHz WAV file of `seconds` of two tones (440 Hz left, 660 Hz
// right), as encoders get it from a real recording; returns `path`.
std::string writeToneWav(const std::string& path, double seconds = 1.0);

}  // namespace testsupport
