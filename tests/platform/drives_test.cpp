#include "platform/drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

#include "platform/atomic_file.h"

#include "support/cd_image.h"
#include "support/test_env.h"
#include "support/wav_writer.h"

using namespace platform;
using testsupport::DataTrack;
using testsupport::SetDrives;
using testsupport::TempEnv;
using testsupport::TemporaryFolderSet;
using testsupport::WriteCdImage;

class DrivesTest : public TempEnv {};

Toc TocOf(std::vector<int32_t> starts, int32_t leadOut) {
  Toc toc;
  for (size_t i = 0; i < starts.size(); ++i) toc.tracks.push_back({static_cast<int>(i) + 1, starts[i], true});
  toc.leadOut = leadOut;
  return toc;
}

TEST(WindowsCdIdTest, SumsTheStartAddressesAndAddsTheLengthForShortDiscs) {
  struct Case {
    std::vector<int32_t> starts;
    int32_t leadOut;
    const char* id;
  } cases[] = {
      // 0x200 + 0x600, plus track 1's F (0) and the length 525.
      {{0, 300}, 525, "A0D"},
      // One track at 00:02:00 of 1000 frames: 0x200 + 1000.
      {{0}, 1000, "5E8"},
      // One track at LBA 33 (00:02:33) of 967 frames: 0x221 + 967, no extra F.
      {{33}, 1000, "5E8"},
      // One track at LBA 4574 (01:02:74) of 75 frames: 0x1024A + 75.
      {{4574}, 4649, "10295"},
      // A first track at LBA 33: 0x221 (00:02:33) + 0x719 (00:07:25), F = 33 once more, 867 long.
      {{33, 400}, 900, "CBE"},
      // Two tracks, the first at LBA 74 (00:02:74): 0x24A + 0x600 + F 74 + 451 long.
      {{74, 300}, 525, "A57"},
      // Three tracks: no length, no extra F. 150 -> 0x200, 4650 -> 1:02:00, 9150 -> 2:02:00.
      {{0, 4500, 9000}, 20000, "30600"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsCdId(TocOf(c.starts, c.leadOut)), c.id) << c.id;
  EXPECT_EQ(WindowsCdId(Toc{}), "");
}

TEST(DriveLetterOfTest, AcceptsRootsInEveryForm) {
  EXPECT_EQ(DriveLetterOf("e:"), "E:");
  EXPECT_EQ(DriveLetterOf("E:\\"), "E:");
  EXPECT_EQ(DriveLetterOf("E:/"), "E:");
  EXPECT_EQ(DriveLetterOf("E:\\Track01.cda"), "");
  EXPECT_EQ(DriveLetterOf("E"), "");
  EXPECT_EQ(DriveLetterOf("1:"), "");
}

TEST_F(DrivesTest, LettersAndTypesComeFromTheDrivesVariable) {
  setenv("CORVANE_DRIVES", "F:=/dev/sr1;e:=/tmp/disc.cue;C:=/dev/sr9;G:=;bad;E:=/dev/other", 1);
  EXPECT_EQ(DriveLetters(), (std::vector<std::string>{"C:", "E:", "F:"}));
  EXPECT_EQ(CdDriveLetters(), (std::vector<std::string>{"E:", "F:"}));
  EXPECT_EQ(DriveDevice("e:\\"), "/tmp/disc.cue");
  EXPECT_EQ(DriveDevice("F:"), "/dev/sr1");
  EXPECT_EQ(DriveDevice("C:"), "");
  EXPECT_EQ(GetDriveType("C:\\"), DriveType::Fixed);
  EXPECT_EQ(GetDriveType("E:"), DriveType::CdRom);
  EXPECT_EQ(GetDriveType("f:/"), DriveType::CdRom);
  EXPECT_EQ(GetDriveType("G:"), DriveType::NoRootDir);
  EXPECT_EQ(GetDriveType("/home"), DriveType::NoRootDir);
  setenv("CORVANE_DRIVES", "", 1);
  EXPECT_EQ(DriveLetters(), (std::vector<std::string>{"C:"}));
}

// A device or a whole disc names its drive's root; a track as the desktop
// names it (an address, or a file where the desktop mounts the disc) names
// that track, and only it.
TEST_F(DrivesTest, DeviceArgumentsMapToTheirDrivePaths) {
  testsupport::writeFile(root() + "sr2", "");
  std::filesystem::create_symlink(root() + "sr2", root() + "cdrom");
  SetDrives({{"E:", "/dev/sr0"}, {"F:", "/dev/sr1"}, {"G:", root() + "sr2"}});
  const std::string mounts = "/run/user/1000/gvfs/";
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/sr0", "E:\\"},
      {"cdda://sr1", "F:\\"},
      {"cdda://sr1/", "F:\\"},
      {"cdda:///dev/sr1", "F:\\"},
      {"cdda:///dev/sr1/", "F:\\"},
      {"cdda://sr0/Track%201.wav", "E:\\Track01.cda"},
      {"cdda://sr0/Track%2012.wav", "E:\\Track12.cda"},
      {"cdda://sr0/track%2003.WAV", "E:\\Track03.cda"},
      {"CDDA://sr0/Track%204.wav", "E:\\Track04.cda"},
      {"cdda:///dev/sr1/Track%202.wav", "F:\\Track02.cda"},
      {mounts + "cdda:host=sr0", "E:\\"},
      {mounts + "cdda:host=sr0/", "E:\\"},
      {mounts + "cdda:host=sr0/Track 1.wav", "E:\\Track01.cda"},
      {mounts + "cdda:host=sr1/Track 10.wav", "F:\\Track10.cda"},
      // Any other file of a disc is none of its tracks, and not the disc.
      {"cdda://sr0/notes.txt", ""},
      {"cdda://sr0/Track%20100.wav", ""},
      {"cdda://sr0/Track%200.wav", ""},
      {"cdda://sr0/Track%201.wav.part", ""},
      {"cdda://sr0/Track%", ""},
      {mounts + "cdda:host=sr0/sub/Track 1.wav", ""},
      {"/dev/sr2", ""},
      {"cdda://", ""},
      {"cdda:sr0", ""},
      {"cdda:///dev/", ""},
      {mounts + "cdda:host=sr9/Track 1.wav", ""},
      // A link to a drive's device names that drive.
      {root() + "cdrom", "G:\\"},
  };
  for (const auto& [argument, drivePath] : cases)
    EXPECT_EQ(DrivePathForDevice(argument), drivePath) << argument;
  EXPECT_TRUE(IsDesktopDiscPath(mounts + "cdda:host=sr0/Track 1.wav"));
  EXPECT_TRUE(IsDesktopDiscPath("cdda://sr0"));
  EXPECT_FALSE(IsDesktopDiscPath("/music/cdda:host=sr0/Track 1.wav"));
  EXPECT_FALSE(IsDesktopDiscPath("/dev/sr0"));
}

TEST_F(DrivesTest, ImagesReadLikeDrives) {
  auto plain = WriteCdImage(root(), "plain", {300, 225, 601});
  auto mixed = WriteCdImage(root(), "mixed", {500, 300, 301}, DataTrack::First);
  auto extra = WriteCdImage(root(), "extra", {400, 300, 700}, DataTrack::Last);
  SetDrives({{"E:", plain.cuePath}, {"F:", mixed.cuePath}, {"G:", extra.cuePath},
             {"H:", root() + "missing.cue"}});

  auto toc = ReadDriveToc("E:");
  ASSERT_TRUE(toc);
  EXPECT_EQ(toc->firstTrack, 1);
  ASSERT_EQ(toc->trackCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(toc->tracks[i].start, plain.starts[i]);
    EXPECT_TRUE(toc->tracks[i].audio);
  }
  EXPECT_EQ(toc->leadOut, 1126);
  EXPECT_EQ(toc->sectors(2), 601);

  EXPECT_EQ(AudioTrackFiles("E:\\"), (std::vector<std::string>{"Track01.cda", "Track02.cda", "Track03.cda"}));
  EXPECT_EQ(AudioTrackFiles("F:"), (std::vector<std::string>{"Track02.cda", "Track03.cda"}));
  EXPECT_EQ(AudioTrackFiles("G:"), (std::vector<std::string>{"Track01.cda", "Track02.cda"}));
  auto data = ReadDriveToc("F:");
  ASSERT_TRUE(data);
  EXPECT_FALSE(data->tracks[0].audio);
  EXPECT_TRUE(data->tracks[1].audio);

  EXPECT_FALSE(ReadDriveToc("H:"));
  EXPECT_TRUE(AudioTrackFiles("H:").empty());
  EXPECT_TRUE(AudioTrackFiles("C:").empty());
}

// A sheet is read as its writer meant it (a byte-order mark before it,
// keywords in lower case, tabs between words), and one that cannot be read
// says why, at once: a FILE line that names nothing or names a FIFO, and a
// sheet that needs a folder in a temporary folder that cannot hold one.
TEST_F(DrivesTest, ASheetIsReadAsItsWriterMeantItOrSaysWhyAtOnce) {
  const std::string tmp = root() + "tmp/";
  std::filesystem::create_directories(tmp);
  auto image = WriteCdImage(root(), "disc", {300, 225});
  const std::string body = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n";
  std::string lower = body;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(::mkfifo((root() + "fifo.bin").c_str(), 0600), 0);
  testsupport::writeFile(root() + "plain file", "");
  struct Case {
    const char* what;
    std::string sheet;
    std::string tmpdir;  // "" for the test's own
    std::string fault;   // "" for a disc of two tracks
  } cases[] = {
      {"a byte-order mark", "\xEF\xBB\xBF" "FILE \"disc.bin\" BINARY\r\n" + body, "", ""},
      {"lower case and a tab", "file\t\"disc.bin\" binary\n" + lower, "", ""},
      {"an unquoted name in lower case", "FILE disc.bin binary\n" + lower, "", ""},
      {"a FILE line that names nothing", "FILE \"\" BINARY\n" + body, "",
       root() + "sheet.cue: its FILE line names no file"},
      {"a FIFO", "FILE \"fifo.bin\" BINARY\n" + body, "", root() + "fifo.bin: not a regular file"},
      {"a folder", "FILE \"tmp\" BINARY\n" + body, "", root() + "tmp: not a regular file"},
      {"a temporary folder that is a file", "FILE \"disc.bin\" BINARY\n" + body, root() + "plain file",
       "The disc image needs a folder of its own in the temporary folder " + root() +
           "plain file: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolderSet temporary(c.tmpdir.empty() ? tmp : c.tmpdir);
    const std::string cue = root() + "sheet.cue";
    testsupport::writeFile(cue, c.sheet);
    // Opened on a thread of its own, so that a sheet that blocks fails the
    // test instead of stopping it: its FIFO then gets a writer, which ends
    // the wait.
    std::string fault;
    auto opened = std::async(std::launch::async, [&] {
      bool refused = false;
      return ReadToc(OpenDisc(cue, &fault), &refused);
    });
    if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "opening the image waits";
      const int writer = ::open((root() + "fifo.bin").c_str(), O_WRONLY | O_NONBLOCK);
      opened.wait();
      ::close(writer);
    }
    const std::optional<Toc> toc = opened.get();
    EXPECT_EQ(fault, c.fault);
    if (c.fault.empty()) {
      EXPECT_TRUE(toc) << "the sheet is read";
      EXPECT_EQ(toc ? toc->trackCount() : 0, 2);
      EXPECT_EQ(toc ? toc->leadOut : 0, 525);
    } else {
      EXPECT_FALSE(toc);
    }
    EXPECT_TRUE(testsupport::filesIn(tmp).empty()) << "nothing is left in the temporary folder";
  }
}

// What becomes of a sheet's paths once it has been read and checked is no
// matter: the disc is the one that was checked, read from the sheet's bytes
// as they were read and from the file as it was opened, whether another
// image or a FIFO, which would never end the wait of a reader, takes the
// sheet's and its file's names meanwhile.
TEST_F(DrivesTest, TheImageOpenedIsTheOneChecked) {
  const std::string tmp = root() + "tmp/";
  std::filesystem::create_directories(tmp);
  TemporaryFolderSet temporary(tmp);
  struct Case {
    const char* what;
    bool fifo;  // FIFOs take the names, else another image's sheet and file
  } cases[] = {{"another image", false}, {"FIFOs", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root() + "att");
    auto image = WriteCdImage(root() + "att", "disc", {300, 225});
    auto other = WriteCdImage(root() + "att", "other", {100});
    setAfterCheckingImage([&](const std::string& cue) {
      for (const std::string& path : {cue, image.binPath}) {
        const std::string from = c.fifo ? path + ".fifo" : path == cue ? other.cuePath : other.binPath;
        if (c.fifo) ASSERT_EQ(::mkfifo(from.c_str(), 0600), 0);
        ASSERT_EQ(::rename(from.c_str(), path.c_str()), 0);
      }
    });
    std::string fault;
    auto opened = std::async(std::launch::async, [&] {
      bool refused = false;
      return ReadToc(OpenDisc(image.cuePath, &fault), &refused);
    });
    if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "opening the image waits";
      for (const std::string& fifo : {image.cuePath, image.binPath}) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
      }
      opened.wait();
    }
    setAfterCheckingImage(nullptr);
    const std::optional<Toc> toc = opened.get();
    EXPECT_EQ(fault, "");
    ASSERT_TRUE(toc) << "the sheet that was checked is read";
    EXPECT_EQ(toc->trackCount(), 2);
    EXPECT_EQ(toc->leadOut, 525);
    EXPECT_TRUE(testsupport::filesIn(tmp).empty()) << "nothing is left in the temporary folder";
  }
}

// A FILE line means what the sheet's writer meant: an absolute name as it
// stands, a relative one from the sheet's folder as the system reads it
// ("../" leaves the folder a link leads to), and a file of the type it gives:
// BINARY (or no type), MOTOROLA, or WAVE, whose sound is its data chunk
// wherever that lies, the chunks around it no part of the disc. A sheet whose
// tracks lie in files of their own is told at once, with the reason, and so
// is a file of any other type, or a WAVE file of anything but CD sound; one
// that names its one file again is read.
TEST_F(DrivesTest, AFileLineNamesTheFileItsWriterMeant) {
  const std::string tmp = root() + "tmp/";
  std::filesystem::create_directories(tmp);
  TemporaryFolderSet temporary(tmp);
  auto image = WriteCdImage(root() + "img", "e", {300, 225});
  // Decoys where a name read the wrong way would lead: images of one track.
  WriteCdImage(root() + "cue", "e", {100});
  WriteCdImage(root() + "cue/img", "e", {100});
  std::filesystem::create_directories(root() + "deep/sheets");
  std::filesystem::copy_file(image.binPath, root() + "deep/e.bin");
  std::filesystem::create_directory_symlink(root() + "img", root() + "cue/link");
  std::filesystem::create_directory_symlink(root() + "deep/sheets", root() + "cue/linked");
  std::filesystem::copy_file(image.binPath, root() + "img/f.bin");
  // The same sound as the other types hold it: a WAV file with chunks before
  // its data and one after it, longer than a sector, which a disc read to the
  // end of the file would take for one more; the samples big-endian.
  using testsupport::riffChunk;
  testsupport::writeFile(
      root() + "img/e.wav",
      testsupport::ImageAsWave(
          image, riffChunk("LIST", "INFOISFT" + std::string(90, 'x')) + riffChunk("fact", "1234"),
          riffChunk("LIST", std::string(5000, 'y'))));
  testsupport::writeFile(root() + "img/m.bin", testsupport::ImageAsBigEndian(image));
  // Files a sheet may name that hold no CD sound.
  const std::string audio = testsupport::AudioBytes(1, 300);
  testsupport::writeFile(root() + "img/f.flac", std::string("fLaC\0\0\0\x22", 8) + audio);
  testsupport::writeFile(root() + "img/8bit.wav", testsupport::wavBytes(audio, 2, 44100, 8));
  testsupport::writeFile(root() + "img/mono.wav", testsupport::wavBytes(audio, 1, 44100, 16));
  testsupport::writeFile(root() + "img/48k.wav", testsupport::wavBytes(audio, 2, 48000, 16));
  testsupport::writeFile(
      root() + "img/mp3.wav",
      testsupport::riffWave(riffChunk("fmt ", testsupport::fmtPayload(0x55, 2, 44100, 0)) +
                            riffChunk("data", audio)));
  const std::string body = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n";
  const std::string perTrack = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                               "FILE \"f.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
  const std::string sameTwice = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                "FILE \"./e.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n";
  const std::string img = root() + "img/";
  const std::string cdSound = ", and a disc image is read from 44,100 Hz, 16 Bit, Stereo PCM sound only";
  const std::string notAType =
      ", and a disc image is read from a file of type BINARY, MOTOROLA or WAVE only";
  struct Case {
    const char* what;
    std::string cue;    // the sheet's path
    std::string name;   // what its first FILE line names
    std::string type;   // the type that line gives
    std::string fault;  // "" for the disc of two tracks
    std::string rest;   // the sheet after that line; "" for the two tracks in the one file
  } cases[] = {
      {"an absolute name", root() + "cue/sheet.cue", image.binPath, "BINARY", ""},
      {"a relative name", img + "sheet.cue", "e.bin", "BINARY", ""},
      {"a name in the folder above", root() + "cue/sheet.cue", "../img/e.bin", "BINARY", ""},
      {"a name through a link", root() + "cue/sheet.cue", "link/e.bin", "BINARY", ""},
      {"a name above a folder a link leads to", root() + "cue/linked/sheet.cue", "../e.bin",
       "BINARY", ""},
      {"a file for each track", img + "sheet.cue", "e.bin", "BINARY",
       img + "sheet.cue: its tracks lie in more than one file, and a disc image is read from "
             "one file only",
       perTrack},
      {"one file named twice", img + "sheet.cue", "e.bin", "BINARY", "", sameTwice},
      {"no type", img + "sheet.cue", "e.wav", "", img + "sheet.cue: its FILE line gives no type" + notAType},
      {"a WAV file with chunks around its data", img + "sheet.cue", "e.wav", "WAVE", ""},
      {"that WAV file by its absolute name, the type in lower case", root() + "cue/sheet.cue",
       img + "e.wav", "wave", ""},
      {"big-endian samples", img + "sheet.cue", "m.bin", "MOTOROLA", ""},
      {"FLAC under WAVE", img + "sheet.cue", "f.flac", "WAVE",
       img + "f.flac: its FILE line says WAVE, and it is no WAV file. It is not a RIFF WAVE file."},
      {"an 8-bit WAV file", img + "sheet.cue", "8bit.wav", "WAVE",
       img + "8bit.wav: its sound is 44,100 Hz, 8 Bit, Stereo" + cdSound},
      {"a mono WAV file", img + "sheet.cue", "mono.wav", "WAVE",
       img + "mono.wav: its sound is 44,100 Hz, 16 Bit, Mono" + cdSound},
      {"a WAV file at 48 kHz", img + "sheet.cue", "48k.wav", "WAVE",
       img + "48k.wav: its sound is 48,000 Hz, 16 Bit, Stereo" + cdSound},
      {"MP3 sound in a WAV file", img + "sheet.cue", "mp3.wav", "WAVE",
       img + "mp3.wav: its sound is not PCM (format 85)" + cdSound},
      {"an unknown type", img + "sheet.cue", "f.flac", "FLAC",
       img + "sheet.cue: its FILE line gives the type FLAC" + notAType},
      {"AIFF", img + "sheet.cue", "e.bin", "AIFF",
       img + "sheet.cue: its FILE line gives the type AIFF" + notAType},
      {"MP3", img + "sheet.cue", "e.bin", "MP3",
       img + "sheet.cue: its FILE line gives the type MP3" + notAType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::writeFile(c.cue, "FILE \"" + c.name + "\" " + c.type + "\n" +
                                      (c.rest.empty() ? body : c.rest));
    std::string fault;
    bool refused = false;
    const std::optional<Toc> toc = ReadToc(OpenDisc(c.cue, &fault), &refused);
    EXPECT_EQ(fault, c.fault);
    if (c.fault.empty()) {
      EXPECT_EQ(toc ? toc->trackCount() : 0, 2);
      EXPECT_EQ(toc ? toc->leadOut : 0, 525) << "read from the file the sheet names";
    } else {
      EXPECT_FALSE(toc);
    }
    std::filesystem::remove(c.cue);
    EXPECT_TRUE(testsupport::filesIn(tmp).empty()) << "nothing is left in the temporary folder";
  }
}

// The private folder that a killed process left in the temporary folder is
// swept at the next start, as any temporary is.
TEST_F(DrivesTest, ThePrivateFolderOfAKilledProcessIsSwept) {
  const std::string tmp = root() + "tmp/";
  std::filesystem::create_directories(tmp);
  TemporaryFolderSet temporary(tmp);
  auto image = WriteCdImage(root(), "disc", {300});
  testsupport::RenameImageData(image, "image data.bin");
  const pid_t killed = ::fork();
  if (killed == 0) {
    CdioHandle disc = OpenDisc(image.cuePath);
    ::_exit(disc && std::filesystem::exists(tmp) && !testsupport::filesIn(tmp).empty() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it had its folder open";
  ASSERT_EQ(testsupport::filesIn(tmp).size(), 1u);
  platform::removeRecordedTemporaries();
  EXPECT_TRUE(testsupport::filesIn(tmp).empty());
  EXPECT_TRUE(std::filesystem::exists(image.binPath)) << "the image stays";
}
