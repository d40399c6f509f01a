// The job intake: what each handed-over path makes of the job list, the tag
// records and the tag editor's rows.
#include <QComboBox>
#include <QListWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/cd_id.h"
#include "engine/intake.h"
#include "engine_fixture.h"
#include "support/cd_image.h"
#include "support/wav_writer.h"

using corvane::disc;
using corvane::lookup;
using corvane::settings;
using corvane::tables;
using testsupport::FakeTagEditor;

class IntakeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    encoderChosen();
    image = testsupport::WriteCdImage(root(), "disc", {300, 400, 500});
    testsupport::SetDrives({{"E:", image.cuePath}});
    window();  // loads the settings before the tests set theirs
  }

  // Tagging by the program itself, CD tracks included.
  void tagEverything() {
    settings().TagFiles = true;
    settings().TagInternally = true;
    settings().RipToEncoder = true;
  }

  // As the collector starts each hand-over.
  void take(const std::vector<std::string>& paths) {
    window().cmbPath[0]->clear();
    window().lstPath->clear();
    tables().trackTags.assign(1, corvane::TrackTag{});
    for (std::string path : paths) window().inptFile(path);
  }

  testsupport::CdImage image;
};

TEST_F(IntakeTest, PathKindsIgnoreLetterCase) {
  using corvane::PathKind;
  const std::vector<std::pair<std::string, PathKind>> cases = {
      {"E:\\Track01.CDA", PathKind::CdTrack}, {"/a/Song.Wav", PathKind::Wave},
      {" /a/b.WAV ", PathKind::Wave},          {"E:", PathKind::Drive},
      {"e:\\", PathKind::Drive},               {"E:\\song.mp3", PathKind::Drive},
      {"song.mp3", PathKind::Other},           {"Track01", PathKind::Other},
      {"", PathKind::Other},                   {"/music/a.mp3", PathKind::Other},
      // A colon as the second character makes no drive path by itself.
      {"5:00 am", PathKind::Other},            {"E:x", PathKind::Other},
      {"E:/", PathKind::Other},
      // A ".cda" name that is no drive path is a file, not a track.
      {"/a/x.cda", PathKind::TrackFile},       {"x.CDA", PathKind::TrackFile},
      {"E:/Track01.cda", PathKind::TrackFile},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(corvane::KindOfPath(path), kind) << path;
}

TEST_F(IntakeTest, PathsBecomeJobs) {
  const std::string wave = root() + "Song.Wav";
  testsupport::writeWav(wave, std::vector<int16_t>(200, 0));
  const std::string pipe = root() + "pipe.wav", device = root() + "device.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", device);
  struct Case {
    std::string path;
    std::vector<std::string> jobs;
    std::vector<std::string> shown;
    bool cannotOpen = false;  // told that the drive's disc cannot be opened
  };
  const std::vector<Case> cases = {
      {"E:", {"0 E:\\Track01.cda", "0 E:\\Track02.cda", "0 E:\\Track03.cda"},
       {"Track01.cda", "Track02.cda", "Track03.cda"}},
      {"E:\\", {"0 E:\\Track01.cda", "0 E:\\Track02.cda", "0 E:\\Track03.cda"},
       {"Track01.cda", "Track02.cda", "Track03.cda"}},
      {"e:\\", {"0 E:\\Track01.cda", "0 E:\\Track02.cda", "0 E:\\Track03.cda"},
       {"Track01.cda", "Track02.cda", "Track03.cda"}},
      {"E:\\notes.mp3", {"0 E:\\Track01.cda", "0 E:\\Track02.cda", "0 E:\\Track03.cda"},
       {"Track01.cda", "Track02.cda", "Track03.cda"}},
      {" E:\\TRACK02.CDA ", {"0 E:\\TRACK02.CDA"}, {"Track02.cda"}},
      // A source that is not there, or is no regular file, is named all the
      // same: its job fails, and its row tells which it was.
      {"E:\\Track09.cda", {"0 E:\\Track09.cda"}, {"Track09.cda"}},
      {wave, {"1 " + wave}, {"Song.Wav"}},
      {root() + "missing.wav", {"1 " + root() + "missing.wav"}, {"missing.wav"}},
      {pipe, {"1 " + pipe}, {"pipe.wav"}},
      {device, {"1 " + device}, {"device.wav"}},
      {"F:", {}, {}, true},  // no CD drive has that letter
      // Only "\" or nothing after the colon makes a drive path: "e:/" is the
      // folder "e:" of the caller's folder, which is no file to encode.
      {"e:/", {}, {}},
      {"song.mp3", {}, {}},
      {"Track01", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    const size_t shownBefore = prompter->boxes().size();
    if (c.cannotOpen) prompter->answerBox(platform::Answer::OK);
    take({c.path});
    ASSERT_EQ(prompter->boxes().size(), shownBefore + (c.cannotOpen ? 1 : 0)) << c.path;
    if (c.cannotOpen) {
      EXPECT_EQ(prompter->boxes().back().text, "Cannot Open CD\r\nErrorCode=1");
    }
    EXPECT_EQ(jobs(), c.jobs) << c.path;
    EXPECT_EQ(shownJobs(), c.shown) << c.path;
    EXPECT_EQ(corvane::run().JobCount, static_cast<int>(c.jobs.size())) << c.path;
  }
}

TEST_F(IntakeTest, DriveTitlesComeFromTheCdPlayerEntry) {
  tagEverything();
  FakeTagEditor editor;
  const std::string id = corvane::GetCDID("E:");
  ASSERT_FALSE(id.empty());
  corvane::CDEntry entry;
  entry.ID = id;
  entry.Title = "Album";
  entry.Artist = "Artist";
  entry.Year = "1999";
  entry.Genre = "Rock";
  entry.Tracks = {"First", "", "Third"};
  tables().cdEntries = {corvane::CDEntry{}, entry};
  disc().CdPlayerIniPresent = true;

  take({"E:"});
  const auto& tags = tables().trackTags;
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0].Title, "First");
  EXPECT_EQ(tags[1].Title, "Track02") << "an empty title in the entry";
  EXPECT_EQ(tags[2].Title, "Third");
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tags[i].Album, "Album");
    EXPECT_EQ(tags[i].Artist, "Artist");
    EXPECT_EQ(tags[i].Year, "1999");
    EXPECT_EQ(tags[i].Genre, 17);
    EXPECT_EQ(tags[i].TrackPos, static_cast<int16_t>(i + 1));
  }
  EXPECT_EQ(editor.files, (std::vector<FakeTagEditor::FileRow>{
                              {"Track01.cda", 1}, {"Track02.cda", 2}, {"Track03.cda", 3}}));
  EXPECT_EQ(editor.titles, (std::vector<std::string>{"First", "Track02", "Third"}));
  EXPECT_EQ(disc().CurrentCDID, id);
}

TEST_F(IntakeTest, LookupTitlesFewerThanTracksLeaveTheStems) {
  tagEverything();
  settings().AutoFreedb = true;
  testsupport::FakeSourceDialog source;  // knows no disc
  FakeTagEditor editor;
  testsupport::FakeOnlineLookup online;
  online.result.Album = "Looked Up";
  online.result.Genre = "Chamber Music";
  online.result.Tracks = {"", "One", "Two"};

  take({"E:"});
  const auto& tags = tables().trackTags;
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(online.lookups, std::vector<std::string>{"E:"});
  EXPECT_EQ(tags[0].Title, "One");
  EXPECT_EQ(tags[1].Title, "Two");
  EXPECT_EQ(tags[2].Title, "Track03");
  EXPECT_EQ(tags[2].Album, "Looked Up");
  EXPECT_EQ(tags[2].Genre, 104);
}

TEST_F(IntakeTest, HandedOverTrackFilesKeepTheirRecordsAligned) {
  tagEverything();
  settings().AutoFreedb = true;
  testsupport::FakeSourceDialog source;
  FakeTagEditor editor;
  testsupport::FakeOnlineLookup online;
  online.result.Artist = "Band";
  online.result.Tracks = {"", "One", "Two", "Three"};
  const std::string wave = root() + "intro.wav";
  testsupport::writeWav(wave, std::vector<int16_t>(200, 0));

  take({wave, "E:\\Track03.cda", "E:\\Track09.cda", "E:\\track01.cda"});
  EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + wave, "0 E:\\Track03.cda",
                                               "0 E:\\Track09.cda", "0 E:\\track01.cda"}));
  const auto& tags = tables().trackTags;
  ASSERT_EQ(tags.size(), 4u) << "one record per job";
  EXPECT_EQ(tags[0].FileName, "intro.wav");
  EXPECT_EQ(tags[1].FileName, "Track03.cda");
  EXPECT_EQ(tags[1].TrackPos, 3);
  EXPECT_EQ(tags[1].Title, "Three");
  EXPECT_EQ(tags[1].Artist, "Band");
  EXPECT_EQ(tags[2].FileName, "") << "a track that is not on the disc";
  EXPECT_EQ(tags[3].FileName, "Track01.cda");
  EXPECT_EQ(tags[3].Title, "One");
  EXPECT_EQ(editor.files,
            (std::vector<FakeTagEditor::FileRow>{
                {"intro.wav", 0}, {"Track03.cda", 3}, {"", 0}, {"Track01.cda", 1}}));
  EXPECT_EQ(editor.titles, (std::vector<std::string>{"intro", "Three", "", "One"}));
  EXPECT_EQ(online.lookups.size(), 1u) << "the disc is looked up once a pass, not per track file";
  EXPECT_FALSE(disc().CDFound);
}

TEST_F(IntakeTest, DriveRootAfterOtherPathsKeepsTheirJobsAndRecords) {
  tagEverything();
  FakeTagEditor editor;
  const std::string wave = root() + "intro.wav";
  testsupport::writeWav(wave, std::vector<int16_t>(200, 0));

  take({wave, "E:"});
  EXPECT_EQ(shownJobs(),
            (std::vector<std::string>{"intro.wav", "Track01.cda", "Track02.cda", "Track03.cda"}));
  ASSERT_EQ(tables().trackTags.size(), 4u);
  EXPECT_EQ(tables().trackTags[0].FileName, "intro.wav");
  EXPECT_EQ(tables().trackTags[3].FileName, "Track03.cda");
  EXPECT_EQ(editor.files.size(), 4u);
  EXPECT_EQ(editor.titles.size(), 4u);
}

// Tracks of two drives handed over together take the titles of their own
// disc, from cdplayer.ini or from the disc's own lookup, each disc known or
// looked up once for the pass, whatever order the tracks and drives come in.
TEST_F(IntakeTest, TracksOfTwoDrivesTakeTheTitlesOfTheirOwnDisc) {
  const std::vector<std::string> lines{"E:\\Track01.cda", "F:\\Track02.cda", "E:\\Track02.cda",
                                       "F:"};
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "looked up online" : "from cdplayer.ini");
    TearDown();
    SetUp();
    const testsupport::CdImage other = testsupport::WriteCdImage(root(), "other", {200, 250});
    testsupport::SetDrives({{"E:", image.cuePath}, {"F:", other.cuePath}});
    tagEverything();
    settings().AutoFreedb = online;
    testsupport::FakeSourceDialog source;
    FakeTagEditor editor;
    testsupport::FakeOnlineLookup lookups;
    // Each drive's disc has its own album and titles.
    auto discOf = [](const std::string& drive) {
      corvane::FreedbInfo info;
      info.Album = "Album of " + drive;
      info.Tracks = {"", drive + " one", drive + " two"};
      return info;
    };
    lookups.whileLooking = [&] { lookups.result = discOf(lookups.lookups.back()); };
    tables().cdEntries = {corvane::CDEntry{}};
    disc().CdPlayerIniPresent = !online;
    for (const std::string drive : {"E:", "F:"}) {
      if (online) continue;
      const corvane::FreedbInfo info = discOf(drive);
      corvane::CDEntry entry;
      entry.ID = corvane::GetCDID(drive);
      entry.Title = info.Album;
      entry.Tracks = {info.Tracks[1], info.Tracks[2]};
      tables().cdEntries.push_back(entry);
    }
    take(lines);
    const auto& tags = tables().trackTags;
    ASSERT_EQ(tags.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Album of E:", "E: one"}, {"Album of F:", "F: two"}, {"Album of E:", "E: two"},
        {"Album of F:", "F: one"}, {"Album of F:", "F: two"}};
    for (size_t i = 0; i < tags.size(); ++i) {
      EXPECT_EQ(tags[i].Album, expected[i].first) << i;
      EXPECT_EQ(tags[i].Title, expected[i].second) << i;
    }
    const std::vector<std::string> lookedUp =
        online ? std::vector<std::string>{"E:", "F:"} : std::vector<std::string>{};
    EXPECT_EQ(lookups.lookups, lookedUp);
  }
}

// The disc in E: changes while its lookup waits, and the answer that comes
// is the one for the disc that was there: the pass lists and tags the disc
// the drive holds then, with its own lookup's titles or none, and no text of
// the other disc, whether the drive or one of its tracks is handed over.
TEST_F(IntakeTest, ADiscChangedDuringItsLookupIsTakenAsItself) {
  struct Case {
    const char* path;
    bool newDiscFound;  // the lookup of the disc put in finds it
    std::vector<std::string> jobs;
    std::vector<std::string> titles;
    std::string album;
  } cases[] = {
      {"E:", false, {"Track01.cda", "Track02.cda"}, {"Track01", "Track02"}, ""},
      {"E:", true, {"Track01.cda", "Track02.cda"}, {"New one", "New two"}, "New Album"},
      {"E:\\Track02.cda", false, {"Track02.cda"}, {"Track02"}, ""},
      {"E:\\Track02.cda", true, {"Track02.cda"}, {"New two"}, "New Album"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.newDiscFound ? ", the new disc found" : ""));
    TearDown();
    SetUp();
    tagEverything();
    settings().AutoFreedb = true;
    testsupport::FakeSourceDialog source;  // knows no disc
    FakeTagEditor editor;
    testsupport::FakeOnlineLookup online;
    const testsupport::CdImage other = testsupport::WriteCdImage(root(), "other", {200, 250});
    online.whileLooking = [&] {
      corvane::FreedbInfo& info = online.result;
      if (online.lookups.size() == 1) {
        testsupport::SetDrives({{"E:", other.cuePath}});  // another disc is put in
        info.Artist = "Old Artist";
        info.Album = "Old Album";
        info.Tracks = {"", "Old one", "Old two", "Old three"};
      } else {
        online.found = c.newDiscFound;
        info.Artist = "New Artist";
        info.Album = "New Album";
        info.Tracks = {"", "New one", "New two"};
      }
    };

    take({c.path});
    EXPECT_EQ(online.lookups, (std::vector<std::string>{"E:", "E:"}))
        << "the disc put in is looked up in its turn";
    EXPECT_EQ(shownJobs(), c.jobs);
    const auto& tags = tables().trackTags;
    ASSERT_EQ(tags.size(), c.titles.size());
    for (size_t i = 0; i < tags.size(); ++i) {
      EXPECT_EQ(tags[i].Title, c.titles[i]) << i;
      EXPECT_EQ(tags[i].Album, c.album) << i;
      EXPECT_EQ(tags[i].Artist, c.newDiscFound ? "New Artist" : "") << i;
    }
    EXPECT_EQ(editor.titles, c.titles);
    EXPECT_EQ(disc().CurrentCDID, corvane::GetCDID("E:"));
  }
}

TEST_F(IntakeTest, WithoutTaggingNoRecordsAreTaken) {
  FakeTagEditor editor;
  settings().TagFiles = true;
  settings().TagInternally = false;  // the player program tags
  take({"E:"});
  EXPECT_EQ(jobs().size(), 3u);
  EXPECT_EQ(tables().trackTags.size(), 1u);
  EXPECT_EQ(tables().trackTags[0].FileName, "");
  EXPECT_TRUE(editor.files.empty());
}

// A file's title is its name less its real extension: a name that ends in a
// blank loses no more than its extension. The record takes it as the editor's
// title list shows it, as the source dialog gives a file its title.
TEST_F(IntakeTest, AFilesTitleIsItsNameLessItsExtension) {
  tagEverything();
  testsupport::FakeTagEditor editor;
  const std::string trail = root() + "trail.wav ", plain = root() + "a.b.wav";
  testsupport::writeWav(trail, std::vector<int16_t>(200, 0));
  testsupport::writeWav(plain, std::vector<int16_t>(200, 0));
  take({trail, plain});
  EXPECT_EQ(editor.titles, (std::vector<std::string>{"trail", "a.b"}));
  ASSERT_EQ(tables().trackTags.size(), 2u);
  EXPECT_EQ(tables().trackTags[0].Title, "trail");
  EXPECT_EQ(tables().trackTags[1].Title, "a.b");
}

// Each job knows its own tag record, also where a job has none: CD tracks
// that are ripped to WAV files only are not tagged, and the files beside
// them keep the records the editor lists.
TEST_F(IntakeTest, EachJobKnowsItsOwnRecord) {
  struct Case {
    bool ripToEncoder;
    std::vector<int> records;
  };
  const Case cases[] = {{true, {0, 1, 2}}, {false, {-1, 0, 1}}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    tagEverything();
    settings().RipToEncoder = c.ripToEncoder;
    testsupport::FakeTagEditor editor;
    const std::string one = root() + "one.wav", two = root() + "two.wav";
    testsupport::writeWav(one, std::vector<int16_t>(200, 0));
    testsupport::writeWav(two, std::vector<int16_t>(200, 0));
    take({"E:\\Track02.cda", one, two});
    std::vector<int> records;
    for (int i = 0; i < window().cmbPath[0]->count(); ++i)
      records.push_back(window().jobRecord(0, i));
    EXPECT_EQ(records, c.records) << c.ripToEncoder;
    EXPECT_EQ(editor.files.size(), c.ripToEncoder ? 3u : 2u);
  }
}
