// The sound output. $CORVANE_AUDIO_OUT chooses where samples go: "pulse" (the
// desktop's sound server, the default), "null" (discarded at the pace a sound
// card would take them) or "file:PATH" (the raw samples appended to PATH as
// fast as they come).
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

// 16-bit little-endian PCM at a chosen rate and channel count.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Plays (or keeps) the bytes; blocks while the output is busy with earlier
  // ones. False when the output failed.
  virtual bool write(const void* data, size_t bytes) = 0;
  // Waits until everything written has been played.
  virtual void drain() {}
};

// A sink for the chosen output; null when it cannot be opened or
// $CORVANE_AUDIO_OUT names no known output.
std::unique_ptr<AudioSink> OpenAudioOut(int rate = 44100, int channels = 2);

}  // namespace platform
