// Recording with the suite's own devices: a disc image plays to an output
// that takes the sound at a sound card's pace, while the sound input gives a
// tone, or the samples of a WAV file.
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <optional>
#include <gtest/gtest.h>

#include "platform/mci_wave.h"
#include "platform/riff.h"
#include "recorder_fixture.h"
#include "support/cd_image.h"
#include "support/event_loop.h"
#include "support/fake_clock.h"
#include "support/wav_writer.h"

namespace fs = std::filesystem;

namespace recordertest {
namespace {

struct Recording {
  platform::RiffWave header;
  std::vector<int16_t> samples;  // interleaved
};

Recording readRecording(const std::string& path) {
  Recording r;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (!file) return r;
  EXPECT_TRUE(platform::ReadRiffWave(file, r.header)) << path;
  r.samples.resize(r.header.dataBytes / 2);
  EXPECT_EQ(std::fread(r.samples.data(), 2, r.samples.size(), file), r.samples.size());
  std::fclose(file);
  return r;
}

// The tone's frequency from the first channel: half the sign changes a second.
double frequencyOf(const Recording& r) {
  const size_t channels = r.header.channels;
  int crossings = 0;
  for (size_t i = channels; i < r.samples.size(); i += channels)
    if ((r.samples[i - channels] < 0) != (r.samples[i] < 0)) ++crossings;
  const double seconds = static_cast<double>(r.samples.size() / channels) / r.header.samplesPerSec;
  return crossings / 2.0 / seconds;
}

class RealDevices : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    useRealDevices();
    setenv("CORVANE_AUDIO_OUT", "null", 1);
    // Tracks of 2 s and 3 s, and a third that goes on playing past the end
    // of track 2.
    image_ = testsupport::WriteCdImage(root(), "disc", {150, 225, 75});
    testsupport::SetDrives({{"E:", image_.cuePath}});
  }
  void TearDown() override {
    unsetenv("CORVANE_AUDIO_OUT");
    unsetenv("CORVANE_AUDIO_IN");
    RecorderTest::TearDown();
  }

  // Where a device is now, in milliseconds; nothing while it is not open.
  static std::optional<int64_t> position(const std::string& alias) {
    char reply[64] = "";
    if (platform::mciSendString("status " + alias + " position", reply, sizeof reply) != 0)
      return std::nullopt;
    return std::stoll(reply);
  }

  // Records the selected tracks until the run has ended, with the sound
  // output and input keeping the time of a clock the test moves: 40 ms at a
  // time (three sectors of the disc, and whole frames at every rate). Only
  // when the disc and the take have both caught up with the clock does the
  // recording timer look at the disc, so each take ends where the disc's
  // position reaches the end of its track, however busy the machine is.
  void record(class linecatch::frm1& window) {
    testsupport::FakeClock clock;
    window.cmdStart->click();
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (window.running() && std::chrono::steady_clock::now() < guard) {
      step(window, clock);
      QCoreApplication::processEvents();
    }
    ASSERT_FALSE(window.running());
    EXPECT_TRUE(newBoxes().empty());
  }

  // While the disc and a take are open: 40 ms more on the clock, and once
  // both have caught up with it, a tick of the recording timer.
  void step(class linecatch::frm1& window, testsupport::FakeClock& clock) {
    const std::optional<int64_t> disc = position("cd"), take = position("capture");
    if (!disc || !take) return;
    clock.advance(40);
    const auto caughtUp = [&] {
      return position("cd") == *disc + 40 && position("capture") == *take + 40;
    };
    ASSERT_TRUE(testsupport::waitUntil(caughtUp))
        << "40 ms after the disc at " << *disc << " and the take at " << *take << ": "
        << position("cd").value_or(-1) << " and " << position("capture").value_or(-1);
    window.tmrRecord_Timer();
  }

  testsupport::CdImage image_;
};

class RealDevicesTest : public RealDevices, public ::testing::WithParamInterface<int> {};

TEST_P(RealDevicesTest, RecordsEachTrackOfADiscImageInTheChosenFormat) {
  setenv("CORVANE_AUDIO_IN", "sine:440", 1);
  const linecatch::RecordFormat& format =
      linecatch::kRecordFormats[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(format.text);
  class linecatch::frm1& window = load();
  ASSERT_EQ(window.lstTracks->count(), 3);
  window.cmbRate->setCurrentIndex(GetParam());
  select({1, 2});
  record(window);

  const int lengths[] = {2000, 3000};
  for (int track = 1; track <= 2; ++track) {
    SCOPED_TRACE("track " + std::to_string(track));
    const Recording r = readRecording(waveFolder() + "Track0" + std::to_string(track) + ".wav");
    const platform::RiffWave& h = r.header;
    EXPECT_EQ(h.formatTag, platform::kWaveFormatPcm);
    EXPECT_EQ(h.samplesPerSec, static_cast<uint32_t>(format.rate));
    EXPECT_EQ(h.channels, format.channels);
    EXPECT_EQ(h.bitsPerSample, 16);
    EXPECT_EQ(h.blockAlign, format.channels * 2);
    EXPECT_EQ(h.avgBytesPerSec, static_cast<uint32_t>(format.rate * format.channels * 2));
    const int64_t ms = int64_t{h.dataBytes} * 1000 / h.avgBytesPerSec;
    EXPECT_EQ(ms, lengths[track - 1]);
    EXPECT_NEAR(frequencyOf(r), 440.0, 4.0);
  }
  EXPECT_TRUE(testsupport::filesIn(platform::CaptureFolder()).empty()) << "no take is left";
}

INSTANTIATE_TEST_SUITE_P(Formats, RealDevicesTest, ::testing::Range(0, 4));

// The sound input cut 1.52 s into track 1 of tracks 1 and 2: the next tick
// tells it, the run ends there as a cancelled one, and the take as far as it
// came is saved under its name.
TEST_F(RealDevices, AnInputCutDuringATakeIsToldAtOnceAndWhatCameIsKept) {
  std::vector<int16_t> ramp;
  for (int i = 0; i < 4 * 44100; ++i) {
    ramp.push_back(static_cast<int16_t>(i));
    ramp.push_back(static_cast<int16_t>(-i));
  }
  const std::string input = root() + "input.wav";
  testsupport::writeWav(input, ramp);
  setenv("CORVANE_AUDIO_IN", ("file:" + input).c_str(), 1);
  class linecatch::frm1& window = load();
  select({1, 2});
  testsupport::FakeClock clock;
  window.cmdStart->click();
  while (position("capture").value_or(0) < 1520) step(window, clock);
  ASSERT_TRUE(window.running());
  const uint64_t taken = 1520 * 44100 / 1000 * 4;
  fs::resize_file(input, fs::file_size(input) - (ramp.size() * 2 - taken));
  prompter.answerBox(platform::Answer::OK);
  prompter.answerBox(platform::Answer::OK);
  clock.advance(40);
  ASSERT_TRUE(testsupport::waitUntil([] {
    char mode[64] = "";
    return platform::mciSendString("status capture mode", mode, sizeof mode) == 0 &&
           std::string(mode) == "stopped";
  }));
  window.tmrRecord_Timer();
  EXPECT_FALSE(window.running()) << "the run ends at this tick";
  EXPECT_EQ(newBoxes(), (std::vector<std::string>{
                            "There is a problem with your media device. Make sure it is working "
                            "correctly.\r\nThe sound input stopped during the recording.\r\n"
                            "What was recorded is in " + waveFolder() + "Track01.wav",
                            "Cancelled"}));
  EXPECT_EQ(testsupport::filesIn(waveFolder()), std::vector<std::string>{"Track01.wav"});
  const Recording r = readRecording(waveFolder() + "Track01.wav");
  ASSERT_EQ(r.samples.size() * 2, taken);
  EXPECT_TRUE(std::equal(r.samples.begin(), r.samples.end(), ramp.begin()));
  EXPECT_TRUE(testsupport::filesIn(platform::CaptureFolder()).empty()) << "no take is left";
}

// The wave folder removed 1.5 s into track 1 of tracks 1 and 2: the take
// cannot be saved, the box says where it is kept, and the run ends there as a
// cancelled one; track 2 is not played.
TEST_F(RealDevices, ATakeWhoseFolderVanishedSaysWhereItIsKeptAndEndsTheRun) {
  setenv("CORVANE_AUDIO_IN", "sine:440", 1);
  class linecatch::frm1& window = load();
  select({1, 2});
  testsupport::FakeClock clock;
  window.cmdStart->click();
  while (position("capture").value_or(0) < 1500) step(window, clock);
  fs::remove_all(waveFolder());
  prompter.answerBox(platform::Answer::OK);
  prompter.answerBox(platform::Answer::OK);
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (window.running() && std::chrono::steady_clock::now() < guard) step(window, clock);
  ASSERT_FALSE(window.running());
  const std::string kept = platform::CaptureFolder() + "take1.wav";
  EXPECT_EQ(newBoxes(), (std::vector<std::string>{
                            "Could not save " + waveFolder() + "Track01.wav\r\nThe file was not "
                            "saved.\r\nIt cannot be written as " + waveFolder() +
                            "Track01.wav: No such file or directory\r\nWhat was recorded is in " + kept,
                            "Cancelled"}));
  EXPECT_EQ(window.lblStatus->text(), "Cancelled");
  EXPECT_EQ(window.WavePath, waveFolder() + "Track01.wav") << "track 2 was never begun";
  EXPECT_EQ(testsupport::filesIn(platform::CaptureFolder()), std::vector<std::string>{"take1.wav"});
  const Recording r = readRecording(kept);
  EXPECT_EQ(int64_t{r.header.dataBytes} * 1000 / r.header.avgBytesPerSec, 2000) << "the whole track";
}

TEST_F(RecorderTest, ARecordingFromAWaveFileBeginsWithItsSamples) {
  useRealDevices();
  setenv("CORVANE_AUDIO_OUT", "null", 1);
  const testsupport::CdImage image = testsupport::WriteCdImage(root(), "disc", {150});
  testsupport::SetDrives({{"E:", image.cuePath}});
  // A quarter of a second of a ramp, left rising and right falling.
  std::vector<int16_t> ramp;
  for (int i = 0; i < 11025; ++i) {
    ramp.push_back(static_cast<int16_t>(i * 2 - 11025));
    ramp.push_back(static_cast<int16_t>(11025 - i * 3));
  }
  testsupport::writeWav(root() + "ramp.wav", ramp);
  setenv("CORVANE_AUDIO_IN", ("file:" + root() + "ramp.wav").c_str(), 1);
  class linecatch::frm1& window = load();
  select({1});
  window.cmdStart->click();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (window.running() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  unsetenv("CORVANE_AUDIO_IN");
  unsetenv("CORVANE_AUDIO_OUT");
  ASSERT_FALSE(window.running());
  const Recording r = readRecording(waveFolder() + "Track01.wav");
  ASSERT_GE(r.samples.size(), ramp.size());
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), r.samples.begin()));
}

}  // namespace
}  // namespace recordertest
