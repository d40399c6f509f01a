// The sound output and input.
//
// $CORVANE_AUDIO_OUT chooses where played samples go: "pulse" (the desktop's
// sound server, the default), "null" (discarded at the pace a sound card
// would take them) or "file:PATH" (the raw samples appended to PATH as fast
// as they come).
//
// $CORVANE_AUDIO_IN chooses where recorded samples come from: "pulse" (the
// sound server's default input, the default), "null" (silence), "sine:HZ" (a
// tone of HZ hertz) or "file:PATH.wav" (the 16-bit samples of a WAV file
// from its start each time the input opens, then silence). The last three come at the pace a sound card would give
// them.
//
// The paced outputs and inputs keep time by platform::clock(), so a test that
// installs a clock of its own decides how much has been played or recorded.
//
// libpulse reaches the user's sound server (PulseAudio, or PipeWire's pulse
// server) through $XDG_RUNTIME_DIR or $PULSE_SERVER. Opening it can wait on
// the server: callers open and use "pulse" on a thread of their own, never the
// interface thread. Every call on one sink or source comes from one thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// 16-bit little-endian PCM at a chosen rate and channel count.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Plays (or keeps) the bytes; blocks while the output is busy with earlier
  // ones. False when the output failed, or when a wait was given up because
  // the flag of cancelWhen() was set.
  virtual bool write(const void* data, size_t bytes) = 0;
  // Waits until everything written has been played.
  virtual void drain() {}
  // Drops what was written but not played yet; pacing starts afresh.
  virtual void flush() {}
  // The bytes written that have not been heard yet.
  virtual size_t pendingBytes() { return 0; }
  // A write that waits for a paced output gives up once `*flag` is true. The
  // flag must outlive the sink.
  void cancelWhen(const std::atomic<bool>* flag) { cancel_ = flag; }

 protected:
  bool cancelled() const { return cancel_ && cancel_->load(); }

 private:
  const std::atomic<bool>* cancel_ = nullptr;
};

// 16-bit little-endian PCM from the sound input.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Takes up to `bytes` bytes (whole frames) of what has come in, waiting at
  // most a few tens of milliseconds. The number of bytes; 0 when nothing came
  // meanwhile; -1 when the input failed.
  virtual long read(void* data, size_t bytes) = 0;
};

// A sink for the chosen output; null when it cannot be opened or
// $CORVANE_AUDIO_OUT names no known output, with the reason in `error`.
std::unique_ptr<AudioSink> OpenAudioOut(int rate = 44100, int channels = 2,
                                        std::string* error = nullptr);

// A source for the chosen input; null when it cannot be opened or
// $CORVANE_AUDIO_IN names no known input, with the reason in `error`.
std::unique_ptr<AudioSource> OpenAudioIn(int rate, int channels, std::string* error = nullptr);

}  // namespace platform
