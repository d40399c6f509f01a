#include "platform/mci_wave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/acm_wave.h"
#include "platform/atomic_file.h"
#include "platform/audio.h"
#include "platform/fileio.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/riff.h"
#include "platform/textfile.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// The longest a command waits for its thread, which may wait on the sound server.
constexpr auto kAnswerWait = 5s;

std::string systemError(const std::string& path) {
  return shownPath(path) + ": " + std::strerror(errno);
}

// The words of a status item in lower case, joined by single blanks.
std::string itemOf(const std::vector<std::string>& words) {
  std::string item;
  for (const auto& w : words) item += (item.empty() ? "" : " ") + asciiLower(w);
  return item;
}

// "time format ms": the only time format of these devices.
uint32_t SetTimeFormat(const std::vector<std::string>& words) {
  if (words.size() != 3 || asciiLower(words[1]) != "format") return kMciUnrecognizedKeyword;
  const std::string format = asciiLower(words[2]);
  return format == "ms" || format == "milliseconds" ? kMciOk : kMciBadTimeFormat;
}

// Whole writes at an offset; false on a failure (errno tells why).
bool WriteAt(int fd, const void* data, size_t count, uint64_t offset) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, p, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// ------------------------------------------------------------ the samples

// 16-bit samples of a file, frame by frame. Used by one thread at a time.
class PcmStream {
 public:
  virtual ~PcmStream() = default;
  virtual int rate() const = 0;
  virtual int channels() const = 0;
  virtual int64_t frames() const = 0;
  virtual bool seek(int64_t frame) = 0;
  // Up to `max` frames into `out`; the number read, 0 at the end, -1 when
  // the file cannot be read.
  virtual int64_t read(int16_t* out, int64_t max) = 0;
};

// The PCM samples of a WAV file: 8, 16, 24 or 32 bits, given as 16 bits.
class WaveSamples : public PcmStream {
 public:
  WaveSamples(int fd, const RiffWave& wave)
      : fd_(fd), offset_(wave.dataOffset), rate_(static_cast<int>(wave.samplesPerSec)),
        channels_(wave.channels), width_(wave.bitsPerSample / 8), align_(wave.blockAlign),
        frames_(wave.dataBytes / wave.blockAlign) {}
  ~WaveSamples() override { ::close(fd_); }
  int rate() const override { return rate_; }
  int channels() const override { return channels_; }
  int64_t frames() const override { return frames_; }
  bool seek(int64_t frame) override {
    at_ = std::clamp<int64_t>(frame, 0, frames_);
    return true;
  }
  int64_t read(int16_t* out, int64_t max) override {
    const int64_t n = std::min(max, frames_ - at_);
    if (n <= 0) return 0;
    bytes_.resize(static_cast<size_t>(n * align_));
    const ssize_t got = ::pread(fd_, bytes_.data(), bytes_.size(),
                                static_cast<off_t>(offset_ + static_cast<uint64_t>(at_ * align_)));
    if (got != static_cast<ssize_t>(bytes_.size())) return -1;
    at_ += n;
    const int64_t count = n * channels_;
    const unsigned char* p = bytes_.data();
    for (int64_t i = 0; i < count; ++i, p += width_) {
      // The two most significant bytes; 8-bit samples are unsigned.
      out[i] = width_ == 1 ? static_cast<int16_t>((p[0] - 128) * 256)
                           : static_cast<int16_t>(p[width_ - 2] | p[width_ - 1] << 8);
    }
    return n;
  }

 private:
  const int fd_;
  const uint64_t offset_;
  const int rate_;
  const int channels_;
  const int width_;
  const int align_;
  const int64_t frames_;
  int64_t at_ = 0;
  std::vector<unsigned char> bytes_;
};

// MPEG audio in a stretch of a file (a whole MP3 file, or the data chunk of
// a WAV file that holds MP3 data), decoded by libmpg123.
class MpegSamples : public PcmStream {
 public:
  MpegSamples(int fd, uint64_t begin, uint64_t size) : range_{fd, begin, size, 0} {
    static const bool ready = mpg123_init() == MPG123_OK;  // needed only by old libmpg123
    handle_ = ready ? mpg123_new(nullptr, nullptr) : nullptr;
    if (!handle_) return;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_replace_reader_handle(handle_, &Range::read, &Range::seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle_, &range_) != MPG123_OK ||
        mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK)
      return;  // no MPEG audio: no frames
    // Scanning the frame headers gives the exact length.
    mpg123_scan(handle_);
    rate_ = static_cast<int>(rate);
    channels_ = channels;
    frames_ = std::max<int64_t>(mpg123_length(handle_), 0);
  }
  ~MpegSamples() override {
    if (handle_) {
      mpg123_close(handle_);
      mpg123_delete(handle_);
    }
    ::close(range_.fd);
  }
  int rate() const override { return rate_; }
  int channels() const override { return channels_; }
  int64_t frames() const override { return frames_; }
  bool seek(int64_t frame) override {
    return frames_ == 0 || mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) >= 0;
  }
  int64_t read(int16_t* out, int64_t max) override {
    if (frames_ == 0) return 0;
    // A read may give no samples yet (a new format noted, a frame skipped).
    for (int tries = 0; tries < 64; ++tries) {
      size_t got = 0;
      const int result = mpg123_read(handle_, out, static_cast<size_t>(max * channels_) * 2, &got);
      if (got > 0) return static_cast<int64_t>(got) / (2 * channels_);
      if (result == MPG123_DONE) return 0;
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) return -1;
    }
    return -1;
  }

 private:
  // The stretch of the file that libmpg123 reads.
  struct Range {
    int fd;
    uint64_t begin;
    uint64_t size;
    uint64_t at;
    static mpg123_ssize_t read(void* handle, void* buffer, size_t count) {
      auto* r = static_cast<Range*>(handle);
      const size_t n = static_cast<size_t>(std::min<uint64_t>(count, r->size - std::min(r->at, r->size)));
      if (n == 0) return 0;
      const ssize_t got = ::pread(r->fd, buffer, n, static_cast<off_t>(r->begin + r->at));
      if (got > 0) r->at += static_cast<uint64_t>(got);
      return got;
    }
    static off_t seek(void* handle, off_t offset, int whence) {
      auto* r = static_cast<Range*>(handle);
      const int64_t base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<int64_t>(r->at)
                                                : static_cast<int64_t>(r->size);
      const int64_t to = base + offset;
      if (to < 0) return -1;
      r->at = static_cast<uint64_t>(to);
      return static_cast<off_t>(to);
    }
  };

  Range range_;
  mpg123_handle* handle_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  int64_t frames_ = 0;
};

// ------------------------------------------------------------ the threads

// A thread that does a device's long work (playing, recording) when the
// device asks. Every request waits for the thread's answer, at most 5 s: the
// thread may be waiting on the sound server, the interface thread never
// does. Whatever the thread opens it opens, uses and closes itself.
class DeviceThread : public std::enable_shared_from_this<DeviceThread> {
 public:
  virtual ~DeviceThread() = default;

  // Asks the thread to open what the work needs and begin it. 0 once it
  // has begun, else an error, with its cause.
  uint32_t begin(std::string& cause) {
    if (!thread_.joinable()) thread_ = std::thread([self = shared_from_this()] { self->loop(); });
    std::unique_lock lock(mutex_);
    want_ = true;
    const uint64_t mine = ask();
    if (!changed_.wait_for(lock, kAnswerWait, [&] { return answered_ >= mine; })) {
      want_ = false;
      ask();
      cause = "The sound server did not answer within 5 seconds.";
      return timeoutError_;
    }
    cause = cause_;
    return result_;
  }

  // Asks the thread to stop the work, and waits until it has. False when it
  // did not answer in time (it is still opening).
  bool halt() {
    std::unique_lock lock(mutex_);
    want_ = false;
    const uint64_t mine = ask();
    return !thread_.joinable() ||
           changed_.wait_for(lock, kAnswerWait, [&] { return answered_ >= mine && !working_; });
  }

  // Ends the thread: waits for it at most 5 s, else leaves it to end by
  // itself (it holds what it needs).
  void shutdown() {
    if (!thread_.joinable()) return;
    bool finished = false;
    {
      std::unique_lock lock(mutex_);
      quit_ = true;
      ask();
      finished = changed_.wait_for(lock, kAnswerWait, [&] { return finished_; });
    }
    if (finished)
      thread_.join();
    else
      thread_.detach();
  }

 protected:
  explicit DeviceThread(uint32_t timeoutError) : timeoutError_(timeoutError) {}
  // On the thread: opens what the work needs; 0, or an error with its cause.
  virtual uint32_t open(std::string& cause) = 0;
  // On the thread: does the work until it is done or stopping() holds.
  virtual void work() = 0;
  // On the thread: after the work, and once more at the end (`last`).
  virtual void rest(bool last) = 0;
  bool stopping() const { return interrupt_; }
  const std::atomic<bool>& interruptFlag() const { return interrupt_; }

 private:
  // A new request, under the lock: stops the work in hand.
  uint64_t ask() {
    interrupt_ = true;
    changed_.notify_all();
    return ++request_;
  }

  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return quit_ || request_ != taken_; });
      if (quit_) break;
      taken_ = request_;
      interrupt_ = false;
      if (!want_) {
        answered_ = taken_;
        changed_.notify_all();
        continue;
      }
      const uint64_t mine = taken_;
      lock.unlock();
      std::string cause;
      const uint32_t result = open(cause);
      lock.lock();
      answered_ = mine;
      result_ = result;
      cause_ = cause;
      working_ = result == kMciOk;
      changed_.notify_all();
      if (!working_) continue;
      lock.unlock();
      work();
      rest(false);
      lock.lock();
      working_ = false;
      changed_.notify_all();
    }
    lock.unlock();
    rest(true);
    lock.lock();
    finished_ = true;
    changed_.notify_all();
  }

  const uint32_t timeoutError_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  uint64_t request_ = 0;
  uint64_t taken_ = 0;
  uint64_t answered_ = 0;
  bool want_ = false;
  bool quit_ = false;
  bool working_ = false;
  bool finished_ = false;
  uint32_t result_ = kMciOk;
  std::string cause_;
  std::atomic<bool> interrupt_{false};
};

// Plays a stream into the sound output, which it opens at the first play
// and keeps until the device closes.
class Player : public DeviceThread {
 public:
  explicit Player(std::unique_ptr<PcmStream> stream)
      : DeviceThread(kMciWaveOutputUnavailable), stream_(std::move(stream)) {}

  // Plays from frame `from` to the end.
  uint32_t play(int64_t from, std::string& cause) {
    if (!halt()) {
      cause = "The sound server did not answer within 5 seconds.";
      return kMciWaveOutputUnavailable;
    }
    from_ = from;
    position_ = from;
    return begin(cause);
  }
  // The frame heard now, or where playing stopped.
  int64_t position() const { return position_; }

 private:
  uint32_t open(std::string& cause) override {
    if (stream_->frames() == 0) return kMciOk;  // nothing to hear
    if (!sink_) {
      sink_ = OpenAudioOut(stream_->rate(), stream_->channels(), &cause);
      if (!sink_) return kMciWaveOutputUnavailable;
      sink_->cancelWhen(&interruptFlag());
    } else {
      sink_->flush();
    }
    if (!stream_->seek(from_)) {
      cause = "The file cannot be read from that position.";
      return kMciFileRead;
    }
    return kMciOk;
  }

  void work() override {
    const int64_t length = stream_->frames();
    if (length == 0 || from_ >= length) {
      position_ = length;
      return;
    }
    const int channels = stream_->channels();
    const int64_t chunk = std::max(stream_->rate() / 20, 1);  // 50 ms
    std::vector<int16_t> samples(static_cast<size_t>(chunk * channels));
    int64_t written = from_;
    auto heard = [&] {
      const auto pending = static_cast<int64_t>(sink_->pendingBytes() / (2 * channels));
      return std::clamp(written - pending, from_, length);
    };
    for (;;) {
      if (stopping()) {
        position_ = heard();
        sink_->flush();
        return;
      }
      // The end of the samples, or of what can be read of them: either way
      // the position becomes the length, so the caller sees the end.
      const int64_t n = stream_->read(samples.data(), chunk);
      if (n <= 0) {
        sink_->drain();
        position_ = length;
        return;
      }
      if (!sink_->write(samples.data(), static_cast<size_t>(n * channels * 2))) {
        if (stopping()) continue;
        return;  // the output failed
      }
      written += n;
      position_ = heard();
    }
  }

  void rest(bool last) override {
    if (last) sink_.reset();
  }

  std::unique_ptr<PcmStream> stream_;
  std::unique_ptr<AudioSink> sink_;
  int64_t from_ = 0;  // set only while the thread rests
  std::atomic<int64_t> position_{0};
};

// The kind of name a capture file has while it is recorded (see ownName).
constexpr std::string_view kTakeKind = "take";

// The longest sound a WAV file can hold.
constexpr uint64_t kMaxWaveData = 0xFFFFFFFFull - 64;

// Gives the capture file at `path` a name of its own in the capture folder,
// "take<N>.wav" with the first N free, under which it stays for the user.
// The new path; "" when it cannot be renamed (it is then where it was).
std::string keepAsTake(const std::string& path) {
  const std::string folder = CaptureFolder();
  for (int n = 1; n < 100000; ++n) {
    const std::string take = folder + "take" + std::to_string(n) + ".wav";
    const int error = renameWithoutReplacing(path, take);
    if (error == 0) return take;
    if (error != EEXIST) break;
  }
  return {};
}

// Makes the header of a capture file of `size` bytes that a killed recording
// left tell the sound that reached the file: its data is every whole frame
// behind the header. A file whose header is not the one a recording writes
// keeps its own.
void mendCaptureHeader(int fd, uint64_t size) {
  char header[44];
  if (size <= sizeof header || readAt(fd, header, sizeof header, 0) != sizeof header) return;
  const std::string fmt(header + 20, 16);
  const uint32_t align = static_cast<unsigned char>(fmt[12]) | static_cast<unsigned char>(fmt[13]) << 8;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVEfmt \x10\0\0\0", 12) != 0 ||
      std::memcmp(header + 36, "data", 4) != 0 || align == 0)
    return;
  uint64_t data = std::min<uint64_t>(size - sizeof header, kMaxWaveData);
  data -= data % align;
  const std::string mended = WaveHeader(fmt, static_cast<uint32_t>(data));
  if (writeAt(fd, mended.data(), mended.size(), 0)) ::fsync(fd);
}

// Records from the sound input to the end of a capture file, opening the
// input for each take and closing it when the take pauses or stops.
class Recorder : public DeviceThread {
 public:
  Recorder() : DeviceThread(kMciWaveInputUnavailable) {}

  // The format and the capture file, set only while the thread rests.
  int rate = 11025;
  int channels = 1;
  int bits = 8;
  int fd = -1;
  // The bytes of sound in the capture file, behind its 44-byte header.
  std::atomic<uint64_t> bytes{0};

  // True from the opening of the input until the take ends, by a stop or
  // by itself.
  std::atomic<bool> taking{false};

  // Why the last take ended before it was stopped, read once the thread
  // rests: 0, or an error with its cause. Reading it clears it.
  uint32_t takeFailure(std::string& cause) {
    const uint32_t error = failure_.exchange(0, std::memory_order_acquire);
    if (error) cause = failureCause_;
    return error;
  }

 private:
  uint32_t open(std::string& cause) override {
    source_ = OpenAudioIn(rate, channels, &cause);
    taking = source_ != nullptr;
    return source_ ? kMciOk : kMciWaveInputUnavailable;
  }

  void work() override {
    take();
    taking = false;
  }

  void take() {
    const size_t chunk = static_cast<size_t>(std::max(rate / 50, 1) * channels * 2);  // 20 ms
    std::vector<int16_t> samples(chunk / 2);
    std::vector<unsigned char> narrow;
    while (!stopping()) {
      // A take ends early when the input fails, the file is as long as a WAV
      // file can be, or the capture file cannot be written; what came is kept,
      // and a failure is told when the take is stopped.
      const long n = source_->read(samples.data(), chunk);
      if (n < 0) return fail(kMciHardware, "The sound input stopped during the recording.");
      if (n == 0) continue;
      const void* data = samples.data();
      size_t count = static_cast<size_t>(n);
      if (bits == 8) {
        narrow.resize(count / 2);
        for (size_t i = 0; i < narrow.size(); ++i)
          narrow[i] = static_cast<unsigned char>((samples[i] >> 8) + 128);
        data = narrow.data();
        count = narrow.size();
      }
      if (bytes + count > kMaxWaveData) return;
      if (!WriteAt(fd, data, count, 44 + bytes))
        return fail(kMciFileWrite, std::string("The capture file cannot be written: ") +
                                       std::strerror(errno));
      bytes += count;
    }
  }

  void fail(uint32_t error, std::string cause) {
    failureCause_ = std::move(cause);
    failure_.store(error, std::memory_order_release);
  }

  void rest(bool) override { source_.reset(); }

  std::unique_ptr<AudioSource> source_;
  std::atomic<uint32_t> failure_{0};
  std::string failureCause_;
};

// ------------------------------------------------------------ the devices

// A sound file to play: a WAV file or an MP3 file.
class FileDevice : public MciDevice {
 public:
  struct Format {
    std::string tag;  // "pcm", or the format tag's number
    int channels = 0;
    int samplesPerSec = 0;
    int bitsPerSample = 0;
  };

  // `stream` is null for a format that cannot be played; its length is then
  // `unplayableMs`.
  FileDevice(std::string path, Format format, std::unique_ptr<PcmStream> stream,
             int64_t unplayableMs = 0)
      : path_(std::move(path)), format_(std::move(format)) {
    if (stream) {
      rate_ = std::max(stream->rate(), 1);  // a stream without sound has no rate, nor frames
      frames_ = stream->frames();
      player_ = std::make_shared<Player>(std::move(stream));
    } else {
      rate_ = 1000;
      frames_ = unplayableMs;
    }
  }
  ~FileDevice() override {
    if (player_) player_->shutdown();
  }

  uint32_t command(const std::string& verb, const std::vector<std::string>& words,
                   std::string& reply) override {
    if (verb == "status") return status(words, reply);
    if (verb == "set") {
      if (words.empty()) return kMciMissingParameter;
      return asciiLower(words[0]) == "time" ? SetTimeFormat(words) : kMciUnrecognizedKeyword;
    }
    if (verb == "play") return play(words, reply);
    if (verb == "pause" || verb == "stop") {
      if (!words.empty()) return kMciUnrecognizedKeyword;
      if (player_ && !player_->halt()) {
        reply = "The sound server did not answer within 5 seconds.";
        return kMciWaveOutputUnavailable;
      }
      return kMciOk;
    }
    if (verb == "info") {
      if (itemOf(words) != "file") return words.empty() ? kMciMissingParameter : kMciUnrecognizedKeyword;
      reply = path_;
      return kMciOk;
    }
    if (verb == "record" || verb == "save") return kMciUnsupportedFunction;
    return kMciUnrecognizedCommand;
  }

 private:
  // Frames as milliseconds, and back: the first frame at or after a time.
  int64_t ms(int64_t frames) const { return frames * 1000 / rate_; }
  int64_t frameAt(int64_t ms) const { return (ms * rate_ + 999) / 1000; }

  uint32_t status(const std::vector<std::string>& words, std::string& reply) {
    if (words.empty()) return kMciMissingParameter;
    const std::string item = itemOf(words);
    if (item == "length")
      reply = std::to_string(ms(frames_));
    else if (item == "position")
      reply = std::to_string(ms(player_ ? player_->position() : 0));
    else if (item == "format tag")
      reply = format_.tag;
    else if (item == "channels")
      reply = std::to_string(format_.channels);
    else if (item == "samplespersec")
      reply = std::to_string(format_.samplesPerSec);
    else if (item == "bitspersample")
      reply = std::to_string(format_.bitsPerSample);
    else
      return kMciUnrecognizedKeyword;
    return kMciOk;
  }

  uint32_t play(const std::vector<std::string>& words, std::string& reply) {
    int64_t from = -1;
    if (!words.empty()) {
      if (asciiLower(words[0]) != "from") return kMciUnrecognizedKeyword;
      if (words.size() < 2) return kMciMissingParameter;
      if (words.size() > 2) return kMciUnrecognizedKeyword;
      int32_t at = 0;
      if (uint32_t error = ReadMciNumber(words[1], at)) return error;
      if (at > ms(frames_)) return kMciOutOfRange;
      from = frameAt(at);
    }
    if (!player_) {
      reply = "Its format tag is " + format_.tag + ".";
      return kMciWaveOutputsUnsuitable;
    }
    if (from < 0) from = player_->position() >= frames_ ? frames_ : player_->position();
    return player_->play(from, reply);
  }

  const std::string path_;
  const Format format_;
  int rate_ = 0;
  int64_t frames_ = 0;
  std::shared_ptr<Player> player_;
};

// A recording: "open new type waveaudio alias NAME".
class NewWaveDevice : public MciDevice {
 public:
  NewWaveDevice() : recorder_(std::make_shared<Recorder>()) {}
  ~NewWaveDevice() override {
    recorder_->shutdown();
    if (recorder_->fd < 0) return;
    completeCapture();
    ::close(recorder_->fd);
    // An unsaved take stays in the capture folder.
    if (saved_ || recorder_->bytes == 0) ::unlink(capturePath_.c_str());
    else keepCapture();
  }

  uint32_t command(const std::string& verb, const std::vector<std::string>& words,
                   std::string& reply) override {
    if (verb == "set") return set(words, reply);
    if (verb == "status") return status(words, reply);
    if (verb == "record") return record(words, reply);
    if (verb == "pause" || verb == "stop") {
      if (!words.empty()) return kMciUnrecognizedKeyword;
      return halt(reply);
    }
    if (verb == "save") return save(words, reply);
    if (verb == "info") {
      if (itemOf(words) != "file") return words.empty() ? kMciMissingParameter : kMciUnrecognizedKeyword;
      reply = capturePath_;
      return kMciOk;
    }
    if (verb == "play") return kMciUnsupportedFunction;
    return kMciUnrecognizedCommand;
  }

 private:
  Recorder& rec() { return *recorder_; }
  int64_t bytesPerSecond() const { return int64_t{recorder_->rate} * recorder_->channels * recorder_->bits / 8; }

  uint32_t set(const std::vector<std::string>& words, std::string& reply) {
    if (words.empty()) return kMciMissingParameter;
    if (asciiLower(words[0]) == "time") return SetTimeFormat(words);
    int32_t bits = rec().bits, channels = rec().channels, rate = rec().rate;
    int32_t align = channels * bits / 8;
    int32_t perSecond = rate * align;
    for (size_t i = 0; i < words.size(); i += 2) {
      const std::string key = asciiLower(words[i]);
      int32_t* value = key == "bitspersample" ? &bits
                       : key == "channels"    ? &channels
                       : key == "samplespersec" ? &rate
                       : key == "alignment"   ? &align
                       : key == "bytespersec" ? &perSecond
                                              : nullptr;
      if (!value) return kMciUnrecognizedKeyword;
      if (i + 1 >= words.size()) return kMciMissingParameter;
      if (uint32_t error = ReadMciNumber(words[i + 1], *value)) return error;
    }
    auto refuse = [&reply](const std::string& why) {
      reply = why;
      return kMciOutOfRange;
    };
    if (bits != 8 && bits != 16) return refuse("bitspersample must be 8 or 16.");
    if (channels != 1 && channels != 2) return refuse("channels must be 1 or 2.");
    if (rate < 8000 || rate > 96000) return refuse("samplespersec must be 8000 to 96000.");
    if (align != channels * bits / 8)
      return refuse("alignment " + std::to_string(align) + " is not channels x bitspersample / 8 = " +
                    std::to_string(channels * bits / 8) + ".");
    if (int64_t{perSecond} != int64_t{rate} * align)
      return refuse("bytespersec " + std::to_string(perSecond) + " is not samplespersec x alignment = " +
                    std::to_string(int64_t{rate} * align) + ".");
    const bool same = bits == rec().bits && channels == rec().channels && rate == rec().rate;
    if (!same && (recording_ || rec().bytes > 0)) {
      reply = "The recording has already begun in another format.";
      return kMciNonapplicableFunction;
    }
    rec().bits = bits;
    rec().channels = channels;
    rec().rate = rate;
    return kMciOk;
  }

  uint32_t status(const std::vector<std::string>& words, std::string& reply) {
    if (words.empty()) return kMciMissingParameter;
    const std::string item = itemOf(words);
    if (item == "position" || item == "length")
      reply = std::to_string(static_cast<int64_t>(rec().bytes) * 1000 / bytesPerSecond());
    else if (item == "mode")
      reply = recording_ && rec().taking ? "recording" : "stopped";
    else if (item == "format tag")
      reply = "pcm";
    else if (item == "channels")
      reply = std::to_string(rec().channels);
    else if (item == "samplespersec")
      reply = std::to_string(rec().rate);
    else if (item == "bitspersample")
      reply = std::to_string(rec().bits);
    else
      return kMciUnrecognizedKeyword;
    return kMciOk;
  }

  // A new capture file in the capture folder, with room for its header. While
  // it is recorded it has a name of this process's own, so that the start-up
  // sweep can tell a take whose process was killed, and keeps it for the user.
  uint32_t createCapture(std::string& cause) {
    const std::string folder = CaptureFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path = folder + ownName(kTakeKind);
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) break;
      capturePath_ = path;
      rec().fd = fd;
      rec().bytes = 0;
      if (completeCapture()) return kMciOk;
      cause = "The capture file cannot be written: " + systemError(path);
      dropCapture();
      return kMciFileWrite;
    }
    cause = "No capture file can be made in " + systemError(folder);
    return kMciFileWrite;
  }

  // Gives a take that was not saved a name of its own, "take<N>.wav", under
  // which it stays in the capture folder for the user. Once only.
  void keepCapture() {
    if (kept_ || capturePath_.empty()) return;
    const std::string take = keepAsTake(capturePath_);
    if (take.empty()) return;
    capturePath_ = take;
    kept_ = true;
  }

  // Writes the capture's header for the sound it holds: a complete WAV file.
  bool completeCapture() {
    const std::string header = WaveHeader(PcmFmtPayload({rec().rate, int16_t(rec().channels), int16_t(rec().bits)}),
                                          static_cast<uint32_t>(rec().bytes));
    return WriteAt(rec().fd, header.data(), header.size(), 0);
  }

  // Removes a capture file that holds nothing.
  void dropCapture() {
    ::close(rec().fd);
    rec().fd = -1;
    ::unlink(capturePath_.c_str());
    capturePath_.clear();
  }

  uint32_t record(const std::vector<std::string>& words, std::string& reply) {
    if (!(words.empty() || (words.size() == 1 && asciiLower(words[0]) == "overwrite")))
      return kMciUnrecognizedKeyword;
    if (recording_) return kMciOk;
    const bool fresh = rec().fd < 0;
    if (fresh)
      if (uint32_t error = createCapture(reply)) return error;
    if (uint32_t error = recorder_->begin(reply)) {
      if (fresh) dropCapture();
      return error;
    }
    recording_ = true;
    saved_ = false;
    return kMciOk;
  }

  uint32_t halt(std::string& reply) {
    if (!recording_) return kMciOk;
    if (!recorder_->halt()) {
      reply = "The sound server did not answer within 5 seconds.";
      return kMciWaveInputUnavailable;
    }
    recording_ = false;
    if (!completeCapture()) {
      reply = "The capture file cannot be written: " + systemError(capturePath_);
      return kMciFileWrite;
    }
    // A take that ended by itself is complete as far as it went, but short.
    return rec().takeFailure(reply);
  }

  // A take that cannot be saved is kept at once, so that the name that
  // "info ALIAS file" gives is where it stays; one whose new name was taken
  // waits for the caller's next name.
  uint32_t save(const std::vector<std::string>& words, std::string& reply) {
    const uint32_t error = saveAs(words, reply);
    if (error && error != kMciFileExists && rec().fd >= 0 && rec().bytes > 0) keepCapture();
    return error;
  }

  uint32_t saveAs(const std::vector<std::string>& words, std::string& reply) {
    if (words.empty()) return kMciFilenameRequired;
    // "new": the file is a new one, which never replaces a file, not even
    // one that came under its name while it was written.
    const bool fresh = words.size() == 2 && asciiLower(words[1]) == "new";
    if (words.size() > 2 || (words.size() == 2 && !fresh)) return kMciUnrecognizedKeyword;
    const std::string& path = words[0];
    if (path.empty() || path.front() != '/') {
      reply = "\"" + path + "\" is not a full path.";
      return kMciFileNotSaved;
    }
    if (uint32_t error = halt(reply)) return error;
    const uint64_t bytes = rec().bytes;
    const std::string header = WaveHeader(PcmFmtPayload({rec().rate, int16_t(rec().channels), int16_t(rec().bits)}),
                                          static_cast<uint32_t>(bytes));
    errno = 0;
    std::optional<AtomicFileWriter> out;
    if (fresh) out.emplace(path, NextName());
    else out.emplace(path);
    const bool written = out->write(header) && (bytes == 0 || out->copyFrom(rec().fd, 44, bytes)) &&
                         ((bytes & 1) == 0 || out->write("", 1)) && out->commit();
    if (!written && fresh && errno == EEXIST) {
      reply = path + " is there already.";
      return kMciFileExists;
    }
    if (!written) {
      // What has the name and may not be replaced is told as what it is.
      reply = out->fault().empty() ? "It cannot be written as " + systemError(path)
                                   : "It cannot be written: " + out->fault();
      return kMciFileNotSaved;
    }
    saved_ = true;
    return kMciOk;
  }

  std::shared_ptr<Recorder> recorder_;
  std::string capturePath_;
  bool recording_ = false;
  bool saved_ = false;
  bool kept_ = false;  // the capture has its name for the user
};

// Opens a file for reading, as the devices do; -1 with the error and cause.
// Only a regular file is opened, never waiting for a writer or a device.
int OpenSoundFile(const std::string& path, uint32_t& error, std::string& cause) {
  const int fd = openRegularFile(path);
  if (fd >= 0) return fd;
  if (errno == EINVAL) {
    error = kMciInvalidFile;
    cause = path + " is not a file.";
  } else {
    error = errno == ENOENT || errno == ENOTDIR ? kMciFileNotFound : kMciFileRead;
    cause = systemError(path);
  }
  return -1;
}

}  // namespace

std::string CaptureFolder() { return AppFolder() + "capture/"; }

int KeepOrphanedTakes(std::vector<std::string>* takes) {
  int kept = 0;
  forStaleTemporaries(CaptureFolder(), kTakeKind, [&](const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat info {};
    const bool sound = ::fstat(fd, &info) == 0 && info.st_size > 44;
    if (sound) mendCaptureHeader(fd, static_cast<uint64_t>(info.st_size));
    ::close(fd);
    // A capture that holds no sound is dropped, as closing its device drops it.
    if (!sound) {
      ::unlink(path.c_str());
      return;
    }
    const std::string take = keepAsTake(path);
    if (take.empty()) return;
    ++kept;
    if (takes) takes->push_back(take);
  });
  return kept;
}

std::unique_ptr<MciDevice> OpenWaveAudio(const std::string& element, uint32_t& error,
                                         std::string& cause) {
  if (asciiLower(element) == "new") return std::make_unique<NewWaveDevice>();
  if (element.empty()) {
    error = kMciFilenameRequired;
    return nullptr;
  }
  const int fd = OpenSoundFile(element, error, cause);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(::dup(fd), "rb");
  RiffWave wave;
  std::string why;
  const bool read = file && ReadRiffWave(file, wave, &why);
  if (file) std::fclose(file);
  auto invalid = [&](const std::string& text) {
    ::close(fd);
    error = kMciInvalidFile;
    cause = text;
    return nullptr;
  };
  if (!read) return invalid(why);
  if (wave.dataPresent < wave.dataBytes)
    return invalid("It ends " + std::to_string(wave.dataBytes - wave.dataPresent) +
                   " bytes before its data chunk does.");
  FileDevice::Format format{wave.formatTag == kWaveFormatPcm ? "pcm" : std::to_string(wave.formatTag),
                            wave.channels, static_cast<int>(std::min<uint32_t>(wave.samplesPerSec, INT32_MAX)),
                            wave.bitsPerSample};
  if (wave.encoding == kWaveFormatMpegLayer3)
    return std::make_unique<FileDevice>(element, format,
                                        std::make_unique<MpegSamples>(fd, wave.dataOffset, wave.dataBytes));
  if (wave.encoding == kWaveFormatPcm) {
    const int bits = wave.bitsPerSample;
    if (wave.channels < 1 || wave.channels > 8 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        wave.blockAlign != wave.channels * bits / 8 || wave.samplesPerSec < 1 || wave.samplesPerSec > 192000)
      return invalid("Its fmt chunk gives " + std::to_string(wave.channels) + " channels of " +
                     std::to_string(bits) + " bits at " + std::to_string(wave.samplesPerSec) +
                     " Hz in blocks of " + std::to_string(wave.blockAlign) + " bytes.");
    return std::make_unique<FileDevice>(element, format, std::make_unique<WaveSamples>(fd, wave));
  }
  ::close(fd);
  const int64_t ms = wave.avgBytesPerSec ? int64_t{wave.dataBytes} * 1000 / wave.avgBytesPerSec : 0;
  return std::make_unique<FileDevice>(element, format, nullptr, ms);
}

std::unique_ptr<MciDevice> OpenMpegVideo(const std::string& element, uint32_t& error,
                                         std::string& cause) {
  if (element.empty()) {
    error = kMciFilenameRequired;
    return nullptr;
  }
  const int fd = OpenSoundFile(element, error, cause);
  if (fd < 0) return nullptr;
  struct stat info {};
  ::fstat(fd, &info);
  auto stream = std::make_unique<MpegSamples>(fd, 0, static_cast<uint64_t>(info.st_size));
  FileDevice::Format format{std::to_string(kWaveFormatMpegLayer3), stream->channels(), stream->rate(), 0};
  return std::make_unique<FileDevice>(element, format, std::move(stream));
}

}  // namespace platform
