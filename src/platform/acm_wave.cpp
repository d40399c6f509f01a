/*
 * Reads PCM WAV samples as floats and writes WAV files for the drivers. WaveReader parses the file
 * with ReadRiffWave, keeps only integer PCM of 8 to 32 bits, and turns blocks into floats in [-1,
 * 1). RemixChannels and FloatsToPcm sit between the reader and the writer. WaveWriter writes a
 * header with a zero data size, appends samples while counting their bytes, and finish seeks back
 * to rewrite the header. So start, write and finish come in that order, and finish fails on an
 * output it cannot seek.
 */
#include "platform/acm_wave.h"

#include <QIODevice>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/fileio.h"
#include "platform/riff.h"

namespace platform {

// Samples are written as they lie in memory, and WAV files are little-endian.
static_assert(std::endian::native == std::endian::little, "the ACM drivers need a little-endian machine");

namespace {

// The top byte is widened first, so shifting it by 24 cannot overflow a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool WaveReader::open(const std::string& path) {
  // Only a regular file is read: a FIFO or a device that merely has a sound
  // file's name would hold the caller until something writes to it.
  file_.reset();
  const int fd = openRegularFile(path);
  if (fd < 0) return false;
  file_.reset(::fdopen(fd, "rb"));
  if (!file_) {
    ::close(fd);
    return false;
  }
  RiffWave wave;
  // The rate and channel bounds keep the values within format_'s int32 and int16 fields.
  // blockAlign must match channels times bytes per sample, or read would step through frames
  // wrongly.
  const bool pcm = ReadRiffWave(file_.get(), wave) && wave.encoding == kWaveFormatPcm &&
                   wave.samplesPerSec > 0 && wave.samplesPerSec <= INT32_MAX && wave.channels > 0 &&
                   wave.channels <= INT16_MAX &&
                   (wave.bitsPerSample == 8 || wave.bitsPerSample == 16 ||
                    wave.bitsPerSample == 24 || wave.bitsPerSample == 32) &&
                   wave.blockAlign == wave.channels * wave.bitsPerSample / 8;
  if (!pcm) {
    file_.reset();
    return false;
  }
  format_.rate = int32_t(wave.samplesPerSec);
  format_.channels = int16_t(wave.channels);
  format_.bits = int16_t(wave.bitsPerSample);
  // A trailing partial frame is ignored: 10 data bytes at a blockAlign of 4 give 2 frames.
  frames_ = left_ = wave.dataBytes / wave.blockAlign;
  return true;
}

int64_t WaveReader::read(std::vector<float>& out, int64_t maxFrames) {
  if (!file_) return -1;
  // The cap stops reading at the end of the data chunk, so chunks after it are never taken as
  // samples.
  int64_t frames = std::min(maxFrames, left_);
  const int width = format_.bits / 8;
  const int64_t count = frames * format_.channels;
  bytes_.resize(size_t(count * width));
  // On a short read, left_ is not lowered.
  if (frames > 0 && std::fread(bytes_.data(), size_t(width), size_t(count), file_.get()) != size_t(count)) return -1;
  left_ -= frames;
  out.resize(size_t(count));
  const uint8_t* p = bytes_.data();
  switch (format_.bits) {
    case 8:
      // The 8-bit samples are unsigned, with 128 as silence: 0 becomes -1 and 255 becomes about
      // 0.992.
      for (int64_t i = 0; i < count; ++i) out[i] = (float(p[i]) - 128.0f) / 128.0f;
      break;
    case 16:
      for (int64_t i = 0; i < count; ++i) out[i] = float(int16_t(Le16(p + 2 * i))) / 32768.0f;
      break;
    case 24:
      for (int64_t i = 0; i < count; ++i) {
        const uint8_t* s = p + 3 * i;
        // The three bytes go into the top of a 32-bit word, and the arithmetic shift by 8 extends
        // the sign: FF FF FF gives -1.
        int32_t v = int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8;
        out[i] = float(v) / 8388608.0f;
      }
      break;
    default:
      // The division is done in double, since a float cannot hold every 32-bit value.
      for (int64_t i = 0; i < count; ++i) out[i] = float(double(int32_t(Le32(p + 4 * i))) / 2147483648.0);
      break;
  }
  return frames;
}

void RemixChannels(std::vector<float>& samples, int from, int to) {
  if (from == to) return;
  if (from == 1 && to == 2) {
    size_t n = samples.size();
    samples.resize(2 * n);
    // The samples are spread from the back, so each source i is read before slots 2i and 2i+1
    // (both at or above i) are written.
    for (size_t i = n; i-- > 0;) samples[2 * i] = samples[2 * i + 1] = samples[i];
  } else if (from == 2 && to == 1) {
    size_t n = samples.size() / 2;
    // The mix is written from the front, since slot i is never past 2i. Other channel pairs leave
    // the samples unchanged.
    for (size_t i = 0; i < n; ++i) samples[i] = 0.5f * (samples[2 * i] + samples[2 * i + 1]);
    samples.resize(n);
  }
}

std::string PcmFmtPayload(const WaveFormat& format) {
  std::string s;
  uint16_t blockAlign = uint16_t(format.channels * format.bits / 8);
  Put16(s, kWaveFormatPcm);
  Put16(s, uint16_t(format.channels));
  Put32(s, uint32_t(format.rate));
  // The byte rate: 44100 Hz stereo 16-bit has a blockAlign of 4, which gives 176400.
  Put32(s, uint32_t(format.rate) * blockAlign);
  Put16(s, blockAlign);
  Put16(s, uint16_t(format.bits));
  return s;
}

std::string WaveHeader(const std::string& fmtPayload, uint32_t dataBytes, int64_t factFrames) {
  std::string chunks = "WAVEfmt ";
  Put32(chunks, uint32_t(fmtPayload.size()));
  chunks += fmtPayload;
  // RIFF chunks start on even offsets. The size field keeps the unpadded length.
  if (fmtPayload.size() & 1) chunks += '\0';
  if (factFrames >= 0) {
    chunks += "fact";
    Put32(chunks, 4);
    Put32(chunks, uint32_t(std::min<int64_t>(factFrames, UINT32_MAX)));
  }
  chunks += "data";
  Put32(chunks, dataBytes);
  std::string header = "RIFF";
  // The RIFF size counts all that follows its own field: "WAVE", the chunks, the data, and the
  // data's pad byte.
  Put32(header, uint32_t(chunks.size() + dataBytes + (dataBytes & 1)));
  return header + chunks;
}

void FloatsToPcm(const float* samples, int64_t count, int bits, std::string& out) {
  if (bits == 8) {
    out.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
      // A value of 1.0 gives 256, which the clamp lowers to 255.
      long v = std::lrint(samples[i] * 128.0f) + 128;
      out[i] = char(std::clamp(v, 0L, 255L));
    }
    return;
  }
  out.resize(size_t(count * 2));
  for (int64_t i = 0; i < count; ++i) {
    // A value of 1.0 gives 32768, which the clamp lowers to 32767. The copy keeps native byte
    // order, which the assert above fixes as little-endian.
    auto v = int16_t(std::clamp(std::lrint(samples[i] * 32768.0f), -32768L, 32767L));
    std::memcpy(&out[2 * i], &v, 2);
  }
}

WaveWriter::WaveWriter(QIODevice& out, std::string fmtPayload, bool withFact)
    : out_(out), fmt_(std::move(fmtPayload)), withFact_(withFact) {}

bool WaveWriter::start() {
  std::string header = WaveHeader(fmt_, 0, withFact_ ? 0 : -1);
  return out_.write(header.data(), qint64(header.size())) == qint64(header.size());
}

bool WaveWriter::write(const char* data, int64_t bytes) {
  // The bytes are counted even when the write fails. The caller stops on false.
  dataBytes_ += bytes;
  return out_.write(data, bytes) == bytes;
}

bool WaveWriter::finish(int64_t factFrames) {
  std::string header = WaveHeader(fmt_, uint32_t(dataBytes_), withFact_ ? factFrames : -1);
  // The whole file, including a possible pad byte, must fit the 32-bit RIFF size.
  if (dataBytes_ + int64_t(header.size()) + 1 > int64_t(UINT32_MAX)) return false;
  // The pad byte goes at the end before seeking back, and it is not counted in dataBytes_.
  if ((dataBytes_ & 1) && out_.write("", 1) != 1) return false;
  return out_.seek(0) && out_.write(header.data(), qint64(header.size())) == qint64(header.size());
}

}  // namespace platform
