#include "platform/paths.h"

#include <filesystem>
#include <sys/stat.h>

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
