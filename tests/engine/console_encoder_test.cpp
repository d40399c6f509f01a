#include "engine/console_encoder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>

#include "common/handover.h"
#include "engine/frmLame.h"
#include "engine/settings_values.h"
#include "engine_fixture.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "support/encoder_choice.h"
#include "support/file_size_limit.h"
#include "support/wav_writer.h"
#include "tagging/id3.h"
#include "tagging/mp3info.h"
#include "tagging/tag_choices.h"

using namespace corvane;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

// Lines as lame 3.100 and oggenc 1.4.2 write them through a pipe, cut at CR
// and LF as the runner cuts them.
TEST(ReadProgress, ReadsThePercentagesOfRealEncoderLines) {
  struct Case {
    const char* line;
    bool ogg;
    std::optional<ProgressReading> reading;
  } cases[] = {
      {"    Frame          |  CPU time/estim | REAL time/estim | play/CPU |    ETA ", false,
       std::nullopt},
      {"     0/       ( 0%)|    0:00/     :  |    0:00/     :  |         x|     :  ", false,
       ProgressReading{"0", 1, false}},
      {"   200/2298   ( 9%)|    0:00/    0:00|    0:00/    0:00|   84.202x|    0:00 ", false,
       ProgressReading{"9", 9, true}},
      {"   300/767    (39%)|    0:00/    0:00|    0:00/    0:00|   113.14x|    0:00 ", false,
       ProgressReading{"39", 39, true}},
      // At the end "100" stands before the "%": its last two digits are read.
      {"   767/767   (100%)|    0:00/    0:00|    0:00/    0:00|   120.74x|    0:00 ", false,
       ProgressReading{"00", 1, false}},
      {"   kbps        MS  %     long switch short %\x1b[K", false, ProgressReading{"", 1, false}},
      {"Writing LAME Tag...done", false, std::nullopt},
      {"Opening with wav module: WAV file reader", true, std::nullopt},
      {"\t[  4.8%] [ 0m00s remaining] | ", true, ProgressReading{"4.8", 5, true}},
      {"\t[ 45.3%] [ 0m01s remaining] / ", true, ProgressReading{"45.3", 45, true}},
      {"\t[ 97.6%] [ 0m00s remaining] | ", true, ProgressReading{"97.6", 98, true}},
      {"\t[  0.4%] [ 0m09s remaining] - ", true, ProgressReading{"0.4", 1, true}},
      // An Ogg "%" too early for a number: the next one counts, else none.
      {"5% of [ 12.5%]", true, ProgressReading{"12.5", 12, true}},
      {"x% done", true, std::nullopt},
      // Four characters or fewer are no reading, "%" or not.
      {"(9%)", false, std::nullopt},
      {"9.5%", true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readProgress(c.line, c.ogg), c.reading) << c.line;
}

// What lame 3.100 writes to a pipe when TERM names a terminal, and other
// terminal control sequences: none of them reaches the output window.
TEST(OutputWindowText, DropsTerminalControlSequences) {
  const std::pair<std::string, std::string> cases[] = {
      {"   kbps      %     %\x1b[K\n    0.0           \x1b[K\x1b[A\x1b[A\x1b[A\r   116/116   (100%)|",
       "   kbps      %     %\n    0.0           \n   116/116   (100%)|"},
      {"\x1b[1;31mred\x1b[0m plain", "red plain"},
      {"\x1b]0;title\abody\x1b]2;other\x1b\\ end", "body end"},
      {"\x1b(Bcharset \x1b" "7saved\x1b" "8", "charset saved"},
      {"bell\a back\b nul", "bell back nul"},
      {"CR LF\r\nlone CR\rLF\n\ttab", "CR LF\nlone CR\nLF\n\ttab"},
      {"caf\xc3\xa9 \xe9", "caf\xc3\xa9 \xe9"},
      // Cut short: what follows is not swallowed.
      {"cut\x1b[12\nnext\x1b", "cut\nnext"},
      {"unended \x1b]0;title", "unended "},
  };
  for (const auto& [output, shown] : cases)
    EXPECT_EQ(OutputWindowText(output), shown) << testing::PrintToString(output);
}

// Whatever the row and the switches, the encoder is told its output file:
// oggenc by "-o" before and after the switches, LAME by the last word.
TEST(EncoderArguments, NameTheOutputAsTheProgramTakesItWhateverTheSwitches) {
  const std::string in = "/music/b.wav", out = "/out/.corvane-tmp-1";
  using Words = std::vector<std::string>;
  struct Case {
    std::string program, options;
    std::optional<Words> words;  // the arguments after the program
    std::string refused = {};
  } cases[] = {
      // LAME with the switches of each of its modes, and typed ones.
      {"lame", "", Words{in, out}},
      {"lame", "-p -h -m j -b 128", Words{"-p", "-h", "-m", "j", "-b", "128", in, out}},
      {"lame", "-m s -V 4 -b 32 -B 320",
       Words{"-m", "s", "-V", "4", "-b", "32", "-B", "320", in, out}},
      {"lame", " --tt \"My Title\" -b 64 ", Words{"--tt", "My Title", "-b", "64", in, out}},
      // Ogg Vorbis switches left from the other row: LAME refuses them itself.
      {"lame.exe", "--downmix -q 5", Words{"--downmix", "-q", "5", in, out}},
      // A file name among the switches is a third file, which LAME refuses.
      {"lame", "extra.wav", Words{"extra.wav", in, out}},
      // With these LAME names its outputs itself, beside each input.
      {"lame", "--nogap", std::nullopt, "--nogap"},
      {"/usr/bin/lame", "-b 64 --NoGapOut /music", std::nullopt, "--NoGapOut"},
      // oggenc, by quality and by bit rates.
      {"oggenc", "", Words{"-o", out, "-o", out, in}},
      {"oggenc.exe", "--downmix -q 5", Words{"-o", out, "--downmix", "-q", "5", "-o", out, in}},
      {"oggenc", "-b 128 -M 192", Words{"-o", out, "-b", "128", "-M", "192", "-o", out, in}},
      // LAME's switches left from the other row (the run that wrote b.ogg
      // beside its source): the output is still named.
      {"/usr/bin/OGGENC", "-m s -b 32", Words{"-o", out, "-m", "s", "-b", "32", "-o", out, in}},
      // Typed switches that end the switches, take the next word or name
      // another output: the first "-o" stands, or the last wins.
      {"oggenc", "--", Words{"-o", out, "--", "-o", out, in}},
      {"oggenc", "-q", Words{"-o", out, "-q", "-o", out, in}},
      {"oggenc", "-o /music/b.ogg -n %f.ogg",
       Words{"-o", out, "-o", "/music/b.ogg", "-n", "%f.ogg", "-o", out, in}},
      {"oggenc", "--nogap", Words{"-o", out, "--nogap", "-o", out, in}},
  };
  for (const Case& c : cases) {
    std::string refused;
    const auto command = EncoderArguments(c.program, c.options, in, out, &refused);
    SCOPED_TRACE(c.program + " " + c.options);
    if (!c.words) {
      EXPECT_FALSE(command);
      EXPECT_EQ(refused, c.refused);
      continue;
    }
    ASSERT_TRUE(command);
    EXPECT_EQ(command->front(), c.program);
    EXPECT_EQ(Words(command->begin() + 1, command->end()), *c.words);
  }
  // Files given relative are made absolute, so neither reads as a switch.
  const auto relative = EncoderArguments("oggenc", "", "-b.wav", "out.ogg");
  ASSERT_TRUE(relative);
  const std::string here = fs::current_path().string() + "/";
  EXPECT_EQ(*relative,
            (Words{"oggenc", "-o", here + "out.ogg", "-o", here + "out.ogg", here + "-b.wav"}));
}

std::vector<std::string> linesOf(const std::string& path) { return platform::readTextLines(path); }

// Whole runs whose encoder is lame or oggenc. Every finished file goes into
// the run's M3U list, so the list shows what the run recorded.
class ConsoleEncodeTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    encoderChosen();
    window();
    tagChoices() = TagChoices{};
    settings().OutputFolder = out;
    settings().MakePlayList = true;
    run().PlayListPath = playList();
    // The bars as the shown window sets them up.
    run().ProgressFullWidth = frmEncoder::kBarWidth;
    run().StagesPerJob = 1;
  }

  void TearDown() override {
    if (frmLameLoaded()) delete &frmLame();
    tagChoices() = TagChoices{};
    RunFixture::TearDown();
  }

  std::string playList() { return root() + "run.m3u"; }
  std::vector<std::string> listed() { return linesOf(playList()); }

  void useLame(const std::string& options) { testsupport::useConsoleEncoder(false, options); }
  void useOgg(const std::string& options) { testsupport::useConsoleEncoder(true, options); }

  // A stereo 44.1 kHz WAV file of two tones.
  std::string makeWav(const std::string& path, double seconds = 1.0) {
    return testsupport::writeToneWav(path, seconds);
  }

  // A stand-in program in AppFolder, found before the real one.
  void fakeProgram(const std::string& name, const std::string& script) {
    const std::string path = appFolder() + name;
    writeFile(path, "#!/bin/sh\n" + script);
    chmod(path.c_str(), 0755);
  }

  // Runs the files as the jobs of one run and waits for its end, the run line
  // saying `end`, noting the widest bars seen on the way.
  bool runJobs(const std::vector<std::string>& sources, int kind = kJobFile,
               const QString& end = " Ripping/Encoding FINISHED") {
    fs::remove(playList());
    widestItem = widestTotal = 0;
    startJobs(sources, kind);
    return waitFor([this, &end] {
      widestItem = std::max(widestItem, run().ItemProgressWidth);
      widestTotal = std::max(widestTotal, run().TotalProgressWidth);
      return !run().RunBusy && window().lbFileTotal->text() == end;
    });
  }

  // Runs the files as the jobs of one run, which a failure stops; waits for
  // its end.
  bool runJobsUntilStopped(const std::vector<std::string>& sources, const std::string& reason) {
    fs::remove(playList());
    startJobs(sources);
    return waitFor([&] {
      return !run().RunBusy && !run().EncodeRunning &&
             window().lbFileTotal->text().toStdString() == " Ripping/Encoding STOPPED: " + reason;
    });
  }

  TrackTag tagOf(const std::string& file, const std::string& title, int16_t track) {
    TrackTag t;
    t.FileName = file;
    t.Title = title;
    t.Artist = "Ann";
    t.Album = "Blue";
    t.Year = "2001";
    t.Genre = 17;
    t.TrackPos = track;
    return t;
  }

  // Tags written by the run itself, the files handed to the player too (a
  // stand-in that only leaves a mark that it ran).
  void tagsOn() {
    settings().TagFiles = true;
    settings().TagInternally = true;
    settings().HandToPlayer = true;
    tagChoices().Action = TagAction::TagOnly;
    tables().trackTags = {tagOf("one.wav", "First", 1), tagOf("two.wav", "Second", 2)};
    fakeProgram("tovrplat", "touch \"$0.ran\"\n");
  }

  // The bars moved while the files were encoded: the item's bar within its
  // width, the run's past its half during the second of two jobs.
  void expectProgressShown() {
    const int full = run().ProgressFullWidth;
    EXPECT_GT(widestItem, 0);
    EXPECT_LE(widestItem, full);
    EXPECT_GT(widestTotal, full / 2);
    EXPECT_LE(widestTotal, full);
  }

  int widestItem = 0, widestTotal = 0;
};

TEST_F(ConsoleEncodeTest, TwoWavFilesThroughLameBecomeTaggedMp3Files) {
  useLame(" -b 128 -m j ");
  tagsOn();
  const std::string one = makeWav(root() + "one.wav", 6), two = makeWav(root() + "two.wav", 8);
  ASSERT_TRUE(runJobs({one, two}));

  const std::vector<std::string> made{out + "one.mp3", out + "two.mp3"};
  EXPECT_EQ(listed(), made);
  EXPECT_EQ(linesOf(appFolder() + "plist.dat"), made);
  const struct {
    std::string path, title;
    int16_t track;
  } expected[] = {{made[0], "First", 1}, {made[1], "Second", 2}};
  for (const auto& e : expected) {
    GetMP3Info(e.path);
    EXPECT_TRUE(mp3().Mp3Valid) << e.path;
    EXPECT_EQ(mp3().Mp3BitRateText.substr(0, 3), "128");
    ClearId3Tag();
    ReadID3v1Tag(e.path);
    EXPECT_EQ(Trimmed(tables().id3Tag.Title), e.title);
    EXPECT_EQ(Trimmed(tables().id3Tag.Artist), "Ann");
    EXPECT_EQ(Trimmed(tables().id3Tag.Album), "Blue");
    EXPECT_EQ(tables().id3Tag.TrackPos, e.track);
    EXPECT_EQ(tables().id3Tag.Genre, 17);
    // The EXT block stands before the TAG block at the end of the file.
    const std::string bytes = readFile(e.path);
    EXPECT_EQ(bytes.substr(bytes.size() - 256, 3), "EXT");
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
  }
  EXPECT_EQ(encoder().EncoderOptions, "-b 128 -m j");  // trimmed in place
  EXPECT_TRUE(fs::exists(one));                        // not asked to delete
  EXPECT_TRUE(fs::exists(two));
  EXPECT_FALSE(run().EncodeRunning);
  EXPECT_TRUE(window().lblEncode->text().isEmpty());
  EXPECT_TRUE(window().mnuEnc->isEnabled());
  expectProgressShown();
  EXPECT_FALSE(frmLameLoaded());
  EXPECT_TRUE(waitFor([this] { return fs::exists(appFolder() + "tovrplat.ran"); }));
}

TEST_F(ConsoleEncodeTest, TwoWavFilesThroughOggencGetVorbisComments) {
  useOgg("-q 3");
  tagsOn();
  const std::string one = makeWav(root() + "one.wav", 6), two = makeWav(root() + "two.wav", 8);
  ASSERT_TRUE(runJobs({one, two}));

  const std::vector<std::string> made{out + "one.ogg", out + "two.ogg"};
  EXPECT_EQ(listed(), made);
  EXPECT_EQ(linesOf(appFolder() + "plist.dat"), made);
  const struct {
    std::string path, title, track;
  } expected[] = {{made[0], "First", "1"}, {made[1], "Second", "2"}};
  for (const auto& e : expected) {
    const platform::ConsoleResult r = platform::runAndCapture("vorbiscomment", {"-l", e.path});
    ASSERT_TRUE(r.succeeded()) << r.output;
    for (const std::string& line : {"TITLE=" + e.title, std::string("ARTIST=Ann"),
                                    std::string("ALBUM=Blue"), std::string("DATE=2001"),
                                    "TRACKNUMBER=" + e.track})
      EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << e.path << ": " << line;
  }
  expectProgressShown();
}

TEST_F(ConsoleEncodeTest, ASourceRippedForTheEncoderOrAskedForIsDeletedAfterItsEncode) {
  useLame("-b 64");
  testsupport::FakeSourceDialog source;
  struct Case {
    int deleteWave;
    bool ripToEncoder;
    int kind;
    bool deleted;
  } cases[] = {
      {0, false, kJobFile, false},
      {1, false, kJobFile, true},
      {0, true, kJobCdTrack, true},
      // The job's own kind decides, not what an earlier job left behind.
      {0, true, kJobFile, false},
  };
  for (const Case& c : cases) {
    fs::remove(out + "one.mp3");
    const std::string wav = makeWav(root() + "one.wav");
    source.deleteWave = c.deleteWave;
    settings().RipToEncoder = c.ripToEncoder;
    ASSERT_TRUE(runJobs({wav}, c.kind));
    EXPECT_EQ(listed(), std::vector<std::string>{out + "one.mp3"});
    EXPECT_EQ(!fs::exists(wav), c.deleted) << c.deleteWave << c.ripToEncoder << c.kind;
  }
}

// A source moved away while it was encoded, with "Delete wav after Encode"
// on: the delete that follows the encode finds nothing under the source's
// name and takes nothing else, whatever its name would match as a pattern.
TEST_F(ConsoleEncodeTest, ASourceMovedAwayWhileEncodedTakesNothingElseWithIt) {
  useLame("-b 64");
  testsupport::FakeSourceDialog source;
  source.deleteWave = 1;
  const std::string music = root() + "music/", moved = root() + "moved.wav";
  const std::string src = makeWav(music + "Who?.wav");
  for (const char* other : {"Whox.wav", "Who1.wav", "WhoZ.wav/in.wav"}) writeFile(music + other, other);
  platform::setBeforePlacing([&](const std::string&) {
    std::error_code ec;
    if (fs::exists(src, ec)) fs::rename(src, moved, ec);
  });
  const bool finished = runJobs({src});
  platform::setBeforePlacing(nullptr);
  ASSERT_TRUE(finished);
  EXPECT_EQ(listed(), std::vector<std::string>{out + "Who?.mp3"});
  EXPECT_EQ(testsupport::filesIn(music), (std::vector<std::string>{"Who1.wav", "WhoZ.wav", "Whox.wav"}));
  EXPECT_EQ(readFile(music + "WhoZ.wav/in.wav"), "WhoZ.wav/in.wav");
  EXPECT_TRUE(fs::exists(moved));
}

// A folder made in the place of a source moved away while it was encoded is
// no source: the delete that follows the encode leaves it with all it holds,
// and the failure line tells why the source was not deleted.
TEST_F(ConsoleEncodeTest, AFolderInAMovedSourcesPlaceStaysWithAllItHolds) {
  useLame("-b 64");
  testsupport::FakeSourceDialog source;
  source.deleteWave = 1;
  const std::string music = root() + "music/", moved = root() + "moved.wav";
  const std::string src = makeWav(music + "song.wav");
  platform::setBeforePlacing([&](const std::string&) {
    std::error_code ec;
    if (fs::is_regular_file(src, ec)) {
      fs::rename(src, moved, ec);
      writeFile(src + "/precious.txt", "precious");
    }
  });
  const bool finished = runJobs({src}, kJobFile, " Ripping/Encoding FINISHED with failures");
  platform::setBeforePlacing(nullptr);
  ASSERT_TRUE(finished);
  EXPECT_EQ(listed(), std::vector<std::string>{out + "song.mp3"});
  EXPECT_EQ(readFile(src + "/precious.txt"), "precious");
  EXPECT_EQ(window().lblError->text().toStdString(), "Cannot delete song.wav: Is a directory");
  EXPECT_TRUE(fs::exists(moved));
}

// A failing encoder stops the run: the jobs stay listed, and the program stays
// open with the encoder's output in view, also when it was to close when done.
TEST_F(ConsoleEncodeTest, AFailingEncoderShowsItsOutputAndStopsTheRun) {
  testsupport::FakeSourceDialog source;
  source.deleteWave = 1;
  settings().CloseAtEnd = true;
  struct Case {
    bool ogg;
    std::string options;
    uint16_t channels;  // of the source's PCM samples; Vorbis takes at most 255
    std::string errorStart;
  } cases[] = {
      {false, "--bogus", 2, platform::ProgramPath("lame") + ": unrecognized option --bogus"},
      {true, "", 300, "Encoder Error: exit status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    c.ogg ? useOgg(c.options) : useLame(c.options);
    const std::string src = root() + "one.wav", two = makeWav(root() + "two.wav");
    writeFile(src, testsupport::wavBytes(std::string(c.channels * 2 * 100, '\0'), c.channels));
    ASSERT_TRUE(runJobsUntilStopped({src, two}, "encoder error"));
    EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + src, "1 " + two}));
    EXPECT_FALSE(run().CloseRequested);
    EXPECT_TRUE(EncoderLoaded());

    ASSERT_TRUE(frmLameLoaded());
    EXPECT_TRUE(frmLame().isVisible());
    EXPECT_EQ(frmLame().windowTitle().toStdString(), encoder().EncoderExe + " Encoder output");
    const std::string text = frmLame().txtLame->toPlainText().toStdString();
    const std::string head = "Encoder Error\nEncoding " + src + "\nError = " + c.errorStart;
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_TRUE(fs::exists(src));
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(testsupport::filesIn(out).empty());
    frmLame().close();
    EXPECT_TRUE(frmLame().txtLame->toPlainText().isEmpty());
  }
}

TEST_F(ConsoleEncodeTest, AnEncoderThatEndsBadlyAfterAGoodStartFails) {
  useLame("");
  struct Case {
    std::string script, error;
    std::string shown;  // the error as the output window shows it
    // The source's name, as it is and as the window shows it (a name that is
    // not UTF-8 as the lists show it).
    std::string name = "one", shownName = "one";
  } cases[] = {
      {"echo '    Frame  |'; echo '  10/20 (50%)|'; printf 'disk full\\033[K\\n' >&2; exit 3",
       "Encoder Error: exit status 3\r\ndisk full\x1b[K", "Encoder Error: exit status 3\ndisk full"},
      {"echo '    Frame  |'; kill -9 $$", "Encoder Error: ended by a signal\r\nFrame  |",
       "Encoder Error: ended by a signal\nFrame  |"},
      {"echo '    Frame  |'; exit 0", "Encoder Error: no output file " + out + "one.mp3",
       "Encoder Error: no output file " + out + "one.mp3"},
      // The file it could not write goes by the output's name, not the
      // hidden one it was given.
      {"echo '    Frame  |'; for last; do :; done; echo \"Can't init outfile '$last'\"; exit 1",
       "Encoder Error: exit status 1\r\nCan't init outfile '" + out + "one.mp3'",
       "Encoder Error: exit status 1\nCan't init outfile '" + out + "one.mp3'"},
      {"echo '    Frame  |'; for last; do :; done; echo \"Can't init outfile '$last'\"; exit 1",
       "Encoder Error: exit status 1\r\nCan't init outfile '" + out + "\xE9t\xE9.mp3'",
       "Encoder Error: exit status 1\nCan't init outfile '" + out + "\xC3\xA9t\xC3\xA9.mp3'",
       "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    fakeProgram("lame", c.script);
    const std::string src = makeWav(root() + c.name + ".wav");
    ASSERT_TRUE(runJobsUntilStopped({src}, "encoder error"));
    EXPECT_FALSE(run().EncodeOk);
    EXPECT_EQ(run().EncoderErrorText, c.error);
    EXPECT_EQ(frmLame().txtLame->toPlainText().toStdString(),
              "Encoder Error\nEncoding " + root() + c.shownName + ".wav\nError = " + c.shown);
    EXPECT_TRUE(fs::exists(src));
    EXPECT_TRUE(listed().empty());
  }
}

// An encoder that ends with exit status 0 and writes no file, or an empty
// one, or leaves something else under its output's name, is told as making
// none, by what it left, whatever it printed on the way or whether it
// printed at all; its source stays, also when it was to be deleted, and
// nothing it left stays in the output folder.
TEST_F(ConsoleEncodeTest, AnEncoderThatWritesNoFileIsToldAsMakingNone) {
  const std::string big = root() + "big.bin";
  writeFile(big, std::string(48 * 1024, 'b'));
  struct Case {
    const char* name;
    bool ogg;
    std::string script;
    const char* error;  // what the error says of the output
  } cases[] = {
      {"lame, silent", false, "exit 0", "no output file "},
      {"lame, blank lines only", false, "echo; echo '  '; exit 0", "no output file "},
      {"oggenc, silent", true, "exit 0", "no output file "},
      {"lame, an empty file", false, "for last; do :; done; : > \"$last\"; exit 0",
       "empty output file "},
      {"oggenc, an empty file", true,
       "while [ \"$1\" != -o ]; do shift; done; : > \"$2\"; exit 0", "empty output file "},
      {"lame, another name", false,
       "for last; do :; done; printf sound > \"$last.mp3\"; exit 0", "no output file "},
      {"lame, a folder under its name", false,
       "for last; do :; done; mkdir \"$last\"; printf sound > \"$last/inside\"; exit 0",
       "the output is not a file "},
      {"oggenc, a link to a file of 48 KB under its name", true,
       "while [ \"$1\" != -o ]; do shift; done; ln -s '" + big + "' \"$2\"; exit 0",
       "the output is not a file "},
  };
  testsupport::FakeSourceDialog source;
  source.deleteWave = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.ogg ? useOgg("") : useLame("");
    const std::string ext = c.ogg ? ".ogg" : ".mp3";
    fakeProgram(c.ogg ? "oggenc" : "lame", c.script);
    const std::string src = makeWav(root() + "one.wav");
    ASSERT_TRUE(runJobsUntilStopped({src}, "encoder error"));
    const std::string error = "Encoder Error: " + std::string(c.error) + out + "one" + ext;
    EXPECT_EQ(run().EncoderErrorText, error);
    EXPECT_EQ(frmLame().txtLame->toPlainText().toStdString(),
              "Encoder Error\nEncoding " + src + "\nError = " + error);
    EXPECT_TRUE(fs::exists(src));
    EXPECT_TRUE(testsupport::filesIn(out).empty());
    fs::remove(appFolder() + (c.ogg ? "oggenc" : "lame"));
  }
  EXPECT_EQ(readFile(big), std::string(48 * 1024, 'b'));
}

namespace {

// The names a watcher that reads this process's number and start from /proc
// foretells for the files of the given kinds it will make next, as names of
// ownName's whose last field counts on from that of `seen`.
std::vector<std::string> foretoldNames(const std::string& seen,
                                       const std::vector<std::string>& kinds, int count) {
  const std::string head = ".corvane-tmp-";
  const size_t last = seen.rfind('-') + 1;
  const uint64_t from = std::stoull(seen.substr(last), nullptr, 16);
  std::vector<std::string> names;
  for (const std::string& kind : kinds)
    for (int n = 1; n <= count; ++n) {
      char counter[32];
      std::snprintf(counter, sizeof counter, "%llx", static_cast<unsigned long long>(from + n));
      names.push_back(".corvane-" + kind + "-" + seen.substr(head.size(), last - head.size()) +
                      counter);
    }
  return names;
}

}  // namespace

// Another user who foretells the names that the run will give its own files
// in a shared output folder, and plants links and FIFOs under them there,
// stops no run, and nothing is written through them: the suite's names take
// a random part.
TEST_F(ConsoleEncodeTest, NamesPlantedWhereTheRunWillWriteStopNothing) {
  useLame("");
  fakeProgram("lame", "for last; do :; done; printf sound > \"$last\"");
  const std::string victim = root() + "victim.txt";
  writeFile(victim, "victim");
  int n = 0;
  for (const std::string& name : foretoldNames(platform::ownName("tmp"), {"tmp", "dir"}, 120)) {
    if (++n % 2) fs::create_symlink(victim, out + name);
    else ASSERT_EQ(::mkfifo((out + name).c_str(), 0666), 0);
  }
  const std::string one = makeWav(root() + "one.wav");
  ASSERT_TRUE(runJobs({one}));
  EXPECT_EQ(readFile(out + "one.mp3"), "sound");
  EXPECT_EQ(readFile(victim), "victim");
  EXPECT_EQ(testsupport::filesIn(out).size(), 241u) << "the planted names, and the output";
}

// An encoder succeeded when it exited 0 and left its output, whatever it
// printed: switches that keep it quiet, or words of its own, never fail an
// encode, and every file of the run is made.
TEST_F(ConsoleEncodeTest, WhatAnEncoderPrintsNeverDecidesTheEncode) {
  struct Case {
    const char* name;
    bool ogg;
    std::string options;
    std::string standIn;  // a script in place of the real encoder
  } cases[] = {
      {"lame -S", false, "-S -b 128", ""},
      {"lame --silent", false, "--silent -b 128", ""},
      {"lame --quiet", false, "--quiet -b 128", ""},
      {"oggenc -Q", true, "-Q -q 2", ""},
      {"words that read as an error", false, "",
       "echo 'ERROR: none, all went well'; for last; do :; done; printf sound > \"$last\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.ogg ? useOgg(c.options) : useLame(c.options);
    const std::string program = c.ogg ? "oggenc" : "lame", ext = c.ogg ? ".ogg" : ".mp3";
    if (!c.standIn.empty()) fakeProgram(program, c.standIn);
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string one = makeWav(root() + "one.wav"), two = makeWav(root() + "two.wav");
    ASSERT_TRUE(runJobs({one, two}));
    EXPECT_EQ(listed(), (std::vector<std::string>{out + "one" + ext, out + "two" + ext}));
    EXPECT_EQ(window().lblError->text(), "");
    EXPECT_FALSE(frmLameLoaded());
    for (const char* name : {"one", "two"}) {
      const std::string made = out + name + ext;
      if (!c.standIn.empty()) {
        EXPECT_EQ(readFile(made), "sound");
      } else if (c.ogg) {
        EXPECT_EQ(readFile(made).substr(0, 4), "OggS") << made;
      } else {
        GetMP3Info(made);
        EXPECT_TRUE(mp3().Mp3Valid) << made;
      }
    }
    fs::remove(appFolder() + program);
  }
}

// The real encoders, given switches that would have them take another input,
// take the next word, or name their outputs themselves: nothing is ever
// written beside the source, where the user keeps files of the output's name.
// Each encode either makes its output or stops the run.
TEST_F(ConsoleEncodeTest, NoSwitchTextMakesAnEncoderWriteBesideTheSource) {
  const std::string music = root() + "music/";
  fs::create_directories(music);
  const std::string src = makeWav(music + "b.wav");
  writeFile(music + "b.ogg", "the user's own b.ogg");
  writeFile(music + "b.mp3", "the user's own b.mp3");
  const std::vector<std::string> before = testsupport::filesIn(music);
  const std::string sound = readFile(src);
  struct Case {
    std::string program, options;
    bool made;  // the encode succeeds
  } cases[] = {
      {"oggenc", "-q 2", true},
      // The row's program with the other row's switches: oggenc reads "-m s"
      // as a minimum bit rate and refuses it.
      {"oggenc", "-m s -b 32", false},
      {"oggenc", "--", false},
      {"oggenc", "-q 2 -b", false},
      {"oggenc", "extra.wav", false},
      {"oggenc", "-", false},
      {"oggenc", "-o " + music + "other.ogg", true},
      {"oggenc", "-n " + music + "%f.ogg", true},
      {"lame", "-b 64", true},
      {"lame", "--nogap", false},
      {"lame", "--nogapout " + music + " --nogap", false},
      {"lame", "extra.wav", false},
      {"lame", "-", false},
      {"lame", "--tt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.options);
    useLame(c.options);  // the confirmed row, whatever program runs
    encoder().EncoderExe = c.program;
    fs::remove_all(out);
    fs::create_directories(out);
    if (c.made) {
      ASSERT_TRUE(runJobs({src}));
      EXPECT_EQ(testsupport::filesIn(out), std::vector<std::string>{"b.mp3"});
    } else {
      ASSERT_TRUE(runJobsUntilStopped({src}, "encoder error"));
      EXPECT_TRUE(testsupport::filesIn(out).empty());
    }
    EXPECT_EQ(testsupport::filesIn(music), before);
    EXPECT_TRUE(readFile(music + "b.ogg") == "the user's own b.ogg") << "b.ogg kept";
    EXPECT_TRUE(readFile(music + "b.mp3") == "the user's own b.mp3") << "b.mp3 kept";
    EXPECT_TRUE(readFile(src) == sound) << "the source kept";
    if (frmLameLoaded()) delete &frmLame();
  }
}

TEST_F(ConsoleEncodeTest, EncodersGetTheirOptionsAsSeparateArgumentsInTheCLocale) {
  // The stand-in writes its arguments, one per line, and LC_ALL into the
  // output file: the word after the last "-o", else the last word.
  const std::string script =
      "echo '    Frame  |'\n"
      "out=; prev=\n"
      "for a; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
      "[ -n \"$out\" ] || out=$prev\n"
      "{ for a; do echo \"[$a]\"; done; echo \"LC_ALL=$LC_ALL\"; } > \"$out\"\n";
  fakeProgram("lame", script);
  fakeProgram("oggenc", "echo Opening\n" + script);
  const std::string name = "it's a \"song\"";
  const std::string src = makeWav(root() + name + ".wav");
  // The encoder writes a file of a short name in a hidden folder of its own
  // beside the output, which then takes the output's name; "[OUT]" stands
  // for it below.
  const std::string in = "[" + src + "]\n", written = "[OUT]\n";
  struct Case {
    bool ogg;
    std::string options, args;
  } cases[] = {
      {false, "", in + written},
      {false, " -b 128 --tt \"My Title\" -m j ",
       "[-b]\n[128]\n[--tt]\n[My Title]\n[-m]\n[j]\n" + in + written},
      {false, "--tc \"C:\\dir\\\\\" --ta a\\\"b", "[--tc]\n[C:\\dir\\]\n[--ta]\n[a\"b]\n" + in + written},
      {true, "-q 5 --downmix ",
       "[-o]\n" + written + "[-q]\n[5]\n[--downmix]\n[-o]\n" + written + in},
  };
  for (const Case& c : cases) {
    c.ogg ? useOgg(c.options) : useLame(c.options);
    const std::string output = out + name + (c.ogg ? ".ogg" : ".mp3");
    fs::remove(output);
    ASSERT_TRUE(runJobs({src}));
    std::string args = readFile(output);
    const std::string hidden = "[" + out + ".corvane-dir-";
    ASSERT_NE(args.find(hidden), std::string::npos) << args;
    for (size_t at; (at = args.find(hidden)) != std::string::npos;)
      args.replace(at, args.find(']', at + hidden.size()) + 1 - at, "[OUT]");
    EXPECT_EQ(args, c.args + "LC_ALL=C\n") << c.options;
  }
}

// The temporaries of a run have short names of their own: a source whose name
// is as long as a name can be is normalized, encoded and tagged as any other.
// No lock file is left beside the play list or in the settings folder.
TEST_F(ConsoleEncodeTest, NamesAsLongAsTheFileSystemTakesAreNormalizedEncodedAndTagged) {
  std::string cjk;
  for (int i = 0; i < 83; ++i) cjk += "\xE6\x9B\xB2";
  struct Case {
    bool ogg;
    std::string stem;  // 251 or 249 bytes: with ".wav" near the limit of 255
  } cases[] = {{false, std::string(251, 'A')}, {true, std::string(251, 'B')}, {false, cjk}};
  tagsOn();
  settings().NormalizeWaves = true;
  settings().NormalizePercent = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem.substr(0, 3));
    c.ogg ? useOgg("-q 3") : useLame("-b 128");
    const std::string wav = root() + c.stem + ".wav";
    testsupport::writeWav(wav, std::vector<int16_t>(44100 * 2, 1000));
    const std::string before = readFile(wav);
    tables().trackTags = {tagOf(c.stem + ".wav", "Long", 1)};
    ASSERT_TRUE(runJobs({wav}));
    EXPECT_TRUE(run().EncodeOk) << run().EncoderErrorText;
    const std::string made = out + c.stem + (c.ogg ? ".ogg" : ".mp3");
    EXPECT_EQ(listed(), std::vector<std::string>{made});
    EXPECT_NE(readFile(wav), before) << "normalized in place";
    if (c.ogg) {
      const platform::ConsoleResult r = platform::runAndCapture("vorbiscomment", {"-l", made});
      EXPECT_NE(r.output.find("TITLE=Long\n"), std::string::npos) << r.output;
    } else {
      ClearId3Tag();
      ReadID3v1Tag(made);
      EXPECT_EQ(Trimmed(tables().id3Tag.Title), "Long");
    }
    fs::remove(made);
    fs::remove(wav);
  }
  for (const std::string& folder : {root(), out, appFolder()})
    for (const std::string& name : testsupport::filesIn(folder))
      EXPECT_FALSE(name.ends_with(".lock") || name.starts_with(".")) << folder << name;
}

TEST_F(ConsoleEncodeTest, FileNamesThatLookLikeTroubleStillEncode) {
  useLame("-b 128");
  testsupport::FakeSourceDialog source;
  source.deleteWave = 1;
  // A name holding "Error" is no error message of the encoder.
  const std::string wav = makeWav(root() + "Error Song.wav", 6);
  ASSERT_TRUE(runJobs({wav}));
  GetMP3Info(out + "Error Song.mp3");
  EXPECT_TRUE(mp3().Mp3Valid);
  EXPECT_FALSE(fs::exists(wav));

  // An MP3 source in the output folder: its new encode takes the next free
  // name, since the source is no file of this run's; the source then goes, as
  // asked.
  const std::string song = out + "Error Song.mp3", again = out + "Error SongTmp01.mp3";
  const uintmax_t before = fs::file_size(song);
  useLame("-b 64");
  ASSERT_TRUE(runJobs({song}));
  EXPECT_EQ(listed(), std::vector<std::string>{again});
  EXPECT_FALSE(fs::exists(song));
  ASSERT_TRUE(fs::exists(again));
  EXPECT_NE(fs::file_size(again), before);  // re-encoded at the lower rate
  GetMP3Info(again);
  EXPECT_TRUE(mp3().Mp3Valid);
  EXPECT_EQ(testsupport::filesIn(out), std::vector<std::string>{"Error SongTmp01.mp3"});
}

TEST_F(ConsoleEncodeTest, StopEndsTheEncoderAtOnceAndSavesTheJobsLeft) {
  fakeProgram("lame", "echo '    Frame  |'\nexec sleep 600\n");
  useLame("");
  const std::string one = makeWav(root() + "one.wav"), two = makeWav(root() + "two.wav");
  startJobs({one, two});
  ASSERT_TRUE(waitFor(ConsoleEncoderRunning));
  // The stand-in would run for ten minutes: a run that ends before that was
  // ended by the Stop.
  prompter->answerBox(platform::Answer::Yes);
  window().mnuStop->trigger();
  ASSERT_TRUE(runCancelled(120000));
  EXPECT_FALSE(ConsoleEncoderRunning());
  EXPECT_FALSE(encoder().EncoderStopFlag);  // used up by the stopped encode
  EXPECT_EQ(linesOf(HandOverFile()), (std::vector<std::string>{one, two}));
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(fs::exists(one));
  EXPECT_FALSE(frmLameLoaded());

  // The next run's encode runs to its end.
  fs::remove(appFolder() + "lame");
  ASSERT_TRUE(runJobs({one}));
  EXPECT_EQ(listed(), std::vector<std::string>{out + "one.mp3"});
}

// An encoder named by a script that leaves processes behind: one in a
// session of its own, and one forked twice that ignores SIGTERM. Neither
// outlives the encode, whether it ends by itself with its file made or Stop
// ends it.
TEST_F(ConsoleEncodeTest, NothingTheEncoderStartedOutlivesTheEncode) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "Stop" : "its own end");
    const std::string left = root() + (stopped ? "left-by-stopped" : "left-by-finished");
    fakeProgram("lame",
                "setsid sh -c 'echo $$ >> \"$0\"; exec sleep 1000' '" + left + "' &\n"
                "( trap '' TERM; sh -c 'echo $$ >> \"$0\"; exec sleep 1000' '" + left + "' & )\n"
                "while [ \"$(wc -l < '" + left + "' 2>/dev/null)\" != 2 ]; do sleep 0.01; done\n" +
                    (stopped ? "echo '    Frame  |'\nexec sleep 600\n" : "cp \"$1\" \"$2\"\n"));
    useLame("");
    const std::string one = makeWav(root() + "one.wav");
    if (stopped) {
      startJobs({one});
      ASSERT_TRUE(waitFor([&] { return platform::readTextLines(left).size() == 2; }));
      prompter->answerBox(platform::Answer::Yes);
      window().mnuStop->trigger();
      ASSERT_TRUE(runCancelled());
    } else {
      ASSERT_TRUE(runJobs({one}));
    }
    const std::vector<std::string> pids = platform::readTextLines(left);
    ASSERT_EQ(pids.size(), 2u);
    for (const std::string& pid : pids) {
      const bool gone = waitFor([&] { return !fs::exists("/proc/" + pid); });
      EXPECT_TRUE(gone) << "sleep " << pid << " runs on";
      if (!gone) ::kill(std::stoi(pid), SIGKILL);
    }
  }
}

// While Stop's question is open the run holds: the encode under way may end,
// but no further job starts; "Yes" keeps every job not yet done.
TEST_F(ConsoleEncodeTest, TheRunHoldsWhileStopsQuestionIsOpen) {
  const std::string gate = root() + "gate";
  fakeProgram("lame", "while [ ! -e '" + gate + "' ]; do sleep 0.01; done\nexec lame \"$@\"\n");
  useLame("-b 128");
  const std::string one = makeWav(root() + "one.wav"), two = makeWav(root() + "two.wav"),
                    three = makeWav(root() + "three.wav");
  startJobs({one, two, three});
  ASSERT_TRUE(waitFor(ConsoleEncoderRunning));
  prompter->onBox = [&](const testsupport::PromptRecord&) {
    // The first encode ends while the question waits for its answer.
    writeFile(gate, "");
    ASSERT_TRUE(waitFor([] { return run().JobIndex == 1 && !ConsoleEncoderRunning(); }));
    testsupport::spinFor(200);
    EXPECT_FALSE(ConsoleEncoderRunning()) << "the second job waits";
    EXPECT_FALSE(fs::exists(out + "two.mp3"));
  };
  prompter->answerBox(platform::Answer::Yes);
  window().mnuStop->trigger();
  ASSERT_TRUE(runCancelled());
  EXPECT_EQ(linesOf(HandOverFile()), (std::vector<std::string>{two, three}));
  EXPECT_TRUE(fs::exists(out + "one.mp3"));
  EXPECT_FALSE(fs::exists(out + "two.mp3"));
  EXPECT_FALSE(fs::exists(out + "three.mp3"));
}

TEST_F(ConsoleEncodeTest, AStopBeforeTheEncoderStartedLeavesTheNextRunsEncodeAlone) {
  useLame("-b 128");
  settings().NormalizeWaves = true;
  settings().NormalizePercent = 90;
  const std::string one = makeWav(root() + "one.wav", 4);
  // The job begins with its normalizing, on a worker whose end comes through
  // the event loop; the Stop command comes before that, so before the encoder.
  startJobs({one});
  ASSERT_FALSE(ConsoleEncoderRunning());
  prompter->answerBox(platform::Answer::No);
  window().cancelRun();
  ASSERT_TRUE(runCancelled());
  EXPECT_TRUE(listed().empty());
  EXPECT_FALSE(fs::exists(out + "one.mp3"));
  EXPECT_FALSE(encoder().EncoderStopFlag);

  settings().NormalizeWaves = false;
  ASSERT_TRUE(runJobs({one}));
  EXPECT_EQ(listed(), std::vector<std::string>{out + "one.mp3"});
  EXPECT_FALSE(frmLameLoaded());
}

TEST_F(ConsoleEncodeTest, ClosingTheWindowEndsTheEncoderAndTheRun) {
  fakeProgram("lame", "echo '    Frame  |'\nexec sleep 600\n");
  useLame("");
  const std::string one = makeWav(root() + "one.wav"), two = makeWav(root() + "two.wav");
  startJobs({one, two});
  ASSERT_TRUE(waitFor(ConsoleEncoderRunning));
  window().close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Well within the stand-in's ten minutes.
  EXPECT_TRUE(waitFor([] { return !ConsoleEncoderRunning() && !EncoderLoaded(); }, 120000));
  // A while later the run has not gone on, nor has the window come back.
  QElapsedTimer clock;
  clock.start();
  waitFor([&] { return clock.elapsed() > 1500; });
  EXPECT_FALSE(EncoderLoaded());
  EXPECT_FALSE(frmLameLoaded());
  EXPECT_FALSE(run().EncodeRunning);
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(fs::exists(one));
  EXPECT_FALSE(fs::exists(out + "two.mp3"));
}

TEST_F(ConsoleEncodeTest, OutputsNeverTakeTheNameOfAnotherFile) {
  useLame("-b 128");
  // Two sources of one name in two folders, and an output of that name from
  // an earlier run.
  fs::create_directories(root() + "a");
  fs::create_directories(root() + "b");
  const std::string a = makeWav(root() + "a/01.wav", 2), b = makeWav(root() + "b/01.wav", 6);
  writeFile(out + "01.mp3", "an earlier run's file");
  ASSERT_TRUE(runJobs({a, b}));
  const std::vector<std::string> made{out + "01Tmp01.mp3", out + "01Tmp02.mp3"};
  EXPECT_EQ(listed(), made);
  EXPECT_EQ(readFile(out + "01.mp3"), "an earlier run's file");
  EXPECT_EQ(testsupport::filesIn(out), (std::vector<std::string>{"01.mp3", "01Tmp01.mp3",
                                                                  "01Tmp02.mp3"}));
  // Each holds its own source's sound: b's is three times as long.
  EXPECT_GT(fs::file_size(made[1]), 2 * fs::file_size(made[0]));
}

TEST_F(ConsoleEncodeTest, AnUnfinishedEncodeLeavesNothingInTheOutputFolder) {
  // The stand-in writes half an output, then fails or waits to be ended.
  const std::string half = "echo '    Frame  |'\nfor last; do :; done\necho half > \"$last\"\n";
  enum class End { Fails, Stopped, WindowClosed };
  for (End end : {End::Fails, End::Stopped, End::WindowClosed}) {
    SCOPED_TRACE(static_cast<int>(end));
    fakeProgram("lame", half + (end == End::Fails ? "exit 3\n" : "exec sleep 30\n"));
    useLame("");
    fs::remove_all(out);
    fs::create_directories(out);
    writeFile(out + "one.mp3", "older");
    const std::string one = makeWav(root() + "one.wav");
    startJobs({one});
    if (end == End::Fails) {
      ASSERT_TRUE(waitFor([] { return !run().RunBusy; }));
    } else {
      ASSERT_TRUE(waitFor(ConsoleEncoderRunning));
      ASSERT_TRUE(waitFor([this] { return testsupport::filesIn(out).size() == 2; }));
      if (end == End::Stopped) {
        prompter->answerBox(platform::Answer::No);
        window().mnuStop->trigger();
        ASSERT_TRUE(waitFor([] { return !run().RunBusy && !ConsoleEncoderRunning(); }, 25000));
      } else {
        window().close();
        QCoreApplication::sendPostedEvents();  // the close runs from the event loop
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(ConsoleEncoderRunning());
      }
    }
    EXPECT_EQ(testsupport::filesIn(out), std::vector<std::string>{"one.mp3"});
    EXPECT_EQ(readFile(out + "one.mp3"), "older");
    EXPECT_TRUE(fs::exists(one));
    EXPECT_TRUE(listed().empty());
    if (frmLameLoaded()) delete &frmLame();
  }
}

// An encoder that fails because its output folder takes no more (the disk is
// full, as the file size limit makes it) is told in a box that names the
// folder and the system's reason, as the codec's is. The run stops there with
// its jobs kept, and the program stays open though it was to close when done.
TEST_F(ConsoleEncodeTest, AnEncoderThatCannotWriteItsFileStopsTheRunTellingWhy) {
  // The stand-in waits for the disk to fill up, then fails as lame does.
  const std::string full = root() + "full";
  ASSERT_EQ(mkfifo(full.c_str(), 0600), 0);
  fakeProgram("lame", "echo '    Frame  |'\nread line < '" + full +
                          "'\necho 'Error writing mp3 output'\nexit 1\n");
  useLame("");
  settings().CloseAtEnd = true;
  const std::string one = makeWav(root() + "one.wav"), two = makeWav(root() + "two.wav");
  startJobs({one, two});
  ASSERT_TRUE(waitFor(ConsoleEncoderRunning));
  prompter->answerBox(platform::Answer::OK);
  {
    testsupport::FileSizeLimit limit(1000);
    writeFile(full, "now\n");
    ASSERT_TRUE(waitFor([] { return !run().RunBusy && !run().EncodeRunning; }));
  }
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Cannot write the encoded file in the folder " + out + "\r\nFile too large");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Exclamation);
  EXPECT_EQ(window().lbFileTotal->text(),
            " Ripping/Encoding STOPPED: cannot write the encoded file");
  EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + one, "1 " + two}));
  EXPECT_TRUE(window().mnuEnc->isEnabled());
  EXPECT_FALSE(window().mnuStop->isEnabled());
  EXPECT_TRUE(testsupport::filesIn(out).empty());
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(fs::exists(one));
  EXPECT_FALSE(frmLameLoaded()) << "the box tells it";
  EXPECT_FALSE(run().CloseRequested);
  EXPECT_TRUE(EncoderLoaded());
}

// An output folder that takes no file fails every job alike: the run is
// refused before an encoder starts.
TEST_F(ConsoleEncodeTest, AnOutputFolderThatTakesNoFileIsRefusedBeforeTheRun) {
  fakeProgram("lame", "touch \"$0.ran\"\nexit 1\n");
  useLame("-b 64");
  settings().CloseAtEnd = true;
  const std::string one = makeWav(root() + "one.wav");
  prompter->answerBox(platform::Answer::OK);
  {
    testsupport::FileSizeLimit limit(1000);
    startJobs({one});
    ASSERT_TRUE(waitFor([] { return !run().RunBusy && !run().EncodeRunning; }));
  }
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Destination folder " + out + " cannot be written\r\nFile too large");
  EXPECT_EQ(window().lbFileTotal->text(),
            " Ripping/Encoding STOPPED: output folder cannot be written");
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + one});
  EXPECT_FALSE(fs::exists(appFolder() + "lame.ran"));
  EXPECT_TRUE(testsupport::filesIn(out).empty());
  EXPECT_FALSE(run().CloseRequested);
}

// The output takes the source's name less its extension, also when a blank
// ends the name.
TEST_F(ConsoleEncodeTest, ANameEndingInABlankLosesItsWholeExtension) {
  useLame("-b 64");
  const std::string wav = makeWav(root() + "trail.wav ");
  ASSERT_TRUE(runJobs({wav}));
  EXPECT_EQ(listed(), std::vector<std::string>{out + "trail.mp3"});
  EXPECT_EQ(testsupport::filesIn(out), std::vector<std::string>{"trail.mp3"});
}

TEST_F(ConsoleEncodeTest, AFileThatIsNoWaveIsNotEncoded) {
  useLame("-b 128");
  testsupport::FakeSourceDialog source;
  source.deleteWave = 1;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.wav", ""},
      {"notes.wav", "a shopping list, not a sound"},
      {"float.wav", testsupport::riffWave("fmt " + std::string("\x10\0\0\0", 4) +
                                          testsupport::fmtPayload(3, 2, 44100, 32) +
                                          "data" + std::string(4, '\0'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = root() + c.name;
    writeFile(src, c.bytes);
    startJobs({src});
    ASSERT_TRUE(waitFor([] { return !run().RunBusy && !run().EncodeRunning; }));
    EXPECT_EQ(window().lblError->text().toStdString(),
              std::string(c.name) + ": Invalid source file cannot decode.");
    EXPECT_EQ(readFile(src), c.bytes);
    EXPECT_TRUE(testsupport::filesIn(out).empty());
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(frmLameLoaded());
  }
}

TEST_F(ConsoleEncodeTest, HandedOverPathsReachTheEncoderAsTheyAreNamed) {
  useLame("-b 128");
  // A name that is not UTF-8 (Latin-1 "é"), and a relative one that looks
  // like a switch of the encoder, taken against the current folder.
  const std::string latin = root() + "caf\xe9.wav";
  makeWav(latin);
  makeWav(root() + "-b8.wav");
  const fs::path kept = fs::current_path();
  fs::current_path(root());
  handOver(latin + "\r\n-b8.wav\r\n");
  window().collectIt();
  fs::current_path(kept);
  ASSERT_TRUE(waitFor([this] {
    return !run().RunBusy && window().lbFileTotal->text() == " Ripping/Encoding FINISHED";
  }));
  // The play list holds the paths' own bytes too.
  const std::vector<std::string> made{out + "caf\xe9.mp3", out + "-b8.mp3"};
  EXPECT_EQ(readFile(playList()), made[0] + "\r\n" + made[1] + "\r\n");
  for (const std::string& path : made) {
    GetMP3Info(path);
    EXPECT_TRUE(mp3().Mp3Valid) << path;
  }
}

// A line of the hand-over file that another program wrote with a NUL in it
// names no file: it is told and left out, and the other lines are encoded.
TEST_F(ConsoleEncodeTest, AHandedOverLineWithANulIsToldAndTheOthersEncoded) {
  useLame("-b 64");
  testsupport::FakeSourceDialog source;
  source.deleteWave = 1;
  const std::string a = makeWav(root() + "a.wav"), b = makeWav(root() + "b.wav");
  prompter->answerBox(platform::Answer::OK);
  handOver(a + std::string("\0zzz.wav\r\n", 10) + b + "\r\n");
  window().collectIt();
  ASSERT_TRUE(waitFor([this] {
    return !run().RunBusy && window().lbFileTotal->text() == " Ripping/Encoding FINISHED";
  }));
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Cannot encode\r\n" + a +
                "?zzz.wav\r\n\r\nIts line in the list of files to encode holds a NUL character, "
                "which no file name can hold.");
  EXPECT_EQ(listed(), std::vector<std::string>{out + "b.mp3"});
  EXPECT_EQ(testsupport::filesIn(out), std::vector<std::string>{"b.mp3"});
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
}

TEST_F(ConsoleEncodeTest, TaggingWithoutTheTagEditorKeepsTheNames) {
  useLame("-b 128");
  settings().TagFiles = true;
  settings().TagInternally = true;
  const std::string one = makeWav(root() + "one.wav"), two = makeWav(root() + "two.wav");
  handOver(one + "\r\n" + two + "\r\n");
  window().collectIt();
  ASSERT_TRUE(waitFor([this] {
    return !run().RunBusy && window().lbFileTotal->text() == " Ripping/Encoding FINISHED";
  }));
  // Files alone are tagged only: their names stay.
  EXPECT_EQ(listed(), (std::vector<std::string>{out + "one.mp3", out + "two.mp3"}));
  EXPECT_EQ(testsupport::filesIn(out), (std::vector<std::string>{"one.mp3", "two.mp3"}));
  const std::string bytes = readFile(out + "two.mp3");
  EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
  // A file's record has no genre until someone gives it one (0 is "Blues").
  EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 255);
}

TEST_F(ConsoleEncodeTest, RunnersCaptureEverythingAProgramWrites) {
  EXPECT_NE(RunAndCapture("oggenc", {"--version"}).find("oggenc from vorbis-tools"),
            std::string::npos);
  EXPECT_EQ(RunAndCapture(root() + "nothere", {}), "");

  frmLame().txtLame->setPlainText("before");
  ShowConsoleOutput(appFolder(), "nothere.exe --help");
  EXPECT_EQ(frmLame().txtLame->toPlainText().toStdString(), "before");
  ShowConsoleOutput(appFolder(), "lame.exe --help");
  EXPECT_NE(frmLame().txtLame->toPlainText().toStdString().find("[options] <infile> [outfile]"),
            std::string::npos);
  // What a program writes for a terminal shows without its control sequences.
  fakeProgram("colours", "printf '\\033[1mbold\\033[0m\\033[K\\r\\n'");
  ShowConsoleOutput(appFolder(), "colours --help");
  EXPECT_EQ(frmLame().txtLame->toPlainText().toStdString(), "bold\n");
  EXPECT_FALSE(frmLame().isVisible());  // the caller shows it
}

}  // namespace
