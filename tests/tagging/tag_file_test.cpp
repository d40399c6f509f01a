#include "tagging/tag_file.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/atomic_file.h"
#include "support/scripted_prompter.h"
#include "tag_env.h"
#include "tagging/id3.h"
#include "tagging/mp3info.h"
#include "tagging/tag_entries.h"

using namespace corvane;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

class TagFileTest : public tagtest::TagEnv {
 protected:
  void SetUp() override {
    TagEnv::SetUp();
    out = root() + "out/";
    fs::create_directories(out);
    settings().OutputFolder = out;
    encoder().OutputExt = ".mp3";
    run().OutputPath = "before";
    tagChoices().Action = TagAction::TagAndRename;
    tagChoices().Template = "%R\\%A\\%P-%T";
    TrackTag t;
    t.FileName = "Track01.cda";
    t.Title = "Intro";
    t.Artist = "Ann";
    t.Album = "Blue";
    t.Year = "1999";
    t.Genre = 17;
    t.TrackPos = 1;
    tables().trackTags = {t};
  }

  std::string vorbisComments(const std::string& path) {
    return platform::runAndCapture("vorbiscomment", {"-l", "-R", path}).output;
  }

  std::string out;
};

}  // namespace

TEST_F(TagFileTest, TagsAnMp3AndMovesItIntoNewFolders) {
  makeMp3(out + "Track01.mp3", {"-b", "128", "-m", "j"});
  TagFile("Track01.mp3", 0);
  const std::string moved = out + "Ann/Blue/01-Intro.mp3";
  EXPECT_EQ(run().OutputPath, moved);
  EXPECT_FALSE(fs::exists(out + "Track01.mp3"));
  ClearId3Tag();
  ReadID3v1Tag(moved);
  EXPECT_EQ(tables().id3Tag.Title, "Intro" + std::string(25, ' '));
  EXPECT_EQ(tables().id3Tag.TrackPos, 1);
  GetMP3Info(moved);
  EXPECT_TRUE(mp3().Mp3Valid);
}

TEST_F(TagFileTest, PicksCollisionNamesForTakenNames) {
  tagChoices().Template = "%P-%T";
  tagChoices().Action = TagAction::RenameOnly;
  writeFile(out + "01-Intro.mp3", "taken");
  writeFile(out + "01-IntroTmp01.mp3", "taken too");
  writeFile(out + "Track01.mp3", "audio");
  TagFile("Track01.mp3", 0);
  EXPECT_EQ(run().OutputPath, out + "01-IntroTmp02.mp3");
  EXPECT_EQ(readFile(out + "01-IntroTmp02.mp3"), "audio");  // renamed only: no tag
  EXPECT_EQ(readFile(out + "01-Intro.mp3"), "taken");

  // A template that gives the file its own name leaves it as it is: no
  // rename, and the output is still the one the run made.
  tables().trackTags[0].FileName = "01-Intro.cda";
  run().OutputPath = "before";
  TagFile("01-Intro.mp3", 0);
  EXPECT_EQ(run().OutputPath, "before");
  EXPECT_EQ(readFile(out + "01-Intro.mp3"), "taken");
  EXPECT_FALSE(fs::exists(out + "01-IntroTmp03.mp3"));
}

// A name that another file takes between its choice and the rename (a take
// saved, another run's file) is kept: the file takes the next collision name.
TEST_F(TagFileTest, ANameTakenJustBeforeTheRenameGivesTheNextCollisionName) {
  tagChoices().Template = "%P-%T";
  tagChoices().Action = TagAction::RenameOnly;
  writeFile(out + "Track01.mp3", "audio");
  const std::string wanted = out + "01-Intro.mp3";
  platform::setBeforePlacing([&](const std::string& name) {
    if (name == wanted && !fs::exists(wanted)) writeFile(wanted, "came meanwhile");
  });
  TagFile("Track01.mp3", 0);
  platform::setBeforePlacing(nullptr);
  EXPECT_EQ(run().OutputPath, out + "01-IntroTmp01.mp3");
  EXPECT_EQ(readFile(out + "01-IntroTmp01.mp3"), "audio");
  EXPECT_EQ(readFile(wanted), "came meanwhile");
}

TEST_F(TagFileTest, WhenAllCollisionNamesAreTakenOutputPathIsTheNameUsed) {
  tagChoices().Template = "%P-%T";
  tagChoices().Action = TagAction::RenameOnly;
  writeFile(out + "01-Intro.mp3", "taken");
  for (int n = 1; n <= 99; ++n)
    writeFile(out + "01-IntroTmp" + (n < 10 ? "0" : "") + std::to_string(n) + ".mp3", "taken");
  writeFile(out + "Track01.mp3", "audio");
  TagFile("Track01.mp3", 0);
  EXPECT_EQ(run().OutputPath, out + "01-IntroTmp99 (2).mp3");
  EXPECT_EQ(readFile(run().OutputPath), "audio");
  EXPECT_EQ(readFile(out + "01-IntroTmp99.mp3"), "taken");
}

TEST_F(TagFileTest, TagOnlyKeepsNameOutputPathAndFolder) {
  settings().OutputFolder = root() + "out";
  tagChoices().Action = TagAction::TagOnly;
  writeFile(out + "Track01.mp3", std::string(1000, 'a'));
  TagFile("Track01.mp3", 0);
  EXPECT_EQ(readFile(out + "Track01.mp3").size(), 1256u);
  EXPECT_EQ(run().OutputPath, "before");
  EXPECT_EQ(settings().OutputFolder, root() + "out");
}

TEST_F(TagFileTest, FolderSeparatorsAtTheStartOrDoubledMakeNoEmptyFolders) {
  tagChoices().Action = TagAction::RenameOnly;
  struct Case {
    std::string templ, renamed;
  } cases[] = {{"\\%T", "Intro.mp3"}, {"\\\\%A\\\\%T", "Blue/Intro.mp3"}};
  for (const Case& c : cases) {
    tagChoices().Template = c.templ;
    writeFile(out + "Track01.mp3", c.templ);
    TagFile("Track01.mp3", 0);
    EXPECT_EQ(run().OutputPath, out + c.renamed);
    EXPECT_EQ(readFile(out + c.renamed), c.templ);
  }
}

TEST_F(TagFileTest, ANameThatWouldBeEmptyOrHiddenIsNotGiven) {
  tagChoices().Action = TagAction::RenameOnly;
  settings().BadCharReplacement = ".";
  struct Case {
    std::string templ, title, album, renamed;
  } cases[] = {
      {"%T", "", "Blue", "Track01.mp3"},
      {"%T", "...", "Blue", "Track01.mp3"},
      {"%A\\%T", "", "Blue", "Track01.mp3"},
      // A folder of dots is no way out of the output folder.
      {"%A\\%T", "Intro", "..", "Intro.mp3"},
      {"%A\\%A\\%T", "Intro", ".", "Intro.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ + " " + c.title + " " + c.album);
    tables().trackTags[0].Title = c.title;
    tables().trackTags[0].Album = c.album;
    tagChoices().Template = c.templ;
    fs::remove_all(out);
    fs::create_directories(out);
    writeFile(out + "Track01.mp3", "audio");
    EXPECT_EQ(TagFile("Track01.mp3", 0), "");
    EXPECT_EQ(testsupport::filesIn(out), std::vector<std::string>{c.renamed});
  }
}

TEST_F(TagFileTest, WithoutATemplateOfItsOwnTheSavedOneOrTheFirstPresetIsUsed) {
  tagChoices().Action = TagAction::RenameOnly;
  tagChoices().Template.clear();
  writeFile(out + "Track01.mp3", "audio");
  TagFile("Track01.mp3", 0);
  EXPECT_EQ(run().OutputPath, out + "Blue-Intro-Ann.mp3");  // "%A-%T-%R"

  writeFile(app().SettingsFile, "[options]\r\ntemplate=%P %T\r\n");
  tables().trackTags[0].FileName = "Blue-Intro-Ann.mp3";
  TagFile("Blue-Intro-Ann.mp3", 0);
  EXPECT_EQ(run().OutputPath, out + "01 Intro.mp3");
}

TEST_F(TagFileTest, ATagThatCannotBeWrittenIsToldOnce) {
  // Genre 300 does not fit in the tag's byte; a missing vorbiscomment writes
  // nothing at all. Either way the caller gets a line to show.
  tagChoices().Action = TagAction::TagOnly;
  tables().trackTags[0].Genre = 300;
  writeFile(out + "Track01.mp3", "audio");
  EXPECT_EQ(TagFile("Track01.mp3", 0), "Cannot write the tag of Track01.mp3");
  EXPECT_EQ(readFile(out + "Track01.mp3"), "audio");
  tables().trackTags[0].Genre = 17;
  EXPECT_EQ(TagFile("Track01.mp3", 0), "");
}

// A rename that fails says why, keeps the file and OutputPath as they were,
// and leaves none of the template's folders behind.
TEST_F(TagFileTest, ARenameThatFailsSaysWhyAndLeavesNoFolders) {
  tagChoices().Action = TagAction::RenameOnly;
  EXPECT_EQ(TagFile("Track01.mp3", 0), "Cannot rename Track01.mp3: No such file or directory");
  EXPECT_EQ(run().OutputPath, "before");
  EXPECT_TRUE(fs::is_empty(out));

  struct Case {
    const char* what;
    std::string title;
    std::vector<std::string> inTheWay;  // files already in the output folder
    const char* reason;
  };
  const Case cases[] = {
      {"a name too long for the file system", std::string(300, 'T'), {}, "File name too long"},
      {"a file where a folder belongs", "Intro", {"Ann"}, "{out}Ann: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    for (const std::string& name : c.inTheWay) writeFile(out + name, "a file, not a folder");
    writeFile(out + "Track01.mp3", "audio");
    tables().trackTags[0].Title = c.title;
    std::string reason = c.reason;
    if (reason.starts_with("{out}")) reason.replace(0, 5, out);
    EXPECT_EQ(TagFile("Track01.mp3", 0), "Cannot rename Track01.mp3: " + reason);
    EXPECT_EQ(run().OutputPath, "before");
    EXPECT_EQ(readFile(out + "Track01.mp3"), "audio");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = c.inTheWay;
    expected.push_back("Track01.mp3");
    EXPECT_EQ(left, expected);
  }
}

// The template's folders are gone into only when they are the user's own: a
// link or a folder that another user put under a folder's name in a shared
// output folder takes nothing of the user's, and the failure says whose it
// is. The user's own link to a folder of theirs is followed.
TEST_F(TagFileTest, ATemplateFolderOfAnotherUsersTakesNothingAndIsToldAsTheirs) {
  tagChoices().Action = TagAction::RenameOnly;
  const std::string victim = root() + "victim/", mine = root() + "mine/";
  constexpr uid_t kOther = 65534;
  const passwd* other = ::getpwuid(kOther);
  const std::string theirs =
      " belongs to another user (" + (other ? std::string(other->pw_name) : "65534") + ")";
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> plant;
    bool othersOwn;
    std::string failure;  // "" when the file is renamed
    std::string renamed;  // where the file then is
  };
  const Case cases[] = {
      {"another user's link to a folder of the user's",
       [&](const std::string& folder) { fs::create_directory_symlink(victim, folder); }, true,
       "Cannot rename Track01.mp3: " + out + "Ann" + theirs, ""},
      {"another user's link that leads nowhere",
       [&](const std::string& folder) { fs::create_directory_symlink(victim + "gone", folder); },
       true, "Cannot rename Track01.mp3: " + out + "Ann" + theirs, ""},
      {"another user's folder",
       [&](const std::string& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all);
       },
       true, "Cannot rename Track01.mp3: " + out + "Ann" + theirs, ""},
      {"the user's own link to a folder of theirs",
       [&](const std::string& folder) { fs::create_directory_symlink(mine, folder); }, false, "",
       mine + "Blue/01-Intro.mp3"},
  };
  for (const Case& c : cases) {
    if (c.othersOwn && ::geteuid() != 0) continue;  // only root can give one to another user
    SCOPED_TRACE(c.what);
    for (const std::string& folder : {out, victim, mine}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    writeFile(victim + "diary.txt", "the user's diary");
    writeFile(out + "Track01.mp3", "audio");
    run().OutputPath = "before";
    c.plant(out + "Ann");
    if (c.othersOwn) {
      ASSERT_EQ(::lchown((out + "Ann").c_str(), kOther, kOther), 0);
    }
    EXPECT_EQ(TagFile("Track01.mp3", 0), c.failure);
    EXPECT_EQ(testsupport::filesIn(victim), std::vector<std::string>{"diary.txt"});
    EXPECT_FALSE(fs::exists(victim + "gone"));
    if (c.failure.empty()) {
      EXPECT_EQ(run().OutputPath, out + "Ann/Blue/01-Intro.mp3");
      EXPECT_EQ(readFile(c.renamed), "audio");
      EXPECT_TRUE(fs::is_symlink(out + "Ann"));
    } else {
      EXPECT_EQ(run().OutputPath, "before");
      EXPECT_EQ(readFile(out + "Track01.mp3"), "audio");
      EXPECT_EQ(testsupport::filesIn(out), (std::vector<std::string>{"Ann", "Track01.mp3"}));
      if (fs::is_directory(fs::symlink_status(out + "Ann"))) {
        EXPECT_TRUE(fs::is_empty(out + "Ann")) << "nothing goes into their folder";
      }
    }
  }
}

// Each job's file is tagged from the job's own record: two files of one name
// from two folders ("x/a.wav" and "y/a.wav", or CD1/Track01.wav and
// CD2/Track01.wav) each get theirs. A record belongs to the name less its
// real extension, as the output was named: "a.wav  " (blanks after the
// extension) to "a.mp3", or the next free name when that was taken.
TEST_F(TagFileTest, EachFileGetsTheRecordOfItsOwnJob) {
  tagChoices().Template = "%T";
  TrackTag first;
  first.FileName = "a.wav";
  first.Title = "First";
  TrackTag second = first;
  second.Title = "Second";
  TrackTag third = first;
  third.FileName = "a.wav  ";
  third.Title = "Third";
  TrackTag fourth = first;
  fourth.FileName = "x.wav  ";
  fourth.Title = "Fourth";
  tables().trackTags = {first, second, third, fourth};
  struct Case {
    std::string file;
    int job;
    std::string renamed, title;
  } cases[] = {
      {"a.mp3", 0, "First.mp3", "First"},
      {"aTmp01.mp3", 1, "Second.mp3", "Second"},  // the name the first one had taken
      {"aTmp02.mp3", 2, "Third.mp3", "Third"},
      {"x.mp3", 3, "Fourth.mp3", "Fourth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    makeMp3(out + c.file, {"-b", "128"});
    EXPECT_EQ(TagFile(c.file, c.job), "");
    ASSERT_EQ(run().OutputPath, out + c.renamed);
    ClearId3Tag();
    ReadID3v1Tag(run().OutputPath);
    EXPECT_EQ(tables().id3Tag.Title, c.title + std::string(30 - c.title.size(), ' '));
  }
}

// A finished file that no record names is not passed over in silence: it is
// told as a failure of its own, for the failure line.
TEST_F(TagFileTest, AFileThatNoRecordNamesIsNamedInTheFailureLine) {
  tagChoices().Action = TagAction::TagOnly;
  TrackTag two = tables().trackTags[0];
  two.FileName = "Track02.cda";
  two.Genre = 300;  // no room for it in the tag
  tables().trackTags.push_back(two);
  for (const char* name : {"Other.mp3", "Track02.mp3", "Lost.mp3"}) writeFile(out + name, "audio");
  EXPECT_EQ(TagFile("Other.mp3", 0), "Cannot tag Other.mp3: no entries for it");
  EXPECT_EQ(TagFile("Track02.mp3", 1), "Cannot write the tag of Track02.mp3");
  // A job past the records (the job list was rebuilt) is named all the same.
  EXPECT_EQ(TagFile("Lost.mp3", 5), "Cannot tag Lost.mp3: no entries for it");
  EXPECT_EQ(readFile(out + "Other.mp3"), "audio");
}

// A job whose track is not on the disc keeps a record without a name: every
// other file is tagged and named from its own record, wherever that record
// stands. A run without any named record tags nothing.
TEST_F(TagFileTest, ARecordWithoutANameLeavesTheOtherFilesTagged) {
  tagChoices().Template = "%P-%T";
  const TrackTag one = tables().trackTags[0];
  TrackTag two = one;
  two.FileName = "Track02.cda";
  two.Title = "Outro";
  two.TrackPos = 2;
  const TrackTag none;
  struct Case {
    const char* where;
    std::vector<TrackTag> records;
    int jobOne, jobTwo;
  } cases[] = {
      {"first", {none, one, two}, 1, 2},
      {"between", {one, none, two}, 0, 2},
      {"last", {one, two, none}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    tables().trackTags = c.records;
    fs::remove_all(out);
    fs::create_directories(out);
    writeFile(out + "Track01.mp3", "one");
    writeFile(out + "Track02.mp3", "two");
    EXPECT_EQ(TagFile("Track01.mp3", c.jobOne), "");
    EXPECT_EQ(TagFile("Track02.mp3", c.jobTwo), "");
    EXPECT_EQ(testsupport::filesIn(out), (std::vector<std::string>{"01-Intro.mp3", "02-Outro.mp3"}));
    for (const auto& [name, title] : {std::pair{"01-Intro.mp3", std::string("Intro")},
                                      std::pair{"02-Outro.mp3", std::string("Outro")}}) {
      ClearId3Tag();
      ASSERT_TRUE(ReadID3v1Tag(out + name)) << name;
      EXPECT_EQ(tables().id3Tag.Title, title + std::string(25, ' '));
    }
  }
  tables().trackTags = {none};
  writeFile(out + "Track03.mp3", "three");
  run().OutputPath = "before";
  EXPECT_EQ(TagFile("Track03.mp3", 0), "");
  EXPECT_EQ(readFile(out + "Track03.mp3"), "three");
  EXPECT_EQ(run().OutputPath, "before");
}

// When the job's record is not the file's (or the job has none), the file's
// own name finds it: the record of its base name, else the one whose base
// name the file's is with collision marks ("Tmp01" ...). A record whose name
// merely begins the file's is another file's: the file takes none.
TEST_F(TagFileTest, FindsTheRecordByTheFilesOwnNameOnly) {
  tagChoices().Action = TagAction::RenameOnly;
  tagChoices().Template = "%T";
  TrackTag ten = tables().trackTags[0];
  ten.FileName = "Track010.cda";
  ten.Title = "Ten";
  TrackTag five = ten;
  five.FileName = "Track05.cda";
  five.Title = "Five";
  TrackTag tr = ten;
  tr.FileName = "Tr.wav";
  tr.Title = "Tr";
  tables().trackTags[0].FileName = "Track01.cda";
  tables().trackTags.push_back(ten);
  tables().trackTags.push_back(five);
  tables().trackTags.push_back(tr);
  struct Case {
    std::string file;
    int record;
    std::string renamed;  // "" when the file takes no record
  } cases[] = {
      {"Track010.mp3", 5, "Ten.mp3"},             // exact, although "Track01" begins it
      {"Track05Tmp01.wav", 0, "Five.mp3"},        // a ripped wave's collision name
      {"Track05Tmp01Tmp02.mp3", -1, "Five.mp3"},  // its encode's, taken in turn
      {"Track01.mp3", 2, "Intro.mp3"},
      {"Track05.wav", 2, "Five.mp3"},             // its job's own record
      {"Track0105.mp3", -1, ""},                  // "Track01" begins it, no more
      {"Track05Tmp1.mp3", -1, ""},                // no collision mark
      {"Track05tmp01.mp3", -1, ""},
      {"Track01.wav", 3, "Intro.mp3"},            // "Tr" is not its record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile(out + c.file, c.file);
    const std::string told = TagFile(c.file, c.record);
    if (c.renamed.empty()) {
      EXPECT_EQ(told, "Cannot tag " + c.file + ": no entries for it");
      EXPECT_EQ(readFile(out + c.file), c.file);
      fs::remove(out + c.file);
      continue;
    }
    EXPECT_EQ(told, "");
    EXPECT_EQ(readFile(out + c.renamed), c.file);
    fs::remove(out + c.renamed);
  }
  writeFile(out + "Other.mp3", "x");
  run().OutputPath = "before";
  TagFile("Other.mp3", 0);
  EXPECT_EQ(run().OutputPath, "before");
}

// Each file that could not be tagged is told by its own failure, which the
// failure line adds to those of the run's other files.
TEST_F(TagFileTest, EveryFileThatCouldNotBeTaggedIsNamed) {
  tagChoices().Action = TagAction::TagOnly;
  std::vector<TrackTag>& records = tables().trackTags;
  records[0].FileName = "a.wav";
  for (const char* name : {"b.wav", "c.wav"}) {
    records.push_back(records[0]);
    records.back().FileName = name;
  }
  records[0].Genre = 300;  // no room for it in the tag
  records[2].Genre = 300;
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) writeFile(out + name, "audio");
  EXPECT_EQ(TagFile("a.mp3", 0), "Cannot write the tag of a.mp3");
  EXPECT_EQ(TagFile("b.mp3", 1), "");
  EXPECT_EQ(TagFile("c.mp3", 2), "Cannot write the tag of c.mp3");
  // Tagged at a second try, a file tells no failure.
  records[0].Genre = 17;
  EXPECT_EQ(TagFile("a.mp3", 0), "");
}

// Entries recalled from a hand-edited cvtag.dat hold numbers as the editor's
// boxes take them, so every file gets its tag.
TEST_F(TagFileTest, RecalledEntriesWithNumbersOutOfRangeStillTagTheirFiles) {
  tagChoices().Action = TagAction::TagOnly;
  writeFile(appFolder() + "cvtag.dat",
            "Blue%Ann%%17%%One%300%%\r\nBlue%Ann%%300%%Two%-1%%\r\nBlue%Ann%%-1%%Three%7%%\r\n");
  std::vector<TrackTag> entries = ReadTagEntries();
  ASSERT_EQ(entries.size(), 3u);
  std::vector<TrackTag>& records = tables().trackTags;
  records.clear();
  struct Case {
    std::string file;
    int genre, track;
  } cases[] = {{"a.mp3", 17, 0}, {"b.mp3", 255, 0}, {"c.mp3", 255, 7}};
  for (size_t i = 0; i < entries.size(); ++i) {
    records.push_back(entries[i]);
    records.back().FileName = cases[i].file.substr(0, 1) + ".wav";
    writeFile(out + cases[i].file, "audio");
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.file);
    EXPECT_EQ(TagFile(c.file, static_cast<int>(i)), "");
    ClearId3Tag();
    ASSERT_TRUE(ReadID3v1Tag(out + c.file));
    EXPECT_EQ(tables().id3Tag.Genre, c.genre);
    EXPECT_EQ(tables().id3Tag.TrackPos, c.track);
  }
}

TEST_F(TagFileTest, DoesNothingWithoutRecords) {
  tables().trackTags[0].FileName = "";
  writeFile(out + "Track01.mp3", "a");
  TagFile("Track01.mp3", 0);
  EXPECT_EQ(readFile(out + "Track01.mp3"), "a");
  EXPECT_EQ(run().OutputPath, "before");
}

TEST_F(TagFileTest, AppendsId3BlocksToAWaveEvenWhenOggIsTheEncoder) {
  encoder().EncoderKind = 2;
  encoder().OutputExt = ".wav";
  tagChoices().Action = TagAction::TagOnly;
  writeFile(out + "Track01.wav", std::string(500, 'w'));
  TagFile("Track01.wav", 0);
  std::string after = readFile(out + "Track01.wav");
  EXPECT_EQ(after.size(), 756u);
  EXPECT_EQ(after.substr(500 + 128, 3), "TAG");
}

TEST_F(TagFileTest, WritesVorbisCommentsThatReadBackUnchanged) {
  encoder().EncoderKind = 2;
  encoder().OutputExt = ".ogg";
  TrackTag& t = tables().trackTags[0];
  t.Title = "Say \"hi\" \xC3\x9Cn\xC3\xAF \xE2\x98\x83 \\";  // quotes, non-ASCII, a trailing backslash
  t.Comment = "-t ARTIST=forged";
  t.Genre = 255;
  t.TrackPos = 0;
  makeOgg(out + "Track01.ogg");
  fs::permissions(out + "Track01.ogg", fs::perms::owner_read | fs::perms::owner_write);
  writeFile(out + "TmpTagTrack01.ogg", "the user's own file");
  tagChoices().Template = "%R-%A";
  TagFile("Track01.ogg", 0);
  const std::string moved = out + "Ann-Blue.ogg";
  ASSERT_EQ(run().OutputPath, moved);
  EXPECT_EQ(vorbisComments(moved),
            "TITLE=" + t.Title + "\nARTIST=Ann\nALBUM=Blue\nDATE=1999\nCOMMENT=-t ARTIST=forged\n");
  EXPECT_EQ(fs::status(moved).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // No temporary file is left, and no other file is touched.
  EXPECT_EQ(tagtest::namesIn(out), (std::vector<std::string>{"Ann-Blue.ogg", "TmpTagTrack01.ogg"}));
  EXPECT_EQ(readFile(out + "TmpTagTrack01.ogg"), "the user's own file");
}

TEST_F(TagFileTest, WritesGenreAndTrackNumberWhenTheyAreSet) {
  makeOgg(out + "a.ogg");
  TrackTag t;
  t.Genre = 17;
  t.TrackPos = 7;
  EXPECT_TRUE(WriteOggTag(out + "a.ogg", t));
  EXPECT_EQ(vorbisComments(out + "a.ogg"), "GENRE=Rock\nTRACKNUMBER=7\n");
}

// A comment writer that ends well yet leaves an empty copy wrote nothing: the
// file keeps its sound, and the line tells that its tag was not written.
TEST_F(TagFileTest, AnEmptyCopyOfTheCommentWriterNeverTakesTheFilesPlace) {
  encoder().OutputExt = ".ogg";
  tagChoices().Action = TagAction::TagOnly;
  const std::string standIn = appFolder() + "vorbiscomment";
  writeFile(standIn, "#!/bin/sh\nfor a; do last=$a; done\n: > \"$last\"\n");
  fs::permissions(standIn, fs::perms::owner_all);
  makeOgg(out + "Track01.ogg");
  const std::string sound = readFile(out + "Track01.ogg");
  EXPECT_EQ(TagFile("Track01.ogg", 0), "Cannot write the tag of Track01.ogg");
  EXPECT_TRUE(readFile(out + "Track01.ogg") == sound) << "the file keeps its sound";
  EXPECT_EQ(tagtest::namesIn(out), std::vector<std::string>{"Track01.ogg"});
}

TEST_F(TagFileTest, AFailingCommentWriterShowsItsOutputAndLeavesTheFile) {
  encoder().OutputExt = ".ogg";
  tagChoices().Action = TagAction::TagOnly;
  struct Case {
    const char* what;
    std::string program;  // a stand-in in the program folder; empty: the real one
    std::string shown;    // the box's text; empty: any text
  } cases[] = {
      {"a file it cannot read", "", ""},
      {"a silent non-zero exit", "#!/bin/sh\nexit 3\n", "vorbiscomment ended with exit code 3"},
      {"a warning, the copy written and exit 0",
       "#!/bin/sh\nfor a; do last=$a; done\necho tagged > \"$last\"\necho 'warning: odd'\n",
       "warning: odd\n"},
  };
  for (const Case& c : cases) {
    const std::string standIn = appFolder() + "vorbiscomment";
    fs::remove(standIn);
    if (!c.program.empty()) {
      writeFile(standIn, c.program);
      fs::permissions(standIn, fs::perms::owner_all);
    }
    writeFile(out + "Track01.ogg", "not an ogg stream");
    testsupport::ScriptedPrompter p;
    p.answerBox(platform::Answer::OK);
    // Shown in the box, and told to the run as well.
    EXPECT_EQ(TagFile("Track01.ogg", 0), "Cannot write the tag of Track01.ogg") << c.what;
    ASSERT_EQ(p.boxes().size(), 1u) << c.what;
    EXPECT_EQ(p.boxes()[0].title, "Corvane") << c.what;
    EXPECT_EQ(p.boxes()[0].icon, platform::Icon::None) << c.what;
    if (c.shown.empty())
      EXPECT_FALSE(p.boxes()[0].text.empty()) << c.what;
    else
      EXPECT_EQ(p.boxes()[0].text, c.shown) << c.what;
    EXPECT_EQ(readFile(out + "Track01.ogg"), "not an ogg stream") << c.what;
    EXPECT_EQ(tagtest::namesIn(out), std::vector<std::string>{"Track01.ogg"}) << c.what;
  }
}
