// Temporary files that a writer killed on the way left in the user's folders.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "common/cdplayer_ini.h"
#include "common/settings.h"
#include "engine_fixture.h"
#include "platform/atomic_file.h"
#include "platform/mci_wave.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "support/processes.h"
#include "support/wav_writer.h"
#include "tagging/mp3info.h"
#include "tagging/tag_file.h"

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

namespace {

// Runs the real program with `args` on a file system without hard links and
// without a rename that refuses to replace, which kills it just before it
// renames anything to the name `killAt`, or with `atClaim` just after it
// claims that name. True when it was killed so.
bool killedBeforeRenameTo(const std::string& killAt, const QStringList& args, bool atClaim = false) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LD_PRELOAD", CORVANE_WITHOUT_LINKS);
  environment.insert(atClaim ? "CORVANE_KILL_AFTER_CLAIM" : "CORVANE_KILL_AT_RENAME",
                     QString::fromStdString(killAt));
  program.setProcessEnvironment(environment);
  program.start(CORVANE_PROGRAM, args);
  // Generous: the program has to encode first, however slow the machine.
  if (!program.waitForFinished(300000)) {
    program.kill();
    program.waitForFinished();
    return false;
  }
  return program.exitStatus() == QProcess::CrashExit;
}

}  // namespace

// On a file system without hard links and without a rename that refuses to
// replace, a run killed just before the rename that puts a file in its place,
// or just after it claimed a new output's name, leaves it to the next start,
// which finishes it: the output whole under its name and its source kept, or,
// where the file was to replace the source, the source as it was; never an
// empty file under the name, never an encode swept with the temporaries.
TEST_F(EngineTest, AKillJustBeforeAFileTakesItsNameLosesNothingWithoutLinks) {
  struct Case {
    const char* name;
    std::vector<std::string> settings;  // the encoder's and the run's
    std::string killAt;                 // the name renamed to when it is killed
    std::vector<std::string> outputs;   // what the output folder then holds
    bool atClaim = false;               // killed just after it claims the name instead
  } cases[] = {
      {"lame", {"enc_type=1", "[lame_exe_options]", "options_command=-b 128"}, "a.mp3", {"a.mp3"}},
      {"oggenc", {"enc_type=2", "[ogg_exe_options]", "options_command=-q 1"}, "a.ogg", {"a.ogg"}},
      {"the built-in codec", {"enc_type=3"}, "a.mp3", {"a.mp3"}},
      {"the normalizer", {"enc_type=1", "normalize=1", "normalize_percent=90"}, "a.wav", {}},
      {"lame, killed just after its claim", {"enc_type=1", "[lame_exe_options]", "options_command=-b 128"},
       "a.mp3", {"a.mp3"}, true},
      {"the built-in codec, killed just after its claim", {"enc_type=3"}, "a.mp3", {"a.mp3"}, true},
  };
  const std::string out = root() + "out/", music = root() + "music/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out);
    std::filesystem::remove_all(music);
    std::filesystem::create_directories(out);
    const std::string wave = testsupport::writeToneWav(music + "a.wav", 1.0);
    const std::string sound = testsupport::readFile(wave);
    std::vector<std::string> lines = {"[options]", "enc_disp=Chosen", "close_end=1",
                                      "destination_folder=" + out, "no_start_tips=1"};
    lines.insert(lines.end(), c.settings.begin(), c.settings.end());
    writeSettings(lines);
    ASSERT_TRUE(killedBeforeRenameTo(c.killAt, {QString::fromStdString(wave)}, c.atClaim));

    // The next start.
    platform::removeRecordedTemporaries();
    platform::removeStaleTemporaries(out);
    EXPECT_EQ(testsupport::filesIn(out), c.outputs);
    for (const std::string& name : c.outputs) {
      const std::string made = out + name;
      if (name.ends_with(".ogg")) {
        EXPECT_EQ(testsupport::readFile(made).substr(0, 4), "OggS") << made;
      } else {
        corvane::mp3().Mp3Valid = false;
        corvane::GetMP3Info(made);
        EXPECT_TRUE(corvane::mp3().Mp3Valid) << made;
      }
    }
    EXPECT_EQ(testsupport::readFile(wave), sound) << "the source is kept";
    EXPECT_EQ(testsupport::filesIn(music), std::vector<std::string>{"a.wav"});
  }
}

// The writers of the suite's own files, and the start that keeps the take of
// a killed recording, killed on a file system without hard links just before
// the rename that puts a file in its place (or just after a new name is
// claimed): the next start leaves the file as it was, or finishes what was
// begun, and tells a kept take; no file is left empty under its name,
// nothing hidden stays.
TEST_F(EngineTest, AKillJustBeforeAFileOfTheSuitesTakesItsNameLosesNothingWithoutLinks) {
  const std::string music = root() + "music/", capture = platform::CaptureFolder();
  const std::string settingsFile = appFolder() + "corvane.ini";
  const std::string cdPlayer = platform::WindowsFolder() + "cdplayer.ini";
  const std::string take = testsupport::wavBytes(std::string(400, 's'));
  struct Case {
    const char* name;
    std::string folder, file, bytes;  // the file written, and what it held
    std::string killAt;               // the name renamed to when it is killed
    std::function<void()> write;      // in a process that is killed
    std::vector<std::string> told;    // the takes the next start tells
    std::string after;                // what the file then holds
    bool atClaim = false;             // killed just after it claims the name instead
  } cases[] = {
      {"the take of a killed recording kept", capture,
       capture + goneWritersName("take", testsupport::goneProcess()), take, "take1.wav",
       [] { platform::KeepOrphanedTakes(); }, {capture + "take1.wav"}, take},
      {"the settings", appFolder(), settingsFile, "[options]\r\nenc_disp=Chosen\r\n", "corvane.ini",
       [&] { corvane::WriteIniValue("options", "close_end", "1", settingsFile); }, {},
       "[options]\r\nenc_disp=Chosen\r\n"},
      {"cdplayer.ini", platform::WindowsFolder(), cdPlayer, "[A0D]\r\nartist=Ann\r\n", "cdplayer.ini",
       [&] { corvane::AppendCdPlayerIni(cdPlayer, "B1E", corvane::FreedbInfo{"Bo", "Blue", "", "", {}}); },
       {}, "[A0D]\r\nartist=Ann\r\n"},
      {"vorbiscomment's copy", music, music + "a.ogg", "OggS an ogg file", "a.ogg",
       [&] { corvane::WriteOggTag(music + "a.ogg", corvane::TrackTag{}); }, {}, "OggS an ogg file"},
      {"the take of a killed recording kept, killed just after its claim", capture,
       capture + goneWritersName("take", testsupport::goneProcess()), take, "take2.wav",
       [] { platform::KeepOrphanedTakes(); }, {capture + "take2.wav"}, take, true},
  };
  // vorbiscomment, which kills the writer's process (named to it in the
  // environment; its parent is the keeper of the writer's children) once it
  // has written the tagged copy.
  testsupport::writeFile(
      appFolder() + "vorbiscomment",
      "#!/bin/sh\nfor last; do :; done\nprintf tagged > \"$last\"\nkill -9 $WRITER_PID\n");
  ::chmod((appFolder() + "vorbiscomment").c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::writeFile(c.file, c.bytes);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      ::setenv("WRITER_PID", std::to_string(::getpid()).c_str(), 1);
      const auto kill = [&c](const std::string& target) {
        if (target.substr(target.rfind('/') + 1) == c.killAt) std::raise(SIGKILL);
      };
      if (c.atClaim) platform::setPlacingWithoutLinks(true, {}, kill);
      else platform::setPlacingWithoutLinks(true, kill);
      c.write();
      ::_exit(1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed before its rename";

    // The next start.
    platform::removeRecordedTemporaries();
    platform::removeStaleTemporaries(c.folder);
    std::vector<std::string> told;
    platform::KeepOrphanedTakes(&told);
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(testsupport::readFile(c.told.empty() ? c.file : c.told.front()), c.after);
    for (const std::string& name : testsupport::filesIn(c.folder))
      EXPECT_FALSE(name.starts_with(".corvane-")) << name;
  }
}
