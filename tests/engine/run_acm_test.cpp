// The codec's side of a run: decoding MP3 sources, the format searches, and
// the encodes that end the run with an error.
#include <QLabel>
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "engine/run_steps.h"
#include "engine/services.h"
#include "engine_fixture.h"
#include "platform/acm.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "support/wav_writer.h"
#include "tagging/mp3info.h"

using namespace corvane;
namespace fs = std::filesystem;

class RunAcmTest : public EngineTest {
 protected:
  // The run steps are installed before window() is built. The encoder fields select the codec's
  // driver 1, format tag 2 and format 6. AcmInputRate gives the rate that sources must have; a
  // 22,050 Hz source is refused below.
  void SetUp() override {
    EngineTest::SetUp();
    out = root() + "out/";
    fs::create_directories(out);
    setRunSteps(&steps);
    encoderChosen();
    window();
    settings().OutputFolder = out;
    EncoderState& e = encoder();
    e.EncoderDisplayText = "Codec 128 kBit/s";
    e.AcmCodecPresent = true;
    e.AcmDriverIndex = 1;
    e.AcmFormatTagIndex = 2;
    e.AcmFormatIndex = 6;  // 128 kBit/s, 44,100 Hz, Stereo
    e.AcmInputRate = "44,100";
    e.OutputExt = ".mp3";
  }

  // The steps are cleared only after EngineTest::TearDown, so they are still in place for whatever
  // that teardown runs.
  void TearDown() override {
    EngineTest::TearDown();
    setRunSteps(nullptr);
  }

  // Runs one file job to the end of the run.
  bool encodeOne(const std::string& path) {
    // A new run's list holds its own job only, whatever a stopped run left.
    window().cmbPath[0]->clear();
    // No hand-over starts this run, so the run state is set by hand as a one-job run before
    // runBegins.
    window().addJob(0, path, kJobFile);
    run().JobIndex = 0;
    run().JobCount = 1;
    run().RunBusy = true;
    window().runBegins(frmEncoder::RunStart::ByUser);
    // EncWave only starts the encode, and its end comes through the event loop. The loop therefore
    // pumps events until the run is no longer busy and the codec has no conversion, and it gives
    // up after 60 seconds.
    window().EncWave(path);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run().RunBusy || window().ACM1->InConvert()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents();
      QThread::msleep(2);
    }
    return true;
  }

  // Sorted, so that comparisons do not depend on the order the folder lists its entries in.
  std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string out;
  EncoderRunSteps steps;
  testsupport::FakeSettingsDialogs dialogs;
};

TEST_F(RunAcmTest, DecodeFormatIsFoundByRateThousandsAndChannels) {
  // Each text is a decode format as the codec names it, paired with the index findDecodeFormat
  // must set. The index is 0 where no format has that rate and channel count (7,000 Hz); the call
  // then returns false.
  const std::pair<const char*, int> cases[] = {
      {"48,000 Hz Stereo", 1},  {"44,100 Hz J-Stereo", 3}, {"44,100 Hz Mono", 4},
      {"22,050 Hz Mono", 10},   {"12,000 Hz Stereo", 13},  {"11,025 Hz Stereo", 15},
      {"7,000 Hz Stereo", 0},
  };
  for (const auto& [text, index] : cases) {
    // Reset before each case, so a case that finds nothing cannot pass on the index the previous
    // case left.
    encoder().DecodeFormatIndex = 0;
    EXPECT_EQ(window().findDecodeFormat(text), index != 0) << text;
    EXPECT_EQ(encoder().DecodeFormatIndex, index) << text;
  }
}

TEST_F(RunAcmTest, PcmConverterIsFoundWithItsCdHalfRateFormat) {
  ASSERT_TRUE(window().findPcmConverter());
  const EncoderState& e = encoder();
  platform::AcmControl& acm = *window().ACM1;
  // Only the first 23 characters are compared, the length of the expected name.
  EXPECT_EQ(acm.GetNameACM(e.PcmDriverIndex).substr(0, 23), "Microsoft PCM Converter");
  acm.SelectACMDriver(e.PcmDriverIndex);
  acm.SetFormatTags(e.PcmFormatTagIndex);
  // The converter's format is the half CD rate, 22,050 Hz, 16-bit stereo, which the resampling
  // runs use.
  EXPECT_EQ(acm.GetFormat(e.PcmFormatIndex), "22,050 Hz, 16 Bit, Stereo");
}

TEST_F(RunAcmTest, Mp3SourceIsDecodedThenEncodedAndKept) {
  const std::string wav = root() + "song.wav", mp3Path = root() + "song.MP3";
  // 44,100 × 2 × 2 samples of one value make two seconds of stereo at 44,100 Hz.
  testsupport::writeWav(wav, std::vector<int16_t>(44100 * 2 * 2, 800));
  // lame makes the MP3 source at 192 kbit/s. Reading 128 kbit/s afterwards shows that the output
  // came from the codec's encode.
  ASSERT_TRUE(platform::runAndCapture("lame", {"--quiet", "-b", "192", wav, mp3Path}).succeeded());
  // A WAV file of the decoded name is the user's and must survive.
  testsupport::writeFile(out + "song.wav", "mine");
  ASSERT_TRUE(encodeOne(mp3Path));
  EXPECT_EQ(window().lblError->text(), "");
  // The decoded intermediate WAV neither replaced nor removed the user's song.wav: only the
  // encoded MP3 and that file are in out.
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"song.mp3", "song.wav"}));
  EXPECT_EQ(testsupport::readFile(out + "song.wav"), "mine");
  EXPECT_TRUE(fs::exists(mp3Path));
  // The MP3 state is global. It is reset so that the fields read next come from this file alone.
  mp3() = Mp3State{};
  GetMP3Info(out + "song.mp3");
  EXPECT_EQ(mp3().Mp3BitRateText, "128 kps");
  EXPECT_NEAR(mp3().Mp3Duration, 2.0, 0.15);
}

// The codec's run likewise: a source moved away while it was encoded, with
// "Delete wav after Encode" on, takes nothing else with it.
TEST_F(RunAcmTest, ASourceMovedAwayWhileEncodedTakesNothingElseWithIt) {
  testsupport::FakeSourceDialog source;
  // With deleteWave = 1 the source is deleted once it is encoded.
  source.deleteWave = 1;
  const std::string music = root() + "music/", moved = root() + "moved.wav";
  // The '*' makes the source's name read like a pattern that the three other files would match.
  // None of them may go with it.
  const std::string src = music + "Live*.wav";
  testsupport::writeWav(src, std::vector<int16_t>(44100 * 2, 700));
  for (const char* other : {"Live 1.wav", "Live 2.wav", "Live at home.wav"})
    testsupport::writeFile(music + other, other);
  // Just before the output is placed, the source is renamed away. The delete after the encode
  // therefore finds nothing under the source's name.
  platform::setBeforePlacing([&](const std::string&) {
    std::error_code ec;
    if (fs::exists(src, ec)) fs::rename(src, moved, ec);
  });
  const bool ended = encodeOne(src);
  // Cleared before the assertion, so that a run that did not end leaves no hook for later tests.
  platform::setBeforePlacing(nullptr);
  ASSERT_TRUE(ended);
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"Live*.mp3"});
  EXPECT_EQ(filesIn(music), (std::vector<std::string>{"Live 1.wav", "Live 2.wav", "Live at home.wav"}));
  EXPECT_TRUE(fs::exists(moved));
}

TEST_F(RunAcmTest, RefusedEncodesEndTheRunCleanly) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
    int modals;  // the encoder settings shown
  };
  // A 22,050 Hz source meets the codec's 44,100 Hz input and is refused once the encoder settings
  // have been shown. 4,000 bytes of 'x' under an .mp3 name cannot be decoded, and no modal is
  // shown for them.
  const Case cases[] = {
      {"low.wav", testsupport::wavBytes(testsupport::pcm16(std::vector<int16_t>(2000, 1)), 2, 22050),
       "Incorrect encoder input sample rate set; Not done: low.wav", 1},
      {"junk.mp3", std::string(4000, 'x'), "junk.mp3: Invalid source file cannot decode.", 0},
  };
  // CloseAtEnd is on, so each case also checks that a failure keeps the program open.
  settings().CloseAtEnd = true;
  for (const Case& c : cases) {
    // Each modal the case expects is queued before its run and answered by hiding it.
    for (int i = 0; i < c.modals; ++i) prompter->answerModal([](QWidget& w) { w.hide(); });
    testsupport::writeFile(root() + c.name, c.bytes);
    ASSERT_TRUE(encodeOne(root() + c.name)) << c.name;
    EXPECT_EQ(window().lblError->text().toStdString(), c.error);
    EXPECT_FALSE(run().RunBusy);
    EXPECT_FALSE(run().EncodeRunning);
    EXPECT_TRUE(window().mnuEnc->isEnabled());
    EXPECT_FALSE(window().mnuStop->isEnabled());
    EXPECT_TRUE(window().tmrCheckCollect->isActive());
    EXPECT_TRUE(filesIn(out).empty()) << c.name;
    EXPECT_TRUE(fs::exists(root() + c.name));
    EXPECT_FALSE(run().CloseRequested);  // the failure stays in view
  }
  // Over both cases, only the first case's encoder settings were ever shown.
  EXPECT_EQ(prompter->records().size(), 1u);
}

TEST_F(RunAcmTest, AnEncodeThatDoesNotFinishKeepsItsSourceAndListsNothing) {
  testsupport::FakeSourceDialog source;
  source.deleteWave = 1;
  settings().MakePlayList = true;
  run().PlayListPath = root() + "run.m3u";
  const std::string whole =
      testsupport::wavBytes(testsupport::pcm16(std::vector<int16_t>(44100 * 2, 700)));
  // A data chunk cut short fails the conversion.
  const std::string cut = whole.substr(0, whole.size() / 2);
  encoder().OutputExt = ".wav";  // the codec's stream in a WAV file
  testsupport::writeFile(root() + "cut.wav", cut);
  ASSERT_TRUE(encodeOne(root() + "cut.wav"));
  EXPECT_EQ(window().lblError->text(), "Cannot encode cut.wav: it cannot be read to its end");
  EXPECT_EQ(window().lbFileTotal->text(), " Ripping/Encoding FINISHED with failures");
  EXPECT_EQ(testsupport::readFile(root() + "cut.wav"), cut);
  // A file that failed puts nothing into the play list, so the list is never created.
  EXPECT_FALSE(fs::exists(root() + "run.m3u"));
  EXPECT_TRUE(filesIn(out).empty());
  EXPECT_FALSE(run().RunBusy);
}

TEST_F(RunAcmTest, ATakenOutputNameGivesTheNextFreeOne) {
  settings().MakePlayList = true;
  run().PlayListPath = root() + "run.m3u";
  encoder().OutputExt = ".wav";  // the codec's stream in a WAV file
  // The source lies in the output folder under the output's own name, and a
  // folder holds the first collision name.
  const std::string song = out + "song.wav";
  testsupport::writeWav(song, std::vector<int16_t>(44100 * 2, 700));
  const std::string before = testsupport::readFile(song);
  // A folder occupies songTmp01.wav, and the source occupies song.wav, so the output has to go on
  // to songTmp02.wav.
  testsupport::writeFile(out + "songTmp01.wav/inside", "");
  ASSERT_TRUE(encodeOne(song));
  EXPECT_EQ(testsupport::readFile(song), before);
  // The play list names the file that was really written, songTmp02.wav.
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"song.wav", "songTmp01.wav", "songTmp02.wav"}));
  EXPECT_EQ(testsupport::readFile(root() + "run.m3u"), out + "songTmp02.wav\r\n");
  EXPECT_EQ(testsupport::readFile(out + "songTmp02.wav").substr(0, 4), "RIFF");
}

TEST_F(RunAcmTest, ANameThatIsNotUtf8IsEncodedUnderItsOwnBytes) {
  // The name holds a byte that is not valid UTF-8. The output must carry that same byte in its own
  // name.
  const std::string song = root() + "caf\xe9.wav";
  testsupport::writeWav(song, std::vector<int16_t>(44100 * 2, 700));
  ASSERT_TRUE(encodeOne(song));
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"caf\xe9.mp3"});
  GetMP3Info(out + "caf\xe9.mp3");
  EXPECT_TRUE(mp3().Mp3Valid);
}

TEST_F(RunAcmTest, NoEncoderChosenAsksForOneAndEndsTheRunCleanly) {
  // An empty display text is what the run takes as no encoder chosen.
  encoder().EncoderDisplayText.clear();
  // The box is answered OK, then the encoder settings modal that follows it is hidden, in the
  // order records() shows.
  prompter->answerBox(platform::Answer::OK);
  prompter->answerModal([](QWidget& w) { w.hide(); });
  const std::string wav = root() + "song.wav";
  testsupport::writeWav(wav, std::vector<int16_t>(44100 * 2, 800));
  ASSERT_TRUE(encodeOne(wav));
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Encoder is not set, you must set Encoder type and options first");
  EXPECT_EQ(prompter->records().size(), 2u);  // the box, then the encoder settings
  EXPECT_FALSE(run().EncodeRunning);
  EXPECT_TRUE(window().mnuEnc->isEnabled());
  EXPECT_FALSE(window().mnuStop->isEnabled());
  EXPECT_TRUE(window().tmrCheckCollect->isActive());
  EXPECT_TRUE(filesIn(out).empty());
  EXPECT_TRUE(fs::exists(wav));
}
