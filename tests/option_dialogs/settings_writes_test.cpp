// The writers of many keys of corvane.ini at once (Encoder Setup's OK,
// Options' OK, the exit's save) against another program that holds the lock
// of the settings folder (another user's `flock`).
#include <gtest/gtest.h>

#include <QPushButton>
#include <csignal>
#include <filesystem>
#include <functional>

#include "common/settings.h"
#include "engine/engine_fixture.h"
#include "option_dialogs/frmEncSet2.h"
#include "option_dialogs/frmOption.h"
#include "platform/end_signals.h"
#include "platform/textfile.h"
#include "sources/source_dialog.h"
#include "support/processes.h"

namespace {

using testsupport::readFile;

class SettingsWritesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    corvane::setOptionsDialog(&options);
    corvane::setRecordSettingsDialog(&recordSettings);
    const std::string out = root() + "out/";
    std::filesystem::create_directories(out);
    writeSettings({"[options]", "enc_disp=LAME 128 kbit/s", "destination_folder=" + out});
  }

  void TearDown() override {
    platform::setLockWaitWatcher(nullptr);
    if (corvane::frmEncSet2Loaded()) delete &corvane::frmEncSet2();
    if (corvane::frmOptionLoaded()) delete &corvane::frmOption();
    corvane::setOptionsDialog(nullptr);
    corvane::setRecordSettingsDialog(nullptr);
    corvane::setEncoderSettingsDialog(nullptr);
    EngineTest::TearDown();
  }

  corvane::OptionsWindow options;
  corvane::RecordSettingsWindow recordSettings;
};

// Each writer: built before the lock is taken (a load reads the settings),
// then the write itself.
struct Writer {
  const char* name;
  std::function<void()> build;
  std::function<void()> write;
};

std::vector<Writer> writers() {
  return {
      {"Encoder Setup's OK", [] {
         corvane::frmEncoder();
         corvane::frmEncSet2();
       },
       [] { corvane::frmEncSet2().cmdOK->click(); }},
      {"Options' OK", [] {
         corvane::frmEncoder();
         corvane::frmOption();
       },
       [] { corvane::frmOption().cmdOK->click(); }},
      {"the exit's save", [] { corvane::frmEncoder(); },
       [] { corvane::frmEncoder().saveSettings(); }},
  };
}

// A signal that ends the program has come while another program holds the
// lock: none of the keys waits for it (each would hold the ending back), and
// the file stays as it was.
TEST_F(SettingsWritesTest, OnceASignalEndsTheProgramNoKeyWaitsForAnotherProgramsLock) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.name);
    writer.build();
    const std::string ini = corvane::app().SettingsFile;
    const std::string before = readFile(ini);
    testsupport::FolderLockHolder other(platform::lockFolderOf(ini));
    ASSERT_TRUE(other.holds());
    platform::EndingSignals endingSignals;
    std::raise(SIGTERM);
    ASSERT_TRUE(platform::endingSignalled());
    int waits = 0;
    platform::setLockWaitWatcher([&] { ++waits; });
    corvane::app().SettingsNotSavedTold = false;
    prompter->answerBox(platform::Answer::OK);  // "Settings not saved"
    writer.write();
    platform::setLockWaitWatcher(nullptr);
    EXPECT_EQ(waits, 0) << "keys waited for the other program's lock";
    EXPECT_EQ(readFile(ini), before);
  }
}

// Another program holds the lock as OK is pressed, and the user gives up at
// the box that says so: one box for all the keys, and none of them written.
TEST_F(SettingsWritesTest, ManyKeysAskOnceForALockHeldAndCancelWritesNone) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.name);
    writer.build();
    const std::string ini = corvane::app().SettingsFile;
    const std::string before = readFile(ini);
    testsupport::FolderLockHolder other(platform::lockFolderOf(ini));
    ASSERT_TRUE(other.holds());
    auto asked = [&] {
      int count = 0;
      for (const testsupport::PromptRecord& box : prompter->boxes())
        if (box.title == "Folder in use") ++count;
      return count;
    };
    const int askedBefore = asked();
    corvane::app().SettingsNotSavedTold = false;
    prompter->answerBox(platform::Answer::Cancel);  // "Folder in use"
    prompter->answerBox(platform::Answer::OK);      // "Settings not saved"
    writer.write();
    EXPECT_EQ(asked() - askedBefore, 1);
    EXPECT_EQ(readFile(ini), before) << "keys written after Cancel";
    other.letGo();
  }
}

}  // namespace
