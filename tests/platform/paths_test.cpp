#include "platform/paths.h"

#include <filesystem>
#include <sys/stat.h>

#include "platform/registry.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::TempEnv;
using testsupport::writeFile;

class PathsTest : public TempEnv {};

TEST_F(PathsTest, FoldersComeFromTheEnvironmentAndEndWithASlash) {
  EXPECT_EQ(AppFolder(), appFolder());
  EXPECT_EQ(WindowsFolder(), windowsFolder());
  unsetenv("CORVANE_HOME");
  unsetenv("CORVANE_WINDOWS");
  std::string expected = root() + "home/.local/share/corvane/";
  EXPECT_EQ(AppFolder(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(WindowsFolder(), expected + "windows/");
}

// The settings folder and the Windows folder, as the suite makes them, are
// the user's alone, so that no other user can open them (and so hold the
// lock of the files in them); the folders above them that it makes, and a
// folder of theirs that was there already, keep the usual modes.
TEST_F(PathsTest, TheSettingsAndWindowsFoldersItMakesAreTheUsersAlone) {
  auto mode = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0u;
  };
  const mode_t mask = ::umask(022);
  unsetenv("CORVANE_HOME");
  unsetenv("CORVANE_WINDOWS");
  const std::string data = root() + "home/.local/share/";
  fs::remove_all(data);
  EXPECT_EQ(AppFolder(), data + "corvane/");
  EXPECT_EQ(mode(data + "corvane"), 0700u);
  EXPECT_EQ(mode(data), 0755u) << "a folder above it";
  // Where $CORVANE_WINDOWS names a folder not there yet, its first writer
  // (a registry hive) makes it.
  setenv("CORVANE_WINDOWS", (root() + "shared/win").c_str(), 1);
  ASSERT_TRUE(regCreateKey(HKEY_LOCAL_MACHINE, "Software\\Corvane"));
  EXPECT_EQ(mode(root() + "shared/win"), 0700u);
  EXPECT_EQ(mode(root() + "shared"), 0755u);
  EXPECT_EQ(mode(root() + "shared/win/registry"), 0755u) << "inside it";
  // One that was there keeps its mode.
  fs::create_directories(root() + "theirs");
  fs::permissions(root() + "theirs", fs::perms(0755));
  setenv("CORVANE_HOME", (root() + "theirs").c_str(), 1);
  EXPECT_EQ(AppFolder(), root() + "theirs/");
  EXPECT_EQ(mode(root() + "theirs"), 0755u);
  ::umask(mask);
}

TEST_F(PathsTest, DataHomeIsAnAbsoluteXdgDataHomeElseTheHomesDefault) {
  struct Case {
    const char* value;  // nullptr: not set
    std::string dataHome;
  } cases[] = {
      {nullptr, home() + "/.local/share"},
      {"", home() + "/.local/share"},
      {"relative/share", home() + "/.local/share"},
      {"/data/share/", "/data/share"},
      {"/data/share", "/data/share"},
  };
  for (const Case& c : cases) {
    if (c.value)
      setenv("XDG_DATA_HOME", c.value, 1);
    else
      unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DataHome(), c.dataHome) << (c.value ? c.value : "(not set)");
  }
}

TEST_F(PathsTest, ProgramPathDropsExeAndSearchesAppFolderThenPath) {
  writeFile(appFolder() + "tovrtest", "#!/bin/sh\n");
  chmod((appFolder() + "tovrtest").c_str(), 0755);
  EXPECT_EQ(ProgramPath("tovrtest.exe"), appFolder() + "tovrtest");
  EXPECT_EQ(ProgramPath("TOVRTEST.EXE"), "");  // names keep their case on Linux
  EXPECT_TRUE(ProgramPath("sh").ends_with("/sh")) << "found on PATH";
  EXPECT_EQ(ProgramPath("no-such-program.exe"), "");
  writeFile(appFolder() + "notexec", "x");
  EXPECT_EQ(ProgramPath("notexec"), "");
}

TEST_F(PathsTest, ShippedFilePrefersTheUsersOwnCopy) {
  EXPECT_EQ(ShippedFile("no-such-file.dat"), "");
  writeFile(appFolder() + "own.dat", "mine");
  EXPECT_EQ(ShippedFile("own.dat"), appFolder() + "own.dat");
}

TEST_F(PathsTest, FindNoCaseMatchesNamesInAnyCase) {
  writeFile(windowsFolder() + "CDPLAYER.INI", "");
  EXPECT_EQ(FindNoCase(windowsFolder(), "cdplayer.ini"), windowsFolder() + "CDPLAYER.INI");
  EXPECT_EQ(FindNoCase(windowsFolder(), "other.ini"), windowsFolder() + "other.ini");
}
