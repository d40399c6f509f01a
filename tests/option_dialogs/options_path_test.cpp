// A new user's whole way, in a fresh HOME with only the device table of a
// disc image: the encoder dialog of the first start (lame), then Options: a
// new folder "Rips", the desktop launcher and both file manager entries; then
// "CD to Encode" rips and encodes the disc into Rips; Options again takes the
// launcher and the entries away.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "common/desktop.h"
#include "common/settings.h"
#include "engine/engine_fixture.h"
#include "engine/start.h"
#include "engine/tag_editor_window.h"
#include "option_dialogs/frmEncSet2.h"
#include "option_dialogs/frmOption.h"
#include "platform/paths.h"
#include "sources/frmSource.h"
#include "sources/source_dialog.h"
#include "support/cd_image.h"
#include "support/menu_items.h"
#include "tagging/frmTag.h"

namespace fs = std::filesystem;

namespace {

class OptionsPathTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The earlier value is kept so that TearDown can put it back; an empty saved value is read as
    // "not set", so TearDown then unsets the variable.
    if (const char* out = std::getenv("CORVANE_AUDIO_OUT")) savedAudioOut_ = out;
    setenv("CORVANE_AUDIO_OUT", "null", 1);
    // As the program installs them.
    corvane::setRunSteps(&steps);
    corvane::setEncoderSettingsDialog(&encoderSettings);
    corvane::setOptionsDialog(&options);
    corvane::setSourceDialog(&source);
    corvane::setRecordSettingsDialog(&recordSettings);
    corvane::setTagEditor(&tagEditor);
  }

  void TearDown() override {
    // The encoder and tag dialogs are built only when first used, so each one is deleted only if
    // it was loaded, and before EngineTest::TearDown runs.
    if (corvane::frmEncSet2Loaded()) delete &corvane::frmEncSet2();
    if (corvane::frmTagLoaded()) delete &corvane::frmTag();
    EngineTest::TearDown();
    corvane::setRunSteps(nullptr);
    corvane::setEncoderSettingsDialog(nullptr);
    corvane::setOptionsDialog(nullptr);
    corvane::setSourceDialog(nullptr);
    corvane::setRecordSettingsDialog(nullptr);
    corvane::setTagEditor(nullptr);
    if (savedAudioOut_.empty())
      unsetenv("CORVANE_AUDIO_OUT");
    else
      setenv("CORVANE_AUDIO_OUT", savedAudioOut_.c_str(), 1);
  }

  // Reads the program's settings file each time it is called, so a read made just after a dialog's
  // OK sees what that OK wrote.
  std::string ini(const char* section, const char* key) {
    return corvane::ReadIniValue(section, key, corvane::app().SettingsFile);
  }

  // A folder that does not exist, such as a Desktop never made, reads as an empty list instead of
  // failing.
  std::vector<std::string> filesOf(const std::string& folder) {
    return fs::is_directory(folder) ? testsupport::filesIn(folder) : std::vector<std::string>{};
  }

  corvane::EncoderRunSteps steps;
  corvane::EncoderSettings encoderSettings;
  corvane::OptionsWindow options;
  corvane::SourceDialogWindow source;
  corvane::RecordSettingsWindow recordSettings;
  corvane::TagEditorWindow tagEditor;
  std::string savedAudioOut_;
};

TEST_F(OptionsPathTest, OptionsThenARipIntoANewFolderThenTheDesktopUndone) {
  ASSERT_FALSE(platform::ProgramPath("lame").empty()) << "lame is needed";
  const std::string docs = root() + "docs/";  // the output folder of a first start
  fs::create_directories(docs);
  // The image has two tracks, which matches the two rows expected in the rip panel and the two MP3
  // files expected later.
  const testsupport::CdImage disc = testsupport::WriteCdImage(root(), "disc", {150, 120});
  testsupport::SetDrives({{"E:", disc.cuePath}});
  // The settings hold only the device table, so the first start shows the encoder dialog that the
  // first answer below handles.
  writeSettings(
      {"[devices]", "num=1", "logical_1=E:", "device_name_1=Disc image disc.cue", "device_id_1=1"});
  const std::string desktop = home() + "/Desktop/";
  const std::string rips = docs + "Rips/";

  // The first start's encoder dialog: lame at a constant bit rate.
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmEncSet2&>(w);
    d.cmbEncInst->setCurrentIndex(0);
    d.cmbExeType->setCurrentIndex(0);
    d.cmdOK->click();
  });
  // Options: Add "Rips", the launcher and both entries.
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmOption&>(w);
    // The folder name this button asks for is given by the answerInput("Rips") below.
    d.cmdCrDir->click();
    d.chkDeskIco->setChecked(true);
    d.chkFileAss[0]->setChecked(true);
    d.chkFileAss[1]->setChecked(true);
    d.cmdOK->click();
  });
  prompter->answerInput("Rips");
  // Options again: all three unticked.
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmOption&>(w);
    d.chkDeskIco->setChecked(false);
    d.chkFileAss[0]->setChecked(false);
    d.chkFileAss[1]->setChecked(false);
    d.cmdOK->click();
  });

  // One snapshot per visit to Options: `added` after the first visit, `removed` after the second.
  // Only `added` gets the encoder text, the track count and the ripped files.
  struct Seen {
    std::string dest, encoder;
    std::vector<std::string> desktop, entries;
    bool ourLauncher = false;
    std::string deskIcon, cda, wav;
    int tracksListed = 0;
    std::vector<std::string> ripped;
  } added, removed;
  // Reads the destination label, the Desktop files, whether Corvane.desktop launches this
  // program's binary, the file manager entries, and three settings keys.
  auto look = [&](Seen& seen) {
    seen.dest = corvane::frmEncoder().lblDest->text().toStdString();
    seen.desktop = filesOf(desktop);
    seen.ourLauncher =
        corvane::IsLauncherOf(desktop + "Corvane.desktop", platform::ProgramPath("corvane"));
    seen.entries = testsupport::menuItemsInPlace();
    seen.deskIcon = ini("options", "desk_icon");
    seen.cda = ini("file_types", "cda");
    seen.wav = ini("file_types", "wav");
  };

  // The connections are tied to this context, so they go away when it is destroyed at the end of
  // the test.
  QObject context;
  QTimer poll, watchdog;
  int stage = 0;
  // This poll runs every 50 ms once Main's loop is running. Stage 0 acts on the first tick, stage
  // 1 waits until the run is no longer busy, and stage 2 means the test has finished.
  QObject::connect(&poll, &QTimer::timeout, &context, [&] {
    class corvane::frmEncoder& main = corvane::frmEncoder();
    if (stage == 0) {  // the main window is up
      stage = 1;
      added.encoder = main.lblCurrEnc->text().toStdString();
      main.mnuOptions->trigger();
      // The Options dialog is answered from inside trigger(), so this look already sees what its
      // OK did.
      look(added);
      main.mnuRip->trigger();
      class corvane::frmSource& panel = corvane::frmSource();
      added.tracksListed = panel.ListView1->topLevelItemCount();
      panel.cmdChoose_Click(0);
      panel.selectRipToEncRow(1);
      panel.cmdOK[0]->click();
    } else if (stage == 1 && !corvane::run().RunBusy) {
      stage = 2;
      added.ripped = filesOf(rips);
      main.mnuOptions->trigger();
      look(removed);
      // Closing the main window is what makes corvane::Main return.
      main.close();
    }
  });
  // After 120 s the loop exits with -1, so a run that hangs fails the status and stage checks and
  // does not block the test.
  QObject::connect(&watchdog, &QTimer::timeout, &context, [] { QCoreApplication::exit(-1); });
  poll.start(50);
  watchdog.setSingleShot(true);
  watchdog.start(120000);
  const int status = corvane::Main({});

  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, 2);
  // No message box came up at any point in the whole path.
  EXPECT_TRUE(prompter->boxes().empty());
  EXPECT_EQ(added.encoder.rfind("Encoder is L.A.M.E.", 0), 0u) << added.encoder;
  EXPECT_EQ(added.dest, "Output Folder: " + rips);
  EXPECT_EQ(added.desktop, std::vector<std::string>{"Corvane.desktop"});
  EXPECT_TRUE(added.ourLauncher);
  EXPECT_EQ(added.entries, testsupport::menuItemFiles(true, true));
  EXPECT_EQ(added.deskIcon, "1");
  EXPECT_EQ(added.cda, "1");
  EXPECT_EQ(added.wav, "1");
  EXPECT_EQ(added.tracksListed, 2);
  EXPECT_EQ(added.ripped, (std::vector<std::string>{"Track01.mp3", "Track02.mp3"}));
  // Each MP3 file must be larger than 1000 bytes, so an empty or header-only file fails.
  for (const std::string& mp3 : added.ripped) EXPECT_GT(fs::file_size(rips + mp3), 1000u) << mp3;

  EXPECT_TRUE(removed.desktop.empty());
  EXPECT_TRUE(removed.entries.empty());
  EXPECT_EQ(removed.deskIcon, "0");
  EXPECT_EQ(removed.cda, "0");
  EXPECT_EQ(removed.wav, "0");
  // Unticking the desktop items in the second visit leaves the output folder at Rips.
  EXPECT_EQ(ini("options", "destination_folder"), rips);
}

}  // namespace
