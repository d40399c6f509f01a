// The fixture of the tag core's tests: a temporary environment with the shared
// state and the tag editor's choices as at start-up, and MP3 and Ogg files
// made by the real encoders.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/state.h"
#include "platform/console.h"
#include "support/test_env.h"
#include "support/wav_writer.h"
#include "tagging/tag_choices.h"

namespace tagtest {

// The names in `folder`, sorted: what a user listing it would see, hidden
// temporary files included.
inline std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class TagEnv : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    corvane::resetState();
    // As the program's start-up sets it.
    corvane::app().SettingsFile = appFolder() + "corvane.ini";
    corvane::tagChoices() = corvane::TagChoices{};
  }
  void TearDown() override {
    corvane::resetState();
    corvane::tagChoices() = corvane::TagChoices{};
    TempEnv::TearDown();
  }

  // A stereo 44.1 kHz WAV file of `seconds` of two tones.
  std::string makeWav(const std::string& path, double seconds = 1.0) {
    return testsupport::writeToneWav(path, seconds);
  }

  // An MP3 file made by lame from a fresh WAV file, with `options`.
  std::string makeMp3(const std::string& path, std::vector<std::string> options,
                      double seconds = 1.0) {
    const std::string wav = makeWav(root() + "source.wav", seconds);
    options.insert(options.begin(), "--quiet");
    options.push_back(wav);
    options.push_back(path);
    platform::ConsoleResult r = platform::runAndCapture("lame", options);
    EXPECT_TRUE(r.succeeded()) << r.output;
    return path;
  }

  // An Ogg Vorbis file made by oggenc from a fresh WAV file.
  std::string makeOgg(const std::string& path) {
    const std::string wav = makeWav(root() + "source.wav");
    platform::ConsoleResult r = platform::runAndCapture("oggenc", {"-Q", "-o", path, wav});
    EXPECT_TRUE(r.succeeded()) << r.output;
    return path;
  }
};

}  // namespace tagtest
