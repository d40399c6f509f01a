// The recorder's tests: a temporary suite folder with a wave folder, a PATH
// that finds only the test's own programs, a scripted prompter, the free
// space the test chooses, and stand-ins for the CD audio and wave audio
// devices. The stand-ins answer from a script (the disc's tracks, where it
// plays now, whether it plays), fail where the test says, and every command
// sent is written down.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/mci.h"
#include "recorder/frm1.h"
#include "support/fake_diskspace.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace recordertest {

// The disc in the stand-in CD drive E:. Times are milliseconds from where
// the device counts positions.
struct ScriptedDisc {
  std::vector<int32_t> starts;
  std::vector<int32_t> lengths;
  int32_t position = 0;          // what "status cd position" answers
  bool positionReadable = true;  // false: that status fails
  std::string mode = "playing";  // what "status cd mode" answers
  uint32_t openError = 0;
  uint32_t playError = 0;
};

// The stand-in sound input ("open new type waveaudio"). A save writes
// "take N" (N counting the saves) to the path; one with "new" refuses a path
// that is taken.
struct ScriptedInput {
  uint32_t openError = 0;
  uint32_t formatError = 0;
  uint32_t recordError = 0;
  uint32_t saveError = 0;
  // What "status ALIAS mode" answers: "stopped" once the input has ended the
  // take by itself; the stop then fails with stopError, saying that it stopped.
  std::string mode = "recording";
  uint32_t stopError = 0;
  std::string keptAt;  // what "info ALIAS file" names; "" for no answer
  int saves = 0;
  // A file that comes under this path just as a save to it begins, between
  // the recorder's choice of the name and the save: it holds "came".
  std::string comesAtSave;
  // What the window's status showed when each take was stopped.
  std::vector<std::string> statusAtStop;
};

class RecorderTest : public testsupport::TempEnv {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The suite's own CD audio and wave audio devices in place of the stand-ins.
  void useRealDevices();
  // A disc whose tracks follow each other from `firstStart` on.
  void disc(std::initializer_list<int32_t> lengths, int32_t firstStart = 0);
  // The wave folder that corvane.ini names as the output folder.
  std::string waveFolder() const { return root() + "wave/"; }
  // An executable script `name` in the suite's folder (or in the PATH
  // folder) that appends its arguments, one line a start, to `name`.ran.
  std::string program(const std::string& name, bool onPath = false);
  // The lines a program made by program() has written; waits up to a minute for
  // `count` of them.
  std::vector<std::string> runsOf(const std::string& program, size_t count = 1);
  // A main program for the hand-over to start.
  std::string mainProgram() { return program("corvane"); }

  // The window, loaded; the mixer note of a machine without a mixer is
  // answered unless `answerMixerNote` is false.
  class linecatch::frm1& load(bool answerMixerNote = true);
  // Selects these tracks (numbers from 1) and nothing else, as clicks do.
  void select(std::initializer_list<int> tracks);
  // One tick of the recording timer with the disc at `position`.
  void tick(int32_t position);
  // The commands sent since the last call, each followed by " -> N" when it
  // failed with error N.
  std::vector<std::string> sent();
  // The texts of the boxes shown so far, and of those since the last call.
  std::vector<std::string> boxTexts() const;
  std::vector<std::string> newBoxes();

  ScriptedDisc cd;
  ScriptedInput input;
  testsupport::ScriptedPrompter prompter;
  std::optional<testsupport::FakeDiskSpace> space;

 private:
  std::vector<std::string> log_;
  size_t boxesSeen_ = 0;
  std::string savedPath_;
  platform::MciOpener realCd_;
  platform::MciOpener realWave_;
};

}  // namespace recordertest
