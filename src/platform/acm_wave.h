// WAV file reading and writing shared by the ACM drivers: PCM samples are read
// in large blocks as floats, and RIFF headers are written with their sizes
// filled in once the data is complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class QIODevice;

namespace platform {

// Frames handled per block by the drivers.
constexpr int64_t kAcmBlockFrames = 65536;

struct WaveFormat {
  int32_t rate = 0;
  int16_t channels = 0;
  int16_t bits = 0;
};

// Reads the samples of a PCM WAV file (8, 16, 24 or 32 bit integers).
class WaveReader {
 public:
  // False when the file cannot be opened or is not a PCM WAV file.
  bool open(const std::string& path);
  const WaveFormat& format() const { return format_; }
  // Sample frames of the data chunk, as its header gives them.
  int64_t frames() const { return frames_; }
  // Reads up to `maxFrames` frames as interleaved floats in [-1, 1) into
  // `out`. The number read; 0 at the end of the data; -1 when the file ends
  // before its data chunk does or cannot be read.
  int64_t read(std::vector<float>& out, int64_t maxFrames);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  WaveFormat format_;
  int64_t frames_ = 0;
  int64_t left_ = 0;  // frames not read yet
  std::vector<uint8_t> bytes_;
};

// Gives interleaved frames of `from` channels `to` channels: mono is doubled,
// stereo is mixed to mono by the mean of its two channels.
void RemixChannels(std::vector<float>& samples, int from, int to);

// The payload of a "fmt " chunk for plain PCM.
std::string PcmFmtPayload(const WaveFormat& format);

// A RIFF WAVE header up to the start of the samples: the fmt chunk with
// `fmtPayload`, a fact chunk when `factFrames` is not negative, and the head
// of a data chunk of `dataBytes` bytes.
std::string WaveHeader(const std::string& fmtPayload, uint32_t dataBytes, int64_t factFrames = -1);

// Interleaved floats as 8-bit (unsigned) or 16-bit little-endian samples,
// clipped to their range.
void FloatsToPcm(const float* samples, int64_t count, int bits, std::string& out);

// Writes a WAV file's samples to `out` behind a header that `finish` fills in.
class WaveWriter {
 public:
  // With `withFact` the header holds a fact chunk (for compressed data).
  WaveWriter(QIODevice& out, std::string fmtPayload, bool withFact = false);
  // Writes the placeholder header; false when the output fails.
  bool start();
  bool write(const char* data, int64_t bytes);
  // The final header (and the pad byte of an odd data chunk); `factFrames` is
  // the fact chunk's frame count. False when the output fails or the data is
  // too long for a RIFF file.
  bool finish(int64_t factFrames = 0);

 private:
  QIODevice& out_;
  std::string fmt_;
  bool withFact_;
  int64_t dataBytes_ = 0;
};

}  // namespace platform
