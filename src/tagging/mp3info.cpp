#include "tagging/mp3info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/state.h"
#include "platform/acm.h"
#include "platform/fileio.h"

namespace corvane {
namespace {

// Bit rates in kbit/s by bit-rate index.
constexpr int kRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2 Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2 II, III
};
constexpr int kSampleRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
constexpr const char* kModes[4] = {"Stereo", "J-Stereo", "Stereo", "Mono"};

double fourPlaces(double v) { return std::round(v * 10000.0) / 10000.0; }

// Reads up to `n` bytes at `at`; the rest of `buf` is zero-filled.
void readPadded(int fd, uint8_t* buf, size_t n, off_t at) {
  const size_t got = platform::readAt(fd, buf, n, static_cast<uint64_t>(at));
  std::memset(buf + got, 0, n - got);
}

}  // namespace

bool IsValidFrameHeader(const uint8_t h[4]) {
  if (h[0] != 0xFF) return false;
  const uint8_t b = h[1];
  if (b < 0xF3 || b > 0xFD || (b & 0xE0) != 0xE0) return false;
  if (((b >> 3) & 3) == 1 || ((b >> 1) & 3) == 0) return false;
  const int rate = h[2] >> 4;
  return rate != 0 && rate != 15 && ((h[2] >> 2) & 3) != 3;
}

void ParseFrameHeader(const uint8_t h[4], uint64_t fileLength, int64_t xingFrames) {
  Mp3State& m = mp3();
  const bool mpeg1 = (h[1] & 0x08) != 0;
  const int layerBits = (h[1] >> 1) & 3;  // 1 Layer III, 2 Layer II, 3 Layer I
  const int layer = layerBits == 0 ? 0 : 4 - layerBits;
  const int rateIndex = h[2] >> 4;
  const int sampleIndex = (h[2] >> 2) & 3;
  const char* mode = kModes[h[3] >> 6];

  int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
  double bitRate = layer == 0 ? 0 : kRates[table][rateIndex];
  const int sampleRate = sampleIndex < 3 ? kSampleRates[mpeg1 ? 1 : 0][sampleIndex] : 0;
  const bool xing = xingFrames >= 0;
  if (xing && xingFrames > 0) {
    const double divisor = layer == 1 ? 12.0 : 144.0;
    bitRate = fourPlaces(static_cast<double>(fileLength) * sampleRate /
                         static_cast<double>(xingFrames) / 1000.0 / divisor);
  }
  if (bitRate > 0)
    m.Mp3Duration = fourPlaces((static_cast<double>(fileLength) - 5.0) * 8.0 / (bitRate * 1000.0));

  m.Mp3Valid = bitRate > 32 && layer != 0 && sampleRate > 4000;
  m.Mp3BadLayerII = false;
  if (layer == 2) {
    const bool mono = std::strcmp(mode, "Mono") == 0;
    const bool refused = mono ? (bitRate == 224 || bitRate == 256 || bitRate == 320 || bitRate == 384)
                              : (bitRate == 32 || bitRate == 48 || bitRate == 56 || bitRate == 80);
    if (refused) {
      m.Mp3Valid = false;
      m.Mp3BadLayerII = true;
    }
  }
  m.Mp3BitRateText = xing ? "VBR" : std::to_string(static_cast<long long>(bitRate)) + " kps";
  // Grouped as the ACM codec's rate texts are, which callers look for in it.
  m.Mp3SampleRateText = platform::GroupedNumber(sampleRate) + " Hz";
  m.Mp3ModeText = mode;
}

void GetMP3Info(const std::string& path) {
  Mp3State& m = mp3();
  m.Mp3SyncFound = false;
  m.Mp3Valid = false;
  const int fd = platform::openRegularFile(path);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return;
  }
  const uint64_t length = static_cast<uint64_t>(st.st_size);

  // A Xing header is looked for in the first frame only, at offset 36.
  uint8_t xingBytes[12];
  readPadded(fd, xingBytes, sizeof xingBytes, 36);
  int64_t xingFrames = -1;
  if (std::memcmp(xingBytes, "Xing", 4) == 0)
    xingFrames = (int64_t{xingBytes[8]} << 24) | (xingBytes[9] << 16) | (xingBytes[10] << 8) |
                 xingBytes[11];

  // Positions are examined from the first byte up to a quarter of the file:
  // offset o while 4 * (o + 1) < length, and offset 0 always.
  const uint64_t positions = length > 8 ? (length + 3) / 4 - 1 : 1;
  // A window of at most a megabyte, no larger than the positions to examine,
  // plus the three bytes that complete a header at the last of them.
  constexpr size_t kChunk = 1 << 20;
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(kChunk, positions)) + 3);
  for (uint64_t base = 0; base < positions; base += kChunk) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(kChunk, positions - base));
    readPadded(fd, buf.data(), count + 3, static_cast<off_t>(base));
    // Only a position holding 0xFF can be a header or a sync pair.
    for (size_t i = 0; i < count; ++i) {
      const void* ff = std::memchr(buf.data() + i, 0xFF, count - i);
      if (!ff) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(ff) - buf.data());
      const uint8_t* h = buf.data() + i;
      if (h[1] == 0xFF) m.Mp3SyncFound = true;
      if (IsValidFrameHeader(h)) {
        ::close(fd);
        ParseFrameHeader(h, length, xingFrames);
        return;
      }
    }
  }
  ::close(fd);
}

std::string FormatDuration(double seconds) {
  const long long tenThousandths = std::llround(seconds * 10000.0);
  const long long minutes = tenThousandths / (60 * 10000);
  const long long secs = (tenThousandths - minutes * 60 * 10000) / 10000;
  const long long hours = minutes / 60;
  char out[64];
  if (minutes <= 59)
    std::snprintf(out, sizeof out, "%02lld:%02lld", minutes, secs);
  else
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", hours, minutes - hours * 60, secs);
  return out;
}

}  // namespace corvane
