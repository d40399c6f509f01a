// Temporary files that a writer killed on the way left in the user's folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine_fixture.h"
#include "support/processes.h"

TEST_F(EngineTest, StartingRemovesTemporariesOfProcessesThatAreGone) {
  const std::string out = root() + "out/";
  std::filesystem::create_directories(out);
  writeSettings({"[options]", "enc_disp=LAME 128 kbit/s", "destination_folder=" + out});
  const pid_t gone = testsupport::goneProcess();
  ASSERT_GT(gone, 0);
  const std::string dead = std::to_string(gone);
  const std::string live = std::to_string(::getppid());
  const std::string stale[] = {appFolder() + ".corvane.ini.tmp." + dead + ".0",
                               out + ".01 Intro.mp3.tmp." + dead + ".4"};
  const std::string kept[] = {appFolder() + ".cvtag.dat.tmp." + live + ".0",
                              out + ".02.mp3.tmp." + live + ".1"};
  for (const std::string& path : stale) testsupport::writeFile(path, "part");
  for (const std::string& path : kept) testsupport::writeFile(path, "part");
  window().show();
  window().initForm();
  for (const std::string& path : stale) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}
