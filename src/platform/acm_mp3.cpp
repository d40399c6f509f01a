#include "platform/acm_mp3.h"

#include <QIODevice>

#include <lame/lame.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/acm_wave.h"
#include "platform/fileio.h"

namespace platform {

namespace {

constexpr uint16_t kFormatMpegLayer3 = 0x55;

// Closes the decoder and the file it reads.
struct Mpg123Deleter {
  int fd = -1;
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
    if (fd >= 0) ::close(fd);
  }
};
using Mpg123 = std::unique_ptr<mpg123_handle, Mpg123Deleter>;

struct LameDeleter {
  void operator()(lame_global_flags* l) const { lame_close(l); }
};
using Lame = std::unique_ptr<lame_global_flags, LameDeleter>;

// Opens an MPEG audio file for decoding to 16-bit samples. With a `rate`, the
// output is fixed to that rate and `channels` channels (mono mixed or
// doubled as needed); without, the stream's own format is kept. Null when the
// file is a WAV file or holds no MPEG audio.
Mpg123 OpenMpeg(const std::string& path, long rate = 0, int channels = 0) {
  // A PCM WAV file is not MPEG audio, even where its samples happen to look like a frame.
  if (WaveReader wave; wave.open(path)) return nullptr;
  static const bool ready = mpg123_init() == MPG123_OK;  // needed only by old libmpg123
  if (!ready) return nullptr;
  Mpg123 h(mpg123_new(nullptr, nullptr));
  if (!h) return nullptr;
  mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  if (rate > 0) {
    mpg123_format_none(h.get());
    if (mpg123_format(h.get(), rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
      return nullptr;
  }
  // The decoder reads a file opened as every source is: a regular file only,
  // never waiting for a writer.
  h.get_deleter().fd = openRegularFile(path);
  long r = 0;
  int ch = 0, encoding = 0;
  if (h.get_deleter().fd < 0 || mpg123_open_fd(h.get(), h.get_deleter().fd) != MPG123_OK ||
      mpg123_getformat(h.get(), &r, &ch, &encoding) != MPG123_OK)
    return nullptr;
  return h;
}

bool EndsWithWav(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".wav";
}

// The fmt payload of MP3 data in a WAVE file: an MPEGLAYER3WAVEFORMAT.
std::string Mp3FmtPayload(const AcmFormat& f, int codecDelay) {
  std::string s;
  auto put16 = [&s](uint32_t v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
  auto put32 = [&put16](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  const int samplesPerFrame = f.rate >= 32000 ? 1152 : 576;
  put16(kFormatMpegLayer3);
  put16(uint32_t(f.channels));
  put32(uint32_t(f.rate));
  put32(uint32_t(f.kbps) * 1000 / 8);  // bytes per second
  put16(1);                            // block align
  put16(0);                            // bits per sample
  put16(12);                           // size of the MPEG Layer-3 fields below
  put16(1);                            // MPEGLAYER3_ID_MPEG
  put32(0);                            // MPEGLAYER3_FLAG_PADDING_ISO: padding as the standard says
  put16(uint32_t(samplesPerFrame / 8 * f.kbps * 1000 / f.rate));  // frame size without padding
  put16(1);                            // frames per block
  put16(uint32_t(codecDelay));
  return s;
}

}  // namespace

Mp3Codec::Mp3Codec() {
  AcmFormatTag decode{"PCM", {}};
  for (int32_t rate : {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000})
    for (int16_t channels : {2, 1}) decode.formats.push_back(PcmFormat(rate, 16, channels));

  // The CD rate first, the highest bit rate first: the first format is the
  // best the codec makes, and the first one naming 44 is a CD format.
  AcmFormatTag encode{"MPEG Layer-3", {}};
  const std::vector<int32_t> mpeg1{320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32};
  const std::vector<int32_t> mpeg2{160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8};
  const std::vector<int32_t> mpeg25{64, 56, 48, 40, 32, 24, 16, 8};
  for (int32_t rate : {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000}) {
    const auto& kbps = rate >= 32000 ? mpeg1 : rate >= 16000 ? mpeg2 : mpeg25;
    for (int16_t channels : {2, 1})
      for (int32_t k : kbps) encode.formats.push_back(Mp3Format(k, rate, channels));
  }
  tags_ = {std::move(decode), std::move(encode)};
}

std::string Mp3Codec::name() const { return "Fraunhofer IIS MPEG Layer-3 Codec (LAME encoder, mpg123 decoder)"; }

bool Mp3Codec::accepts(const std::string& inputPath, const AcmFormat& format) const {
  if (format.kbps > 0) {
    WaveReader in;
    return in.open(inputPath) && in.format().rate == format.rate &&
           (in.format().channels == 1 || in.format().channels == 2);
  }
  Mpg123 h = OpenMpeg(inputPath);
  long rate = 0;
  int channels = 0, encoding = 0;
  return h && mpg123_getformat(h.get(), &rate, &channels, &encoding) == MPG123_OK && rate == format.rate;
}

int16_t Mp3Codec::convert(const AcmJob& job, QIODevice& out, AcmProgress& progress) const {
  return job.format.kbps > 0 ? encode(job, out, progress) : decode(job, out, progress);
}

int16_t Mp3Codec::decode(const AcmJob& job, QIODevice& out, AcmProgress& progress) const {
  const AcmFormat& f = job.format;
  Mpg123 h = OpenMpeg(job.inputPath, f.rate, f.channels);
  if (!h) return kAcmReadError;
  // Scanning the frame headers gives the exact length for the progress.
  mpg123_scan(h.get());
  const int64_t total = std::max<int64_t>(mpg123_length(h.get()), 0);

  WaveWriter writer(out, PcmFmtPayload({f.rate, f.channels, 16}));
  if (!writer.start()) return kAcmWriteError;
  const int frameBytes = 2 * f.channels;
  std::vector<unsigned char> block(size_t(kAcmBlockFrames * frameBytes));
  int64_t done = 0;
  for (;;) {
    if (progress.stopped()) return kAcmStopped;
    size_t got = 0;
    int r = mpg123_read(h.get(), block.data(), block.size(), &got);
    if (got > 0 && !writer.write(reinterpret_cast<const char*>(block.data()), int64_t(got))) return kAcmWriteError;
    done += int64_t(got) / frameBytes;
    progress.advance(done, total);
    if (r == MPG123_DONE) break;
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) return kAcmCodecError;
  }
  return writer.finish() ? kAcmOk : kAcmWriteError;
}

int16_t Mp3Codec::encode(const AcmJob& job, QIODevice& out, AcmProgress& progress) const {
  const AcmFormat& f = job.format;
  WaveReader in;
  if (!in.open(job.inputPath)) return kAcmReadError;
  const bool wrapped = EndsWithWav(job.outputPath);

  Lame lame(lame_init());
  if (!lame) return kAcmCodecError;
  lame_set_num_channels(lame.get(), f.channels);
  lame_set_in_samplerate(lame.get(), f.rate);
  lame_set_out_samplerate(lame.get(), f.rate);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_brate(lame.get(), f.kbps);
  if (f.channels == 1) lame_set_mode(lame.get(), MONO);
  // A plain MP3 file starts with an info frame that tells players its exact
  // length; MP3 data inside a WAVE file holds sound frames only.
  lame_set_bWriteVbrTag(lame.get(), wrapped ? 0 : 1);
  if (lame_init_params(lame.get()) < 0) return kAcmCodecError;

  WaveWriter writer(out, Mp3FmtPayload(f, lame_get_encoder_delay(lame.get()) + 529), true);
  if (wrapped && !writer.start()) return kAcmWriteError;
  auto put = [&](const unsigned char* data, int bytes) {
    if (bytes <= 0) return true;
    auto p = reinterpret_cast<const char*>(data);
    return wrapped ? writer.write(p, bytes) : out.write(p, bytes) == bytes;
  };

  std::vector<float> block;
  std::vector<unsigned char> mp3(size_t(kAcmBlockFrames * 5 / 4 + 7200));
  int64_t done = 0;
  for (;;) {
    if (progress.stopped()) return kAcmStopped;
    int64_t frames = in.read(block, kAcmBlockFrames);
    if (frames < 0) return kAcmReadError;
    if (frames == 0) break;
    RemixChannels(block, in.format().channels, f.channels);
    int bytes = f.channels == 2
                    ? lame_encode_buffer_interleaved_ieee_float(lame.get(), block.data(), int(frames), mp3.data(),
                                                                int(mp3.size()))
                    : lame_encode_buffer_ieee_float(lame.get(), block.data(), block.data(), int(frames), mp3.data(),
                                                    int(mp3.size()));
    if (bytes < 0) return kAcmCodecError;
    if (!put(mp3.data(), bytes)) return kAcmWriteError;
    done += frames;
    progress.advance(done, in.frames());
  }
  int bytes = lame_encode_flush(lame.get(), mp3.data(), int(mp3.size()));
  if (bytes < 0) return kAcmCodecError;
  if (!put(mp3.data(), bytes)) return kAcmWriteError;

  if (wrapped) return writer.finish(done) ? kAcmOk : kAcmWriteError;
  size_t tag = lame_get_lametag_frame(lame.get(), mp3.data(), mp3.size());
  if (tag > 0 && tag <= mp3.size() && (!out.seek(0) || out.write(reinterpret_cast<const char*>(mp3.data()), qint64(tag)) != qint64(tag)))
    return kAcmWriteError;
  return kAcmOk;
}

}  // namespace platform
