#include "platform/audio.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace platform {
namespace {

class PulseSink : public AudioSink {
 public:
  explicit PulseSink(pa_simple* stream) : stream_(stream) {}
  ~PulseSink() override { pa_simple_free(stream_); }
  bool write(const void* data, size_t bytes) override {
    int error = 0;
    return pa_simple_write(stream_, data, bytes, &error) == 0;
  }
  void drain() override {
    int error = 0;
    pa_simple_drain(stream_, &error);
  }

 private:
  pa_simple* stream_;
};

// Throws the samples away, but no faster than a sound card would play them, so
// positions taken while playing move as they would with a real output.
class NullSink : public AudioSink {
 public:
  explicit NullSink(int bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}
  bool write(const void*, size_t bytes) override {
    written_ += bytes;
    auto due = start_ + std::chrono::microseconds(written_ * 1000000 / bytesPerSecond_);
    std::this_thread::sleep_until(due);
    return true;
  }

 private:
  const int bytesPerSecond_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  unsigned long long written_ = 0;
};

class FileSink : public AudioSink {
 public:
  explicit FileSink(FILE* file) : file_(file) {}
  ~FileSink() override { std::fclose(file_); }
  bool write(const void* data, size_t bytes) override {
    return std::fwrite(data, 1, bytes, file_) == bytes && std::fflush(file_) == 0;
  }

 private:
  FILE* file_;
};

}  // namespace

std::unique_ptr<AudioSink> OpenAudioOut(int rate, int channels) {
  const char* chosen = std::getenv("CORVANE_AUDIO_OUT");
  std::string out = chosen && *chosen ? chosen : "pulse";
  if (out == "null") return std::make_unique<NullSink>(rate * channels * 2);
  if (out.starts_with("file:")) {
    FILE* file = std::fopen(out.substr(5).c_str(), "ab");
    return file ? std::make_unique<FileSink>(file) : nullptr;
  }
  if (out == "pulse") {
    pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate), static_cast<uint8_t>(channels)};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Corvane", PA_STREAM_PLAYBACK, nullptr, "playback", &format,
                                      nullptr, nullptr, &error);
    return stream ? std::make_unique<PulseSink>(stream) : nullptr;
  }
  return nullptr;
}

}  // namespace platform
