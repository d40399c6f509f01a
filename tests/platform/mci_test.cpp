/*
 * Tests the MCI command-string interface against a CD audio device backed by a three-track image
 * written into a temporary folder. The tests cover parsing, replies in each time format, error
 * numbers, playback to a file sink, mode reporting, refusal of overflowing times, reply buffer
 * size, error texts and registration of further device types. The fixture maps drive E: to the
 * image and F: to a cue file that is never written. Most tests go through Send and compare the
 * error number and, where given, the reply.
 */
#include "platform/mci.h"

#include <cstring>
#include <filesystem>

#include "mci_send.h"
#include "platform/drives.h"
#include "support/cd_image.h"
#include "support/event_loop.h"
#include "support/test_env.h"

using namespace platform;
using testsupport::AudioBytes;
using testsupport::kSectorBytes;
using testsupport::readFile;
using testsupport::SetDrives;
using testsupport::TempEnv;
using testsupport::WriteCdImage;

class MciTest : public TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    // Three tracks of 4 s, 60 s and 13.333 s; 5800 sectors in all.
    image_ = WriteCdImage(root(), "disc", {300, 4500, 1000});
    // F: names a cue that does not exist, so opening it gives kMciDeviceNotReady, while C: and Z:,
    // absent from this map, give kMciInvalidDeviceName.
    SetDrives({{"E:", image_.cuePath}, {"F:", root() + "missing.cue"}});
  }
  void TearDown() override {
    // Closing every alias keeps one left open here from colliding with the same alias in the next
    // test.
    Send("close all");
    unsetenv("CORVANE_AUDIO_OUT");
    TempEnv::TearDown();
  }
  testsupport::CdImage image_;
};

// Worked numbers at 75 sectors per second: 5800 sectors make 77.333 s, which is 77333 ms or MSF
// 01:17:25 (0.333 s is 25 frames). Track 3 starts after 4800 sectors, at 64000 ms, but at MSF
// 01:06:00, because MSF positions count from 00:02:00 on. Rows with a null reply check only the
// error.
TEST_F(MciTest, CdAudioCommandTable) {
  struct Row {
    const char* command;
    uint32_t error;
    const char* reply;
  } rows[] = {
      {"open  E: type cdaudio alias cd", 0, nullptr},
      {"status cd number of tracks", 0, "3"},
      {"status CD length", 0, "01:17:25"},  // MSF until a format is set
      {"status cd position", 0, "00:02:00"},
      {"status cd current track", 0, "1"},
      {"set cd time format milliseconds", 0, ""},
      {"status cd length track 1", 0, "4000"},
      {"status cd length track 2", 0, "60000"},
      {"status cd length track 3", 0, "13333"},
      {"status cd length", 0, "77333"},
      {"status cd position", 0, "0"},
      {"status cd position track 2", 0, "4000"},
      {"status cd position track 3", 0, "64000"},
      {"status cd position track 4", kMciOutOfRange, ""},
      {"status cd position track", kMciMissingParameter, ""},
      {"status cd length track 4", kMciOutOfRange, ""},
      {"status cd length track 0", kMciOutOfRange, ""},
      {"status cd length track two", kMciBadInteger, ""},
      {"set cd time format hms", 0, ""},
      {"status cd length track 2", 0, "00:01:00"},
      {"set cd time format tmsf", 0, ""},
      {"status cd position", 0, "01:00:00:00"},
      {"status cd position track 3", 0, "03:00:00:00"},
      {"set cd time format msf", 0, ""},
      {"status cd length track 3", 0, "00:13:25"},
      {"status cd position track 3", 0, "01:06:00"},
      {"status cd mode", 0, "stopped"},
      {"set cd time format frames", kMciBadTimeFormat, ""},
      {"status cd volume", kMciUnrecognizedKeyword, ""},
      {"status cd", kMciMissingParameter, ""},
      {"frobnicate cd", kMciUnrecognizedCommand, ""},
      {"status nosuch number of tracks", kMciInvalidDeviceName, ""},
      {"open E: type cdaudio alias CD", kMciDuplicateAlias, ""},
      {"OPEN e: TYPE CDAUDIO ALIAS Second", 0, nullptr},
      {"status second number of tracks", 0, "3"},
      {"close SECOND", 0, ""},
      {"status second number of tracks", kMciInvalidDeviceName, ""},
      {"open cdaudio alias first", 0, nullptr},  // no element: the first CD drive
      {"status first number of tracks", 0, "3"},
      {"open F: type cdaudio alias f", kMciDeviceNotReady, ""},
      {"open C: type cdaudio alias c", kMciInvalidDeviceName, ""},
      {"open Z: type cdaudio alias z", kMciInvalidDeviceName, ""},
      {"open \"E: type cdaudio", kMciNoClosingQuote, ""},
      {"open song.xyz alias s", kMciExtensionNotFound, ""},
      {"open E: type cdaudio alias", kMciMissingStringArgument, ""},
      {"open", kMciMissingDeviceName, ""},
      {"   ", kMciMissingCommandString, ""},
      {"stop cd", 0, ""},
      {"close cd", 0, ""},
      {"status cd position", kMciInvalidDeviceName, ""},
  };
  // Each row's error is checked even when its reply is not, and the command is printed so a
  // failing row can be found.
  for (const auto& row : rows) {
    MciAnswer a = Send(row.command);
    EXPECT_EQ(a.error, row.error) << row.command;
    if (row.reply) {
      EXPECT_EQ(a.reply, row.reply) << row.command;
    }
  }
}

TEST_F(MciTest, PlaysFromAndToAndKeepsThePosition) {
  std::string sink = root() + "played.raw";
  ASSERT_EQ(Send("open E: type cdaudio alias cd").error, 0u);
  ASSERT_EQ(Send("set cd time format milliseconds").error, 0u);
  // An output name that matches no known output makes play fail with kMciHardware before anything
  // is written to the sink.
  setenv("CORVANE_AUDIO_OUT", "nosuch", 1);
  EXPECT_EQ(Send("play cd from 4000 to 4400").error, kMciHardware) << "no sound output";
  setenv("CORVANE_AUDIO_OUT", ("file:" + sink).c_str(), 1);
  EXPECT_EQ(Send("play cd from 4000 to 99999999").error, kMciOutOfRange);
  EXPECT_EQ(Send("play cd from 400 to 200").error, kMciOutOfRange);
  EXPECT_EQ(Send("play cd from").error, kMciMissingParameter);
  EXPECT_EQ(Send("play cd at 5").error, kMciUnrecognizedKeyword);
  // Sectors 300 to 330: the first 30 sectors of track 2.
  ASSERT_EQ(Send("play cd from 4000 to 4400").error, 0u);
  // Playback runs on its own, so the position is polled until it reaches the end point before the
  // sink is read.
  testsupport::waitUntil([&] { return Send("status cd position").reply == "4400"; });
  EXPECT_EQ(Send("status cd position").reply, "4400");
  EXPECT_EQ(Send("status cd current track").reply, "2");
  // AudioBytes(2, 30) stands for the first 30 sectors of track 2, so only those sectors may reach
  // the sink.
  EXPECT_TRUE(readFile(sink) == AudioBytes(2, 30));
  EXPECT_EQ(Send("stop cd").error, 0u);
  EXPECT_EQ(Send("close cd").error, 0u);
}

// The mode tells whether the disc plays, and why it does not.
TEST_F(MciTest, ModeTellsWhetherTheDiscPlays) {
  // The "null" output takes the sound without a file, so the mode can be watched through play,
  // stop and play-out.
  setenv("CORVANE_AUDIO_OUT", "null", 1);
  ASSERT_EQ(Send("open E: type cdaudio alias cd").error, 0u);
  EXPECT_EQ(Send("status cd mode").reply, "stopped");
  ASSERT_EQ(Send("play cd").error, 0u);
  EXPECT_EQ(Send("status cd mode").reply, "playing");
  EXPECT_EQ(Send("stop cd").error, 0u);
  EXPECT_EQ(Send("status cd mode").reply, "stopped");

  // The disc plays out: a stretch of 2 sectors at a sound card's pace.
  ASSERT_EQ(Send("set cd time format milliseconds").error, 0u);
  ASSERT_EQ(Send("play cd from 4000 to 4026").error, 0u);
  testsupport::waitUntil([&] { return Send("status cd mode").reply != "playing"; });
  EXPECT_EQ(Send("status cd mode").reply, "stopped");
  EXPECT_EQ(Send("status cd position").reply, "4026");

  // Ejecting the image makes the mode "open", and loading it makes it "stopped" again. Moving the
  // bin aside while the cue stays gives "not ready".
  ASSERT_TRUE(EjectDevice(image_.cuePath));
  EXPECT_EQ(Send("status cd mode").reply, "open");
  ASSERT_TRUE(LoadDevice(image_.cuePath));
  EXPECT_EQ(Send("status cd mode").reply, "stopped");
  std::filesystem::rename(image_.binPath, image_.binPath + ".away");
  EXPECT_EQ(Send("status cd mode").reply, "not ready");
  // The bin goes back under its own name so the image is whole again for the close in TearDown.
  std::filesystem::rename(image_.binPath + ".away", image_.binPath);
}

// Times far past the disc are refused in every format; none may wrap round
// to a sector on the disc and play from there.
TEST_F(MciTest, TimesBeyondTheDiscAreOutOfRange) {
  // A file sink gives any row that wrongly starts playback an output to play to.
  setenv("CORVANE_AUDIO_OUT", ("file:" + root() + "played.raw").c_str(), 1);
  ASSERT_EQ(Send("open E: type cdaudio alias cd").error, 0u);
  struct Row {
    const char* format;
    const char* command;
    uint32_t error;
  } rows[] = {
      {"msf", "play cd from 954438", kMciOutOfRange},  // 954438 * 4500 wraps to sector 3554
      {"msf", "play cd from 0:954438", kMciOutOfRange},
      {"msf", "play cd from 2147483647:59:74", kMciOutOfRange},
      {"msf", "play cd from 99999999999", kMciOutOfRange},
      {"msf", "play cd from -1", kMciBadInteger},
      {"msf", "play cd to 0:5:x", kMciBadInteger},
      {"hms", "play cd from 596524", kMciOutOfRange},
      {"hms", "play cd from 0:0:28633116", kMciOutOfRange},
      {"milliseconds", "play cd from 4294967296", kMciOutOfRange},
      {"milliseconds", "play cd from 0 to 2147483647", kMciOutOfRange},
      {"tmsf", "play cd from 1:954438", kMciOutOfRange},
      {"tmsf", "play cd from 4294967297", kMciOutOfRange},
      {"tmsf", "play cd from 2:0:0:2147483647", kMciOutOfRange},
      {"msf", "status cd length track 4294967298", kMciOutOfRange},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(Send(std::string("set cd time format ") + row.format).error, 0u);
    EXPECT_EQ(Send(row.command).error, row.error) << row.format << ": " << row.command;
    // Stopping after each row keeps a playback that one row starts from running into the next.
    Send("stop cd");
  }
}

// Track lengths in milliseconds are cut to whole milliseconds; their sum
// still plays from the first sector of the next track, as the recorder
// relies on.
TEST_F(MciTest, MillisecondsLeadBackToTheirSector) {
  // Track 1 has 1001 sectors: 1001 × 1000 / 75 = 13346.67 ms, cut to 13346. Playing from 13346
  // must start at sector 1001, so the sink holds only track 2's 40 sectors. The play-out ends at
  // 1041 sectors, which is 13880 ms.
  auto odd = WriteCdImage(root(), "odd", {1001, 40});
  SetDrives({{"G:", odd.cuePath}});
  std::string sink = root() + "played.raw";
  setenv("CORVANE_AUDIO_OUT", ("file:" + sink).c_str(), 1);
  ASSERT_EQ(Send("open G: type cdaudio alias odd").error, 0u);
  ASSERT_EQ(Send("set odd time format milliseconds").error, 0u);
  ASSERT_EQ(Send("status odd length track 1").reply, "13346");
  ASSERT_EQ(Send("play odd from 13346").error, 0u);
  testsupport::waitUntil([&] { return Send("status odd position").reply == "13880"; });
  EXPECT_EQ(Send("status odd current track").reply, "2");
  EXPECT_TRUE(readFile(sink) == AudioBytes(2, 40));
}

TEST_F(MciTest, RepliesMustFitTheBuffer) {
  // A null buffer with size 0 is accepted for a command whose reply is not wanted.
  ASSERT_EQ(mciSendString("open E: type cdaudio alias cd", nullptr, 0), 0u);
  char small[2];
  // Two characters hold "3" and its NUL. The MSF length "01:17:25" does not fit, so
  // kMciParamOverflow comes back and the buffer is left as an empty string.
  EXPECT_EQ(mciSendString("status cd number of tracks", small, 2), 0u);
  EXPECT_STREQ(small, "3");
  EXPECT_EQ(mciSendString("status cd length", small, 2), kMciParamOverflow);
  EXPECT_STREQ(small, "");
}

TEST(MciErrorTextTest, KnownNumbersHaveTexts) {
  char text[256];
  EXPECT_TRUE(mciGetErrorString(kMciInvalidDeviceName, text, sizeof text));
  EXPECT_STREQ(text, "The specified device is not open or is not recognized by MCI.");
  // An unknown number returns false and still leaves an empty text in the buffer.
  EXPECT_FALSE(mciGetErrorString(9999, text, sizeof text));
  EXPECT_STREQ(text, "");
}

TEST_F(MciTest, OtherDeviceTypesRegisterThemselves) {
  struct Echo : MciDevice {
    std::string element;
    // The reply records the verb, the element the device was opened with, and the number of words
    // after the alias.
    uint32_t command(const std::string& verb, const std::vector<std::string>& words, std::string& reply) override {
      reply = verb + ":" + element + ":" + std::to_string(words.size());
      return 0;
    }
  };
  const MciOpener echo = [](const std::string& element, uint32_t&, std::string&) {
    auto d = std::make_unique<Echo>();
    d->element = element;
    return std::unique_ptr<MciDevice>(std::move(d));
  };
  // Registering a type not seen before returns an empty opener. The extension ".ECHO" also matches
  // the lower-case ".echo" file below.
  EXPECT_FALSE(RegisterMciDeviceType("echoaudio", echo, {".ECHO"})) << "a new type";
  EXPECT_EQ(Send("open \"/tmp/a b.echo\" alias e").error, 0u);
  // The quotes around the element are removed, and "position" is the single word after the alias.
  EXPECT_EQ(Send("status e position").reply, "status:/tmp/a b.echo:1");
  EXPECT_EQ(Send("open new type echoaudio alias n").error, 0u);
  EXPECT_EQ(Send("record n overwrite").reply, "record:new:1");

  // A stand-in for a type gives back the real opener, which then serves again.
  const MciOpener real = RegisterMciDeviceType("cdaudio", echo);
  ASSERT_TRUE(real);
  EXPECT_EQ(Send("open E: type cdaudio alias cd").error, 0u);
  // The echo device now opens E: and sees the three words "number of tracks".
  EXPECT_EQ(Send("status cd number of tracks").reply, "status:E::3");
  // Putting the real opener back returns the echo opener, which is why this call is true. Devices
  // opened from here on get real CD replies.
  EXPECT_TRUE(RegisterMciDeviceType("cdaudio", real));
  EXPECT_EQ(Send("open E: type cdaudio alias disc").error, 0u);
  EXPECT_EQ(Send("status disc number of tracks").reply, "3");
}
