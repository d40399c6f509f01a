/*
 * Opens the sound outputs and inputs that the suite plays to and records from, as the environment
 * variables CORVANE_AUDIO_OUT and CORVANE_AUDIO_IN choose ("pulse" when unset or empty). The
 * choices are a PulseAudio stream, a null output, an appending file, a silent or sine input, or a
 * 16-bit PCM WAV file. validFormat checks the rate and channels before anything is opened. The
 * null output and the made-up inputs share Pace, which turns the clock's elapsed time into a byte
 * count so that they take or give samples at a real card's rate. Every opener returns null on
 * failure and puts the reason in words into `error` when one is given.
 */
#include "platform/audio.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/fileio.h"
#include "platform/path_text.h"
#include "platform/riff.h"

namespace platform {
namespace {

// The longest a paced input or output sleeps before it looks again.
constexpr auto kPollStep = std::chrono::milliseconds(5);

// A null `error` drops the message; callers need not check for it.
void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// An unset or empty variable both mean "pulse".
std::string chosen(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value ? value : "pulse";
}

// The time a sound card keeps: how many bytes it has taken or given since the
// start, by platform::clock(), in whole frames.
class Pace {
 public:
  // Frames are of 16-bit samples, two bytes for each channel.
  Pace(int rate, int channels) : rate_(rate), frameBytes_(2 * channels) { restart(); }
  void restart() {
    startMs_ = clock().nowMs();
    done_ = 0;
  }
  // Elapsed ms becomes whole frames before it is scaled to bytes, so the count never ends inside a
  // frame. For example, 10 ms at 48000 Hz stereo gives 10*48000/1000 = 480 frames, which is 1920
  // bytes. A clock that reads earlier than the start counts as zero.
  uint64_t dueBytes() const {
    const int64_t elapsed = std::max<int64_t>(clock().nowMs() - startMs_, 0);
    return static_cast<uint64_t>(elapsed) * static_cast<uint64_t>(rate_) / 1000 * frameBytes_;
  }
  uint64_t done() const { return done_; }
  void add(uint64_t bytes) { done_ += bytes; }
  int frameBytes() const { return frameBytes_; }

 private:
  const int rate_;
  const int frameBytes_;
  int64_t startMs_ = 0;
  uint64_t done_ = 0;
};

// ---------------------------------------------------------------- outputs

class PulseSink : public AudioSink {
 public:
  PulseSink(pa_simple* stream, size_t bytesPerSecond)
      : stream_(stream), bytesPerSecond_(bytesPerSecond) {}
  ~PulseSink() override { pa_simple_free(stream_); }
  bool write(const void* data, size_t bytes) override {
    int error = 0;
    return pa_simple_write(stream_, data, bytes, &error) == 0;
  }
  void drain() override {
    int error = 0;
    pa_simple_drain(stream_, &error);
  }
  void flush() override {
    int error = 0;
    pa_simple_flush(stream_, &error);
  }
  // The server's latency in microseconds becomes bytes still to play; for example, 250000 us at
  // 192000 bytes a second is 48000 bytes. A failed query (-1) counts as nothing pending.
  size_t pendingBytes() override {
    int error = 0;
    const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
    return latency == static_cast<pa_usec_t>(-1) ? 0 : latency * bytesPerSecond_ / 1000000;
  }

 private:
  pa_simple* stream_;
  const size_t bytesPerSecond_;
};

// Throws the samples away, but no faster than a sound card would play them, so
// positions taken while playing move as they would with a real output.
class NullSink : public AudioSink {
 public:
  NullSink(int rate, int channels) : pace_(rate, channels) {}
  // Blocks until the clock has reached the end of these bytes. When cancelled() turns true, it
  // returns false without counting them.
  bool write(const void*, size_t bytes) override {
    while (pace_.dueBytes() < pace_.done() + bytes) {
      if (cancelled()) return false;
      std::this_thread::sleep_for(kPollStep);
    }
    pace_.add(bytes);
    return true;
  }
  // Restarting the pace keeps time spent paused from being caught up later in one burst.
  void flush() override { pace_.restart(); }

 private:
  Pace pace_;
};

class FileSink : public AudioSink {
 public:
  explicit FileSink(FILE* file) : file_(file) {}
  ~FileSink() override { std::fclose(file_); }
  // Each block is flushed at once, so the file always holds every block written so far. A short
  // write or a failed flush gives false.
  bool write(const void* data, size_t bytes) override {
    return std::fwrite(data, 1, bytes, file_) == bytes && std::fflush(file_) == 0;
  }

 private:
  FILE* file_;
};

// ----------------------------------------------------------------- inputs

class PulseSource : public AudioSource {
 public:
  PulseSource(pa_simple* stream, size_t chunkBytes) : stream_(stream), chunkBytes_(chunkBytes) {}
  ~PulseSource() override { pa_simple_free(stream_); }
  // Asks for at most one chunk, which pa_simple_read waits to fill completely. The result is the
  // bytes given, or -1 on any error.
  long read(void* data, size_t bytes) override {
    const size_t take = std::min(bytes, chunkBytes_);
    int error = 0;
    return pa_simple_read(stream_, data, take, &error) == 0 ? static_cast<long>(take) : -1;
  }

 private:
  pa_simple* stream_;
  const size_t chunkBytes_;
};

// An input that gives its samples at a sound card's pace: `fill` makes the
// next frames.
class PacedSource : public AudioSource {
 public:
  PacedSource(int rate, int channels) : pace_(rate, channels), rate_(rate), channels_(channels) {}
  long read(void* data, size_t bytes) override {
    // The bytes due but not yet given; the min keeps this from wrapping below zero.
    uint64_t due = pace_.dueBytes() - std::min(pace_.dueBytes(), pace_.done());
    // When nothing is due, it sleeps one poll step, looks once more, and may then return 0.
    if (due == 0) {
      std::this_thread::sleep_for(kPollStep);
      due = pace_.dueBytes() - std::min(pace_.dueBytes(), pace_.done());
    }
    const size_t frameBytes = static_cast<size_t>(pace_.frameBytes());
    // The count is rounded down to whole frames. For example, at 48000 Hz stereo with 960 bytes
    // due and 1000 asked for, 960 bytes (240 frames) are taken.
    const size_t take = std::min<uint64_t>(due, bytes) / frameBytes * frameBytes;
    if (take == 0) return 0;
    if (!fill(static_cast<int16_t*>(data), take / frameBytes)) return -1;
    pace_.add(take);
    return static_cast<long>(take);
  }

 protected:
  // Writes frames * channels() interleaved samples; false makes read() return -1 and count
  // nothing.
  virtual bool fill(int16_t* samples, size_t frames) = 0;
  int rate() const { return rate_; }
  int channels() const { return channels_; }

 private:
  Pace pace_;
  const int rate_;
  const int channels_;
};

class SilentSource : public PacedSource {
 public:
  using PacedSource::PacedSource;

 protected:
  bool fill(int16_t* samples, size_t frames) override {
    std::fill_n(samples, frames * static_cast<size_t>(channels()), int16_t{0});
    return true;
  }
};

// A tone at half of full scale, the same on every channel.
class SineSource : public PacedSource {
 public:
  SineSource(int rate, int channels, double hertz) : PacedSource(rate, channels), hertz_(hertz) {}

 protected:
  bool fill(int16_t* samples, size_t frames) override {
    for (size_t f = 0; f < frames; ++f, ++frame_) {
      // The phase comes from the running frame count, so the tone goes on unbroken from one read
      // to the next.
      const double phase = 2 * std::numbers::pi * hertz_ * static_cast<double>(frame_) / rate();
      // 16383 is about half of the 16-bit peak of 32767.
      const auto value = static_cast<int16_t>(std::lrint(16383.0 * std::sin(phase)));
      for (int c = 0; c < channels(); ++c) *samples++ = value;
    }
    return true;
  }

 private:
  const double hertz_;
  uint64_t frame_ = 0;
};

// The samples of a 16-bit PCM WAV file as they are (at the rate asked for),
// mono doubled or stereo mixed to the channels asked for; silence after them.
class WaveFileSource : public PacedSource {
 public:
  WaveFileSource(int rate, int channels, FILE* file, const RiffWave& wave)
      : PacedSource(rate, channels), file_(file), fileChannels_(wave.channels),
        left_(wave.dataPresent / wave.blockAlign) {}
  ~WaveFileSource() override { std::fclose(file_); }

 protected:
  bool fill(int16_t* samples, size_t frames) override {
    // Only the frames the file still has are read; the rest of the request, and every read after
    // the end, is silence.
    const size_t fromFile = std::min<uint64_t>(frames, left_);
    buffer_.resize(fromFile * static_cast<size_t>(fileChannels_));
    if (fromFile > 0 && std::fread(buffer_.data(), 2, buffer_.size(), file_) != buffer_.size())
      return false;
    left_ -= fromFile;
    for (size_t f = 0; f < frames; ++f) {
      for (int c = 0; c < channels(); ++c) {
        int16_t value = 0;
        if (f < fromFile) {
          const int16_t* in = &buffer_[f * static_cast<size_t>(fileChannels_)];
          // Equal counts are copied channel by channel and a mono file is repeated on every
          // channel. Any other pairing puts the mean of the file's two channels on every channel;
          // the sum is taken as int, so it cannot overflow.
          value = fileChannels_ == channels() ? in[c]
                  : fileChannels_ == 1       ? in[0]
                                             : static_cast<int16_t>((in[0] + in[1]) / 2);
        }
        *samples++ = value;
      }
    }
    return true;
  }

 private:
  FILE* file_;
  const int fileChannels_;
  uint64_t left_;
  std::vector<int16_t> buffer_;
};

std::unique_ptr<AudioSource> OpenWaveFileSource(const std::string& path, int rate, int channels,
                                                std::string* error) {
  // A regular file only, opened without waiting for a writer.
  const int fd = openRegularFile(path);
  FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
  if (!file) {
    // Only an EINVAL from openRegularFile is reported as "not a regular file". When fdopen fails
    // the descriptor is open, so its errno text is shown instead.
    const bool regular = fd >= 0 || errno != EINVAL;
    setError(error, "Cannot open " + shownPath(path) + ": " +
                        (regular ? std::strerror(errno) : "not a regular file"));
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  RiffWave wave;
  std::string why;
  // The paced reader reads 2-byte samples frame by frame, which holds only for 16-bit PCM with 1
  // or 2 channels and a blockAlign of exactly 2 * channels.
  if (!ReadRiffWave(file, wave, &why) || wave.encoding != kWaveFormatPcm ||
      wave.bitsPerSample != 16 || (wave.channels != 1 && wave.channels != 2) ||
      wave.blockAlign != 2 * wave.channels) {
    std::fclose(file);
    setError(error, path + " is no 16-bit mono or stereo PCM WAV file. " + why);
    return nullptr;
  }
  return std::make_unique<WaveFileSource>(rate, channels, file, wave);
}

pa_simple* OpenPulse(pa_stream_direction_t direction, int rate, int channels,
                     const pa_buffer_attr& buffer, std::string* error) {
  // Signed 16-bit little-endian, matching the 2-byte frames the sinks and sources count.
  const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate),
                              static_cast<uint8_t>(channels)};
  int code = 0;
  pa_simple* stream =
      pa_simple_new(nullptr, "Corvane", direction, nullptr,
                    direction == PA_STREAM_PLAYBACK ? "playback" : "recording", &format, nullptr,
                    &buffer, &code);
  if (!stream) setError(error, std::string("The sound server says: ") + pa_strerror(code));
  return stream;
}

bool validFormat(int rate, int channels, std::string* error) {
  // These bounds keep the uint8_t channel cast and the byte-rate products in range.
  if (rate > 0 && rate <= 192000 && channels >= 1 && channels <= 8) return true;
  setError(error, "The sound format of " + std::to_string(rate) + " Hz and " +
                      std::to_string(channels) + " channels cannot be used.");
  return false;
}

}  // namespace

std::unique_ptr<AudioSink> OpenAudioOut(int rate, int channels, std::string* error) {
  if (!validFormat(rate, channels, error)) return nullptr;
  const std::string out = chosen("CORVANE_AUDIO_OUT");
  if (out == "null") return std::make_unique<NullSink>(rate, channels);
  // The text after "file:" is the path. Blocks are appended, and a new file gets 0666 less the
  // umask.
  if (out.starts_with("file:")) {
    // Opened as every file the suite writes: no other user's link followed,
    // never waiting for a reader.
    std::string fault;
    const int fd = openOwnFile(out.substr(5), O_WRONLY | O_APPEND | O_CREAT, 0666, &fault);
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "ab");
    // Only when fdopen fails does the descriptor need closing here; the fault then names the path
    // and the system's reason.
    if (fd >= 0 && !file) {
      fault = shownPath(out.substr(5)) + ": " + std::strerror(errno);
      ::close(fd);
    }
    if (!file) setError(error, "Cannot open " + fault);
    return file ? std::make_unique<FileSink>(file) : nullptr;
  }
  if (out == "pulse") {
    // A quarter of a second in the server's buffer: pausing and the position
    // follow the user's hand closely.
    const auto bytesPerSecond = static_cast<uint32_t>(rate * channels * 2);
    // The fields are maxlength, tlength, prebuf, minreq and fragsize, where -1 leaves a field to
    // the server. Only the target length is set: for example, 44100 Hz stereo gives 176400 / 4 =
    // 44100 bytes.
    const pa_buffer_attr buffer{static_cast<uint32_t>(-1), bytesPerSecond / 4,
                                static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                static_cast<uint32_t>(-1)};
    pa_simple* stream = OpenPulse(PA_STREAM_PLAYBACK, rate, channels, buffer, error);
    return stream ? std::make_unique<PulseSink>(stream, bytesPerSecond) : nullptr;
  }
  setError(error, "The sound output \"" + out + "\" is not known.");
  return nullptr;
}

std::unique_ptr<AudioSource> OpenAudioIn(int rate, int channels, std::string* error) {
  if (!validFormat(rate, channels, error)) return nullptr;
  const std::string in = chosen("CORVANE_AUDIO_IN");
  if (in == "null") return std::make_unique<SilentSource>(rate, channels);
  if (in.starts_with("sine:")) {
    char* end = nullptr;
    const double hertz = std::strtod(in.c_str() + 5, &end);
    // The text after "sine:" must be a whole number text, positive and below half the rate.
    // Anything else falls through to the "not known" error.
    if (end != in.c_str() + 5 && *end == '\0' && hertz > 0 && hertz < rate / 2.0)
      return std::make_unique<SineSource>(rate, channels, hertz);
  }
  if (in.starts_with("file:")) return OpenWaveFileSource(in.substr(5), rate, channels, error);
  if (in == "pulse") {
    // Samples come in pieces of 20 ms, so a recording stops or pauses at once.
    const auto chunk = static_cast<uint32_t>(rate / 50 * channels * 2);
    const pa_buffer_attr buffer{static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), chunk};
    pa_simple* stream = OpenPulse(PA_STREAM_RECORD, rate, channels, buffer, error);
    return stream ? std::make_unique<PulseSource>(stream, chunk) : nullptr;
  }
  setError(error, "The sound input \"" + in + "\" is not known.");
  return nullptr;
}

}  // namespace platform
