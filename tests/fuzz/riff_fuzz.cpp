// The RIFF WAVE header reader on any file, and the waveaudio device on the
// files it reads: a header read puts its data inside the file, the PCM reader
// opens only what the header reader calls PCM, and a file that opens plays
// to its end, where the position equals the length.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "platform/acm_wave.h"
#include "platform/mci.h"
#include "platform/riff.h"

using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

std::string status(const std::string& item) {
  char reply[64] = {};
  platform::mciSendString("status riff " + item, reply, sizeof reply);
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("CORVANE_AUDIO_OUT", "file:/dev/null", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzsupport::scratch() + "in.wav";
  fuzzsupport::writeBytes(path, bytes);

  FILE* file = std::fopen(path.c_str(), "rb");
  check(file != nullptr, "the file opens");
  platform::RiffWave wave;
  std::string why;
  const bool read = platform::ReadRiffWave(file, wave, &why);
  const long at = std::ftell(file);
  std::fclose(file);
  check(read || !why.empty(), "a refusal says why", shown(bytes));
  if (read) {
    check(wave.dataOffset <= size && wave.dataPresent <= wave.dataBytes &&
              wave.dataOffset + wave.dataPresent <= size,
          "the data lies within the file", shown(bytes));
    check(at == static_cast<long>(wave.dataOffset), "the file is left at its data", shown(bytes));
    check(wave.encoding == wave.formatTag || wave.formatTag == platform::kWaveFormatExtensible,
          "only an extensible header names another encoding", shown(bytes));
  }

  platform::WaveReader reader;
  if (reader.open(path)) {
    check(read && wave.encoding == platform::kWaveFormatPcm, "the PCM reader opens only PCM", shown(bytes));
    std::vector<float> samples;
    int64_t frames = 0;
    for (int64_t n; (n = reader.read(samples, 4096)) > 0;) frames += n;
    check(frames <= reader.frames(), "no more frames than the header gives", shown(bytes));
  }

  if (platform::mciSendString("open \"" + path + "\" type waveaudio alias riff", nullptr, 0) == 0) {
    check(read && wave.dataPresent == wave.dataBytes, "only a whole file opens", shown(bytes));
    const std::string length = status("length");
    if (platform::mciSendString("play riff", nullptr, 0) == 0) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (status("position") != length && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      check(status("position") == length, "playing ends at the length", shown(bytes));
    }
    platform::mciSendString("close riff", nullptr, 0);
  }
  return 0;
}
