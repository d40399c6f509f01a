/*
 * Checks the shell helpers inside a temporary environment. It covers renaming, moving and deleting
 * files without any prompt, and the save, open and folder dialogs as seen through a scripted
 * prompter. It also covers special-folder lookup from environment variables and the user-dirs
 * file, and the starting of programs, folders and the home page. Each prompter records every
 * dialog or box it is asked for, so a test can check both the value returned and what the dialog
 * was given.
 */
#include "common/shell.h"

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "platform/launcher.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace corvane;
using platform::LaunchRecord;
using testsupport::readFile;
using testsupport::ScriptedPrompter;
using testsupport::writeFile;

class ShellTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    // The launch records are process-wide, so without clearing them an earlier test's launches
    // would break the exact equality check in the last test.
    platform::launchRecords().clear();
  }
};

TEST_F(ShellTest, FileOperationsShowNothingAndKeepBothFilesOnACollision) {
  ScriptedPrompter prompter;  // fails the test on any box
  const std::string w = root() + "work/";
  writeFile(w + "a.wav", "A");
  writeFile(w + "b.wav", "B");
  // The target name exists, so the rename is expected to keep b.wav untouched and give the moved
  // file the next free name, b (2).wav.
  ShellRenameFile(w + "a.wav", w + "b.wav");
  EXPECT_EQ(readFile(w + "b.wav"), "B");
  EXPECT_EQ(readFile(w + "b (2).wav"), "A");
  // The wildcard source moves every file of work/ into out, so both b.wav and b (2).wav end up
  // there.
  ShellMoveFile(w + "*.*", w + "out");
  EXPECT_EQ(readFile(w + "out/b (2).wav"), "A");
  // A missing file must not raise a box, because this prompter fails the test on any box.
  ShellDeleteFile(w + "missing.wav");
  // Given a folder, ShellDeleteFile is expected to leave it and its contents in place.
  ShellDeleteFile(w + "out");
  EXPECT_EQ(readFile(w + "out/b (2).wav"), "A") << "a folder is never deleted";
  ShellDeleteFile(w + "out/b (2).wav");
  EXPECT_FALSE(fs::exists(w + "out/b (2).wav"));
}

TEST_F(ShellTest, FileDialogsPassTheFilterAsAListAndReturnTheAnswerAsTyped) {
  struct Case {
    std::string filter;
    std::string given;  // what the dialog receives
  };
  // A trailing '|' is dropped and an empty part ends the list. So for "A|*.a||B|*.b" only the
  // first description and pattern pair reaches the dialog.
  const std::vector<Case> cases = {
      {"Wave File (*.wav)|*.wav", "Wave File (*.wav)|*.wav"},
      {"Wave File (*.wav)|*.wav|", "Wave File (*.wav)|*.wav"},
      {"A|*.a|B|*.b", "A|*.a|B|*.b"},
      {"A|*.a||B|*.b", "A|*.a"},  // an empty part ends the list
  };
  for (const Case& c : cases) {
    ScriptedPrompter prompter;
    // Both answers are set up front. Each call must return its answer exactly as typed, so the
    // save result gets no extension from the filter.
    prompter.answerSave("/music/Track");
    prompter.answerOpen("/music/a.wav");
    EXPECT_EQ(ShowSaveDialog(c.filter, "Create Name for Wave", "/music", "Track.wav"),
              "/music/Track");
    EXPECT_EQ(ShowOpenDialog(c.filter, "Locate Mixer", "/bin"), "/music/a.wav");
    ASSERT_EQ(prompter.records().size(), 2u);
    EXPECT_EQ(prompter.records()[0].text, c.given) << c.filter;
    EXPECT_EQ(prompter.records()[0].title, "Create Name for Wave");
    // The save dialog receives its start folder and its default name joined by '|' in a single
    // initial field.
    EXPECT_EQ(prompter.records()[0].initial, "/music|Track.wav");
    EXPECT_EQ(prompter.records()[1].text, c.given) << c.filter;
    EXPECT_EQ(prompter.records()[1].initial, "/bin");
  }
  ScriptedPrompter prompter;
  // An empty answer stands for a cancelled save and comes back as an empty string.
  prompter.answerSave("");
  EXPECT_EQ(ShowSaveDialog("A|*.a", "t", "/", "x.a"), "");
}

TEST_F(ShellTest, BrowseForFolderReturnsTheStartFolderAsPassedOnCancel) {
  struct Case {
    std::string start;
    std::string answer;  // "" cancels
    std::string dialogStart;
    std::string result;
  };
  // The dialog starts at the folder without its trailing slash, and "/" stays "/". On cancel the
  // start is returned exactly as passed, so "/music/out/" gives "/music/out/". A chosen folder
  // comes back without its trailing slash, so "/data/rips/" gives "/data/rips", while "/" stays
  // "/".
  const std::vector<Case> cases = {
      {"/music/out/", "", "/music/out", "/music/out/"},
      {"/music/out", "", "/music/out", "/music/out"},
      {"/", "", "/", "/"},
      {"", "", "", ""},
      {"/music/", "/data/rips/", "/music", "/data/rips"},
      {"/music/", "/", "/music", "/"},
  };
  for (const Case& c : cases) {
    ScriptedPrompter prompter;
    prompter.answerFolder(c.answer);
    EXPECT_EQ(BrowseForFolder(c.start, "Select the Output Folder"), c.result) << c.start;
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.records()[0].initial, c.dialogStart) << c.start;
    EXPECT_EQ(prompter.records()[0].title, "Select the Output Folder");
  }
}

TEST_F(ShellTest, SpecialFoldersComeFromTheUserDirectories) {
  // The trailing slash in the variable is expected to be gone from the returned path.
  setenv("XDG_DESKTOP_DIR", (root() + "My Desktop/").c_str(), 1);
  EXPECT_EQ(GetSpecialFolderPath(kFolderDesktopDirectory), root() + "My Desktop");
  // The test has not set a documents variable, so the personal folder falls back to Documents
  // under home().
  EXPECT_EQ(GetSpecialFolderPath(kFolderPersonal), home() + "/Documents");
  setenv("XDG_DOCUMENTS_DIR", (root() + "docs").c_str(), 1);
  EXPECT_EQ(GetSpecialFolderPath(kFolderPersonal), root() + "docs");
  // An id that matches neither folder constant gives an empty string.
  EXPECT_EQ(GetSpecialFolderPath(0x1a), "");
}

// Without the variables the desktop's user-dirs settings name the folders,
// else the home folder has them; their paths keep their bytes.
TEST_F(ShellTest, SpecialFoldersKeepTheBytesOfTheirPaths) {
  unsetenv("XDG_DESKTOP_DIR");
  const std::string home = root() + "h\xF4me";
  // HOME here holds a byte outside ASCII. The expected paths are compared byte for byte, so any
  // change of encoding would fail the checks.
  setenv("HOME", home.c_str(), 1);
  const std::string dirs = root() + "home/.config/user-dirs.dirs";
  // The comment line must be skipped. $HOME inside a value must expand to the HOME just set, with
  // the bytes after it kept as written.
  writeFile(dirs, "# the desktop's own\nXDG_DESKTOP_DIR=\"$HOME/Bureau \xE9\"\n"
                  "XDG_DOCUMENTS_DIR=\"/data/docs\"\n");
  EXPECT_EQ(GetSpecialFolderPath(kFolderDesktopDirectory), home + "/Bureau \xE9");
  EXPECT_EQ(GetSpecialFolderPath(kFolderPersonal), "/data/docs");
  // With the user-dirs file removed and no variables set, both folders fall back to fixed names
  // under HOME.
  fs::remove(dirs);
  EXPECT_EQ(GetSpecialFolderPath(kFolderDesktopDirectory), home + "/Desktop");
  EXPECT_EQ(GetSpecialFolderPath(kFolderPersonal), home + "/Documents");
}

TEST_F(ShellTest, RunShellOfAMissingProgramShowsTheShellErrorBoxOnce) {
  ScriptedPrompter prompter;
  prompter.answerBox(platform::Answer::OK);
  // No program of this name exists in the app folder, so the start fails and exactly one critical
  // box with only OK is expected.
  const std::string cmd = appFolder() + "tovrtest.exe";
  RunShell(cmd, true);
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].text, "Shell error opening " + cmd);
  EXPECT_EQ(prompter.boxes()[0].title, "Shell error");
  EXPECT_EQ(prompter.boxes()[0].icon, platform::Icon::Critical);
  EXPECT_EQ(prompter.boxes()[0].buttons, platform::Buttons::OK);

  // A path that is not UTF-8 is named as every path is shown.
  prompter.answerBox(platform::Answer::OK);
  RunShell(appFolder() + "mix\xE9r -r", true);
  ASSERT_EQ(prompter.boxes().size(), 2u);
  EXPECT_EQ(prompter.boxes()[1].text, "Shell error opening " + appFolder() + "mix\xC3\xA9r -r");
}

// Waits up to a minute for a file that a started child writes.
static bool waitForFile(const std::string& path) {
  // 6000 steps of 10 ms make up the minute. The check after the loop decides the result, so a file
  // that appears during the last sleep still counts.
  for (int i = 0; i < 6000 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

TEST_F(ShellTest, RunShellPassesEachArgumentIntactAndNoShellSeesThem) {
  ScriptedPrompter prompter;  // no box expected
  const std::string out = root() + "argv.txt";
  const std::string dump = appFolder() + "argdump";
  // The script writes each argument in brackets to a .tmp file and then renames it. That way
  // waitForFile never sees output that is only half written.
  writeFile(dump, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" + out +
                      ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n");
  chmod(dump.c_str(), 0755);
  // The command names argdump.exe while the script has no extension. The spaces and semicolon, the
  // escaped quote, the empty argument, $HOME and the backquotes must each arrive literally, one
  // per output line.
  RunShell("\"" + dump + ".exe\" \"a b;c\" x\\\"y \"\" $HOME `id` end", true);
  ASSERT_TRUE(waitForFile(out));
  EXPECT_EQ(readFile(out), "[a b;c]\n[x\"y]\n[]\n[$HOME]\n[`id`]\n[end]\n");
  // A program named by path actually runs, rather than being added to the launch records.
  EXPECT_TRUE(platform::launchRecords().empty()) << "a program by path really starts";
}

TEST_F(ShellTest, ExplorerAndTheHomePageOpenOnTheDesktopOnlyRecordedInADryRun) {
  ScriptedPrompter prompter;
  const std::string folder = root() + "My Music/";
  fs::create_directories(folder);
  OpenExplorer(folder);
  OpenHomePage();
  // Opening a folder and opening the home page are expected only as launch records of kinds
  // "document" and "page", each holding its one argument.
  EXPECT_EQ(platform::launchRecords(),
            (std::vector<LaunchRecord>{{"document", {folder}}, {"page", {HomePageAddress()}}}));
  EXPECT_TRUE(HomePageAddress().starts_with("https://"));
}
