#include "common/helpers.h"

#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/mci_wave.h"
#include "platform/prompter.h"
#include "support/modal_boxes.h"
#include "support/processes.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"
#include "support/wav_writer.h"

namespace fs = std::filesystem;
using namespace corvane;
using testsupport::writeFile;

TEST(PathHelpers, SlashesAndFileNames) {
  struct Case {
    std::string path, added, removed, fileName;
  } cases[] = {
      {"", "", "", ""},
      {"/", "/", "/", ""},  // the root keeps its "/"
      {"/music", "/music/", "/music", "music"},
      {"/music/", "/music/", "/music", ""},
      {"/music//", "/music//", "/music/", ""},  // only the last slash goes
      {"/music/a b.wav", "/music/a b.wav/", "/music/a b.wav", "a b.wav"},
      {"track01.wav", "track01.wav/", "track01.wav", "track01.wav"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddBackslash(c.path), c.added) << c.path;
    EXPECT_EQ(RemoveBackslash(c.path), c.removed) << c.path;
    EXPECT_EQ(GetFileName(c.path), c.fileName) << c.path;
  }
}

TEST(TextHelpers, NulHandlingDiffersOnlyWithoutANul) {
  using namespace std::string_literals;
  struct Case {
    std::string text, trimmed, cut;
  } cases[] = {
      {"", "", ""},
      {"reply", "reply", ""},
      {"reply\0junk"s, "reply", "reply"},
      {"\0junk"s, "", ""},
      {"a\0b\0c"s, "a", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimNull(c.text), c.trimmed);
    EXPECT_EQ(CutAtNull(c.text), c.cut);
  }
}

TEST(TextHelpers, BitRateTextCoversTheRowsOfTheList) {
  struct Case {
    int index;
    const char* text;
  } cases[] = {{0, "32 kps"}, {1, "40 kps"}, {7, "112 kps"}, {13, "320 kps"}, {14, ""}, {-1, ""}};
  for (const Case& c : cases) EXPECT_EQ(BitRateText(c.index), c.text) << c.index;
}

TEST(GenreIndex, ExactMatchFirstThenContainment) {
  struct Case {
    std::string genre;
    int index;
  } cases[] = {
      {"Pop", 13},
      {"Dance Hall", 125},
      {"Blues", 0},
      {"rock", 17},          // equal to "Rock", though "Classic Rock" contains it
      {"  ROCK  ", 17},
      {"Folk", 80},          // equal to "Folk", though "Pop Folk" contains it
      {"Rock & R", 78},      // contained in "Rock & Roll"
      {"hip", 7},
      {"Psychadelic", 67},   // spelled as the list spells it
      {"Nederpop", 12},      // in no name: "Other"
      {"Rock and Roll", 12},
      {"", 255},
      {"  ", 255},
  };
  for (const Case& c : cases) EXPECT_EQ(GetGenreIndex(c.genre), c.index) << '"' << c.genre << '"';
}

class FileHelpersTest : public testsupport::TempEnv {};

TEST_F(FileHelpersTest, FileExistsForFilesAndFolders) {
  writeFile(root() + "empty.wav", "");
  writeFile(root() + "full.wav", "RIFF");
  fs::create_symlink(root() + "gone.wav", root() + "dangling.wav");
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {root() + "empty.wav", true},
      {root() + "full.wav", true},
      {root() + "app", true},
      {root() + "app/", true},
      {root() + "missing.wav", false},
      {root() + "dangling.wav", false},
      {root() + "full.wav/inside", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
}

TEST_F(FileHelpersTest, CreateFolderPathMakesEveryMissingLevel) {
  const std::string deep = root() + "out/Artist/Album/CD 1";
  CreateFolderPath(deep);
  EXPECT_TRUE(fs::is_directory(deep));
  CreateFolderPath(deep + "/");  // already there: nothing happens
  EXPECT_TRUE(fs::is_directory(deep));

  writeFile(root() + "blocker", "x");
  CreateFolderPath(root() + "blocker/below");  // fails quietly
  EXPECT_FALSE(fs::exists(root() + "blocker/below"));
  EXPECT_TRUE(fs::is_regular_file(root() + "blocker"));
}

TEST_F(FileHelpersTest, ShortNameIsThePathItselfWhenItExists) {
  const std::string longName = root() + std::string(120, 'n') + " with blanks.wav";
  writeFile(longName, "");
  EXPECT_EQ(GetShortName(longName), longName);
  EXPECT_EQ(GetShortName(root() + "missing.wav"), "");
  EXPECT_EQ(GetShortName(""), "");
}

TEST_F(FileHelpersTest, SndVolExistsWhenTheVolumeControlIsInstalled) {
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (root() + "bin").c_str(), 1);
  fs::create_directories(root() + "bin");
  const bool before = SndVolExists();
  writeFile(root() + "bin/pavucontrol", "#!/bin/sh\n");
  chmod((root() + "bin/pavucontrol").c_str(), 0755);
  const bool after = SndVolExists();
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
}

TEST(WindowHelpers, FindWindowByTitleMatchesTheStartOfTrimmedTitlesShownWindowsFirst) {
  QWidget untitled;
  untitled.show();
  QWidget main;
  main.setWindowTitle("  Corvane - ripping 3 tracks");
  EXPECT_EQ(FindWindowByTitle("corvane"), &main) << "a hidden window, when no shown one matches";
  // A dialog kept loaded but hidden is never taken for the window on screen,
  // in whatever order the windows come.
  QWidget options;
  options.setWindowTitle("Corvane Options");
  main.showMinimized();
  EXPECT_EQ(FindWindowByTitle("corvane"), &main) << "a minimized window counts as shown";
  EXPECT_EQ(FindWindowByTitle("corvane opt"), &options);
  QWidget player;
  player.setWindowTitle("CD Player");
  player.show();

  EXPECT_EQ(FindWindowByTitle("CORVANE - RIP"), &main);
  EXPECT_EQ(FindWindowByTitle("cd player"), &player);
  EXPECT_EQ(FindWindowByTitle("ripping"), nullptr) << "the title must begin with it";
  EXPECT_EQ(FindWindowByTitle("CD Player 2"), nullptr);
  QWidget* any = FindWindowByTitle("");
  EXPECT_TRUE(any == &main || any == &player) << "an empty prefix finds a titled window";
}

TEST(WindowHelpers, IsWinNT) { EXPECT_TRUE(IsWinNT()); }

// What an output and a title are named after.
TEST(PathHelpers, ANameLessItsExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"song.wav", "song"},       {"trail.wav ", "trail"},  {"Track05.wav", "Track05"},
      {"a.b.mp3", "a.b"},         {"no extension", "no extension"},
      {"x.WAV", "x"},             {"caf\xe9.wav", "caf\xe9"}, {"q.wav.", "q.wav"},
      // No output is hidden: the dots a name begins with go.
      {".wav", "wav"},            {"..wav", "wav"},         {".hidden.wav", "hidden"},
      {".Track01.cda", "Track01"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(corvane::NameLessExtension(name), stem) << name;
}

// The take of a recording whose program was killed outright is kept, and the
// start that keeps it says where it is; until the user has seen that box,
// each start says it again: a start that a signal ends while the box is open,
// or before the box comes, leaves it to the next. Once seen, no start tells
// it again.
TEST_F(FileHelpersTest, AKeptTakeIsToldAtEachStartUntilTheUserHasSeenIt) {
  const pid_t gone = testsupport::goneProcess();
  ASSERT_GT(gone, 0);
  const std::string capture = platform::CaptureFolder();
  writeFile(capture + testsupport::goneWritersName("take", gone),
            testsupport::wavBytes(std::string(400, 's')));
  const std::string told = "What was recorded is in " + capture + "take1.wav";
  {
    // A signal while the box is open: nobody answers it.
    platform::EndingSignals endingSignals;
    platform::Ending ending(endingSignals);
    testsupport::ModalBoxes boxes;
    boxes.then([](QWidget&) { std::raise(SIGTERM); });
    KeepOrphanedTakesAndTell("Linecatch");
    EXPECT_EQ(boxes.seen(), std::vector<std::string>{told});
  }
  // A signal before the box.
  platform::answerPromptsUnseen();
  KeepOrphanedTakesAndTell("Linecatch");
  platform::answerPromptsUnseen(false);
  {
    testsupport::ScriptedPrompter prompter;
    prompter.answerBox(platform::Answer::OK);
    KeepOrphanedTakesAndTell("Corvane");
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.boxes()[0].text, told);
  }
  {
    testsupport::ScriptedPrompter prompter;  // seen: no box
    KeepOrphanedTakesAndTell("Linecatch");
  }
  EXPECT_TRUE(fs::exists(capture + "take1.wav"));
}
