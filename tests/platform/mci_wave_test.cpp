// The sound file devices of the command strings: WAV and MP3 files played to
// an output that keeps the test's clock, and recordings made from a tone or
// a fixture's samples and saved as WAV files.
#include <sys/stat.h>

#include <QThread>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/acm_mp3.h"
#include "platform/acm_wave.h"
#include "platform/atomic_file.h"
#include "platform/audio.h"
#include "platform/console.h"
#include "platform/mci.h"
#include "platform/mci_wave.h"
#include "support/event_loop.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/pipes.h"
#include "support/processes.h"
#include "mci_send.h"
#include "support/test_env.h"
#include "support/wav_writer.h"

using namespace platform;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

std::string ErrorText(uint32_t error) {
  char text[256];
  mciGetErrorString(error, text, sizeof text);
  return text;
}

// Asks for a status item until it reads `wanted` (the device's thread works
// meanwhile); the last reply.
std::string StatusBecomes(const std::string& command, const std::string& wanted) {
  std::string reply;
  testsupport::waitUntil([&] { return (reply = Send(command).reply) == wanted; });
  return reply;
}

// Asks for a status item until it reads other than `left` (the device's
// thread works meanwhile); the last reply.
std::string StatusLeaves(const std::string& command, const std::string& left) {
  std::string reply;
  testsupport::waitUntil([&] { return (reply = Send(command).reply) != left; });
  return reply;
}

// Stereo 16-bit samples that differ from frame to frame.
std::string Ramp(int frames) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<int16_t>(i * 7));
    samples.push_back(static_cast<int16_t>(-i * 3));
  }
  return testsupport::pcm16(samples);
}

}  // namespace

class MciWaveTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    setenv("CORVANE_AUDIO_OUT", "null", 1);
    setenv("CORVANE_AUDIO_IN", "null", 1);
    folder = root() + "a folder/";
    fs::create_directories(folder);
  }
  void TearDown() override {
    Send("close all");
    unsetenv("CORVANE_AUDIO_OUT");
    unsetenv("CORVANE_AUDIO_IN");
    unsetenv("PULSE_SERVER");
    TempEnv::TearDown();
  }

  std::string wav(const std::string& name, const std::string& pcm, uint16_t channels = 2,
                  uint32_t rate = 44100, uint16_t bits = 16) {
    writeFile(folder + name, testsupport::wavBytes(pcm, channels, rate, bits));
    return folder + name;
  }

  // An MP3 file of a one-second tone made by lame.
  std::string mp3(const std::string& name) {
    const std::string tone = testsupport::writeToneWav(root() + "tone.wav", 1.0);
    const auto made = runAndCapture("lame", {"--quiet", "-b", "128", tone, folder + name});
    EXPECT_TRUE(made.succeeded()) << made.output;
    return folder + name;
  }

  std::string folder;
};

TEST_F(MciWaveTest, WaveFilesAnswerTheirFormatAndLength) {
  std::vector<uint8_t> voice(22050, 0x80);
  const std::string zero = wav("zero frames.wav", "");
  const std::string one = wav("one frame.wav", Ramp(1));
  const std::string long3s = wav("three s.wav", Ramp(132301));
  const std::string mono8 = wav("voice.wav", std::string(voice.begin(), voice.end()), 1, 22050, 8);
  struct Row {
    std::string path;
    const char* length;
    const char* format;  // tag, channels, rate, bits
  } rows[] = {
      {zero, "0", "pcm 2 44100 16"},
      {one, "0", "pcm 2 44100 16"},  // 1 × 1000 / 44100 in whole milliseconds
      {long3s, "3000", "pcm 2 44100 16"},
      {mono8, "1000", "pcm 1 22050 8"},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(Send("open \"" + row.path + "\" alias plawav").error, 0u) << row.path;
    EXPECT_EQ(Send("set plawav time format ms").error, 0u);
    EXPECT_EQ(Send("status plawav length").reply, row.length) << row.path;
    EXPECT_EQ(Send("status plawav position").reply, "0");
    const std::string format = Send("status plawav format tag").reply + " " +
                               Send("status plawav channels").reply + " " +
                               Send("status plawav samplespersec").reply + " " +
                               Send("status plawav bitspersample").reply;
    EXPECT_EQ(format, row.format) << row.path;
    EXPECT_EQ(Send("close plawav").error, 0u);
  }
}

// A sound file that is a pipe (swapped in under a source's name) is refused
// by everything that opens sound files, at once: none of them waits for a
// writer to come.
TEST_F(MciWaveTest, ASoundFileThatIsAPipeIsRefusedWithoutWaiting) {
  const std::string pipe = root() + "song.wav";
  struct Case {
    const char* opener;
    std::function<bool()> refused;
  } cases[] = {
      {"the wave audio device",
       [&] { return Send("open \"" + pipe + "\" type waveaudio alias w").error == platform::kMciInvalidFile; }},
      {"the MPEG audio device",
       [&] { return Send("open \"" + pipe + "\" type mpegvideo alias m").error == platform::kMciInvalidFile; }},
      {"the MP3 codec", [&] { return !platform::Mp3Codec().accepts(pipe, {44100, 2, 16, 0, ""}); }},
      {"the sound input from a file",
       [&] {
         setenv("CORVANE_AUDIO_IN", ("file:" + pipe).c_str(), 1);
         std::string error;
         const bool opened = platform::OpenAudioIn(44100, 2, &error) != nullptr;
         return !opened && error == "Cannot open " + pipe + ": not a regular file";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener);
    std::filesystem::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    bool refused = false;
    EXPECT_TRUE(testsupport::returnsWithoutAWriter(pipe, [&] { refused = c.refused(); }));
    EXPECT_TRUE(refused);
  }
}

TEST_F(MciWaveTest, PlayingFollowsTheClockAndEndsExactlyAtTheLength) {
  testsupport::FakeClock clock(5000);
  const std::string path = wav("three s.wav", Ramp(132301));
  ASSERT_EQ(Send("open \"" + path + "\" alias plawav").error, 0u);
  ASSERT_EQ(Send("play plawav").error, 0u);
  clock.advance(1000);
  EXPECT_EQ(StatusBecomes("status plawav position", "1000"), "1000");

  // A pause holds the position however long it lasts.
  ASSERT_EQ(Send("pause plawav").error, 0u);
  clock.advance(5000);
  QThread::msleep(30);
  EXPECT_EQ(Send("status plawav position").reply, "1000");
  ASSERT_EQ(Send("play plawav").error, 0u);
  clock.advance(1000);
  EXPECT_EQ(StatusBecomes("status plawav position", "2000"), "2000");

  // To the end: the position equals the length, to the millisecond.
  clock.advance(3000);
  EXPECT_EQ(StatusBecomes("status plawav position", "3000"), "3000");
  EXPECT_EQ(Send("status plawav length").reply, "3000");

  // From a position: the first frame at or after it.
  ASSERT_EQ(Send("play plawav from 2500").error, 0u);
  EXPECT_EQ(Send("status plawav position").reply, "2500");
  EXPECT_EQ(Send("play plawav from 3001").error, kMciOutOfRange);
  clock.advance(600);
  EXPECT_EQ(StatusBecomes("status plawav position", "3000"), "3000");
}

TEST_F(MciWaveTest, EverySampleReachesTheOutputOnce) {
  const std::string sink = root() + "played.raw";
  setenv("CORVANE_AUDIO_OUT", ("file:" + sink).c_str(), 1);
  const std::string pcm = Ramp(30001);
  const std::string path = wav("ramp.wav", pcm);
  std::string eight;
  for (int i = 0; i < 256; ++i) eight += static_cast<char>(i);
  const std::string mono8 = wav("eight.wav", eight, 1, 8000, 8);

  ASSERT_EQ(Send("open \"" + path + "\" alias plawav").error, 0u);
  ASSERT_EQ(Send("play plawav").error, 0u);
  EXPECT_EQ(StatusBecomes("status plawav position", "680"), "680");  // 30001 frames
  EXPECT_TRUE(readFile(sink) == pcm);
  ASSERT_EQ(Send("close plawav").error, 0u);

  // 8-bit samples are unsigned; the output takes them as 16 bits.
  fs::remove(sink);
  ASSERT_EQ(Send("open \"" + mono8 + "\" alias m").error, 0u);
  ASSERT_EQ(Send("play m").error, 0u);
  EXPECT_EQ(StatusBecomes("status m position", "32"), "32");
  std::vector<int16_t> wide;
  for (int i = 0; i < 256; ++i) wide.push_back(static_cast<int16_t>((i - 128) * 256));
  EXPECT_TRUE(readFile(sink) == testsupport::pcm16(wide));
}

TEST_F(MciWaveTest, Mp3FilesAndMp3DataInWaveFiles) {
  testsupport::FakeClock clock;
  const std::string mp3Path = mp3("tone.mp3");
  const std::string data = readFile(mp3Path);
  // MP3 data in a WAV file, as the codec writes it: format tag 85.
  const std::string fmt = testsupport::le16(0x55) + testsupport::le16(2) + testsupport::le32(44100) +
                          testsupport::le32(16000) + testsupport::le16(1) + testsupport::le16(0);
  writeFile(folder + "wrapped.wav", testsupport::riffWave(testsupport::riffChunk("fmt ", fmt) +
                                                          testsupport::riffChunk("data", data)));
  writeFile(folder + "noise.mp3", std::string(5000, '\x5a'));

  ASSERT_EQ(Send("open \"" + mp3Path + "\" alias plawav").error, 0u);
  const std::string length = Send("status plawav length").reply;
  EXPECT_EQ(length, "1000") << "lame's gapless frame count, as libmpg123 reads it";
  EXPECT_EQ(Send("status plawav format tag").reply, "85");
  ASSERT_EQ(Send("play plawav").error, 0u);
  clock.advance(2000);
  EXPECT_EQ(StatusBecomes("status plawav position", length), length);
  ASSERT_EQ(Send("close plawav").error, 0u);

  ASSERT_EQ(Send("open \"" + folder + "wrapped.wav\" alias checkwave").error, 0u);
  EXPECT_EQ(Send("status checkwave format tag").reply, "85");
  EXPECT_EQ(Send("status checkwave bitspersample").reply, "0");
  EXPECT_EQ(Send("status checkwave length").reply, length);
  ASSERT_EQ(Send("play checkwave").error, 0u);
  clock.advance(2000);
  EXPECT_EQ(StatusBecomes("status checkwave position", length), length);
  ASSERT_EQ(Send("close checkwave").error, 0u);

  // A file that holds no MPEG audio opens, and has no length.
  ASSERT_EQ(Send("open \"" + folder + "noise.mp3\" alias n").error, 0u);
  EXPECT_EQ(Send("status n length").reply, "0");
  ASSERT_EQ(Send("play n").error, 0u);
  EXPECT_EQ(StatusBecomes("status n position", "0"), "0");
}

TEST_F(MciWaveTest, ErrorsNameTheirCause) {
  const std::string good = wav("good.wav", Ramp(100));
  const std::string whole = readFile(good);
  writeFile(folder + "cut.wav", whole.substr(0, 30));
  writeFile(folder + "short data.wav", whole.substr(0, whole.size() - 10));
  writeFile(folder + "adpcm.wav", testsupport::riffWave(
                                      testsupport::riffChunk("fmt ", testsupport::fmtPayload(2, 1, 8000, 4)) +
                                      testsupport::riffChunk("data", std::string(4000, '\0'))));
  writeFile(folder + "say \"hi\".wav", whole);
  fs::create_directories(folder + "box.wav");
  struct Row {
    std::string command;
    uint32_t error;
    std::string cause;  // the error text's line after the number's own text
  } rows[] = {
      {"status nosuch length", kMciInvalidDeviceName, ""},
      {"open \"" + folder + "gone.wav\" alias w", kMciFileNotFound,
       folder + "gone.wav: No such file or directory"},
      {"open \"" + folder + "gone.mp3\" alias w", kMciFileNotFound,
       folder + "gone.mp3: No such file or directory"},
      {"open \"" + folder + "cut.wav\" alias w", kMciInvalidFile, "It ends inside its fmt chunk."},
      {"open \"" + folder + "short data.wav\" alias w", kMciInvalidFile,
       "It ends 10 bytes before its data chunk does."},
      {"open \"" + folder + "box.wav\" alias w", kMciInvalidFile, folder + "box.wav is not a file."},
      {"open \"" + folder + "say \"hi\".wav\" alias w", kMciExtraCharacters, ""},
      {"open " + folder + "say\"hi\".wav alias w", kMciExtraCharacters, ""},
      {"open new type waveaudio", kMciNewRequiresAlias, ""},
      {"open \"" + folder + "adpcm.wav\" alias w", 0, ""},
      {"status w format tag", 0, ""},
      {"status w length", 0, ""},
      {"play w", kMciWaveOutputsUnsuitable, "Its format tag is 2."},
      {"record w", kMciUnsupportedFunction, ""},
      {"set w time format bytes", kMciBadTimeFormat, ""},
      {"close w", 0, ""},
      {"open \"" + good + "\" alias w", 0, ""},
      {"play w from 3", kMciOutOfRange, ""},
      {"play w from x", kMciBadInteger, ""},
      {"play w to 1", kMciUnrecognizedKeyword, ""},
      {"save w \"" + folder + "x.wav\"", kMciUnsupportedFunction, ""},
  };
  for (const Row& row : rows) {
    const MciAnswer a = Send(row.command);
    EXPECT_EQ(a.error, row.error) << row.command;
    if (!row.error) continue;
    const std::string text = ErrorText(row.error);
    const size_t line = text.find("\r\n");
    EXPECT_EQ(line == std::string::npos ? "" : text.substr(line + 2), row.cause) << row.command;
  }
  EXPECT_EQ(Send("status w format tag").reply, "pcm");
  // The cause belongs to the last failed command only.
  Send("open \"" + folder + "cut.wav\" alias x");
  Send("status w length");
  EXPECT_EQ(ErrorText(kMciInvalidFile).find("\r\n"), std::string::npos);
}

TEST_F(MciWaveTest, TheSetCommandIsCheckedWhole) {
  ASSERT_EQ(Send("open new type waveaudio alias newav").error, 0u);
  for (int rate : {44100, 32000, 24000, 22050}) {
    for (int channels : {2, 1}) {
      const int align = channels * 2;
      const std::string command = "set newav bitspersample 16 bytespersec " + std::to_string(rate * align) +
                                  " samplespersec " + std::to_string(rate) + " channels " +
                                  std::to_string(channels) + " alignment " + std::to_string(align);
      EXPECT_EQ(Send(command).error, 0u) << command;
      EXPECT_EQ(Send("status newav samplespersec").reply, std::to_string(rate));
      EXPECT_EQ(Send("status newav channels").reply, std::to_string(channels));
    }
  }
  struct Row {
    const char* command;
    const char* cause;
  } refused[] = {
      {"set newav bitspersample 16 bytespersec 88200 samplespersec 22050 channels 2 alignment 2",
       "alignment 2 is not channels x bitspersample / 8 = 4."},
      {"set newav bitspersample 16 bytespersec 88200 samplespersec 44100 channels 2 alignment 4",
       "bytespersec 88200 is not samplespersec x alignment = 176400."},
      {"set newav bitspersample 24 bytespersec 264600 samplespersec 44100 channels 2 alignment 6",
       "bitspersample must be 8 or 16."},
      {"set newav bitspersample 16 bytespersec 264600 samplespersec 44100 channels 3 alignment 6",
       "channels must be 1 or 2."},
  };
  for (const Row& row : refused) {
    EXPECT_EQ(Send(row.command).error, kMciOutOfRange) << row.command;
    EXPECT_EQ(ErrorText(kMciOutOfRange),
              "The specified parameter is out of range for the specified command.\r\n" +
                  std::string(row.cause));
  }
  EXPECT_EQ(Send("status newav samplespersec").reply, "22050") << "a refused set changes nothing";
  EXPECT_EQ(Send("set newav bitspersample").error, kMciMissingParameter);
  EXPECT_EQ(Send("set newav volume 3").error, kMciUnrecognizedKeyword);
}

TEST_F(MciWaveTest, RecordStopAndSaveGiveTheCapturedSamples) {
  testsupport::FakeClock clock;
  const std::string fixture = Ramp(44100);
  setenv("CORVANE_AUDIO_IN", ("file:" + wav("fixture.wav", fixture)).c_str(), 1);
  ASSERT_EQ(Send("open new type waveaudio alias newav").error, 0u);
  ASSERT_EQ(Send("set newav bitspersample 16 bytespersec 176400 samplespersec 44100 channels 2 alignment 4").error,
            0u);
  ASSERT_EQ(Send("record newav overwrite").error, 0u);
  clock.advance(300);
  EXPECT_EQ(StatusBecomes("status newav position", "300"), "300");
  ASSERT_EQ(Send("pause newav").error, 0u);
  clock.advance(5000);  // a pause records nothing
  ASSERT_EQ(Send("record newav overwrite").error, 0u);
  clock.advance(100);
  EXPECT_EQ(StatusBecomes("status newav position", "400"), "400");
  ASSERT_EQ(Send("stop newav").error, 0u);

  const std::string saved = folder + "my take.wav";
  ASSERT_EQ(Send("save newav \"" + saved + "\"").error, 0u);
  const std::string file = readFile(saved);
  const uint32_t bytes = 70560;  // 400 ms of 44,100 Hz, 16 bits, stereo
  ASSERT_EQ(file.size(), 44u + bytes);
  EXPECT_EQ(file.substr(0, 44), WaveHeader(PcmFmtPayload({44100, 2, 16}), bytes));
  // Each take opens the input afresh, and the fixture's samples start again.
  EXPECT_TRUE(file.substr(44) == fixture.substr(0, 52920) + fixture.substr(0, 17640));

  // The capture is a file of its own until the device closes.
  char path[512];
  ASSERT_EQ(mciSendString("info newav file", path, sizeof path), 0u);
  EXPECT_EQ(fs::path(path).parent_path().string() + "/", CaptureFolder());
  EXPECT_EQ(readFile(path), file);
  ASSERT_EQ(Send("close newav").error, 0u);
  EXPECT_FALSE(fs::exists(path)) << "a saved capture goes with the device";
}

// "save ALIAS PATH new" never replaces a file, not even one that comes under
// the name while the take is written: the take waits for another name.
TEST_F(MciWaveTest, ASaveAsANewFileNeverReplacesOne) {
  testsupport::FakeClock clock;
  ASSERT_EQ(Send("open new type waveaudio alias newav").error, 0u);
  ASSERT_EQ(Send("record newav").error, 0u);
  clock.advance(200);
  EXPECT_EQ(StatusBecomes("status newav position", "200"), "200");
  ASSERT_EQ(Send("stop newav").error, 0u);

  writeFile(folder + "there.wav", "a file of the user's");
  EXPECT_EQ(Send("save newav \"" + folder + "there.wav\" new").error, kMciFileExists);
  // A file that comes under the name just before the take takes it.
  const std::string ripped = folder + "Track01.wav";
  setBeforePlacing([&](const std::string& name) {
    if (name == ripped && !fs::exists(ripped)) writeFile(ripped, "a track ripped just now");
  });
  EXPECT_EQ(Send("save newav \"" + ripped + "\" new").error, kMciFileExists);
  setBeforePlacing(nullptr);
  EXPECT_EQ(readFile(folder + "there.wav"), "a file of the user's");
  EXPECT_EQ(readFile(ripped), "a track ripped just now");
  char capture[512];
  ASSERT_EQ(mciSendString("info newav file", capture, sizeof capture), 0u);
  EXPECT_EQ(std::string(capture).rfind(CaptureFolder() + ".corvane-take-", 0), 0u)
      << "the take waits for another name, not kept aside: " << capture;

  ASSERT_EQ(Send("save newav \"" + folder + "Track01Tmp01.wav\" new").error, 0u);
  EXPECT_EQ(readFile(folder + "Track01Tmp01.wav").size(), 44u + 2205 + 1);  // an even data chunk
  EXPECT_EQ(testsupport::filesIn(folder),
            (std::vector<std::string>{"Track01.wav", "Track01Tmp01.wav", "there.wav"}));
}

TEST_F(MciWaveTest, EightBitMonoFromAStereoInput) {
  testsupport::FakeClock clock;
  setenv("CORVANE_AUDIO_IN", "sine:440", 1);
  ASSERT_EQ(Send("open new type waveaudio alias newav").error, 0u);
  ASSERT_EQ(Send("set newav bitspersample 8 bytespersec 22050 samplespersec 22050 channels 1 alignment 1").error,
            0u);
  ASSERT_EQ(Send("record newav").error, 0u);
  clock.advance(1000);
  EXPECT_EQ(StatusBecomes("status newav position", "1000"), "1000");
  EXPECT_EQ(Send("set newav bitspersample 16 bytespersec 44100 samplespersec 22050 channels 1 alignment 2").error,
            kMciNonapplicableFunction);
  ASSERT_EQ(Send("save newav \"" + folder + "tone.wav\"").error, 0u);
  const std::string file = readFile(folder + "tone.wav");
  ASSERT_EQ(file.size(), 44u + 22050);
  EXPECT_EQ(file.substr(0, 44), WaveHeader(PcmFmtPayload({22050, 1, 8}), 22050));
  // A tone at half of full scale around the middle of the unsigned range.
  const auto [low, high] = std::minmax_element(file.begin() + 44, file.end(),
                                               [](char a, char b) { return uint8_t(a) < uint8_t(b); });
  EXPECT_EQ(uint8_t(*low), 64);
  EXPECT_EQ(uint8_t(*high), 191);
}

TEST_F(MciWaveTest, AFailedSaveKeepsTheTakeAsACompleteFile) {
  testsupport::FakeClock clock;
  ASSERT_EQ(Send("open new type waveaudio alias newav").error, 0u);
  EXPECT_EQ(Send("save newav").error, kMciFilenameRequired);
  ASSERT_EQ(Send("record newav").error, 0u);
  clock.advance(200);
  EXPECT_EQ(StatusBecomes("status newav position", "200"), "200");
  // While it is recorded, the take has a name of this process's own, which
  // the start-up sweep leaves alone while the process runs.
  char recording[512];
  ASSERT_EQ(mciSendString("info newav file", recording, sizeof recording), 0u);
  EXPECT_EQ(std::string(recording).rfind(CaptureFolder() + ".corvane-take-", 0), 0u) << recording;
  EXPECT_EQ(platform::KeepOrphanedTakes(), 0);
  EXPECT_EQ(Send("save newav \"" + folder + "gone/take.wav\"").error, kMciFileNotSaved);
  EXPECT_EQ(ErrorText(kMciFileNotSaved),
            "The file was not saved.\r\nIt cannot be written as " + folder +
                "gone/take.wav: No such file or directory");
  EXPECT_EQ(Send("save newav \"take.wav\"").error, kMciFileNotSaved);
  // From the failed save on, the take has the name it is kept under.
  char path[512];
  ASSERT_EQ(mciSendString("info newav file", path, sizeof path), 0u);
  EXPECT_EQ(std::string(path), CaptureFolder() + "take1.wav");
  ASSERT_EQ(Send("close newav").error, 0u);
  const std::string kept = readFile(path);
  ASSERT_EQ(kept.size(), 44u + 2205);  // 200 ms of the default 11,025 Hz, 8 bits, mono
  EXPECT_EQ(kept.substr(0, 44), WaveHeader(PcmFmtPayload({11025, 1, 8}), 2205));

  // Nothing is kept of a device that recorded nothing.
  ASSERT_EQ(Send("open new type waveaudio alias other").error, 0u);
  ASSERT_EQ(Send("close other").error, 0u);
  EXPECT_EQ(testsupport::filesIn(CaptureFolder()), std::vector<std::string>{fs::path(path).filename()});
}

// A take whose recording was killed is kept for the user under a name of its
// own, its header telling the whole frames that reached the file, however long
// it is; one that holds no sound goes, and a take still recorded stays as it is.
TEST_F(MciWaveTest, TheTakesOfKilledRecordingsAreKeptWithTheirLengthMended) {
  const std::string capture = CaptureFolder();
  fs::create_directories(capture);
  writeFile(capture + "take1.wav", "the user's own take");
  const std::string header16 = WaveHeader(PcmFmtPayload({44100, 2, 16}), 0);
  const uint64_t seventyMinutes = uint64_t{70} * 60 * 176400;
  struct Case {
    const char* what;
    std::string bytes;       // what the killed recording left
    uint64_t length = 0;     // the file's length, when more than its bytes (a sparse file)
    bool kept = true;        // false: it goes
    uint32_t data = 0;       // the data length its header tells
  } cases[] = {
      {"a short 8-bit mono take", WaveHeader(PcmFmtPayload({11025, 1, 8}), 0) + std::string(2205, 'a'),
       0, true, 2205},
      {"a take cut in the middle of a frame", header16 + std::string(1003, 'b'), 0, true, 1000},
      {"seventy minutes of CD sound", header16, 44 + seventyMinutes, true,
       static_cast<uint32_t>(seventyMinutes)},
      {"a take without sound", header16, 0, false, 0},
  };
  for (const Case& c : cases) {
    const std::string left = capture + testsupport::goneWritersName("take", testsupport::goneProcess());
    writeFile(left, c.bytes);
    if (c.length) fs::resize_file(left, c.length);
  }
  const std::string running = capture + ownName("take");
  writeFile(running, header16 + "cd");

  EXPECT_EQ(KeepOrphanedTakes(), 3);
  EXPECT_EQ(testsupport::filesIn(capture),
            (std::vector<std::string>{fs::path(running).filename(), "take1.wav", "take2.wav",
                                      "take3.wav", "take4.wav"}));
  EXPECT_EQ(readFile(capture + "take1.wav"), "the user's own take");
  EXPECT_EQ(readFile(running), header16 + "cd");
  // Each kept take is found by its length, which nothing cuts.
  std::map<uint64_t, std::string> headers;
  for (const char* name : {"take2.wav", "take3.wav", "take4.wav"}) {
    std::string header(44, '\0');
    FILE* file = std::fopen((capture + name).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fread(header.data(), 1, header.size(), file), header.size());
    std::fclose(file);
    headers[fs::file_size(capture + name)] = header;
  }
  for (const Case& c : cases) {
    if (!c.kept) continue;
    SCOPED_TRACE(c.what);
    const uint64_t length = c.length ? c.length : c.bytes.size();
    ASSERT_TRUE(headers.contains(length));
    EXPECT_EQ(headers[length], WaveHeader(c.bytes.substr(20, 16), c.data));
  }
}

TEST_F(MciWaveTest, ATakeCutShortByAFullDiskIsToldWhenItStops) {
  testsupport::FakeClock clock;
  ASSERT_EQ(Send("open new type waveaudio alias newav").error, 0u);
  {
    // Room for less than 100 ms of the default 11,025 Hz, 8 bits, mono.
    testsupport::FileSizeLimit full(44 + 1000);
    ASSERT_EQ(Send("record newav").error, 0u);
    clock.advance(200);
    // The take stops growing at the limit: the input comes in pieces of
    // 20 ms (220 bytes here), of which four fit and the fifth does not.
    EXPECT_EQ(StatusBecomes("status newav position", "79"), "79");
    EXPECT_EQ(Send("stop newav").error, kMciFileWrite);
  }
  EXPECT_NE(ErrorText(kMciFileWrite).find("The capture file cannot be written: File too large"),
            std::string::npos)
      << ErrorText(kMciFileWrite);
  // Told once: the take as far as it went can still be saved.
  EXPECT_EQ(Send("stop newav").error, 0u);
  EXPECT_EQ(Send("save newav \"" + folder + "short.wav\"").error, 0u);
  ASSERT_EQ(Send("close newav").error, 0u);
}

// An input that stops during a take ends it at once: the device's mode says
// so while the take is still open, the stop tells why in words that say it
// stopped, and what came before is saved whole.
TEST_F(MciWaveTest, AnInputThatStopsDuringATakeIsToldAsStopped) {
  testsupport::FakeClock clock;
  const std::string fixture = Ramp(44100);
  const std::string input = wav("input.wav", fixture);
  setenv("CORVANE_AUDIO_IN", ("file:" + input).c_str(), 1);
  ASSERT_EQ(Send("open new type waveaudio alias newav").error, 0u);
  ASSERT_EQ(Send("set newav bitspersample 16 bytespersec 176400 samplespersec 44100 channels 2 alignment 4").error,
            0u);
  EXPECT_EQ(Send("status newav mode").reply, "stopped");
  ASSERT_EQ(Send("record newav").error, 0u);
  clock.advance(300);
  EXPECT_EQ(StatusBecomes("status newav position", "300"), "300");
  EXPECT_EQ(Send("status newav mode").reply, "recording");
  // The input's file is cut where the take has got to: its next read fails.
  fs::resize_file(input, fs::file_size(input) - (fixture.size() - 52920));
  clock.advance(100);
  EXPECT_EQ(StatusBecomes("status newav mode", "stopped"), "stopped");
  EXPECT_EQ(Send("status newav position").reply, "300");
  EXPECT_EQ(Send("stop newav").error, kMciHardware);
  const std::string told = ErrorText(kMciHardware);
  EXPECT_NE(told.find("The sound input stopped during the recording."), std::string::npos) << told;
  EXPECT_EQ(told.find("cannot be opened"), std::string::npos) << told;
  ASSERT_EQ(Send("save newav \"" + folder + "cut.wav\"").error, 0u);
  EXPECT_EQ(readFile(folder + "cut.wav"),
            WaveHeader(PcmFmtPayload({44100, 2, 16}), 52920) + fixture.substr(0, 52920));
  ASSERT_EQ(Send("close newav").error, 0u);
}

TEST_F(MciWaveTest, ASaveIntoAReadOnlyFolderKeepsTheTake) {
  // The step runs as an ordinary user, who may not write a read-only folder.
  fs::permissions(root(), fs::perms::all);
  fs::permissions(appFolder(), fs::perms::all);
  fs::permissions(folder, fs::perms::all);
  fs::create_directories(folder + "read only");
  fs::permissions(folder + "read only", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
  const std::optional<bool> refused = testsupport::runAsOrdinaryUser([&] {
    bool ok = Send("open new type waveaudio alias newav").error == 0 && Send("record newav").error == 0;
    ok = ok && StatusLeaves("status newav position", "0") != "0";
    ok = ok && Send("save newav \"" + folder + "read only/take.wav\"").error == kMciFileNotSaved;
    return Send("close newav").error == 0 && ok;
  });
  if (!refused) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_TRUE(*refused);
  EXPECT_TRUE(testsupport::filesIn(folder + "read only").empty());
  ASSERT_EQ(testsupport::filesIn(CaptureFolder()), std::vector<std::string>{"take1.wav"});
  const std::string kept = readFile(CaptureFolder() + "take1.wav");
  ASSERT_GT(kept.size(), 44u);
  EXPECT_EQ(kept.substr(0, 44), WaveHeader(PcmFmtPayload({11025, 1, 8}), uint32_t(kept.size() - 44)));
}

TEST_F(MciWaveTest, WithoutASoundServerPlayAndRecordFailAtOnceWithItsWords) {
  setenv("CORVANE_AUDIO_OUT", "pulse", 1);
  setenv("CORVANE_AUDIO_IN", "pulse", 1);
  setenv("PULSE_SERVER", "unix:/nonexistent", 1);
  const std::string path = wav("song.wav", Ramp(4410));
  ASSERT_EQ(Send("open \"" + path + "\" alias plawav").error, 0u) << "a file opens without a sound server";
  EXPECT_EQ(Send("status plawav length").reply, "100");
  EXPECT_EQ(Send("play plawav").error, kMciWaveOutputUnavailable);
  EXPECT_EQ(ErrorText(kMciWaveOutputUnavailable),
            "The sound output cannot be opened.\r\nThe sound server says: Connection refused");
  ASSERT_EQ(Send("open new type waveaudio alias newav").error, 0u);
  EXPECT_EQ(Send("record newav overwrite").error, kMciWaveInputUnavailable);
  EXPECT_EQ(ErrorText(kMciWaveInputUnavailable),
            "The sound input cannot be opened.\r\nThe sound server says: Connection refused");
  EXPECT_EQ(Send("close newav").error, 0u);
  EXPECT_EQ(Send("close plawav").error, 0u);
  EXPECT_FALSE(fs::exists(CaptureFolder()) && !testsupport::filesIn(CaptureFolder()).empty());
}

TEST_F(MciWaveTest, UnknownInputsAndOutputsSayWhichTheyAre) {
  setenv("CORVANE_AUDIO_OUT", "speakers", 1);
  setenv("CORVANE_AUDIO_IN", "sine:none", 1);
  const std::string path = wav("song.wav", Ramp(441));
  ASSERT_EQ(Send("open \"" + path + "\" alias plawav").error, 0u);
  EXPECT_EQ(Send("play plawav").error, kMciWaveOutputUnavailable);
  EXPECT_EQ(ErrorText(kMciWaveOutputUnavailable),
            "The sound output cannot be opened.\r\nThe sound output \"speakers\" is not known.");
  ASSERT_EQ(Send("open new type waveaudio alias newav").error, 0u);
  EXPECT_EQ(Send("record newav").error, kMciWaveInputUnavailable);
  EXPECT_EQ(ErrorText(kMciWaveInputUnavailable),
            "The sound input cannot be opened.\r\nThe sound input \"sine:none\" is not known.");
  setenv("CORVANE_AUDIO_IN", ("file:" + folder + "none.wav").c_str(), 1);
  EXPECT_EQ(Send("record newav").error, kMciWaveInputUnavailable);
  EXPECT_EQ(ErrorText(kMciWaveInputUnavailable),
            "The sound input cannot be opened.\r\nCannot open " + folder + "none.wav: No such file or directory");
}
