// Temporary files that a writer killed on the way left in the user's folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_fixture.h"
#include "platform/atomic_file.h"
#include "platform/mci_wave.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "support/processes.h"
#include "support/wav_writer.h"

using testsupport::goneWritersName;

TEST_F(EngineTest, StartingRemovesTemporariesAndTakesOfProcessesThatAreGone) {
  const std::string out = root() + "out/";
  std::filesystem::create_directories(out);
  writeSettings({"[options]", "enc_disp=LAME 128 kbit/s", "destination_folder=" + out});
  const pid_t gone = testsupport::goneProcess();
  ASSERT_GT(gone, 0);
  const std::string capture = platform::CaptureFolder();
  const std::string registry = platform::WindowsFolder() + "registry/";
  const std::string stale[] = {
      appFolder() + goneWritersName("tmp", gone),         // corvane.ini, the tag entries
      out + goneWritersName("tmp", gone),                 // an encode
      platform::WindowsFolder() + goneWritersName("tmp", gone),  // a save of cdplayer.ini
      registry + goneWritersName("tmp", gone),            // a registry hive
      capture + goneWritersName("take", gone),            // a recording
  };
  const std::string kept[] = {
      appFolder() + platform::ownName("tmp"),   // of a process that runs
      platform::WindowsFolder() + platform::ownName("tmp"),
      capture + platform::ownName("take"),
      capture + "take1.wav",                     // kept for the user after a failed save
      capture + goneWritersName("tmp", gone),    // no kind of file that the capture folder holds
  };
  for (const std::string& path : stale) testsupport::writeFile(path, "part");
  for (const std::string& path : kept) testsupport::writeFile(path, "part");
  window().show();
  window().initForm();
  for (const std::string& path : stale) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// A process killed during a normalize left its copy beside the user's source,
// and one killed as it took the hand-over file left that file's lines in a
// file of its own: the next start removes the one and gives the lines back.
TEST_F(EngineTest, StartingSweepsTheRecordedFoldersAndGivesTakenHandOversBack) {
  encoderChosen();
  const pid_t gone = testsupport::goneProcess();
  ASSERT_GT(gone, 0);
  const std::string music = root() + "music/";
  const std::string copy = music + goneWritersName("tmp", gone);
  testsupport::writeFile(copy, "a normalized copy, cut short");
  testsupport::writeFile(music + "song.wav", "the user's song");
  testsupport::writeFile(platform::TemporaryFolders(), music + goneWritersName("tmp", gone) + "\r\n");
  testsupport::writeFile(appFolder() + goneWritersName("taken", gone), "/music/a.wav\r\n");
  handOver("/music/b.wav\r\n");
  window().show();
  window().initForm();
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(testsupport::readFile(music + "song.wav"), "the user's song");
  EXPECT_FALSE(std::filesystem::exists(platform::TemporaryFolders())) << "its line has gone";
  EXPECT_EQ(testsupport::readFile(appFolder() + "tovrt.tmp"), "/music/b.wav\r\n/music/a.wav\r\n");
  for (const std::string& name : testsupport::filesIn(appFolder()))
    EXPECT_FALSE(name.starts_with(".corvane-")) << name;
}

// The take of a recording whose program was killed outright is kept, and the
// start that keeps it says where it is; a later start says nothing of it.
TEST_F(EngineTest, TheStartThatKeepsTheTakeOfAKilledRecordingSaysWhereItIs) {
  encoderChosen();
  const pid_t gone = testsupport::goneProcess();
  ASSERT_GT(gone, 0);
  const std::string capture = platform::CaptureFolder();
  testsupport::writeFile(capture + goneWritersName("take", gone),
                         testsupport::wavBytes(std::string(400, 's')));
  prompter->answerBox(platform::Answer::OK);
  window().show();
  window().initForm();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, "What was recorded is in " + capture + "take1.wav");
  EXPECT_EQ(prompter->boxes()[0].title, "Corvane");
  EXPECT_TRUE(std::filesystem::exists(capture + "take1.wav"));

  delete &window();  // the next start
  window().show();
  window().initForm();
  EXPECT_EQ(prompter->boxes().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(capture + "take1.wav"));
}
