// Whole runs through the real CD extraction control (disc images), the
// normalizer and the ACM codec: ripping, encoding, the Stop command and the
// recovery of tracks that could not be read.
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QHelpEvent>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "common/cd_id.h"
#include "common/desktop.h"
#include "common/handover.h"
#include "common/restart.h"
#include "common/run_once.h"
#include "common/settings.h"
#include "engine/services.h"
#include "engine/settings_values.h"
#include "Normalizer/stopping.h"
#include "engine_fixture.h"
#include "platform/acm.h"
#include "platform/acm_wave.h"
#include "platform/atomic_file.h"
#include "platform/cdextract.h"
#include "platform/console.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/session.h"
#include "platform/textfile.h"
#include "support/cd_image.h"
#include "support/encoder_choice.h"
#include "support/fake_diskspace.h"
#include "support/fake_windows.h"
#include "support/file_size_limit.h"
#include "support/processes.h"
#include "support/screenshot.h"
#include "support/wav_writer.h"
#include "tagging/id3.h"
#include "tagging/mp3info.h"
#include "tagging/tag_choices.h"

using namespace corvane;
using platform::Answer;
using testsupport::readFile;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> linesOf(const std::string& path) { return platform::readTextLines(path); }

// What a WAV file holds: its format and the frames its data really has.
struct WaveContents {
  platform::WaveFormat format;
  int64_t frames = -1;  // -1 when it cannot be read to its end
};

WaveContents readWave(const std::string& path) {
  WaveContents contents;
  platform::WaveReader reader;
  if (!reader.open(path)) return contents;
  contents.format = reader.format();
  int64_t frames = 0;
  std::vector<float> block;
  for (int64_t n; (n = reader.read(block, platform::kAcmBlockFrames)) != 0; frames += n)
    if (n < 0) return contents;
  contents.frames = frames;
  return contents;
}

constexpr int kWaitMs = 25000;

// Holds the normalizer at its first piece of work, on its own thread, until
// the test lets it go or the normalize is asked to stop (a bound of minutes
// keeps a fault from hanging the suite); tells whether the stop had been
// asked for when it went on.
class NormalizerHold {
 public:
  NormalizerHold() {
    tovrnorm::setBeforeEachPiece([this](const std::stop_token& stop) {
      std::unique_lock lock(mutex_);
      if (std::exchange(held_, true)) return;
      wake_.wait_for(lock, stop, std::chrono::minutes(2), [this] { return released_; });
      stopped_ = stop.stop_requested();
    });
  }
  ~NormalizerHold() {
    release();
    tovrnorm::setBeforeEachPiece({});
  }
  bool held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool held_ = false, released_ = false, stopped_ = false;
};

}  // namespace

class RunTest : public RunFixture {
 protected:
  // A disc image as drive E:, with the tester's device table for it; then the
  // window, and the output folder.
  void discInE(const std::vector<int32_t>& sectors) {
    image = testsupport::WriteCdImage(root(), "disc", sectors);
    testsupport::SetDrives({{"E:", image.cuePath}});
    writeSettings({"[options]", "enc_disp=LAME", "[devices]", "num=1", "logical_1=E",
                   "device_name_1=Disc image disc.cue", "device_id_1=1"});
    window();
    settings().OutputFolder = out;
  }

  // The window of extra instance 1, its output folder below `out`, with a
  // one-track disc image as drive E: and the tester's device table for it.
  void extraInstanceWithDiscInE() {
    image = testsupport::WriteCdImage(root(), "disc", {150});
    testsupport::SetDrives({{"E:", image.cuePath}});
    writeSettings({"[options]", "enc_disp=LAME", "destination_folder=" + out, "[devices]", "num=1",
                   "logical_1=E", "device_name_1=Disc image disc.cue", "device_id_1=1"});
    app().NewInstance = true;
    app().InstanceNumber = "1";
    window();
  }

  // A run of the one job E:\Track01.cda begins.
  void beginRunOfTrackOne() {
    window().addJob(0, "E:\\Track01.cda", kJobCdTrack);
    window().lstPath->addItem("Track01.cda");
    run().JobIndex = 0;
    run().JobCount = 1;
    run().RunBusy = true;
    window().runBegins(frmEncoder::RunStart::ByUser);
  }

  // Rips E:\Track01.cda as the run's job, to its end.
  void ripTrackOne() {
    ASSERT_TRUE(window().readDeviceTable());
    window().OpenCD("E:\\");
    window().ripWave("E:\\Track01.cda");
    ASSERT_TRUE(runFinished());
  }

  // The window with an encoder chosen, the codec below, and the output folder.
  void codecIntoOut() {
    encoderChosen();
    window();
    acmEncoder();
    settings().OutputFolder = out;
  }

  // The ACM codec at 128 kBit/s, 44,100 Hz, stereo, writing ".mp3" files.
  void acmEncoder() {
    EncoderState& e = encoder();
    e.EncoderDisplayText = "Codec 128 kBit/s";
    e.UseExeEncoder = false;
    e.AcmCodecPresent = true;
    e.AcmDriverIndex = 1;
    e.AcmFormatTagIndex = 2;
    e.AcmFormatIndex = 6;
    ASSERT_EQ(window().ACM1->SelectACMDriver(1), 0);
    ASSERT_EQ(window().ACM1->SetFormatTags(2), 0);
    ASSERT_EQ(window().ACM1->GetFormat(6), "128 kBit/s, 44,100 Hz, Stereo");
    e.AcmInputRate = "44,100";
    e.AcmLowRatesOnly = false;
    e.OutputExt = ".mp3";
  }

  testsupport::CdImage image;
};

TEST_F(RunTest, DiscRippedToWaveFilesHoldsTheTracksByteForByte) {
  const std::vector<int32_t> sectors{150, 200, 175};
  discInE(sectors);
  settings().RipToEncoder = false;
  handOver("E:\\\r\n");
  window().collectIt();
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Track01.wav", "Track02.wav", "Track03.wav"}));
  for (int t = 1; t <= 3; ++t) {
    const int32_t n = sectors[t - 1];
    EXPECT_EQ(readFile(out + "Track0" + std::to_string(t) + ".wav"),
              platform::CdWavHeader(n * testsupport::kSectorBytes) + testsupport::AudioBytes(t, n))
        << "track " << t;
  }
  EXPECT_TRUE(window().mnuRip->isEnabled());
  EXPECT_FALSE(window().mnuStop->isEnabled());
  EXPECT_TRUE(window().tmrCheckCollect->isActive());
  EXPECT_EQ(window().cmbPath[0]->count(), 0);
}

// The rows of the job list as they change during a run.
class RowChanges {
 public:
  explicit RowChanges(QListWidget* list)
      : connection_(QObject::connect(list, &QListWidget::itemChanged, list, [this](QListWidgetItem* row) {
          texts.push_back(row->text().toStdString());
        })) {}
  ~RowChanges() { QObject::disconnect(connection_); }
  std::vector<std::string> texts;

 private:
  QMetaObject::Connection connection_;
};

// A file that comes under a track's name while it is ripped (a take saved
// into the same folder) is kept byte for byte: the track takes the next free
// name at that moment, and the job list says so. And an encode's output
// likewise.
TEST_F(RunTest, AFileThatTakesAnOutputsNameMeanwhileIsKept) {
  struct Case {
    const char* name;
    bool encode;
    std::string taken;   // the name a file comes under
    std::vector<std::string> files;
    std::string row;     // how the first job's row changed
  } cases[] = {
      {"a rip", false, "Track01.wav", {"Track01.wav", "Track01Tmp01.wav", "Track02.wav"},
       "Track01.cda (saved as Track01Tmp01.wav)"},
      {"an encode of a rip", true, "Track01.mp3", {"Track01.mp3", "Track01Tmp01.mp3", "Track02.mp3"},
       "Track01.cda (saved as Track01Tmp01.mp3)"},
  };
  discInE({150, 75});
  acmEncoder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directories(out);
    settings().RipToEncoder = c.encode;
    const std::string taken = out + c.taken;
    platform::setBeforePlacing([&](const std::string& name) {
      if (name == taken && !fs::exists(taken)) testsupport::writeFile(taken, "a take saved meanwhile");
    });
    RowChanges rows(window().lstPath);
    handOver("E:\\\r\n");
    window().collectIt();
    const bool finished = runFinished();
    platform::setBeforePlacing(nullptr);
    ASSERT_TRUE(finished);
    EXPECT_EQ(readFile(taken), "a take saved meanwhile");
    EXPECT_EQ(filesIn(out), c.files);
    EXPECT_EQ(rows.texts, std::vector<std::string>{c.row});
    // The run has emptied its list, but for the row that tells of the name.
    EXPECT_EQ(window().lbFileTotal->text(), " Ripping/Encoding FINISHED");
    EXPECT_EQ(shownJobs(), std::vector<std::string>{c.row});
    EXPECT_EQ(window().cmbPath[0]->count(), 0);
    if (!c.encode) {
      EXPECT_EQ(readFile(out + "Track01Tmp01.wav"),
                platform::CdWavHeader(150 * testsupport::kSectorBytes) + testsupport::AudioBytes(1, 150));
    }
  }
}

TEST_F(RunTest, RippedNormalizedAndEncodedThroughTheCodec) {
  discInE({150, 225});  // two and three seconds
  settings().RipToEncoder = true;
  settings().NormalizeWaves = true;
  settings().NormalizePercent = 90;
  settings().MakePlayList = true;
  run().PlayListPath = root() + "run.m3u";
  acmEncoder();
  handOver("E:\\\r\n");
  window().collectIt();
  ASSERT_TRUE(runFinished());
  // The ripped WAV files went once they were encoded.
  ASSERT_EQ(filesIn(out), (std::vector<std::string>{"Track01.mp3", "Track02.mp3"}));
  for (auto [name, seconds] : {std::pair{"Track01.mp3", 2.0}, std::pair{"Track02.mp3", 3.0}}) {
    mp3() = Mp3State{};
    GetMP3Info(out + name);
    EXPECT_TRUE(mp3().Mp3Valid) << name;
    EXPECT_EQ(mp3().Mp3SampleRateText, "44,100 Hz");
    EXPECT_EQ(mp3().Mp3BitRateText, "128 kps");
    EXPECT_NEAR(mp3().Mp3Duration, seconds, 0.1) << name;
  }
  EXPECT_EQ(linesOf(root() + "run.m3u"),
            (std::vector<std::string>{out + "Track01.mp3", out + "Track02.mp3"}));
}

// Closing the window stops the normalizer, waits for it to return and then
// removes its copy, which would otherwise stay beside the user's file.
TEST_F(RunTest, ClosingDuringANormalizeLeavesNoCopyBehind) {
  codecIntoOut();
  settings().NormalizeWaves = true;
  const std::string source = root() + "long.wav";
  testsupport::writeWav(source, std::vector<int16_t>(44100 * 2 * 30, 1000));
  const std::string bytes = readFile(source);
  startFileRun({source});
  window().close();
  QCoreApplication::sendPostedEvents();  // the close runs from the event loop
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(EncoderLoaded());
  for (const std::string& name : filesIn(root())) EXPECT_FALSE(name.starts_with(".")) << "a copy left: " << name;
  EXPECT_TRUE(readFile(source) == bytes) << "the source is as it was";
  EXPECT_TRUE(filesIn(out).empty());
}

// The ending stops a normalize under way at its next piece of work, rather
// than waiting for it to finish the file: the source stays as it was and no
// copy is left beside it.
TEST_F(RunTest, TheEndingStopsANormalizeUnderWay) {
  codecIntoOut();
  settings().NormalizeWaves = true;
  const std::string source = root() + "quiet.wav";
  testsupport::writeWav(source, std::vector<int16_t>(44100 * 2, 1000));
  const std::string bytes = readFile(source);
  NormalizerHold hold;
  startFileRun({source});
  ASSERT_TRUE(waitFor([&] { return hold.held(); }));
  window().close();
  QCoreApplication::sendPostedEvents();  // the close runs from the event loop
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(EncoderLoaded());
  EXPECT_TRUE(hold.stopped()) << "the ending asked the normalize to stop";
  for (const std::string& name : filesIn(root())) EXPECT_FALSE(name.starts_with(".")) << "a copy left: " << name;
  EXPECT_TRUE(readFile(source) == bytes) << "the source is as it was";
  EXPECT_TRUE(filesIn(out).empty());
}

// Stop answered "No" (Abort and Clear list) while a normalize is under way:
// the normalize stops, and its copy never takes the source's place.
TEST_F(RunTest, StopAnsweredNoDuringANormalizeLeavesTheSourceAsItWas) {
  codecIntoOut();
  settings().NormalizeWaves = true;
  const std::string source = root() + "quiet.wav";
  testsupport::writeWav(source, std::vector<int16_t>(44100 * 2, 1000));
  const std::string bytes = readFile(source);
  NormalizerHold hold;
  startFileRun({source});
  ASSERT_TRUE(waitFor([&] { return hold.held(); }));
  prompter->answerBox(Answer::No);
  window().cancelRun();
  hold.release();
  ASSERT_TRUE(runCancelled());
  EXPECT_TRUE(hold.stopped()) << "Stop asked the normalize to stop";
  EXPECT_TRUE(readFile(source) == bytes) << "the source is as it was";
  for (const std::string& name : filesIn(root())) EXPECT_FALSE(name.starts_with(".")) << "a copy left: " << name;
  EXPECT_TRUE(filesIn(out).empty());
  EXPECT_EQ(window().lblError->text(), "");
}

// A run that a failure stops names on the failure line the file it failed on
// and every job it did not do, so that a hand-over at rest, which empties
// the job list, leaves them in view.
TEST_F(RunTest, AStoppedRunNamesItsFailedFileAndTheJobsNotDone) {
  struct Case {
    const char* name;
    const char* failed;   // the second of three files, which stops the run
    bool full;            // the disk takes the first file's MP3, not the second's
    std::string failure;  // what the failure line tells of it
    std::string reason;   // the run line's reason
    std::string notDone;  // the jobs the line names as not done
  };
  const Case cases[] = {
      {"a missing file", "missing.wav", false, "missing.wav: Invalid source file cannot decode.; ",
       "invalid source file", "b.wav"},
      {"a full disk", "long.wav", true, "", "cannot write the encoded file", "long.wav, b.wav"},
  };
  codecIntoOut();
  const std::string a = root() + "a.wav", b = root() + "b.wav", c = root() + "c.wav";
  testsupport::writeToneWav(a);
  testsupport::writeToneWav(b);
  testsupport::writeToneWav(c);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove_all(out);
    fs::create_directories(out);
    window().lblError->clear();
    const std::string failed = root() + k.failed;
    if (k.full) testsupport::writeToneWav(failed, 8.0);
    {
      std::optional<testsupport::FileSizeLimit> full;
      if (k.full) {
        full.emplace(60000);  // more than a second's MP3, less than eight seconds'
        prompter->answerBox(Answer::OK);  // "Cannot write the encoded file in the folder …"
      }
      startFileRun({a, failed, b});
      ASSERT_TRUE(waitFor([&] {
        return !run().RunBusy &&
               window().lbFileTotal->text().toStdString() == " Ripping/Encoding STOPPED: " + k.reason;
      }));
    }
    startFileRun({c});
    ASSERT_TRUE(runFinishedWithFailures());
    EXPECT_EQ(window().lblError->text().toStdString(),
              k.failure + "Not done: " + k.notDone + "; Ripping/Encoding STOPPED: " + k.reason);
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"a.mp3", "c.mp3"}));
  }
}

// An extra instance's Exit moves into the base folder what it finished in its
// own folder (a track ripped as a wave file, an encoded file), and nothing
// else: a file that the user put there stays.
TEST_F(RunTest, AnExtraInstancesExitMovesOnlyTheFilesItFinished) {
  extraInstanceWithDiscInE();
  acmEncoder();
  const std::string own = out + "TmpDrv01/";
  ASSERT_EQ(settings().OutputFolder, own);
  testsupport::writeFile(own + "user.txt", "the user's own");

  settings().RipToEncoder = false;
  beginRunOfTrackOne();
  ripTrackOne();
  const std::string song = root() + "song.wav";
  testsupport::writeToneWav(song, 1.0);
  startJobs({song});
  ASSERT_TRUE(runFinished());
  ASSERT_EQ(filesIn(own), (std::vector<std::string>{"Track01.wav", "song.mp3", "user.txt"}));

  window().mnuExit->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(EncoderLoaded());
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"TmpDrv01", "Track01.wav", "song.mp3"}));
  EXPECT_EQ(filesIn(own), std::vector<std::string>{"user.txt"});
  EXPECT_EQ(readFile(own + "user.txt"), "the user's own");
}

// A track that an extra instance ripped as a wave file and named from its
// tag is the instance's own under its new name: its Exit moves it too.
TEST_F(RunTest, AnExtraInstancesExitMovesATrackItNamedFromItsTag) {
  extraInstanceWithDiscInE();
  const std::string own = out + "TmpDrv01/";
  ASSERT_EQ(settings().OutputFolder, own);

  settings().RipToEncoder = false;
  settings().TagFiles = true;
  settings().TagInternally = true;
  beginRunOfTrackOne();
  tagChoices().Action = TagAction::RenameOnly;
  tagChoices().Template = "%P-%T";
  TrackTag track;
  track.FileName = "Track01.cda";
  track.Title = "Intro";
  track.TrackPos = 1;
  tables().trackTags = {track};
  window().setJobRecord(0, 0, 0);  // the track's record, as the tag editor listed it
  ripTrackOne();
  ASSERT_EQ(filesIn(own), std::vector<std::string>{"01-Intro.wav"});

  window().mnuExit->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(EncoderLoaded());
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"01-Intro.wav"});
}

// What a writer that was killed left beside a source (a normalize's copy of
// it) is gone once a run has normalized that source, and the source's folder
// is recorded, so that a kill during this normalize is swept at the next start.
TEST_F(RunTest, ANormalizeSweepsWhatKilledWritersLeftBesideItsSource) {
  codecIntoOut();
  settings().NormalizeWaves = true;
  const std::string music = root() + "music/";
  const std::string source = music + "song.wav";
  testsupport::writeWav(source, std::vector<int16_t>(44100 * 2, 1000));
  std::string left = platform::ownName("tmp");
  const size_t pid = left.find('-', left.find('-', std::string(".corvane-tmp-").size()) + 1);
  char gone[32];
  std::snprintf(gone, sizeof gone, "%x", static_cast<unsigned>(testsupport::goneProcess()));
  left.replace(pid + 1, left.find('-', pid + 1) - pid - 1, gone);
  testsupport::writeFile(music + left, "a copy of a killed normalize");
  startFileRun({source});
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(filesIn(music), std::vector<std::string>{"song.wav"});
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"song.mp3"});
  const std::vector<std::string> recorded = linesOf(platform::TemporaryFolders());
  EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [&](const std::string& line) {
    return line.rfind(music + ".corvane-tmp-", 0) == 0;
  })) << "the source's folder is recorded";
}

// A normalize that fails is told once, and the source is encoded as it is.
TEST_F(RunTest, AFailedNormalizeIsToldAndTheSourceEncodedAsItIs) {
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    bool full;  // the disk takes the encode's output, not the normalized copy
  };
  const Case cases[] = {
      {"copy cannot be saved", std::vector<int16_t>(44100 * 2, 1000), true},
      {"silence", std::vector<int16_t>(44100 * 2, 0), false},
  };
  codecIntoOut();
  settings().NormalizeWaves = true;
  const std::string source = root() + "song.wav";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directories(out);
    testsupport::writeWav(source, c.samples);
    const std::string bytes = readFile(source);
    window().lblError->clear();
    {
      std::optional<testsupport::FileSizeLimit> full;
      if (c.full) full.emplace(100000);  // less than the source, more than its MP3
      startFileRun({source});
      ASSERT_TRUE(runFinishedWithFailures());
    }
    EXPECT_EQ(window().lblError->text(), "Cannot normalize song.wav: encoding it as it is");
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"song.mp3"});
    EXPECT_TRUE(readFile(source) == bytes);
    for (const std::string& name : filesIn(root())) EXPECT_FALSE(name.starts_with(".")) << "a copy left: " << name;
  }
}

// A normalize rewrites the file that a link leads to: the link stays a link
// and takes no copy's place.
TEST_F(RunTest, ANormalizeRewritesTheFileALinkLeadsToAndKeepsTheLink) {
  codecIntoOut();
  settings().NormalizeWaves = true;
  settings().NormalizePercent = 90;
  const std::string music = root() + "music/";
  fs::create_directories(music);
  const std::string file = music + "song.wav", link = music + "link.wav";
  testsupport::writeWav(file, std::vector<int16_t>(44100 * 2, 1000));
  const std::string bytes = readFile(file);
  fs::create_symlink("song.wav", link);
  startFileRun({link});
  ASSERT_TRUE(runFinished());
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  EXPECT_NE(readFile(file), bytes) << "the file it leads to is normalized";
  EXPECT_EQ(filesIn(music), (std::vector<std::string>{"link.wav", "song.wav"}));
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"link.mp3"});
  EXPECT_EQ(window().lblError->text(), "");
}

// A source that the user may not write is not normalized in place: it is
// encoded as it is, and says so.
TEST_F(RunTest, ASourceThatMayNotBeWrittenIsEncodedAsItIs) {
  codecIntoOut();
  settings().NormalizeWaves = true;
  settings().NormalizePercent = 90;
  const std::string music = root() + "music/";
  fs::create_directories(music);
  const std::string source = music + "song.wav";
  testsupport::writeWav(source, std::vector<int16_t>(44100 * 2, 1000));
  const std::string bytes = readFile(source);
  // The folders take files of anyone, the source is only to be read.
  for (const std::string& folder : {root(), music, out, appFolder()})
    fs::permissions(folder, fs::perms::all);
  fs::permissions(source, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::optional<bool> encoded = testsupport::runAsOrdinaryUser([&] {
    startFileRun({source});
    return runFinishedWithFailures() && filesIn(out) == std::vector<std::string>{"song.mp3"} &&
           window().lblError->text() == "Cannot normalize song.wav: encoding it as it is";
  });
  if (!encoded) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_TRUE(*encoded);
  EXPECT_TRUE(readFile(source) == bytes) << "the source is as it was";
  EXPECT_EQ(filesIn(music), std::vector<std::string>{"song.wav"});
}

// With "Delete wav after Encode" on, a source in a folder the user may not
// write stays: the run goes on to its end and names it on the failure line,
// through the console encoder and the codec alike.
TEST_F(RunTest, ASourceThatCannotBeDeletedAfterItsEncodeIsNamed) {
  testsupport::FakeSourceDialog dialog;
  const std::string music = root() + "music/";
  fs::create_directories(music);
  const std::string one = music + "one.wav", two = root() + "two.wav";
  for (const std::string& folder : {root(), out, appFolder()})
    fs::permissions(folder, fs::perms::all);
  const struct {
    const char* encoder;
    std::function<void()> choose;
  } cases[] = {
      {"lame", [] { testsupport::useConsoleEncoder(false, "-b 64"); }},
      {"codec", [this] { acmEncoder(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoder);
    codecIntoOut();
    c.choose();
    dialog.deleteWave = 1;  // the window's settings, read as it loads, set it first
    for (const std::string& name : filesIn(out)) fs::remove(out + name);
    fs::permissions(music, fs::perms::all);
    testsupport::writeWav(one, std::vector<int16_t>(44100 * 2, 1000));
    testsupport::writeWav(two, std::vector<int16_t>(44100 * 2, -1000));
    // Anyone may read the music folder; only its owner may change it.
    fs::permissions(music, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    const std::optional<bool> told = testsupport::runAsOrdinaryUser([&] {
      startFileRun({one, two});
      return runFinishedWithFailures() &&
             filesIn(out) == std::vector<std::string>{"one.mp3", "two.mp3"} &&
             window().lblError->text() == "Cannot delete one.wav: Permission denied";
    });
    if (!told) GTEST_SKIP() << "no ordinary user to run as here";
    EXPECT_TRUE(*told);
    EXPECT_TRUE(fs::exists(one)) << "the source that could not go stays";
    EXPECT_FALSE(fs::exists(two)) << "the source that could go is gone";
  }
}

// A source that stayed is still named when a later file of the run cannot
// be tagged: the deletes' failures and the tag step's are told together, in
// the order they came.
TEST_F(RunTest, ASourceThatCannotBeDeletedStaysNamedBesideTagFailures) {
  testsupport::FakeSourceDialog dialog;
  codecIntoOut();
  dialog.deleteWave = 1;
  settings().TagFiles = true;
  settings().TagInternally = true;
  tagChoices().Action = TagAction::TagOnly;
  const std::string music = root() + "music/";
  fs::create_directories(music);
  const std::string one = music + "one.wav", two = root() + "two.wav";
  testsupport::writeWav(one, std::vector<int16_t>(44100 * 2, 1000));
  testsupport::writeWav(two, std::vector<int16_t>(44100 * 2, -1000));
  TrackTag first;  // no record names two.wav
  first.FileName = "one.wav";
  first.Title = "First";
  tables().trackTags = {first};
  for (const std::string& folder : {root(), out, appFolder()})
    fs::permissions(folder, fs::perms::all);
  fs::permissions(music, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
  const std::optional<bool> told = testsupport::runAsOrdinaryUser([&] {
    startJobs({one, two});
    return runFinishedWithFailures() && window().lblError->text() ==
                                            "Cannot delete one.wav: Permission denied; "
                                            "Cannot tag two.mp3: no entries for it";
  });
  if (!told) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_TRUE(*told);
  EXPECT_TRUE(fs::exists(one));
}

// Every failure of a run is added to the failure line, after those before
// it: a later one never hides an earlier one, whichever step told it. The
// program stays open with them in view, though it was to close when done.
TEST_F(RunTest, TheFailureLineAddsEveryFailureOfTheRun) {
  codecIntoOut();
  settings().CloseAtEnd = true;
  settings().NormalizeWaves = true;
  settings().TagFiles = true;
  settings().TagInternally = true;
  tagChoices().Action = TagAction::TagOnly;
  const std::string quiet = root() + "quiet.wav", loud = root() + "loud.wav";
  testsupport::writeWav(quiet, std::vector<int16_t>(44100 * 2, 0));  // silence: no normalize
  testsupport::writeWav(loud, std::vector<int16_t>(44100 * 2, 1000));
  TrackTag first, second;  // track numbers that no tag can hold
  first.FileName = "quiet.wav";
  first.TrackPos = 999;
  second.FileName = "loud.wav";
  second.TrackPos = 999;
  tables().trackTags = {first, second};
  startJobs({quiet, loud});
  ASSERT_TRUE(runFinishedWithFailures());
  EXPECT_EQ(window().lblError->text().toStdString(),
            "Cannot normalize quiet.wav: encoding it as it is; "
            "Cannot write the tag of quiet.mp3; Cannot write the tag of loud.mp3");
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"loud.mp3", "quiet.mp3"}));
  // A close at the end would have been asked for from the event loop by now.
  bool looked = false;
  QTimer::singleShot(0, [&] { looked = true; });
  ASSERT_TRUE(testsupport::spinUntil([&] { return looked; }));
  EXPECT_FALSE(run().CloseRequested);
  EXPECT_TRUE(EncoderLoaded());
}

// A play list that cannot be written is told once on the failure line,
// whatever number of files missed it; the files themselves are made.
TEST_F(RunTest, APlayListThatCannotBeWrittenIsOnTheFailureLine) {
  codecIntoOut();
  settings().MakePlayList = true;
  run().PlayListPath = root() + "run.m3u";
  fs::create_directories(run().PlayListPath);  // no file can be written there
  const std::string one = root() + "one.wav", two = root() + "two.wav";
  testsupport::writeWav(one, std::vector<int16_t>(44100, 1000));
  testsupport::writeWav(two, std::vector<int16_t>(44100, 1000));
  startJobs({one, two});
  ASSERT_TRUE(runFinishedWithFailures());
  EXPECT_EQ(window().lblError->text().toStdString(),
            "Cannot write the play list run.m3u: " + root() + "run.m3u: Is a directory");
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"one.mp3", "two.mp3"}));
}

// A name that is not UTF-8 shows in every failure text that names a file as
// the lists show it (each byte as Windows-1252, as a line of a text file is
// read), never as "\xEF\xBF\xBDt\xEF\xBF\xBD.mp3".
TEST_F(RunTest, FailureTextsShowANameThatIsNotUtf8AsTheListsDo) {
  testsupport::FakeSourceDialog dialog;
  codecIntoOut();
  const std::string name = "\xE9t\xE9";  // "été" in Windows-1252
  const std::string source = root() + name + ".wav";
  const std::string sound =
      testsupport::wavBytes(testsupport::pcm16(std::vector<int16_t>(44100 * 2, 1000)));
  const auto record = [&](const std::string& file, int16_t track, const std::string& title) {
    TrackTag tag;
    tag.FileName = file;
    tag.TrackPos = track;
    tag.Title = title;
    tables().trackTags = {tag};
    settings().TagFiles = settings().TagInternally = true;
  };
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::string told;
    std::string wave;  // the source's bytes; "" for a second of sound
  } cases[] = {
      {"a normalize", [&] { settings().NormalizeWaves = true; },
       "Cannot normalize \xC3\xA9t\xC3\xA9.wav: encoding it as it is",
       testsupport::wavBytes(testsupport::pcm16(std::vector<int16_t>(44100 * 2, 0)))},
      {"an encode", [] {}, "Cannot encode \xC3\xA9t\xC3\xA9.wav: it cannot be read to its end",
       sound.substr(0, sound.size() / 2)},
      {"a tag", [&] {
         record(name + ".wav", 999, "Song");  // a track number that no tag can hold
         tagChoices().Action = TagAction::TagOnly;
       },
       "Cannot write the tag of \xC3\xA9t\xC3\xA9.mp3"},
      {"a file without entries", [&] {
         record("other.wav", 1, "Song");
         tagChoices().Action = TagAction::TagOnly;
       },
       "Cannot tag \xC3\xA9t\xC3\xA9.mp3: no entries for it"},
      {"a rename", [&] {
         record(name + ".wav", 1, std::string(300, 'T'));
         tagChoices().Action = TagAction::RenameOnly;
         tagChoices().Template = "%T";
       },
       "Cannot rename \xC3\xA9t\xC3\xA9.mp3: File name too long"},
      {"a play list", [&] {
         settings().MakePlayList = true;
         run().PlayListPath = root() + name + ".m3u";
         fs::create_directories(run().PlayListPath);  // no file can be written there
       },
       "Cannot write the play list \xC3\xA9t\xC3\xA9.m3u: " + root() +
           "\xC3\xA9t\xC3\xA9.m3u: Is a directory"},
      {"a delete", [&] {
         dialog.deleteWave = 1;
         // The source moves away while it is encoded, and a folder takes its name.
         platform::setBeforePlacing([&](const std::string&) {
           std::error_code ec;
           if (!fs::is_regular_file(source, ec)) return;
           fs::rename(source, root() + "moved.wav", ec);
           fs::create_directories(source, ec);
         });
       },
       "Cannot delete \xC3\xA9t\xC3\xA9.wav: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(source);
    testsupport::writeFile(source, c.wave.empty() ? sound : c.wave);
    for (const std::string& file : filesIn(out)) fs::remove_all(out + file);
    settings().NormalizeWaves = settings().MakePlayList = false;
    settings().TagFiles = settings().TagInternally = false;
    tables().trackTags.clear();
    dialog.deleteWave = 0;
    c.setUp();
    startJobs({source});
    const bool ended = runFinishedWithFailures();
    platform::setBeforePlacing(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_EQ(window().lblError->text().toStdString(), c.told);
  }
}

// The play list goes where the user's own links lead, and nowhere else:
// another user's link under its name in a shared folder is replaced by the
// play list (the user chose to replace that name) and the file it leads to
// is never written, and a FIFO there holds nothing up and is told as what it
// is, while every file of the run is made.
TEST_F(RunTest, APlayListNeverGoesThroughWhatAnotherUserPutUnderItsName) {
  codecIntoOut();
  settings().MakePlayList = true;
  const std::string shared = root() + "shared/", victim = root() + "victim.txt";
  const std::string list = shared + "playlist.m3u", mine = root() + "mine.m3u";
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool rootOnly;
    std::string failure;                   // the failure line; "" for none
    std::vector<std::string> listAt;       // where the play list's lines then are
  };
  const std::vector<std::string> lines = {out + "one.mp3", out + "two.mp3"};
  const Case cases[] = {
      {"another user's link to a file of the user's",
       [&] {
         fs::create_symlink(victim, list);
         ASSERT_EQ(::lchown(list.c_str(), 65534, 65534), 0);
       },
       true, "", {list}},
      {"a FIFO",
       [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0666), 0); }, false,
       "Cannot write the play list playlist.m3u: " + list + ": not a regular file", {}},
      {"the user's own link to a play list of theirs",
       [&] { fs::create_symlink(mine, list); }, false, "", {mine}},
  };
  for (const Case& c : cases) {
    if (c.rootOnly && ::geteuid() != 0) continue;  // only root can give a link to another user
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    fs::remove_all(shared);
    fs::remove(mine);
    fs::create_directories(out);
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    testsupport::writeFile(victim, "the user's diary\r\n");
    c.plant();
    window().lblError->clear();
    run().PlayListPath = list;
    const std::string one = root() + "one.wav", two = root() + "two.wav";
    testsupport::writeWav(one, std::vector<int16_t>(44100, 1000));
    testsupport::writeWav(two, std::vector<int16_t>(44100, 1000));
    startJobs({one, two});
    ASSERT_TRUE(c.failure.empty() ? runFinished() : runFinishedWithFailures());
    EXPECT_EQ(window().lblError->text().toStdString(), c.failure);
    EXPECT_EQ(readFile(victim), "the user's diary\r\n");
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"one.mp3", "two.mp3"}));
    for (const std::string& at : c.listAt) EXPECT_EQ(linesOf(at), lines);
    if (c.listAt.empty()) {
      EXPECT_TRUE(fs::is_fifo(list));
    }
  }
}

// A comment writer that fails shows what it said in a box, and the file it
// left untagged is on the failure line too: the run does not end in a bare
// FINISHED, whatever the writer printed.
TEST_F(RunTest, AFailedCommentWriterIsOnTheFailureLine) {
  encoderChosen();
  window();
  settings().OutputFolder = out;
  testsupport::useConsoleEncoder(true, "-q 1");
  settings().TagFiles = settings().TagInternally = true;
  tagChoices().Action = TagAction::TagOnly;
  const std::string standIn = appFolder() + "vorbiscomment";
  struct Case {
    const char* what;
    std::string program;
  } cases[] = {
      {"a non-zero exit", "#!/bin/sh\necho 'Failed writing comments' >&2\nexit 1\n"},
      {"a silent non-zero exit", "#!/bin/sh\nexit 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    fs::create_directories(out);
    testsupport::writeFile(standIn, c.program);
    fs::permissions(standIn, fs::perms::owner_all);
    const std::string wave = root() + "song.wav";
    testsupport::writeWav(wave, std::vector<int16_t>(44100 * 2, 1000));
    TrackTag tag;
    tag.FileName = "song.wav";
    tag.Title = "Song";
    tables().trackTags = {tag};
    prompter->answerBox(platform::Answer::OK);
    startJobs({wave});
    ASSERT_TRUE(runFinishedWithFailures(kWaitMs));
    EXPECT_EQ(window().lblError->text().toStdString(), "Cannot write the tag of song.ogg");
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"song.ogg"});
  }
}

// Normalize and delete on: a source in a folder the user may not write is
// neither normalized nor deleted, and a read-only source in a writable folder
// is not normalized (but goes). The failure line names both files.
TEST_F(RunTest, FailuresOfSeveralFilesAreAllNamed) {
  testsupport::FakeSourceDialog dialog;
  codecIntoOut();
  dialog.deleteWave = 1;
  settings().NormalizeWaves = true;
  const std::string ro = root() + "ro/", r1 = ro + "r1.wav", rosrc = root() + "rosrc.wav";
  fs::create_directories(ro);
  testsupport::writeWav(r1, std::vector<int16_t>(44100 * 2, 1000));
  testsupport::writeWav(rosrc, std::vector<int16_t>(44100 * 2, -1000));
  for (const std::string& folder : {root(), out, appFolder()})
    fs::permissions(folder, fs::perms::all);
  // Anyone may read the folder ro and the file rosrc.wav; only their owner
  // may change them.
  fs::permissions(ro, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
  fs::permissions(rosrc, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::optional<bool> told = testsupport::runAsOrdinaryUser([&] {
    startFileRun({r1, rosrc});
    return runFinishedWithFailures() &&
           filesIn(out) == std::vector<std::string>{"r1.mp3", "rosrc.mp3"} &&
           window().lblError->text() ==
               "Cannot normalize r1.wav: encoding it as it is; "
               "Cannot delete r1.wav: Permission denied; "
               "Cannot normalize rosrc.wav: encoding it as it is";
  });
  if (!told) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_TRUE(*told);
  EXPECT_TRUE(fs::exists(r1));
  EXPECT_FALSE(fs::exists(rosrc));
}

// A handed-over track that is not on the disc, before the disc's own tracks:
// every track that is there is ripped, encoded, tagged and named from its own
// entry of cdplayer.ini, and the run ends telling the track it could not rip.
TEST_F(RunTest, ATrackNotOnTheDiscLeavesTheOtherTracksTagged) {
  discInE({150, 150});
  acmEncoder();
  settings().RipToEncoder = true;
  settings().TagFiles = true;
  settings().TagInternally = true;
  tagChoices().Template = "%P-%T";
  testsupport::writeFile(windowsFolder() + "cdplayer.ini",
                         "[" + GetCDID("E:") + "]\r\nnumtracks=2\r\nartist=Ann\r\n"
                         "title=Blue\r\n0=Intro\r\n1=Outro\r\n");
  prompter->answerBox(Answer::OK);      // the first notice of the read error
  prompter->answerBox(Answer::Abort);   // the retry failed too
  prompter->answerBox(Answer::Cancel);  // no analog recording
  std::vector<std::vector<std::string>> rows;  // the job list at each box
  prompter->onBox = [&](const testsupport::PromptRecord&) { rows.push_back(shownJobs()); };
  handOver("E:\\Track09.cda\r\nE:\\Track01.cda\r\nE:\\Track02.cda\r\n");
  window().collectIt();
  ASSERT_TRUE(runFinishedWithFailures());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], std::vector<std::string>{"Track09.cda"}) << "the track to retry is named";
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"01-Intro.mp3", "02-Outro.mp3"}));
  for (auto [name, title] : {std::pair{"01-Intro.mp3", "Intro"}, std::pair{"02-Outro.mp3", "Outro"}}) {
    ClearId3Tag();
    ASSERT_TRUE(ReadID3v1Tag(out + name)) << name;
    EXPECT_EQ(Trimmed(tables().id3Tag.Title), title);
    EXPECT_EQ(Trimmed(tables().id3Tag.Artist), "Ann");
  }
  // Told once, though the retry failed it again.
  EXPECT_EQ(window().lblError->text().toStdString(),
            "CD Read, Error number " + std::to_string(platform::CdExtract::kNoTrack));
}

// A disc that cannot be opened as its run begins (its image went away while
// the tag editor was open) stays on the failure line before the read error
// that follows: the run begins, then its drive is opened, at either door.
TEST_F(RunTest, ADiscThatCannotBeOpenedAsTheRunBeginsStaysOnTheLine) {
  discInE({150});
  acmEncoder();
  settings().RipToEncoder = true;
  settings().TagFiles = true;
  settings().TagInternally = true;
  testsupport::FakeTagEditor editor;
  prompter->answerModal([&](QWidget& w) {
    fs::remove(image.binPath);
    w.hide();
  });
  prompter->answerBox(Answer::OK);      // the first notice of the read error
  prompter->answerBox(Answer::Abort);   // the retry failed too
  prompter->answerBox(Answer::Cancel);  // no analog recording
  handOver("E:\\Track01.cda\r\n");
  window().collectIt();
  ASSERT_TRUE(runFinishedWithFailures());
  const std::string text = window().lblError->text().toStdString();
  EXPECT_TRUE(text.starts_with("Cannot Open CD, Error number 4; CD Read, Error number ")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), ';'), 1) << text;
}

// CD tracks ripped to WAV files beside a file handed over with them: the tag
// editor lists the file alone, and only the file is tagged and named; the
// ripped wave keeps its name and its bytes, and is no failure.
TEST_F(RunTest, AWaveRippedBesideAFileIsNotTaggedFromTheFilesRecord) {
  struct Case {
    const char* file;
    const char* track;
  };
  const Case cases[] = {
      {"Tr.wav", "Track01"},  // the file's name begins the track's
      {"a.wav", "Track02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TearDown();
    SetUp();
    discInE({75, 75});
    acmEncoder();
    settings().RipToEncoder = false;
    settings().TagFiles = true;
    settings().TagInternally = true;
    tagChoices().Template = "%T-%R";
    testsupport::FakeTagEditor editor;
    prompter->answerModal([](QWidget& w) {
      // The user's entries and "Tag and rename".
      tables().trackTags[0].Title = "TRFILE";
      tables().trackTags[0].Artist = "TRART";
      tagChoices().Action = TagAction::TagAndRename;
      w.hide();
    });
    const std::string file = root() + "in/" + c.file;
    fs::create_directories(root() + "in");
    testsupport::writeWav(file, std::vector<int16_t>(44100 * 2, 1000));
    handOver(file + "\r\nE:\\" + c.track + ".cda\r\n");
    window().collectIt();
    ASSERT_TRUE(runFinished());
    EXPECT_EQ(editor.files.size(), 1u);
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"TRFILE-TRART.mp3", std::string(c.track) + ".wav"}));
    const int t = c.track[6] - '0';
    EXPECT_EQ(readFile(out + c.track + ".wav"),
              platform::CdWavHeader(75 * testsupport::kSectorBytes) + testsupport::AudioBytes(t, 75));
    EXPECT_EQ(window().lblError->text(), "");
  }
}

// Files handed over (a second start, a file manager's Encode, a drop) take
// their names as titles, as the source dialog gives them: the tag and the
// name come from them.
TEST_F(RunTest, HandedOverFilesAreTaggedAndNamedFromTheirNames) {
  codecIntoOut();
  settings().TagFiles = true;
  settings().TagInternally = true;
  tagChoices().Template = "Song %T";
  testsupport::FakeTagEditor editor;
  prompter->answerModal([](QWidget& w) {
    tagChoices().Action = TagAction::TagAndRename;
    w.hide();
  });
  const std::string a = root() + "a.wav", b = root() + "b.wav";
  testsupport::writeWav(a, std::vector<int16_t>(44100 * 2, 1000));
  testsupport::writeWav(b, std::vector<int16_t>(44100 * 2, -1000));
  startFileRun({a, b});
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(editor.titles, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Song a.mp3", "Song b.mp3"}));
  for (const std::string title : {"a", "b"}) {
    ClearId3Tag();
    ASSERT_TRUE(ReadID3v1Tag(out + "Song " + title + ".mp3")) << title;
    EXPECT_EQ(Trimmed(tables().id3Tag.Title), title);
  }
}

// A ".cda" file that lies in a folder, named by its path or by a name
// relative to the caller's folder, is no track of a CD drive: one box names
// it, and the files handed over with it are encoded.
TEST_F(RunTest, ACdTrackNameOutsideADriveIsToldAndTheRestIsEncoded) {
  discInE({150});
  acmEncoder();
  const std::string cda = root() + "a/x.cda", song = root() + "song.wav";
  fs::create_directories(root() + "a");
  testsupport::writeFile(cda, "RIFF");
  testsupport::writeWav(song, std::vector<int16_t>(44100 * 2, 1000));
  const fs::path kept = fs::current_path();
  for (const std::string& line : {cda, std::string("x.cda")}) {
    SCOPED_TRACE(line);
    fs::current_path(root() + "a");
    for (const std::string& name : filesIn(out)) fs::remove(out + name);
    const size_t before = prompter->boxes().size();
    prompter->answerBox(Answer::OK);
    handOver(line + "\r\n" + song + "\r\n");
    window().collectIt();
    const bool finished = runFinished();
    fs::current_path(kept);
    ASSERT_TRUE(finished);
    ASSERT_EQ(prompter->boxes().size(), before + 1);
    EXPECT_EQ(prompter->boxes().back().text,
              "The file " + cda + " is not a Track of a CD-ROM Drive\r\n"
              "Only the Tracks of a CD in a CD-ROM Drive can be Ripped FROM");
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"song.mp3"});
    EXPECT_EQ(window().lblError->text(), "");
    EXPECT_TRUE(fs::exists(cda));
  }
}

// A track named in any case is ripped under the drive's own name for it:
// beside an earlier Track02.mp3 the new one takes the next free name, never
// a "TRACK02.mp3" of its own.
TEST_F(RunTest, ATracksOutputHasTheDrivesNameWhateverCaseWasTyped) {
  discInE({75, 150});
  acmEncoder();
  settings().RipToEncoder = true;
  testsupport::writeFile(out + "Track02.mp3", "an earlier one");
  handOver("e:\\TRACK02.CDA\r\n");
  window().collectIt();
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Track02.mp3", "Track02Tmp01.mp3"}));
  EXPECT_EQ(readFile(out + "Track02.mp3"), "an earlier one");
}

// Names that would give hidden outputs give ones the user sees, and the
// paths that make no job are told in one box; the others are encoded.
TEST_F(RunTest, NoOutputIsHiddenAndWhatIsNotTakenIsTold) {
  codecIntoOut();
  const std::string music = root() + "music/";
  for (const char* name : {".wav", "..wav", "q.wav."})
    testsupport::writeWav(music + name, std::vector<int16_t>(44100, 1000));
  testsupport::writeFile(music + "notes.txt", "");
  prompter->answerBox(Answer::OK);
  handOver(music + ".wav\r\n" + music + "q.wav.\r\n" + music + "..wav\r\n" + music +
           "notes.txt\r\ncdda://sr9/Track%201.wav\r\n");
  window().collectIt();
  ASSERT_TRUE(runFinished());
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Cannot encode\r\n" + music + "q.wav.\r\n" + music +
                "notes.txt\r\ncdda://sr9/Track%201.wav\r\n\r\nOnly WAV files (names ending in .wav) and "
                "the Tracks of a CD in a CD-ROM Drive can be encoded.");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Exclamation);
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"wav.mp3", "wavTmp01.mp3"}));
  EXPECT_EQ(window().lblError->text(), "");
}

TEST_F(RunTest, WaveFilesEncodedThroughTheCodecAreTaggedAndListed) {
  window();
  acmEncoder();
  settings().OutputFolder = out;
  settings().TagFiles = true;
  settings().TagInternally = true;
  settings().HandToPlayer = true;
  settings().MakePlayList = true;
  run().PlayListPath = root() + "run.m3u";
  // The player program, which only leaves a mark that it ran.
  testsupport::writeFile(appFolder() + "tovrplat", "#!/bin/sh\ntouch \"$0.ran\"\n");
  fs::permissions(appFolder() + "tovrplat", fs::perms::owner_all);
  tagChoices().Action = TagAction::TagOnly;
  const std::string one = root() + "one.wav", two = root() + "two.wav";
  testsupport::writeWav(one, std::vector<int16_t>(44100 * 2, 1000));
  testsupport::writeWav(two, std::vector<int16_t>(44100 * 2, -1000));
  TrackTag first, second;
  first.FileName = "one.wav";
  first.Title = "First";
  second.FileName = "two.wav";
  second.Title = "Second";
  tables().trackTags = {first, second};
  startJobs({one, two});
  ASSERT_TRUE(runFinished());

  for (auto [name, title] : {std::pair{"one.mp3", "First"}, std::pair{"two.mp3", "Second"}}) {
    ClearId3Tag();
    ReadID3v1Tag(out + name);
    EXPECT_EQ(Trimmed(tables().id3Tag.Title), title) << name;
  }
  EXPECT_TRUE(fs::exists(one));  // the user's files stay
  EXPECT_TRUE(fs::exists(two));
  EXPECT_EQ(linesOf(appFolder() + "plist.dat"),
            (std::vector<std::string>{out + "one.mp3", out + "two.mp3"}));
  EXPECT_EQ(linesOf(root() + "run.m3u"),
            (std::vector<std::string>{out + "one.mp3", out + "two.mp3"}));
  EXPECT_TRUE(waitFor([this] { return fs::exists(appFolder() + "tovrplat.ran"); }));
}

TEST_F(RunTest, TheFailureLineShowsEveryFailedFileAndTheNextRunClearsIt) {
  window();
  acmEncoder();
  settings().OutputFolder = out;
  settings().TagFiles = true;
  settings().TagInternally = true;
  tagChoices().Action = TagAction::TagOnly;
  window().setToolTips();  // the table's tips, the failure line's among them
  // Taken away again as the window's unload does, whatever the test ends in.
  struct TipsAttached {
    ~TipsAttached() { corvane::frmEncoder().removeToolTips(); }
  } attached;
  ASSERT_TRUE(app().ToolTipsShown);
  window().show();
  std::vector<std::string> paths;
  auto records = [&](int16_t track) {
    tables().trackTags.clear();
    for (const std::string& path : paths) {
      TrackTag t;
      t.FileName = GetFileName(path);
      t.TrackPos = track;
      tables().trackTags.push_back(t);
    }
  };
  for (const char* name : {"the first song of a long album", "the second song of a long album",
                           "the third song of a long album"}) {
    paths.push_back(root() + name + ".wav");
    testsupport::writeWav(paths.back(), std::vector<int16_t>(4410 * 2, 1000));
  }
  // Track numbers that no tag can hold: tagging each file fails.
  records(999);
  startJobs(paths);
  ASSERT_TRUE(runFinishedWithFailures());
  const QString whole = window().lblError->text();
  EXPECT_EQ(whole.toStdString(),
            "Cannot write the tag of the first song of a long album.mp3; "
            "Cannot write the tag of the second song of a long album.mp3; "
            "Cannot write the tag of the third song of a long album.mp3");
  // Too long for the line: its tool tip shows it whole, wrapped, in place of
  // the line's tip from cvtool.dat.
  auto plain = [](const QString& html) {
    return QTextDocumentFragment::fromHtml(html).toPlainText().trimmed().toStdString();
  };
  EXPECT_EQ(plain(window().lblError->toolTip()), whole.toStdString());
  const QPoint at(4, 4);
  QHelpEvent help(QEvent::ToolTip, at, window().lblError->mapToGlobal(at));
  QCoreApplication::sendEvent(window().lblError, &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(plain(QToolTip::text()), whole.toStdString());
  QToolTip::hideText();

  // A run that goes well shows no failure under its "FINISHED".
  fs::remove_all(out);
  fs::create_directories(out);
  records(1);
  startJobs(paths);
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(window().lbFileTotal->text(), " Ripping/Encoding FINISHED");
  EXPECT_EQ(window().lblError->text().toStdString(), "");
  EXPECT_EQ(window().lblError->toolTip().toStdString(), "");
  EXPECT_EQ(filesIn(out).size(), 3u);
}

// A finished run leaves its bars empty, whatever an earlier run left in them
// and however short this one was.
TEST_F(RunTest, AFinishedRunLeavesItsBarsEmpty) {
  window();
  acmEncoder();
  settings().OutputFolder = out;
  for (QFrame* bar : {window().Shape3, window().Shape4}) bar->resize(200, bar->height());
  const std::string one = root() + "one.wav";
  testsupport::writeWav(one, std::vector<int16_t>(4410, 1000));
  startJobs({one});
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(window().Shape3->width(), 0);
  EXPECT_EQ(window().Shape4->width(), 0);
}

// Stop's question "Save List" closed without a button (Esc, its close box,
// the window manager's close) is its Cancel: the Stop is taken back, the run
// goes on to its end, and nothing is kept for the next start.
TEST_F(RunTest, StopsQuestionClosedWithoutAButtonTakesTheStopBack) {
  codecIntoOut();
  std::vector<std::string> sources;
  for (const char* name : {"one", "two", "three"}) {
    sources.push_back(root() + name + ".wav");
    testsupport::writeWav(sources.back(), std::vector<int16_t>(44100 * 2 * 5, 500));
  }
  prompter->tryClosingQuestions();
  bool stopped = false;
  QObject::connect(window().ACM1, &platform::AcmControl::ConvertPosition, &window(), [&] {
    if (stopped || run().JobIndex != 1) return;
    stopped = true;
    prompter->answerBox(Answer::Cancel);
    window().mnuStop->trigger();
  });
  startFileRun(sources);
  ASSERT_TRUE(runFinished());
  ASSERT_TRUE(stopped);
  ASSERT_EQ(prompter->closeTries().size(), 1u);
  EXPECT_EQ(prompter->closeTries()[0].text,
            "Do you want to Save List to do Next Time Corvane is opened?\r\n"
            "Answer Yes to Save List, No to Abort and Clear list");
  EXPECT_FALSE(prompter->closeTries()[0].stayed) << "Esc closes it";
  EXPECT_EQ(prompter->closeTries()[0].answer, Answer::Cancel);
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"one.mp3", "three.mp3", "two.mp3"}));
  EXPECT_FALSE(fs::exists(HandOverFile())) << "nothing kept for the next start";
  EXPECT_FALSE(run().ListSaved);
}

TEST_F(RunTest, StopWithYesSavesTheRestAndListsNothingOfTheStoppedJob) {
  codecIntoOut();
  settings().MakePlayList = true;
  run().PlayListPath = root() + "run.m3u";
  std::vector<std::string> sources;
  for (const char* name : {"one", "two", "three"}) {
    sources.push_back(root() + name + ".wav");
    testsupport::writeWav(sources.back(), std::vector<int16_t>(44100 * 2 * 20, 500));
  }
  // Stop while the second job is being encoded.
  bool stopped = false;
  QObject::connect(window().ACM1, &platform::AcmControl::ConvertPosition, &window(), [&] {
    if (stopped || run().JobIndex != 1) return;
    stopped = true;
    prompter->answerBox(Answer::Yes);
    window().mnuStop->trigger();
  });
  startFileRun(sources);
  ASSERT_TRUE(runCancelled());
  ASSERT_TRUE(stopped);

  EXPECT_EQ(linesOf(HandOverFile()), (std::vector<std::string>{sources[1], sources[2]}));
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"one.mp3"});
  EXPECT_EQ(linesOf(root() + "run.m3u"), std::vector<std::string>{out + "one.mp3"});
  for (const std::string& source : sources) EXPECT_TRUE(fs::exists(source)) << source;
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].title, "Process Aborted !");
  EXPECT_TRUE(run().ListSaved);
  EXPECT_TRUE(window().mnuEnc->isEnabled());
}

// A disc whose second and third tracks cannot be read once the first has been
// ripped: the image is cut short under the drive. A failed rip that is still
// listed when its error has been handled leaves a partial file behind, as a
// drive may (the last one of a pass is handled at once by the recovery).
class ReadErrorTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    discInE({100, 100, 100});
    settings().RipToEncoder = false;
    QObject::connect(window().ACD1, &platform::CdExtract::RipDone, &window(), [this] {
      if (cutting) fs::resize_file(image.binPath, 150 * testsupport::kSectorBytes);
    });
    QObject::connect(window().ACD1, &platform::CdExtract::RipError, &window(), [this] {
      if (window().cmbPath[3]->count() == 0) return;
      testsupport::writeFile(window().CurrentSource, "partial");
      if (window().RetryPass && counterOnRetry.empty())
        counterOnRetry = window().lbFileTotal->text().toStdString();
    });
  }

  void startRip() {
    handOver("E:\\\r\n");
    window().collectIt();
  }

  std::string counterOnRetry;
  bool cutting = true;  // a rip cuts the image short
};

TEST_F(ReadErrorTest, FirstNoticeRetriesTheFailedTracksThenAbortFinishes) {
  prompter->answerBox(Answer::OK);     // the first notice
  prompter->answerBox(Answer::Abort);  // the question after the retry failed too
  prompter->answerBox(Answer::Cancel); // no analog recording
  startRip();
  // Two tracks stay unripped: the run says so.
  ASSERT_TRUE(runFinishedWithFailures());

  const auto boxes = prompter->boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(boxes[0].text.starts_with("There was a CD Ripping Error\r\n\r\n\"" + out +
                                        "Track02.wav\" "));
  EXPECT_NE(boxes[0].text.find("\"" + out + "Track03.wav\" "), std::string::npos);
  EXPECT_TRUE(boxes[0].text.ends_with("\r\n\r\nPress OK to Re-Try"));
  EXPECT_EQ(boxes[0].icon, platform::Icon::Critical);
  EXPECT_TRUE(boxes[1].text.starts_with("There was Another CD Error Ripping one or more Tracks"));
  EXPECT_EQ(boxes[1].buttons, platform::Buttons::AbortRetryIgnore);
  EXPECT_EQ(boxes[2].title, "Analog Method");
  EXPECT_EQ(counterOnRetry, " > 01 of 02");
  // Each track's read error is told once, though the retry failed it again.
  const QStringList told = window().lblError->text().split("; ");
  EXPECT_EQ(told.size(), 2) << told.join("; ").toStdString();
  for (const QString& failure : told) EXPECT_TRUE(failure.startsWith("CD Read, Error number "));
  // The partial files are gone, the good track stays, the lists are empty.
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"Track01.wav"});
  for (int i : {0, 2, 3}) EXPECT_EQ(window().cmbPath[i]->count(), 0) << i;
  EXPECT_EQ(window().lstPath->count(), 0);
  EXPECT_TRUE(window().mnuRip->isEnabled());
  EXPECT_TRUE(window().tmrCheckCollect->isActive());
}

// A retry that rips every track that failed ends the run as finished; the
// failure line still tells each read error that the retry mended.
TEST_F(ReadErrorTest, ARetryThatRipsEveryTrackFinishes) {
  const std::string whole = readFile(image.binPath);
  prompter->onBox = [&](const testsupport::PromptRecord&) {
    cutting = false;
    testsupport::writeFile(image.binPath, whole);
  };
  prompter->answerBox(Answer::OK);  // the first notice: retry
  startRip();
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Track01.wav", "Track02.wav", "Track03.wav"}));
  const std::string text = window().lblError->text().toStdString();
  EXPECT_TRUE(text.starts_with("CD Read, Error number ")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), ';'), 1) << text;
}

TEST_F(ReadErrorTest, IgnoreRetriesAgainWithoutARestart) {
  window().RetryPass = true;  // a recovery earlier in this program's life
  prompter->answerBox(Answer::Ignore);
  prompter->answerBox(Answer::Abort);
  prompter->answerBox(Answer::Cancel);
  startRip();
  ASSERT_TRUE(runFinishedWithFailures());
  const auto boxes = prompter->boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].buttons, platform::Buttons::AbortRetryIgnore);
  EXPECT_EQ(boxes[1].buttons, platform::Buttons::AbortRetryIgnore);
  // Each question lists the errors of its own pass only.
  EXPECT_EQ(boxes[1].text, boxes[0].text);
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"Track01.wav"});
  EXPECT_TRUE(platform::recordedSessionEnds().empty());
}

TEST_F(ReadErrorTest, RetrySavesTheTracksAndRestartsToRipThemAgain) {
  ASSERT_TRUE(platform::regCreateKey(platform::HKEY_CURRENT_USER, kRunOnceKey));
  window().RetryPass = true;
  platform::clearRecordedSessionEnds();
  prompter->answerBox(Answer::Retry);
  prompter->answerModal([](QWidget& w) { static_cast<class corvane::frmRestart&>(w).cmdOK_Click(); });
  startRip();
  ASSERT_TRUE(waitFor([] { return !platform::recordedSessionEnds().empty(); }));

  EXPECT_EQ(platform::recordedSessionEnds(),
            std::vector<platform::SessionEnd>{platform::SessionEnd::Reboot});
  EXPECT_EQ(linesOf(HandOverFile()), (std::vector<std::string>{"E:\\Track02.cda", "E:\\Track03.cda"}));
  std::string value;
  EXPECT_TRUE(GetKeyValue(HKEY_CURRENT_USER, kRunOnceKey, "Corvane", value));
  EXPECT_EQ(value, platform::ProgramPath("corvane"));
  const std::string entry = readFile(runOnceEntryPath("Corvane"));
  EXPECT_NE(entry.find("Exec=\"/bin/sh\" \"-c\""), std::string::npos) << entry;
  EXPECT_TRUE(run().RebootRetry);
  EXPECT_TRUE(run().ListSaved);
}

// The output folder is checked before a rip and before an encode; a source
// is not even normalized when its output has nowhere to go.
TEST_F(RunTest, MissingOutputFolderEndsTheRunCleanly) {
  discInE({100});
  acmEncoder();
  settings().NormalizeWaves = true;
  const std::string wav = root() + "song.wav";
  testsupport::writeWav(wav, std::vector<int16_t>(44100 * 2, 1000));
  const std::string bytes = readFile(wav);
  struct Case {
    const char* what;
    std::string handedOver;
    std::vector<std::string> jobs, shown;
  };
  const Case cases[] = {
      {"rip", "E:\\", {"0 E:\\Track01.cda"}, {"Track01.cda"}},
      {"encode", wav, {"1 " + wav}, {"song.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings().OutputFolder = root() + "gone/";
    const size_t shownBefore = prompter->boxes().size();
    prompter->answerBox(Answer::OK);
    handOver(c.handedOver + "\r\n");
    window().collectIt();
    ASSERT_TRUE(waitFor([] { return !run().RunBusy; }, kWaitMs));
    ASSERT_EQ(prompter->boxes().size(), shownBefore + 1);
    EXPECT_EQ(prompter->boxes().back().text, "Destination folder " + root() + "gone/ Does not exist");
    EXPECT_FALSE(window().RipRunning);
    EXPECT_FALSE(run().EncodeRunning);
    EXPECT_TRUE(window().mnuRip->isEnabled());
    EXPECT_FALSE(window().mnuStop->isEnabled());
    EXPECT_TRUE(window().tmrCheckCollect->isActive());
    EXPECT_FALSE(fs::exists(root() + "gone"));
    EXPECT_EQ(window().lbFileTotal->text(), " Ripping/Encoding STOPPED: output folder missing");
    EXPECT_EQ(jobs(), c.jobs) << "the jobs stay listed";
    EXPECT_EQ(shownJobs(), c.shown);
    EXPECT_TRUE(readFile(wav) == bytes) << "the source is as it was";
    EXPECT_FALSE(fs::exists(wav + "norm"));
  }
}

// The box names a missing folder as the window shows it, whatever its bytes.
TEST_F(RunTest, AMissingOutputFolderIsNamedAsTheWindowShowsIt) {
  acmEncoder();
  const std::string wav = testsupport::writeToneWav(root() + "song.wav", 0.1);
  settings().OutputFolder = root() + "gon\xE9/";
  prompter->answerBox(Answer::OK);
  handOver(wav + "\r\n");
  window().collectIt();
  ASSERT_TRUE(waitFor([] { return !run().RunBusy; }, kWaitMs));
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes().back().text,
            "Destination folder " + root() + "gon\xC3\xA9/ Does not exist");
}

// A WAV file that cannot be written is no read error of the disc: the run
// ends at once, as it does without an output folder, and says why.
TEST_F(RunTest, AWriteFailureEndsTheRunNamingTheFolderAndTheCause) {
  discInE({100, 100});
  settings().RipToEncoder = false;
  prompter->answerBox(Answer::OK);
  {
    testsupport::FileSizeLimit full(100000);  // less than a track
    handOver("E:\\\r\n");
    window().collectIt();
    ASSERT_TRUE(waitFor([this] { return !prompter->boxes().empty() && !run().RunBusy; }, kWaitMs));
  }
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Cannot write the Wave file in the folder " + out + "\r\nFile too large");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Exclamation);
  EXPECT_EQ(window().CDErrorCount, 0);
  EXPECT_EQ(window().cmbPath[2]->count(), 0) << "nothing to retry";
  EXPECT_EQ(window().lbFileTotal->text(), " Ripping/Encoding STOPPED: cannot write the Wave file");
  window().show();
  EXPECT_TRUE(testsupport::shotShowsText(window(), *window().lbFileTotal)) << "the whole of it";
  EXPECT_EQ(jobs(), (std::vector<std::string>{"0 E:\\Track01.cda", "0 E:\\Track02.cda"}));
  EXPECT_FALSE(window().RipRunning);
  EXPECT_TRUE(window().mnuRip->isEnabled());
  EXPECT_FALSE(window().mnuStop->isEnabled());
  EXPECT_TRUE(window().tmrCheckCollect->isActive());
  EXPECT_TRUE(filesIn(out).empty());
}

// The codec's encode, or its decode of an MP3 source, that cannot write its
// file on a full disk is told once, as a rip's is, and the run ends there.
TEST_F(RunTest, ACodecEncodeThatCannotWriteItsFileEndsTheRunTellingWhy) {
  codecIntoOut();
  const std::string wav = root() + "one.wav", mp3 = root() + "two.mp3", next = root() + "three.wav";
  testsupport::writeWav(wav, std::vector<int16_t>(44100 * 2 * 2, 700));
  testsupport::writeWav(next, std::vector<int16_t>(44100 * 2, 700));
  ASSERT_TRUE(platform::runAndCapture("lame", {"--quiet", wav, mp3}).succeeded());
  for (const std::string& first : {wav, mp3}) {
    SCOPED_TRACE(first);
    const size_t shownBefore = prompter->boxes().size();
    prompter->answerBox(Answer::OK);
    {
      testsupport::FileSizeLimit full(8000);  // a fourth of the MP3 file
      startJobs({first, next});
      ASSERT_TRUE(waitFor([] { return !run().RunBusy && !run().EncodeRunning; }, kWaitMs));
    }
    ASSERT_EQ(prompter->boxes().size(), shownBefore + 1);
    EXPECT_EQ(prompter->boxes().back().text,
              "Cannot write the encoded file in the folder " + out + "\r\nFile too large");
    EXPECT_EQ(window().lbFileTotal->text(), " Ripping/Encoding STOPPED: cannot write the encoded file");
    EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + first, "1 " + next}));
    EXPECT_TRUE(filesIn(out).empty());
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(window().mnuEnc->isEnabled());
    EXPECT_FALSE(window().mnuStop->isEnabled());
  }
}

// An encode that cannot start stops the run: the label says so and the jobs
// stay listed.
TEST_F(RunTest, EncodesThatCannotStartStopTheRunAndKeepItsJobs) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    const char* reason;
  };
  std::atomic<bool> pipeWaitedOn{false};
  std::jthread pipeWriter;
  const Case cases[] = {
      {"no encoder", [this] {
         encoder().EncoderDisplayText.clear();
         prompter->answerBox(Answer::OK);
         prompter->answerModal([](QWidget& w) { w.hide(); });
       }, "no encoder set"},
      {"codec error", [this] {
         // The codec's format takes 44,100 Hz; the source has 22,050 Hz.
         testsupport::writeWav(root() + "one.wav", std::vector<int16_t>(2000, 100), 2, 22050);
         prompter->answerModal([](QWidget& w) { w.hide(); });
       }, "wrong encoder input rate"},
      {"no sound file", [this] { testsupport::writeFile(root() + "one.wav", "no sound"); },
       "invalid source file"},
      {"a missing file", [this] { fs::remove(root() + "one.wav"); }, "invalid source file"},
      {"a device", [this] {
         fs::remove(root() + "one.wav");
         fs::create_symlink("/dev/null", root() + "one.wav");
       }, "invalid source file"},
      // A pipe that has a sound file's name (handed over as one) is no sound
      // file either; nothing waits for a writer to open it.
      {"a pipe", [&] {
         fs::remove(root() + "one.wav");
         ASSERT_EQ(::mkfifo((root() + "one.wav").c_str(), 0600), 0);
         pipeWriter = std::jthread([&, pipe = root() + "one.wav"](std::stop_token stop) {
           // A run that looks only at what the file is has ended long before
           // this wait does. One that waits for a writer to come is let go by
           // opening the other end, so that the test ends and says so.
           std::mutex lock;
           std::condition_variable_any ended;
           std::unique_lock held(lock);
           ended.wait_for(held, stop, std::chrono::milliseconds(kWaitMs), [] { return false; });
           if (stop.stop_requested()) return;
           pipeWaitedOn = true;
           const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
           if (fd >= 0) ::close(fd);
         });
       }, "invalid source file"},
  };
  encoderChosen();
  window();
  testsupport::FakeSettingsDialogs dialogs;
  settings().OutputFolder = out;
  const std::string one = root() + "one.wav", two = root() + "two.wav";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    acmEncoder();
    testsupport::writeWav(one, std::vector<int16_t>(2000, 100));
    testsupport::writeWav(two, std::vector<int16_t>(2000, 100));
    c.setUp();
    startFileRun({one, two});
    ASSERT_TRUE(waitFor([] { return !run().RunBusy && !run().EncodeRunning; }, kWaitMs));
    EXPECT_EQ(window().lbFileTotal->text().toStdString(),
              std::string(" Ripping/Encoding STOPPED: ") + c.reason);
    EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + one, "1 " + two}));
    // The rows name the jobs' sources, the one that failed too.
    EXPECT_EQ(shownJobs(), (std::vector<std::string>{"one.wav", "two.wav"}));
    EXPECT_EQ(window().lstPath->currentRow(), 0);
    EXPECT_TRUE(window().mnuEnc->isEnabled());
    EXPECT_FALSE(window().mnuStop->isEnabled());
    EXPECT_TRUE(filesIn(out).empty());
  }
  pipeWriter.request_stop();
  if (pipeWriter.joinable()) pipeWriter.join();
  EXPECT_FALSE(pipeWaitedOn) << "the run waited on a pipe for a writer";
}

// The free space of the output folder's drive is checked before a track is
// ripped: one track of 100 sectors needs 0.22 MB.
class FreeSpaceTest : public RunTest {
 protected:
  void startRip() {
    discInE({100});
    handOver("E:\\\r\n");
    window().collectIt();
  }

  // The run ended and left the program ready for the next one.
  void expectRunEndedCleanly() {
    EXPECT_FALSE(run().RunBusy);
    EXPECT_FALSE(window().RipRunning);
    EXPECT_TRUE(window().mnuRip->isEnabled());
    EXPECT_TRUE(window().mnuEnc->isEnabled());
    EXPECT_FALSE(window().mnuStop->isEnabled());
    EXPECT_TRUE(window().tmrCheckCollect->isActive());
  }

  // The run stopped for `reason` and kept its job in view.
  void expectRunStopped(const std::string& reason) {
    expectRunEndedCleanly();
    EXPECT_EQ(window().lbFileTotal->text().toStdString(), " Ripping/Encoding STOPPED: " + reason);
    EXPECT_EQ(jobs(), std::vector<std::string>{"0 E:\\Track01.cda"});
  }
};

TEST_F(FreeSpaceTest, TooLittleSpaceForTheTrackEndsTheRunCleanly) {
  testsupport::FakeDiskSpace space(200000);  // 0.2 MB
  prompter->answerBox(Answer::OK);
  startRip();
  ASSERT_TRUE(waitFor([this] { return !prompter->boxes().empty() && !run().RunBusy; }, kWaitMs));
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Insufficient Disk Space!!\r\nCannot Create Wave File\r\nSelect Another Destination Drive");
  EXPECT_EQ(prompter->boxes()[0].title, "Low Disk Space Warning");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Critical);
  expectRunStopped("too little disk space");
  EXPECT_TRUE(filesIn(out).empty());
}

// A folder that takes no file at all (read-only, or a disk with not even a
// block left) ends the run before the rip, saying why.
TEST_F(FreeSpaceTest, AnOutputFolderThatTakesNoFileEndsTheRunBeforeTheRip) {
  discInE({100});
  handOver("E:\\\r\n");
  prompter->answerBox(Answer::OK);
  {
    testsupport::FileSizeLimit full(1000);
    window().collectIt();
    ASSERT_TRUE(waitFor([this] { return !prompter->boxes().empty() && !run().RunBusy; }, kWaitMs));
  }
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Destination folder " + out + " cannot be written\r\nFile too large");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Exclamation);
  expectRunStopped("output folder cannot be written");
  EXPECT_TRUE(filesIn(out).empty());
}

TEST_F(FreeSpaceTest, EnoughSpaceForTheTrackRipsIt) {
  testsupport::FakeDiskSpace space(300000);  // 0.3 MB
  startRip();
  ASSERT_TRUE(runFinished(kWaitMs));
  EXPECT_TRUE(prompter->boxes().empty());
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"Track01.wav"});
}

// The track's 100 sectors rip to 44 + 100 x 2,352 = 235,244 bytes.
TEST_F(FreeSpaceTest, OneByteTooFewEndsTheRun) {
  testsupport::FakeDiskSpace space(235'243);
  prompter->answerBox(Answer::OK);
  startRip();
  ASSERT_TRUE(waitFor([this] { return !prompter->boxes().empty() && !run().RunBusy; }, kWaitMs));
  EXPECT_EQ(prompter->boxes()[0].title, "Low Disk Space Warning");
  expectRunStopped("too little disk space");
}

TEST_F(FreeSpaceTest, SpaceForTheWholeWaveFileRipsIt) {
  testsupport::FakeDiskSpace space(235'244);
  startRip();
  ASSERT_TRUE(runFinished(kWaitMs));
  EXPECT_TRUE(prompter->boxes().empty());
  EXPECT_EQ(std::filesystem::file_size(out + "Track01.wav"), 235'244u);
}

// Space that cannot be measured is the user's to judge: Yes rips the track,
// any other answer ends the run.
TEST_F(FreeSpaceTest, UnmeasuredSpaceAnsweredNoEndsTheRunCleanly) {
  testsupport::FakeDiskSpace space(std::nullopt);
  // The real box: Esc and its close boxes leave it open, No ends the run.
  prompter->tryClosingQuestions();
  prompter->answerBox(Answer::No);
  startRip();
  ASSERT_TRUE(waitFor([this] { return !prompter->boxes().empty() && !run().RunBusy; }, kWaitMs));
  ASSERT_EQ(prompter->closeTries().size(), 1u);
  EXPECT_TRUE(prompter->closeTries()[0].stayed);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Error Calculating Free Space\r\nCheck Free Space in Explorer\r\n"
            "Is there is sufficinet Space to create a 0.22MB file ?");
  EXPECT_EQ(prompter->boxes()[0].buttons, platform::Buttons::YesNo);
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Critical);
  expectRunStopped("free space unknown");
  EXPECT_TRUE(filesIn(out).empty());
}

TEST_F(FreeSpaceTest, UnmeasuredSpaceAnsweredYesRipsTheTrack) {
  testsupport::FakeDiskSpace space(std::nullopt);
  prompter->answerBox(Answer::Yes);
  startRip();
  ASSERT_TRUE(runFinished(kWaitMs));
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].buttons, platform::Buttons::YesNo);
  expectRunEndedCleanly();
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"Track01.wav"});
}

TEST_F(RunTest, RippedTrackIsResampledBeforeItIsEncoded) {
  discInE({150});  // two seconds
  settings().RipToEncoder = true;
  acmEncoder();
  ASSERT_TRUE(encoder().PcmConverterFound);
  encoder().Resample22k = true;
  // The codec's first stereo format for 22,050 Hz input.
  encoder().AcmInputRate = "22,050";
  int format = 0;
  for (int f = 1; f <= window().ACM1->GetFormatsCount() && format == 0; ++f)
    if (window().ACM1->GetFormat(f).find("22,050 Hz, Stereo") != std::string::npos) format = f;
  ASSERT_NE(format, 0);
  encoder().AcmFormatIndex = format;
  // The WAV file as the encode reads it (it goes once it is encoded).
  WaveContents encoded;
  int conversions = 0;
  QObject::connect(window().ACM1, &platform::AcmControl::EndOfConversion, &window(),
                   [&] { ++conversions; });
  QObject::connect(window().ACM1, &platform::AcmControl::ConvertPosition, &window(), [&] {
    if (conversions == 1 && encoded.frames < 0) encoded = readWave(window().CurrentSource);
  });
  handOver("E:\\\r\n");
  window().collectIt();
  ASSERT_TRUE(runFinished(kWaitMs));

  EXPECT_EQ(conversions, 2);
  EXPECT_EQ(encoded.format.rate, 22050);
  EXPECT_EQ(encoded.format.bits, 16);
  EXPECT_EQ(encoded.format.channels, 2);
  EXPECT_EQ(encoded.frames, 44100);
  ASSERT_EQ(filesIn(out), std::vector<std::string>{"Track01.mp3"});
  mp3() = Mp3State{};
  GetMP3Info(out + "Track01.mp3");
  EXPECT_TRUE(mp3().Mp3Valid);
  EXPECT_EQ(mp3().Mp3SampleRateText, "22,050 Hz");
  EXPECT_NEAR(mp3().Mp3Duration, 2.0, 0.1);
}

// The autostart entry of a restart, run as the desktop runs it: the words of
// its Exec line as the argument vector.
class RunOnceEntryTest : public testsupport::TempEnv {};

TEST_F(RunOnceEntryTest, EntryRemovesItselfAndStartsTheProgram) {
  // A program whose path needs the entry's quoting.
  const std::string program = root() + "the \"next\" $start.sh";
  testsupport::writeFile(program, "#!/bin/sh\ntouch \"$0.ran\"\n");
  fs::permissions(program, fs::perms::owner_all);
  writeRunOnce("Corvane", program);
  const std::string entry = runOnceEntryPath("Corvane");
  std::vector<std::string> argv;
  for (const std::string& line : linesOf(entry))
    if (line.starts_with("Exec=")) argv = ParseDesktopExec(line.substr(5));
  ASSERT_FALSE(argv.empty()) << readFile(entry);

  ASSERT_TRUE(platform::startProgram(argv[0], {argv.begin() + 1, argv.end()}));
  const auto ran = [&] { return fs::exists(program + ".ran") && !fs::exists(entry); };
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!ran() && std::chrono::steady_clock::now() < end) QThread::msleep(5);
  EXPECT_TRUE(fs::exists(program + ".ran"));
  EXPECT_FALSE(fs::exists(entry));
}

namespace {

// Links to `victim` under the names that this process gives its temporaries
// and private folders from the `first`-th next one on, in each of `folders`:
// what another user who may write there (a shared music folder) can put in
// place beforehand, the names being easy to foretell.
void plantLinks(const std::vector<std::string>& folders, const std::string& victim, int first) {
  const std::string next = platform::ownName("tmp");
  const size_t dash = next.rfind('-');
  const uint64_t counter = std::stoull(next.substr(dash + 1), nullptr, 16);
  const std::string writer = next.substr(std::string(".corvane-tmp").size(), dash + 1 - 12);
  for (const std::string& folder : folders)
    for (uint64_t n = counter + first; n < counter + first + 16; ++n) {
      char number[24];
      std::snprintf(number, sizeof number, "%llx", static_cast<unsigned long long>(n));
      for (const char* kind : {".corvane-tmp", ".corvane-dir"})
        fs::create_symlink(victim, folder + kind + writer + number);
    }
}

}  // namespace

// A writer that is given a name to write (the console encoder, vorbiscomment,
// the codec decoding an MP3 file or resampling a track, the normalizer) writes
// into a file of this process's own: links that another user put under the
// names this process gives next, in the output folder and beside the source,
// lead nothing anywhere. The file they lead to keeps its bytes, and every
// output is a file of its own. The links are put under each few names in turn,
// as someone who foretells the names would.
TEST_F(RunTest, LinksPutUnderTheNamesOfItsTemporariesLeadNothingAway) {
  discInE({150});  // two seconds
  const std::string victim = root() + "victim/diary.txt";
  testsupport::writeFile(victim, "the diary");
  const std::string music = root() + "music/";
  const std::string wave = music + "a.wav";
  struct Case {
    const char* name;
    std::function<void()> choose;  // the encoder and the steps of the run
    std::string source;            // "" for the track of drive E:
    std::string output;
  } cases[] = {
      {"lame", [] { testsupport::useConsoleEncoder(false, "-b 64"); }, wave, "a.mp3"},
      {"oggenc and vorbiscomment",
       [] {
         testsupport::useConsoleEncoder(true, "-q 1");
         settings().TagFiles = settings().TagInternally = true;
         tagChoices().Action = TagAction::TagOnly;
         TrackTag tag;
         tag.FileName = "a.wav";
         tag.Title = "Kept";
         tables().trackTags = {tag};
       },
       wave, "a.ogg"},
      {"an MP3 file decoded for the codec", [this] { acmEncoder(); }, music + "b.mp3", "b.mp3"},
      {"the normalizer",
       [this] {
         acmEncoder();
         settings().NormalizeWaves = true;
         settings().NormalizePercent = 90;
       },
       wave, "a.mp3"},
      {"a ripped track resampled",
       [this] {
         acmEncoder();
         settings().RipToEncoder = true;
         encoder().Resample22k = true;
         encoder().AcmInputRate = "22,050";
         for (int f = 1; f <= window().ACM1->GetFormatsCount(); ++f)
           if (window().ACM1->GetFormat(f).find("22,050 Hz, Stereo") != std::string::npos)
             encoder().AcmFormatIndex = f;
       },
       "", "Track01.mp3"},
  };
  for (const Case& c : cases) {
    for (int first = 1; first <= 6; ++first) {
      SCOPED_TRACE(std::string(c.name) + ", from the name " + std::to_string(first) + " on");
      fs::remove_all(out);
      fs::remove_all(music);
      fs::create_directories(out);
      testsupport::writeWav(wave, std::vector<int16_t>(44100 * 2, 1000));
      ASSERT_TRUE(platform::runAndCapture("lame", {"--quiet", "-b", "128", wave, music + "b.mp3"})
                      .succeeded());
      settings() = Settings{};
      settings().OutputFolder = out;
      tagChoices() = TagChoices{};
      tables().trackTags.clear();
      c.choose();
      plantLinks({out, music}, victim, first);
      if (c.source.empty()) {
        handOver("E:\\\r\n");
        window().collectIt();
      } else {
        startJobs({c.source});
      }
      ASSERT_TRUE(runFinished(kWaitMs));
      ASSERT_EQ(readFile(victim), "the diary");
      for (const std::string& folder : {out, music})
        for (const std::string& name : filesIn(folder))
          if (!name.starts_with('.')) EXPECT_FALSE(fs::is_symlink(folder + name)) << folder + name;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out + c.output)));
      EXPECT_GT(fs::file_size(out + c.output), 1000u);
    }
  }
}
