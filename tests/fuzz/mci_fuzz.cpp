// The MCI interpreter on a disc image and on sound files: any list of
// commands (one a line) runs; each answers 0 or an error that has a text, and
// a reply is cut to the caller's buffer, ended by a NUL, and never written
// past it. A recording saved is a whole WAV file. "@" stands for the scratch
// folder, where the sound files are; a line naming any other path is not
// sent, so nothing outside the scratch folder is read or written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/mci.h"
#include "platform/mci_wave.h"
#include "platform/riff.h"
#include "support/cd_image.h"
#include "support/wav_writer.h"

using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

// The sound files, put back before each run (a run may save over them).
std::vector<std::pair<std::string, std::string>>& soundFiles() {
  static std::vector<std::pair<std::string, std::string>> files;
  return files;
}

// The verb of a command, as the interpreter reads it.
std::string verbOf(const std::string& command) {
  size_t i = command.find_first_not_of(" \t\r\n\v\f");
  if (i == std::string::npos) return "";
  size_t end = command[i] == '"' ? command.find('"', ++i) : command.find_first_of(" \t\r\n\v\f", i);
  std::string verb = command.substr(i, end == std::string::npos ? std::string::npos : end - i);
  for (char& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return verb;
}

// The path a successful save wrote: its last word, without quotes.
std::string savedPath(const std::string& command) {
  const size_t close = command.rfind('"');
  const size_t open = close == std::string::npos ? std::string::npos : command.rfind('"', close - 1);
  if (open != std::string::npos) return command.substr(open + 1, close - open - 1);
  const size_t blank = command.find_last_of(" \t");
  return command.substr(blank == std::string::npos ? 0 : blank + 1);
}

void checkSavedWave(const std::string& path, const std::string& command) {
  FILE* file = std::fopen(path.c_str(), "rb");
  check(file != nullptr, "a saved recording is there", shown(command));
  platform::RiffWave wave;
  const bool read = platform::ReadRiffWave(file, wave);
  std::fclose(file);
  check(read && wave.formatTag == platform::kWaveFormatPcm && wave.dataOffset == 44 &&
            wave.dataPresent == wave.dataBytes &&
            std::filesystem::file_size(path) == 44 + wave.dataBytes + (wave.dataBytes & 1),
        "a saved recording is a whole PCM WAV file", shown(command));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& scratch = fuzzsupport::scratch();
  // Three short audio tracks, played to nowhere as fast as they can be read.
  auto disc = testsupport::WriteCdImage(scratch + "disc", "disc", {150, 300, 75});
  testsupport::SetDrives({{"E:", disc.cuePath}, {"F:", scratch + "missing.cue"}});
  setenv("CORVANE_AUDIO_OUT", "file:/dev/null", 1);
  setenv("CORVANE_AUDIO_IN", "sine:440", 1);

  using namespace testsupport;
  std::string ramp;
  for (int i = 0; i < 4410; ++i) ramp += le16(static_cast<uint16_t>(i * 13)) + le16(static_cast<uint16_t>(-i));
  const std::string song = wavBytes(ramp);
  std::string mp3;
  writeToneWav(scratch + "tone-source.wav", 0.2);
  if (platform::runAndCapture("lame", {"--quiet", scratch + "tone-source.wav", scratch + "tone.mp3"}).succeeded())
    mp3 = *fuzzsupport::readBytes(scratch + "tone.mp3");
  const std::string mp3Fmt = le16(0x55) + le16(2) + le32(44100) + le32(16000) + le16(1) + le16(0);
  soundFiles() = {
      {"song.wav", song},
      {"eight.wav", wavBytes(std::string(800, '\x40'), 1, 8000, 8)},
      {"empty.wav", wavBytes("")},
      {"adpcm.wav", riffWave(riffChunk("fmt ", fmtPayload(2, 1, 8000, 4)) + riffChunk("data", "abcd"))},
      {"cut.wav", song.substr(0, 60)},
      {"tone.mp3", mp3},
      {"wrapped.wav", riffWave(riffChunk("fmt ", mp3Fmt) + riffChunk("data", mp3))},
  };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int length = in.ConsumeIntegralInRange(0, 80);
  const std::string script = in.ConsumeRemainingBytesAsString();
  const std::string& scratch = fuzzsupport::scratch();
  // Only a file that a run saved over is written again: writing them all
  // anew took most of a run's time on a disk.
  for (const auto& [name, bytes] : soundFiles())
    if (fuzzsupport::readBytes(scratch + name) != bytes) fuzzsupport::writeBytes(scratch + name, bytes);

  constexpr size_t kGuard = 16;
  std::vector<char> buffer(static_cast<size_t>(length) + kGuard);
  size_t start = 0;
  for (int n = 0; start < script.size() && n < 32; ++n) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string command = script.substr(start, end - start);
    start = end + 1;
    if (command.find('/') != std::string::npos || command.find("..") != std::string::npos) continue;
    for (size_t at = command.find('@'); at != std::string::npos; at = command.find('@', at + scratch.size()))
      command.replace(at, 1, scratch);

    std::memset(buffer.data(), 'x', buffer.size());
    const uint32_t error = platform::mciSendString(command, buffer.data(), length);
    char text[256];
    check(error == 0 || platform::mciGetErrorString(error, text, sizeof text),
          "every error has a text", std::to_string(error) + " for " + shown(command));
    if (length > 0)
      check(std::memchr(buffer.data(), '\0', static_cast<size_t>(length)) != nullptr,
            "a reply ends within the buffer", shown(command));
    for (size_t i = static_cast<size_t>(length); i < buffer.size(); ++i)
      check(buffer[i] == 'x', "nothing is written past the buffer", shown(command));
    if (error == 0 && verbOf(command) == "save") checkSavedWave(savedPath(command), command);
  }
  platform::mciSendString("close all", nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(platform::CaptureFolder(), ec);
  return 0;
}
