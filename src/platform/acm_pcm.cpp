/*
 * Converts a PCM WAV file to one of the listed PCM formats. The constructor lists every rate, 8-
 * or 16-bit size and mono or stereo pair, and accepts takes a mono or stereo PCM file whose rate
 * ratio libsamplerate allows. convert reads blocks as floats, remixes them to the output channel
 * count, resamples them only when the rate changes, and writes them as integers through
 * WaveWriter. A stop is seen only between blocks.
 */
#include "platform/acm_pcm.h"

#include <samplerate.h>

#include "platform/acm_wave.h"

namespace platform {

namespace {

struct ResamplerDeleter {
  void operator()(SRC_STATE* s) const { src_delete(s); }
};
using Resampler = std::unique_ptr<SRC_STATE, ResamplerDeleter>;

}  // namespace

PcmConverter::PcmConverter() {
  AcmFormatTag pcm{"PCM", {}};
  for (int32_t rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000})
    for (int16_t bits : {8, 16})
      for (int16_t channels : {1, 2}) pcm.formats.push_back(PcmFormat(rate, bits, channels));
  tags_.push_back(std::move(pcm));
}

std::string PcmConverter::name() const { return "Microsoft PCM Converter (libsamplerate engine)"; }

bool PcmConverter::accepts(const std::string& inputPath, const AcmFormat& format) const {
  WaveReader in;
  // A format with a bit rate is a compressed one, which this driver does not make.
  if (format.kbps != 0 || !in.open(inputPath)) return false;
  const WaveFormat& f = in.format();
  return (f.channels == 1 || f.channels == 2) && src_is_valid_ratio(double(format.rate) / f.rate);
}

int16_t PcmConverter::convert(const AcmJob& job, QIODevice& out, AcmProgress& progress) const {
  WaveReader in;
  if (!in.open(job.inputPath)) return kAcmReadError;
  const WaveFormat from = in.format();
  const WaveFormat to{job.format.rate, job.format.channels, job.format.bits};
  const int channels = to.channels;
  // For example, 44100 to 22050 gives 0.5.
  const double ratio = double(to.rate) / from.rate;

  Resampler resampler;
  if (from.rate != to.rate) {
    // The fastest band-limited converter: its passband reaches past what an
    // MP3 encoder keeps at the lowered rate, at half the cost of the next one.
    int error = 0;
    // The resampler runs on the output channel count, because the channels are remixed before it.
    resampler.reset(src_new(SRC_SINC_FASTEST, channels, &error));
    if (!resampler) return kAcmCodecError;
  }

  WaveWriter writer(out, PcmFmtPayload(to));
  if (!writer.start()) return kAcmWriteError;
  std::string bytes;
  auto put = [&](const float* samples, int64_t frames) {
    FloatsToPcm(samples, frames * channels, to.bits, bytes);
    return writer.write(bytes.data(), int64_t(bytes.size()));
  };

  std::vector<float> block;
  std::vector<float> resampled;
  int64_t done = 0;
  for (;;) {
    if (progress.stopped()) return kAcmStopped;
    int64_t frames = in.read(block, kAcmBlockFrames);
    if (frames < 0) return kAcmReadError;
    RemixChannels(block, from.channels, channels);
    // The reader returns 0 frames at the end, and remixing an empty block leaves it empty.
    const bool last = frames == 0;
    if (!resampler) {
      if (last) break;
      if (!put(block.data(), frames)) return kAcmWriteError;
    } else {
      // Feeds the block to the resampler until it has taken all of it; at the
      // end of the input, until it gives no more frames.
      resampled.resize(size_t((frames * ratio + 256) * channels));
      float none = 0;
      SRC_DATA data{};
      data.src_ratio = ratio;
      data.end_of_input = last;
      int64_t used = 0;
      do {
        // At the end no input is given, but data_in still points at a float rather than at
        // nothing.
        data.data_in = last ? &none : block.data() + used * channels;
        data.input_frames = long(frames - used);
        data.data_out = resampled.data();
        data.output_frames = long(resampled.size() / channels);
        if (src_process(resampler.get(), &data) != 0) return kAcmCodecError;
        used += data.input_frames_used;
        if (!put(resampled.data(), data.output_frames_gen)) return kAcmWriteError;
      } while (used < frames || (last && data.output_frames_gen > 0));
      if (last) break;
    }
    // Input frames are counted, to match the reader's frame total.
    done += frames;
    progress.advance(done, in.frames());
  }
  return writer.finish() ? kAcmOk : kAcmWriteError;
}

}  // namespace platform
