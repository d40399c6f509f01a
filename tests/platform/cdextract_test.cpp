/*
 * Drives CdExtract against CUE/BIN disc images that the test support writes and maps to drive
 * letters through SetDrives, then checks track listing, track lengths, ripping to WAV, playing and
 * the tray. Each test opens a device by its number, counted from one, before asking for tracks. A
 * rip is started with RipTrack and ends with exactly one RipDone or RipError event, which the Rip
 * helper collects while it lets events through. Ripped files are compared byte for byte with
 * AudioBytes after the 44-byte header, and played sound is read back from a file named in
 * CORVANE_AUDIO_OUT. The error codes checked here are 701 for an abort, 702 for a rip while one
 * runs, 703 for a bad track and 706 for a write failure.
 */
#include "platform/cdextract.h"

#include <filesystem>

#include "support/cd_image.h"
#include "support/event_loop.h"
#include "support/file_size_limit.h"
#include "support/test_env.h"
#include "support/wav_writer.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::AudioBytes;
using testsupport::DataTrack;
using testsupport::kSectorBytes;
using testsupport::filesIn;
using testsupport::readFile;
using testsupport::SetDrives;
using testsupport::TempEnv;
using testsupport::WriteCdImage;

namespace {

// What a rip raised: its end events ("done" or "error CODE") in order, the
// texts of its error events, the progress values, and whether progress came
// after an end.
struct RipLog {
  std::vector<std::string> events;
  std::vector<std::string> texts;
  std::vector<int32_t> permilles;
  bool progressAfterEnd = false;
};

// Rips a track (aborting it at once when asked) and lets the events through
// until the rip has ended, and a little longer so a second end would be seen.
RipLog Rip(CdExtract& cd, int track, const std::string& path, bool abort = false) {
  RipLog log;
  // The connections hang on this object, so they are dropped when Rip returns and no lambda is
  // left holding a reference to the local log.
  QObject context;
  QObject::connect(&cd, &CdExtract::RipProgress, &context, [&log](int32_t p) {
    log.permilles.push_back(p);
    // Any progress that arrives once an end event is recorded marks the log, so tests can require
    // that progress stops at the end.
    if (!log.events.empty()) log.progressAfterEnd = true;
  });
  QObject::connect(&cd, &CdExtract::RipDone, &context, [&log] { log.events.push_back("done"); });
  QObject::connect(&cd, &CdExtract::RipError, &context, [&log](int32_t code, const QString& text) {
    log.events.push_back("error " + std::to_string(code));
    log.texts.push_back(text.toStdString());
  });
  cd.RipTrack(static_cast<int16_t>(track), path);
  // The abort follows RipTrack directly, before any events are let through.
  if (abort) cd.AbortRip();
  // Waits for the first end event, with a long limit so large images can finish.
  testsupport::spinUntil([&log] { return !log.events.empty(); }, 60000);
  testsupport::spinFor(50);
  return log;
}

}  // namespace

class CdExtractTest : public TempEnv {
 protected:
  // Creates the out folder on each call, so a test needs no setup for it, and returns it with a
  // trailing slash for appending file names.
  std::string out() {
    fs::create_directories(root() + "out");
    return root() + "out/";
  }
};

TEST_F(CdExtractTest, RipsEveryAudioTrackByteForByte) {
  // Each case lists the sectors of each track in order, and whether the first or the last track is
  // data instead of sound.
  struct Case {
    std::vector<int32_t> sectors;
    DataTrack data;
  } cases[] = {
      {{1001}, DataTrack::None},
      {{300, 451, 77}, DataTrack::None},
      {{500, 333, 217}, DataTrack::First},
      {{150, 226, 400}, DataTrack::Last},
  };
  // n numbers the discs, so each case writes its own image and its own output files.
  int n = 0;
  for (const auto& c : cases) {
    auto image = WriteCdImage(root(), "disc" + std::to_string(++n), c.sectors, c.data);
    SetDrives({{"E:", image.cuePath}});
    CdExtract cd;
    ASSERT_EQ(cd.OpenDevice(1), 0);
    ASSERT_EQ(cd.GetTrackCount(), static_cast<int16_t>(c.sectors.size()));
    for (int t = 1; t <= cd.GetTrackCount(); ++t) {
      // A track is data only when it is the first under DataTrack::First or the last under
      // DataTrack::Last.
      bool data = (c.data == DataTrack::First && t == 1) || (c.data == DataTrack::Last && t == cd.GetTrackCount());
      EXPECT_EQ(cd.IsAudioTrack(t), !data) << "track " << t;
      // Lengths are milliseconds at 75 sectors per second, truncated: 1001 sectors give 1001000 /
      // 75 = 13346.
      EXPECT_EQ(cd.GetTrackLength(t), c.sectors[t - 1] * 1000 / 75);
      if (data) continue;
      std::string wav = out() + "t" + std::to_string(n) + "_" + std::to_string(t) + ".wav";
      RipLog log = Rip(cd, t, wav);
      ASSERT_EQ(log.events, std::vector<std::string>{"done"}) << "disc " << n << " track " << t;
      std::string bytes = readFile(wav);
      // The file is the 44-byte header followed by the track's sectors, for example 44 + 451 ×
      // kSectorBytes for track 2 of the second disc.
      ASSERT_EQ(bytes.size(), 44u + c.sectors[t - 1] * kSectorBytes);
      EXPECT_TRUE(bytes.substr(44) == AudioBytes(t, c.sectors[t - 1])) << "disc " << n << " track " << t;
    }
  }
}

TEST_F(CdExtractTest, WritesACdQualityWavHeader) {
  auto image = WriteCdImage(root(), "disc", {75});
  SetDrives({{"E:", image.cuePath}});
  CdExtract cd;
  ASSERT_EQ(cd.OpenDevice(1), 0);
  ASSERT_EQ(Rip(cd, 1, out() + "a.wav").events, std::vector<std::string>{"done"});
  std::string h = readFile(out() + "a.wav").substr(0, 44);
  // Reads an unsigned little-endian number of the given size at offset at, going from the last
  // byte to the first: the bytes 10 27 00 00 give 0x2710.
  auto le = [&h](int at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(h[at + i]);
    return v;
  };
  EXPECT_EQ(h.substr(0, 4), "RIFF");
  // The RIFF size counts what follows its own field: the 36 header bytes left plus 75 × 2352 =
  // 176400 sound bytes, so 176436.
  EXPECT_EQ(le(4, 4), 36u + 75 * 2352);
  EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le(16, 4), 16u);
  EXPECT_EQ(le(20, 2), 1u);      // PCM
  EXPECT_EQ(le(22, 2), 2u);      // stereo
  EXPECT_EQ(le(24, 4), 44100u);  // samples per second
  EXPECT_EQ(le(28, 4), 176400u); // bytes per second
  EXPECT_EQ(le(32, 2), 4u);      // block alignment
  EXPECT_EQ(le(34, 2), 16u);     // bits per sample
  EXPECT_EQ(h.substr(36, 4), "data");
  // The data size is the sound alone, one second of 75 sectors.
  EXPECT_EQ(le(40, 4), 75u * 2352);
}

TEST_F(CdExtractTest, ProgressRisesToOneThousandThenExactlyOneEndEvent) {
  auto image = WriteCdImage(root(), "disc", {1200});
  SetDrives({{"E:", image.cuePath}});
  CdExtract cd;
  ASSERT_EQ(cd.OpenDevice(1), 0);
  RipLog log = Rip(cd, 1, out() + "a.wav");
  // At least two values are required, so the rise is more than a single final report.
  ASSERT_GE(log.permilles.size(), 2u);
  EXPECT_TRUE(std::is_sorted(log.permilles.begin(), log.permilles.end()));
  EXPECT_EQ(log.permilles.back(), 1000);
  EXPECT_EQ(log.events, std::vector<std::string>{"done"});
  EXPECT_FALSE(log.progressAfterEnd);
}

TEST_F(CdExtractTest, AbortEndsWith701AndLeavesNoFile) {
  // A long track, so the abort lands while the rip is still running.
  auto image = WriteCdImage(root(), "disc", {30000});
  SetDrives({{"E:", image.cuePath}});
  CdExtract cd;
  ASSERT_EQ(cd.OpenDevice(1), 0);
  EXPECT_EQ(Rip(cd, 1, out() + "a.wav", true).events, std::vector<std::string>{"error 701"});
  // The partly written WAV is removed.
  EXPECT_TRUE(filesIn(out()).empty());
}

TEST_F(CdExtractTest, ASecondRipWhileOneRunsIsRefused) {
  auto image = WriteCdImage(root(), "disc", {30000});
  SetDrives({{"E:", image.cuePath}});
  CdExtract cd;
  ASSERT_EQ(cd.OpenDevice(1), 0);
  std::vector<std::string> events;
  QObject::connect(&cd, &CdExtract::RipDone, [&events] { events.push_back("done"); });
  QObject::connect(&cd, &CdExtract::RipError, [&events](int32_t code, const QString&) {
    events.push_back("error " + std::to_string(code));
  });
  // The second call comes while the first rip runs; its refusal, 702, is raised before the abort
  // ends the first rip with 701.
  cd.RipTrack(1, out() + "a.wav");
  cd.RipTrack(1, out() + "b.wav");
  cd.AbortRip();
  testsupport::spinUntil([&] { return events.size() >= 2; });
  EXPECT_EQ(events, (std::vector<std::string>{"error 702", "error 701"}));
  EXPECT_TRUE(filesIn(out()).empty());
}

TEST_F(CdExtractTest, ATruncatedImageGivesAnErrorAndNoFile) {
  auto image = WriteCdImage(root(), "disc", {300, 300, 300});
  SetDrives({{"E:", image.cuePath}});
  // A file already stands at one of the targets, to show that a failed rip leaves it untouched.
  testsupport::writeFile(out() + "keep.wav", "old");
  CdExtract cd;
  ASSERT_EQ(cd.OpenDevice(1), 0);
  // The image is cut after the device is opened, 100 bytes into sector 450: track 2 (sectors 300
  // to 599) is cut midway and track 3 (600 to 899) lies wholly past the end, so both fail on
  // reading.
  fs::resize_file(image.binPath, 450 * kSectorBytes + 100);
  for (int t : {2, 3}) {
    // Track 2 rips onto the existing keep.wav, track 3 onto a new file.
    RipLog log = Rip(cd, t, out() + (t == 2 ? "keep.wav" : "b.wav"));
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_TRUE(log.events[0].starts_with("error ")) << log.events[0];
    EXPECT_NE(log.events[0], "error 701");
    EXPECT_NE(log.events[0], "error 706") << "a read failure is no write failure";
  }
  // Neither failure leaves a file, and keep.wav keeps its old contents.
  EXPECT_EQ(filesIn(out()), std::vector<std::string>{"keep.wav"});
  EXPECT_EQ(readFile(out() + "keep.wav"), "old");
}

// A WAV file that cannot be written (its folder gone, the disk full) ends the
// rip with the write error and the system's reason, and leaves nothing.
TEST_F(CdExtractTest, AWriteFailureIsError706WithItsReason) {
  auto image = WriteCdImage(root(), "disc", {300});
  SetDrives({{"E:", image.cuePath}});
  CdExtract cd;
  ASSERT_EQ(cd.OpenDevice(1), 0);
  {
    // The folder gone does not exist, so opening the WAV fails before anything is written.
    RipLog log = Rip(cd, 1, root() + "gone/a.wav");
    EXPECT_EQ(log.events, std::vector<std::string>{"error 706"});
    EXPECT_EQ(log.texts, std::vector<std::string>{"No such file or directory"});
  }
  {
    // Room for the header and a little sound, not for the whole track.
    testsupport::FileSizeLimit full(100000);
    // The limit of 100000 bytes is far below 44 + 300 sectors, so the write fails partway through
    // the sound.
    RipLog log = Rip(cd, 1, out() + "a.wav");
    EXPECT_EQ(log.events, std::vector<std::string>{"error 706"});
    EXPECT_EQ(log.texts, std::vector<std::string>{"File too large"});
  }
  // Neither failed rip leaves a partial file behind.
  EXPECT_TRUE(filesIn(out()).empty());
}

// A sheet may name its BIN file as it likes: the image is read and ripped from
// the file that its FILE line names in the sheet's folder, not from one named
// as the sheet. A sheet whose file is missing says so, with the reason.
TEST_F(CdExtractTest, AnImageIsReadFromTheFileItsSheetNames) {
  // What opening the image needs for a while lives in the temporary folder.
  const char* kept = std::getenv("TMPDIR");
  const std::string keptTmp = kept ? kept : "";
  const std::string tmp = root() + "tmp/";
  fs::create_directories(tmp);
  // TMPDIR points into the test root so that anything the image leaves there can be seen at the
  // end; the old value is put back afterwards.
  setenv("TMPDIR", tmp.c_str(), 1);

  auto image = WriteCdImage(root(), "disc", {300, 225});
  testsupport::RenameImageData(image, "image data.bin");
  // A file named as the sheet, which is not the image.
  testsupport::writeFile(root() + "disc.bin", std::string(100 * kSectorBytes, '\0'));
  SetDrives({{"E:", image.cuePath}});
  {
    CdExtract cd;
    ASSERT_EQ(cd.OpenDevice(1), 0);
    EXPECT_EQ(cd.OpenError(), "");
    ASSERT_EQ(cd.GetTrackCount(), 2);
    // 225 sectors at 75 per second make 3000 ms.
    EXPECT_EQ(cd.GetTrackLength(2), 3000);  // 225 sectors
    // Each track of the drive is listed as a TrackNN.cda file.
    EXPECT_EQ(AudioTrackFiles("E:"), (std::vector<std::string>{"Track01.cda", "Track02.cda"}));
    RipLog log = Rip(cd, 2, out() + "two.wav");
    EXPECT_EQ(log.events, std::vector<std::string>{"done"});
    EXPECT_TRUE(readFile(out() + "two.wav").substr(44) == AudioBytes(2, 225));

    // Removing the BIN that the sheet names while the sheet stays makes reopening fail with
    // kNoImageFile, the path and the system's reason, and clears the tracks.
    fs::remove(image.binPath);
    EXPECT_EQ(cd.OpenDevice(1), CdExtract::kNoImageFile);
    EXPECT_EQ(cd.OpenError(), image.binPath + ": No such file or directory");
    EXPECT_EQ(cd.GetTrackCount(), 0);
    EXPECT_TRUE(AudioTrackFiles("E:").empty());
  }
  EXPECT_TRUE(filesIn(tmp).empty()) << "nothing is left";
  if (kept)
    setenv("TMPDIR", keptTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// A sheet that names its file by an absolute path, from another folder, is
// ripped byte for byte from that file.
TEST_F(CdExtractTest, AnImageWhoseSheetNamesItsFileByAnAbsolutePathIsRipped) {
  const std::string tmp = root() + "tmp/";
  fs::create_directories(tmp);
  testsupport::TemporaryFolderSet temporary(tmp);

  // The image lies in the img folder and the sheet in cue, so the BIN can be found only by its
  // absolute path.
  auto image = WriteCdImage(root() + "img", "e", {300, 225});
  const std::string cue = root() + "cue/e.cue";
  std::string sheet = readFile(image.cuePath);
  // Replaces the sheet's first line, its FILE line, with one naming the BIN by its absolute path;
  // the track lines stay.
  sheet.replace(0, sheet.find('\n'), "FILE \"" + image.binPath + "\" BINARY");
  testsupport::writeFile(cue, sheet);
  SetDrives({{"E:", cue}});
  {
    CdExtract cd;
    ASSERT_EQ(cd.OpenDevice(1), 0);
    EXPECT_EQ(cd.OpenError(), "");
    ASSERT_EQ(cd.GetTrackCount(), 2);
    RipLog log = Rip(cd, 2, out() + "two.wav");
    EXPECT_EQ(log.events, std::vector<std::string>{"done"});
    EXPECT_TRUE(readFile(out() + "two.wav").substr(44) == AudioBytes(2, 225));
  }
  EXPECT_TRUE(filesIn(tmp).empty()) << "nothing is left";
}

// Each file type a sheet may name is ripped byte for byte from the sound it
// holds: a BINARY file, a WAV file from its data chunk (the chunks before
// and after it no part of any track) and a MOTOROLA file with its samples
// swapped. Playing reads them alike.
TEST_F(CdExtractTest, EachReadableFileTypeIsRippedByteForByte) {
  const std::string tmp = root() + "tmp/";
  fs::create_directories(tmp);
  testsupport::TemporaryFolderSet temporary(tmp);
  auto image = WriteCdImage(root(), "disc", {300, 225});
  const std::string sheet = readFile(image.cuePath);
  // The track lines alone, to go under each case's own FILE line.
  const std::string tracks = sheet.substr(sheet.find('\n') + 1);
  // disc.wav holds the image's sound in a data chunk, with a LIST chunk before it and an id3 chunk
  // after it.
  testsupport::writeFile(
      root() + "disc.wav",
      testsupport::ImageAsWave(image,
                               testsupport::riffChunk("LIST", "INFOISFT" + std::string(3000, 'x')),
                               testsupport::riffChunk("id3 ", std::string(128, 'T'))));
  // The same sound with the bytes of each sample swapped, for the MOTOROLA type.
  testsupport::writeFile(root() + "disc be.bin", testsupport::ImageAsBigEndian(image));
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {{"disc.bin", "BINARY"}, {"disc.wav", "WAVE"}, {"disc be.bin", "MOTOROLA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string cue = root() + c.type + ".cue";
    testsupport::writeFile(cue, std::string("FILE \"") + c.file + "\" " + c.type + "\n" + tracks);
    SetDrives({{"E:", cue}});
    CdExtract cd;
    ASSERT_EQ(cd.OpenDevice(1), 0) << cd.OpenError();
    ASSERT_EQ(cd.GetTrackCount(), 2);
    // 225 sectors, so the chunk after the WAV's sound adds nothing to the last track.
    EXPECT_EQ(cd.GetTrackLength(2), 3000) << "the disc ends with the sound";
    for (int t : {1, 2}) {
      const std::string wav = out() + c.type + std::to_string(t) + ".wav";
      RipLog log = Rip(cd, t, wav);
      ASSERT_EQ(log.events, std::vector<std::string>{"done"}) << "track " << t;
      // The whole file must equal a CD header for the track's size followed by its sound.
      EXPECT_TRUE(readFile(wav) == CdWavHeader(static_cast<uint32_t>(t == 1 ? 300 : 225) * kSectorBytes) +
                                       AudioBytes(t, t == 1 ? 300 : 225))
          << "track " << t;
    }
    const std::string sink = root() + c.type + ".raw";
    // Playback writes to this file instead of a sound device.
    setenv("CORVANE_AUDIO_OUT", ("file:" + sink).c_str(), 1);
    ASSERT_EQ(cd.PlayTrack("E:", 2, 0, -1), 0);
    // Waits for all 225 sectors of track 2 before play is stopped.
    testsupport::waitUntil([&] { return readFile(sink).size() >= 225u * kSectorBytes; });
    cd.StopPlay("E:");
    unsetenv("CORVANE_AUDIO_OUT");
    EXPECT_TRUE(readFile(sink) == AudioBytes(2, 225)) << "track 2, played";
  }
  EXPECT_TRUE(filesIn(tmp).empty()) << "nothing is left";
}

TEST_F(CdExtractTest, AnImageNamedInWindows1252ShowsItsName) {
  // The image name holds one byte that is not UTF-8; the device name must show it in its two-byte
  // UTF-8 form.
  SetDrives({{"E:", root() + "lat\xEDn.cue"}});
  EXPECT_EQ(CdExtract().GetDeviceName(1).toStdString(), "Disc image lat\xC3\xADn.cue");
}

TEST_F(CdExtractTest, DevicesAreNumberedFromOneAndBadNumbersFailHarmlessly) {
  auto a = WriteCdImage(root(), "a", {100, 200});
  SetDrives({{"E:", a.cuePath}, {"F:", root() + "missing.cue"}});
  CdExtract cd;
  EXPECT_TRUE(cd.IsAspiReady());
  EXPECT_EQ(cd.GetDeviceCount(), 2);
  EXPECT_EQ(cd.GetDeviceName(1), "Disc image a.cue");
  EXPECT_EQ(cd.GetDeviceName(2), "Disc image missing.cue");
  // Device numbers start at one; 0 and one past the count give an empty name.
  EXPECT_EQ(cd.GetDeviceName(0), "");
  EXPECT_EQ(cd.GetDeviceName(3), "");
  // A missing image is a drive without a disc.
  for (auto [d, opened] : {std::pair{0, CdExtract::kNoDevice}, {2, CdExtract::kEmptyDrive},
                           {3, CdExtract::kNoDevice}, {-1, CdExtract::kNoDevice}}) {
    // The bad numbers 0, 3 and -1 give kNoDevice, and drive 2 with its missing image gives
    // kEmptyDrive; each failure leaves no tracks and no drive to lock.
    EXPECT_EQ(cd.OpenDevice(static_cast<int16_t>(d)), opened) << d;
    EXPECT_EQ(cd.GetTrackCount(), 0);
    EXPECT_NE(cd.LockDrive(), 0);
  }
  ASSERT_EQ(cd.OpenDevice(1), 0);
  EXPECT_EQ(cd.LockDrive(), 0);
  EXPECT_EQ(cd.GetTrackCount(), 2);
  // 200 sectors: 200000 / 75 = 2666.67, truncated to 2666.
  EXPECT_EQ(cd.GetTrackLength(2), 2666);
  // Track numbers 0 and 3 lie outside the two tracks: neither is audio, neither has a length, and
  // a rip of either ends with 703.
  for (int16_t t : {0, 3}) {
    EXPECT_FALSE(cd.IsAudioTrack(t));
    EXPECT_EQ(cd.GetTrackLength(t), 0);
    EXPECT_EQ(Rip(cd, t, out() + "x.wav").events, std::vector<std::string>{"error 703"});
  }
  EXPECT_TRUE(filesIn(out()).empty());
  // The drive list is read again on each count, so emptying CORVANE_DRIVES leaves no devices.
  setenv("CORVANE_DRIVES", "", 1);
  EXPECT_EQ(cd.GetDeviceCount(), 0);
}

TEST_F(CdExtractTest, AnImageTrayOpensAndCloses) {
  auto image = WriteCdImage(root(), "disc", {100, 200});
  SetDrives({{"E:", image.cuePath}});
  CdExtract cd;
  ASSERT_EQ(cd.OpenDevice(1), 0);
  // Ejecting empties the open device and the drive: reopening finds no disc and no table of
  // contents is read until the tray is loaded again.
  EXPECT_EQ(cd.EjectTray("E:"), 0);
  EXPECT_EQ(cd.GetTrackCount(), 0);
  EXPECT_EQ(cd.OpenDevice(1), CdExtract::kEmptyDrive);
  EXPECT_FALSE(ReadDriveToc("E:"));
  EXPECT_EQ(cd.LoadTray("E:"), 0);
  EXPECT_EQ(cd.OpenDevice(1), 0);
  EXPECT_EQ(cd.GetTrackCount(), 2);
}

// Playing and the tray act on the drive they name, whichever drive a scan
// or a run opened last.
TEST_F(CdExtractTest, PlayingAndTheTrayActOnTheDriveNamed) {
  auto e = WriteCdImage(root(), "e", {30, 40});
  auto f = WriteCdImage(root(), "f", {50, 60});
  SetDrives({{"E:", e.cuePath}, {"F:", f.cuePath}});
  const std::string sink = root() + "played.raw";
  setenv("CORVANE_AUDIO_OUT", ("file:" + sink).c_str(), 1);
  CdExtract cd;
  ASSERT_EQ(cd.OpenDevice(1), 0);  // E: opened last

  // E: was opened last, yet the play goes to F:.
  ASSERT_EQ(cd.PlayTrack("F:", 2, 0, -1), 0);
  // Stopping E: succeeds and leaves F:'s play running, so the sink gets all of F:'s track 2.
  EXPECT_EQ(cd.StopPlay("E:"), 0);
  testsupport::waitUntil([&] { return readFile(sink).size() >= 60u * kSectorBytes; });
  cd.StopPlay("F:");
  EXPECT_TRUE(readFile(sink) == AudioBytes(2, 60)) << "F:'s track 2, played through";
  EXPECT_NE(cd.PlayTrack("F:", 3, 0, -1), 0) << "F: has two tracks";
  unsetenv("CORVANE_AUDIO_OUT");

  EXPECT_EQ(cd.EjectTray("F:"), 0);
  EXPECT_FALSE(ReadDriveToc("F:"));
  EXPECT_TRUE(ReadDriveToc("E:"));
  EXPECT_EQ(cd.GetTrackCount(), 2) << "the open device keeps its disc";
  EXPECT_EQ(cd.LoadTray("F:"), 0);
  EXPECT_TRUE(ReadDriveToc("F:"));
  EXPECT_NE(cd.EjectTray("G:"), 0) << "no such drive";
  EXPECT_TRUE(ReadDriveToc("E:"));
  EXPECT_TRUE(ReadDriveToc("F:"));
}

TEST_F(CdExtractTest, PlaysATrackToTheSoundOutput) {
  auto image = WriteCdImage(root(), "disc", {30, 40});
  SetDrives({{"E:", image.cuePath}});
  std::string sink = root() + "played.raw";
  setenv("CORVANE_AUDIO_OUT", ("file:" + sink).c_str(), 1);
  CdExtract cd;
  ASSERT_EQ(cd.OpenDevice(1), 0);
  // The disc has no track 3.
  EXPECT_NE(cd.PlayTrack("E:", 3, 0, -1), 0);
  // An output value that names no usable sound output makes PlayTrack fail.
  setenv("CORVANE_AUDIO_OUT", "nosuch", 1);
  EXPECT_NE(cd.PlayTrack("E:", 2, 0, -1), 0) << "no sound output";
  setenv("CORVANE_AUDIO_OUT", ("file:" + sink).c_str(), 1);
  // From 200 ms (sector 15) to the end of track 2.
  ASSERT_EQ(cd.PlayTrack("E:", 2, 200, -1), 0);
  testsupport::waitUntil([&] { return readFile(sink).size() >= 25u * kSectorBytes; });
  cd.StopPlay("E:");
  unsetenv("CORVANE_AUDIO_OUT");
  std::string played = readFile(sink);
  // Track 2 has 40 sectors, so playing from sector 15 gives 25 of them and then stops by itself.
  EXPECT_EQ(played.size(), 25u * kSectorBytes);
  EXPECT_TRUE(played == AudioBytes(2, 40).substr(15 * kSectorBytes));
}

// CUE sheets whose table of contents no disc can have are refused whole: no
// track of theirs is listed, timed, played or ripped. The BIN file holds 250
// sectors.
TEST_F(CdExtractTest, ATableOfContentsNoDiscCanHaveIsRefused) {
  // what names the case; opened is the result that OpenDevice must give.
  struct Case {
    const char* what;
    std::vector<const char*> indexes;  // the INDEX 01 address of each track
    int16_t opened;
  };
  // INDEX addresses are minutes:seconds:frames at 75 frames per second: 0:3:25 is 3 × 75 + 25 =
  // 250, the very end of the 250-sector BIN, leaving its track empty, and 0:3:50 is 275, past it.
  const Case cases[] = {
      {"addresses past any disc", {"333330:5:0", "30333330:5:0"}, CdExtract::kBadToc},
      {"tracks out of order", {"0:0:0", "0:3:0", "0:1:0"}, CdExtract::kBadToc},
      {"two tracks at one address", {"0:0:0", "0:1:0", "0:1:0"}, CdExtract::kBadToc},
      {"a track past the end of the BIN file", {"0:0:0", "0:1:0", "0:3:50"}, CdExtract::kBadToc},
      {"a track at the end of the BIN file", {"0:0:0", "0:3:25"}, CdExtract::kBadToc},
      {"a sound sheet", {"0:0:0", "0:1:0", "0:3:0"}, 0},
  };
  // 250 sectors of one repeated byte; each case places its tracks within it or beyond it.
  testsupport::writeFile(root() + "disc.bin", std::string(250 * kSectorBytes, '\x11'));
  SetDrives({{"E:", root() + "disc.cue"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    for (size_t t = 0; t < c.indexes.size(); ++t)
      cue += "  TRACK 0" + std::to_string(t + 1) + " AUDIO\n    INDEX 1 " + c.indexes[t] + "\n";
    testsupport::writeFile(root() + "disc.cue", cue);
    CdExtract cd;
    EXPECT_EQ(cd.OpenDevice(1), c.opened);
    // A refused sheet yields no table of contents and no track files.
    EXPECT_EQ(ReadDriveToc("E:").has_value(), c.opened == 0);
    EXPECT_EQ(AudioTrackFiles("E:").size(), c.opened == 0 ? c.indexes.size() : 0u);
    if (c.opened != 0) {
      EXPECT_EQ(cd.GetTrackCount(), 0);
      EXPECT_EQ(cd.GetTrackLength(2), 0);
      EXPECT_NE(cd.PlayTrack("E:", 1, 0, -1), 0);
      EXPECT_EQ(Rip(cd, 1, out() + "x.wav").events, std::vector<std::string>{"error 703"});
    } else {
      // The sound sheet's last track runs from sector 225 (0:3:0) to the BIN's end at 250: 25
      // sectors, so 333 ms.
      EXPECT_EQ(cd.GetTrackLength(3), 25 * 1000 / 75);
    }
  }
  EXPECT_TRUE(filesIn(out()).empty());
}
