// The header of a RIFF WAVE file: its format and where its samples lie. One
// reader for every part of the suite that opens WAV files of any format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatMpegLayer3 = 0x55;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

struct RiffWave {
  uint16_t formatTag = 0;  // as the fmt chunk gives it
  uint16_t encoding = 0;   // the format tag, or an extensible header's sub-format
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint64_t dataOffset = 0;   // where the data chunk's bytes start in the file
  uint32_t dataBytes = 0;    // the data chunk's size as its header gives it
  uint64_t dataPresent = 0;  // how many of those bytes the file holds
};

// Reads the header of the file open in `file` from its start: "RIFF", "WAVE",
// a fmt chunk of at least 16 bytes and a data chunk after it; other chunks
// are skipped. Leaves the file at the start of the data. False when the file
// is not such a file, with the reason in `why` ("it ends inside its fmt
// chunk."). A data chunk longer than the rest of the file is read as far as
// the file goes (dataPresent), and left to the caller to judge.
bool ReadRiffWave(std::FILE* file, RiffWave& wave, std::string* why = nullptr);

}  // namespace platform
