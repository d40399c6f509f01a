// The options dialog: its load from corvane.ini, its handlers (the tagger
// choice, the drive letters, the folder buttons, the mixer, the tester) and
// OK, which writes the keys, sets the engine's state and changes the desktop.
#include "option_dialogs/frmOption.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <optional>

#include "common/desktop.h"
#include "common/handover.h"
#include "common/settings.h"
#include "engine/engine_fixture.h"
#include "engine/rest.h"
#include "engine/run_steps.h"
#include "support/encoder_choice.h"
#include "support/wav_writer.h"
#include "engine/tag_editor_window.h"
#include "platform/cdmonitor.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "sources/frmRecSet.h"
#include "sources/source_dialog.h"
#include "support/cd_image.h"
#include "support/fake_mounts.h"
#include "support/menu_items.h"
#include "support/processes.h"
#include "tagging/frmTag.h"

namespace fs = std::filesystem;

namespace {

using corvane::app;
using corvane::RemoveBackslash;
using corvane::settings;
using platform::Answer;
using platform::Icon;
using testsupport::readFile;
using testsupport::writeFile;

using testsupport::menuItemFiles;
using testsupport::menuItemsInPlace;

class OptionsTest : public EngineTest {
 protected:
  // Fixture for the options dialog. It registers its own options and record-settings windows with
  // corvane, so that code reaching those dialogs finds these members. It also gives each test an
  // empty output folder under root(). The helpers write corvane.ini, build or rebuild the dialog,
  // read keys back from the file, and put executable scripts into the app folder.
  void SetUp() override {
    // The base setup runs first because root(), the app folder and the engine all come from it,
    // and out is built from root().
    EngineTest::SetUp();
    corvane::setOptionsDialog(&options);
    corvane::setRecordSettingsDialog(&recordSettings);
    out = root() + "out/";
    fs::create_directories(out);
  }

  void TearDown() override {
    // The two registrations are undone before the base teardown. Nothing in corvane should keep
    // pointing at options or recordSettings, which are destroyed with the fixture.
    corvane::setOptionsDialog(nullptr);
    corvane::setRecordSettingsDialog(nullptr);
    EngineTest::TearDown();
  }

  // corvane.ini with an encoder chosen, the output folder and `lines` (each
  // "[section]" or "key=value"; keys before any section go to [options]).
  void settingsWith(const std::vector<std::string>& lines) {
    // Every file starts with an encoder chosen and out as the destination. The caller's lines are
    // appended after these, so a line such as "[devices]" switches the section for every line that
    // follows it.
    std::vector<std::string> all{"[options]", "enc_disp=LAME 128 kbit/s",
                                 "destination_folder=" + out};
    all.insert(all.end(), lines.begin(), lines.end());
    writeSettings(all);
  }

  // The dialog, built and loaded now (the main window first).
  class corvane::frmOption& dialog() {
    // window() is called for its effect: the main window must exist before corvane::frmOption()
    // builds and loads the dialog. An instance already built is returned as it is, with its
    // controls in whatever state the last test step left them.
    window();
    return corvane::frmOption();
  }

  // The dialog built afresh, so that its load reads the settings again.
  class corvane::frmOption& reload() {
    // The delete runs only when an instance exists, so no dialog is built just to be thrown away.
    // The following dialog() then constructs a new one whose load reads the file as written since.
    if (corvane::frmOptionLoaded()) delete &corvane::frmOption();
    return dialog();
  }

  std::string ini(const char* section, const std::string& key) {
    // Reads the key straight from the settings file, so a test sees what OK wrote rather than the
    // engine's values in memory. The cases below expect "" for a key that was never written.
    return corvane::ReadIniValue(section, key, app().SettingsFile);
  }

  std::string stub(const std::string& name, const std::string& script = "") {
    // Writes a shell script with `script` as its body and gives the owner read, write and execute
    // only, so it can be started as a program. The full path is returned. Tests use it to make a
    // program present in the app folder, such as tovrplat, the system mixer or tovrtest.
    const std::string path = appFolder() + name;
    writeFile(path, "#!/bin/sh\n" + script + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  // The desktop and the data folder of the test's HOME.
  std::string desktop() const { return home() + "/Desktop/"; }
  // The launcher file that OK creates or removes on the desktop.
  std::string shortcut() const { return desktop() + "Corvane.desktop"; }
  // The user data folder under the test's HOME; the file-manager item files are kept below it.
  std::string data() const { return root() + "home/.local/share/"; }

  // The launcher of the main program on the desktop, as OK makes it.
  bool ourLauncher() {
    // Builds the launcher the way OK does: in the desktop folder, with the program's folder as the
    // working folder. A case can then start with "our" launcher in place, and IsLauncherOf can
    // recognise it afterwards.
    const std::string program = platform::ProgramPath("corvane");
    return corvane::CreateShortcut(shortcut(), fs::path(program).parent_path().string(), program,
                                   Icon::Exclamation);
  }

  // Waits a little for a file that a started program writes.
  bool appears(const std::string& path) {
    // Polls at most 6000 times with a 10 ms sleep between tries, which is about a minute. Qt
    // events are processed on every turn so that the started process and its signals are handled
    // while waiting. The result is whether the file exists when the loop ends.
    for (int i = 0; i < 6000 && !fs::exists(path); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(10);
    }
    return fs::exists(path);
  }

  // The test's output folder, root() + "out/", with its trailing slash. The cases compare labels
  // and keys against this exact text.
  std::string out;
  corvane::OptionsWindow options;
  corvane::RecordSettingsWindow recordSettings;
  // The tag editor the tests see by default. TheTagEditorsFolderButtonIsEnabledInANormalInstance
  // sets and reads its destFolderEnabled, and AnExtraInstanceShowsAndWritesTheSavedFolder swaps it
  // out and back.
  testsupport::FakeTagEditor editor;
};

std::string text(const QLabel* label) { return label->text().toStdString(); }

// A row chosen in a list as the user chooses it.
void choose(QComboBox* list, int row) {
  // setCurrentIndex alone does not emit activated; Qt emits that signal only for user choices.
  // Emitting it by hand runs the dialog's handler for the row as a click in the list would.
  list->setCurrentIndex(row);
  emit list->activated(row);
}

// A load with only the encoder and the folder stored. Every captioned check box starts unticked.
// The restart box is greyed because "Close program when done" is off. The play box is greyed
// because no player is present. The mixer text and its button are greyed because the system mixer
// is selected.
TEST_F(OptionsTest, ControlsCaptionsAndStatesOfAFreshLoad) {
  settingsWith({});
  class corvane::frmOption& d = dialog();
  EXPECT_EQ(d.windowTitle().toStdString(), "Corvane Options");
  // The close, minimise and maximise buttons are all absent from the title bar.
  for (Qt::WindowType box :
       {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
    EXPECT_FALSE(d.windowFlags().testFlag(box));
  // Building and loading the dialog does not show it; the menu's modal opening does that.
  EXPECT_TRUE(d.isHidden());
  struct Control {
    QWidget* widget;
    const char* name;
    const char* caption;  // nullptr: none to compare
    bool enabled;
  } controls[] = {
      {d.cmdDestFold, "cmdDestFold", "Browse", true},
      {d.cmdCrDir, "cmdCrDir", "Add", true},
      {d.chkEndClose[0], "chkEndClose(0)", "Close program when done", true},
      {d.chkEndClose[1], "chkEndClose(1)", "Re-Start computer", false},
      {d.chkShowDest, "chkShowDest", "Show file destination folder", true},
      {d.chkMakePlist, "chkMakePlist", "Auto create playlist M3U", true},
      {d.chkUseFreedb, "chkUseFreedb", "Auto lookup freedb for CD info", true},
      {d.chkSaveToCdini, "chkSaveToCdini", "Save freedb info to cdplayer.ini", true},
      {d.chkAutFill, "chkAutFill", "With Auto fill", true},
      {d.chkToPlatterPly, "chkToPlatterPly", "To Spindeck (Play)", false},  // no player
      {d.cmdClearBadChar, "cmdClearBadChar", "Clear bad file re-name char", false},
      {d.optMixer[0], "optMixer(0)", "Use system mixer", corvane::SndVolExists()},
      {d.optMixer[1], "optMixer(1)", "Custom mixer", true},
      {d.txtMixer, "txtMixer", nullptr, false},
      {d.cmdBrMixer, "cmdBrMixer", "Find exe", false},
      {d.chkNormalize, "chkNormalize", "Normalize files", true},
      {d.chkTrackPol, "chkTrackPol", "Detect CD inserted", true},
      {d.cmdCDscan, "cmdCDscan", "Test ASPI + CD-Rom ", true},
      {d.chkFileAss[0], "chkFileAss(0)", "(.CDA) CD tracks \"Rip\"", true},
      {d.chkFileAss[1], "chkFileAss(1)", "(.WAV) Wave files \"Encode\"", true},
      {d.chkDeskIco, "chkDeskIco", "Add Desktop icon", true},
      {d.chkToolTip, "chkToolTip", "Show popup Tool Tips", true},
      {d.cmdOK, "cmdOK", "OK", true},
      {d.cmdCancel, "cmdCancel", "Cancel", true},
  };
  // For each control the check covers the object name, the caption (buttons only, matched exactly,
  // including the trailing blank of the tester button), the unticked state (for check boxes) and
  // whether it is enabled.
  for (const Control& c : controls) {
    EXPECT_EQ(c.widget->objectName().toStdString(), c.name);
    if (c.caption) {
      const auto* button = qobject_cast<const QAbstractButton*>(c.widget);
      ASSERT_NE(button, nullptr) << c.name;
      EXPECT_EQ(button->text().toStdString(), c.caption);
      if (const auto* box = qobject_cast<const QCheckBox*>(c.widget)) {
        EXPECT_FALSE(box->isChecked()) << c.name;
      }
    }
    EXPECT_EQ(c.widget->isEnabled(), c.enabled) << c.name;
  }
  EXPECT_EQ(text(d.Label1), "File destination path");
  EXPECT_EQ(text(d.Label3), "MP3 Tagging");
  EXPECT_EQ(text(d.Label6), "Custom Mixer Path:");
  EXPECT_EQ(text(d.Label7), "CD-Rom device name");
  EXPECT_EQ(text(d.Label8), "Drive letter");
  EXPECT_EQ(text(d.Label2), "Use Right Click Menus for:");
  // The label and its tool tip show the stored folder exactly as written, trailing slash included.
  EXPECT_EQ(text(d.lblDestFolder), out);
  EXPECT_EQ(d.lblDestFolder->toolTip().toStdString(), out);
  ASSERT_EQ(d.cmbToTagger->count(), 2);
  EXPECT_EQ(d.cmbToTagger->itemText(0).toStdString(), "Use Internal Tagger");
  EXPECT_EQ(d.cmbToTagger->itemText(1).toStdString(), "Tag in Spindeck");
  EXPECT_EQ(d.cmbToTagger->currentIndex(), 0);
  EXPECT_TRUE(d.optMixer[0]->isChecked()) << "no mixer key: the system mixer";
  // These bounds are the range that TheNormalizeLevelOfTheLoad clamps a stored level into.
  EXPECT_EQ(d.vscrlNormalize->minimum(), 20);
  EXPECT_EQ(d.vscrlNormalize->maximum(), 100);
  // OK is neither default nor auto-default, so Enter presses nothing;
  // CloseRequestAndEscAreCancelAndEnterPressesNothing relies on this.
  EXPECT_FALSE(d.cmdOK->autoDefault() || d.cmdOK->isDefault());
  // Drive letters are typed into the second list, while device names can only be picked from the
  // first.
  EXPECT_TRUE(d.cmbCDDev[1]->isEditable());
  EXPECT_FALSE(d.cmbCDDev[0]->isEditable());
}

TEST_F(OptionsTest, TheNormalizeLevelOfTheLoad) {
  struct Case {
    std::optional<std::string> stored;
    int level;
  } cases[] = {{std::nullopt, 98}, {"0", 98}, {"150", 98}, {"-5", 98}, {"101", 98}, {"100", 100},
               {"1", 20},          {"7", 20}, {"19", 20},  {"20", 20}, {"55", 55}};
  for (const Case& c : cases) {
    const std::string shown = c.stored ? *c.stored : "(missing)";
    settingsWith(c.stored ? std::vector<std::string>{"normalize_percent=" + *c.stored}
                          : std::vector<std::string>{});
    // The engine's level is set to 42 beforehand, so a match afterwards proves that the load wrote
    // it rather than leaving an equal value by chance.
    settings().NormalizePercent = 42;
    class corvane::frmOption& d = reload();
    EXPECT_EQ(settings().NormalizePercent, c.level) << shown;
    EXPECT_EQ(d.vscrlNormalize->value(), c.level) << shown;
    EXPECT_EQ(text(d.lblNormVal), "to " + std::to_string(c.level) + "%") << shown;
    // The engine's level stays changed after Cancel; nothing is written.
    d.cmdCancel->click();
    EXPECT_EQ(settings().NormalizePercent, c.level) << shown;
    // Cancel writes nothing, so the file still holds the text as stored, such as "150", or no key
    // at all.
    EXPECT_EQ(ini("options", "normalize_percent"), c.stored.value_or("")) << shown;
  }
  // The same instance is returned after Cancel. Moving the slider rewrites the label at once,
  // without OK.
  class corvane::frmOption& d = dialog();
  d.vscrlNormalize->setValue(33);
  EXPECT_EQ(text(d.lblNormVal), "to 33%");
}

TEST_F(OptionsTest, CloseAtEndFollowsTheLoadAndRestartOnlyWithIt) {
  for (const char* stored : {"1", "0"}) {
    settingsWith({std::string("close_end=") + stored, "boot_end=1"});
    // The engine flag is set to the opposite of the stored key, so the check below proves the load
    // set it.
    settings().CloseAtEnd = *stored == '0';
    class corvane::frmOption& d = reload();
    const bool on = *stored == '1';
    EXPECT_EQ(settings().CloseAtEnd, on) << stored;
    EXPECT_EQ(d.chkEndClose[0]->isChecked(), on);
    // With boot_end=1 the restart box is ticked in both rounds. Only its enabled state follows the
    // close box.
    EXPECT_TRUE(d.chkEndClose[1]->isChecked());
    EXPECT_EQ(d.chkEndClose[1]->isEnabled(), on);
  }
  // Unticking "Close program when done" greys the restart but keeps its tick,
  // and OK still takes it.
  class corvane::frmOption& d = dialog();
  // The loop's last round stored "0", so the close box starts unticked. The first click ticks it
  // and enables the restart box; the second click unticks it again.
  d.chkEndClose[0]->click();
  EXPECT_TRUE(d.chkEndClose[1]->isEnabled());
  d.chkEndClose[0]->click();
  EXPECT_FALSE(d.chkEndClose[1]->isEnabled());
  EXPECT_TRUE(d.chkEndClose[1]->isChecked());
  // OK writes close_end=0 and keeps boot_end=1, so RebootAtEnd is set even though its box is
  // greyed.
  d.cmdOK->click();
  EXPECT_EQ(ini("options", "close_end"), "0");
  EXPECT_EQ(ini("options", "boot_end"), "1");
  EXPECT_FALSE(settings().CloseAtEnd);
  EXPECT_TRUE(settings().RebootAtEnd);
}

TEST_F(OptionsTest, StoredStatesThatFitNoControlReadAsTheFirstRowAndUnticked) {
  // Values other than 0 and 1 in [options], [devices] and [file_types] are spread across the
  // sections by the section lines.
  settingsWith({"to_tagnplay=7", "auto_fill=5", "make_pl=2", "tool_tips=5", "[devices]",
                "polling=5", "[file_types]", "cda=5"});
  class corvane::frmOption& d = dialog();
  // No message box appears during the load for these unexpected values.
  EXPECT_TRUE(prompter->boxes().empty());
  EXPECT_EQ(d.cmbToTagger->currentIndex(), 0);
  for (QCheckBox* box :
       {d.chkAutFill, d.chkMakePlist, d.chkToolTip, d.chkTrackPol, d.chkFileAss[0]})
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
}

TEST_F(OptionsTest, TagInSpindeckWithoutThePlayerIsRefusedBeforeTheWindowShows) {
  settingsWith({"to_tagnplay=1", "to_play=1", "auto_fill=1"});
  // A loaded, empty device table lets the Options menu open the dialog directly. In
  // AHandOverWhileOptionsIsOpenWaitsForItsClose, where the table is not loaded, a tester prompt
  // comes first.
  corvane::disc().DevicesLoaded = true;  // an empty device table
  // initForm runs after the settings are written, so PlayerPresent is decided with no player
  // program in the app folder.
  window().initForm();
  ASSERT_FALSE(app().PlayerPresent);
  // The queued answers are taken in order: OK for the refusal box, then the modal dialog is
  // rejected at once.
  prompter->answerBox(Answer::OK);
  prompter->answerModal([](QWidget& w) { static_cast<QDialog&>(w).reject(); });
  window().mnuOptions->trigger();
  const auto& records = prompter->records();
  // The box is recorded before the modal opening, so the refusal comes from the load and not from
  // a handler run while the dialog is showing.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, "box");
  EXPECT_EQ(records[0].text, "Spindeck not installed");
  EXPECT_EQ(records[0].title, "Corvane");
  EXPECT_EQ(records[0].icon, Icon::Exclamation);
  EXPECT_EQ(records[1].kind, "modal");
  EXPECT_EQ(records[1].text, "frmOption");
  // The dialog that was shown modally is the same instance dialog() returns, so its state after
  // the rejection can be checked here.
  class corvane::frmOption& d = dialog();
  // After the refusal the list is back on the internal tagger. Auto fill is still greyed, and the
  // play box is greyed and unticked.
  EXPECT_EQ(d.cmbToTagger->currentIndex(), 0);
  EXPECT_FALSE(d.chkAutFill->isEnabled());
  EXPECT_FALSE(d.chkToPlatterPly->isEnabled());
  EXPECT_FALSE(d.chkToPlatterPly->isChecked());

  // Choosing the internal tagger frees its box again; the user's choice of
  // the player is refused alike.
  choose(d.cmbToTagger, 0);
  EXPECT_TRUE(d.chkAutFill->isEnabled());
  prompter->answerBox(Answer::OK);
  // Choosing the player row by hand brings the second box, puts the list back on row 0, and greys
  // auto fill again.
  choose(d.cmbToTagger, 1);
  EXPECT_EQ(prompter->boxes().size(), 2u);
  EXPECT_EQ(d.cmbToTagger->currentIndex(), 0);
  EXPECT_FALSE(d.chkAutFill->isEnabled());
}

TEST_F(OptionsTest, TagInSpindeckWithThePlayerKeepsItsPlayBox) {
  // A tovrplat script in the app folder is what makes initForm report the player as present in
  // this test.
  stub("tovrplat");
  for (const char* toPlay : {"1", "0"}) {
    settingsWith({"to_tagnplay=1", std::string("to_play=") + toPlay, "auto_fill=1"});
    window().initForm();
    ASSERT_TRUE(app().PlayerPresent);
    class corvane::frmOption& d = reload();
    EXPECT_TRUE(prompter->boxes().empty());
    EXPECT_EQ(d.cmbToTagger->currentIndex(), 1);
    // The player row greys auto fill but keeps its stored tick. The play box stays usable and
    // follows to_play in each round.
    EXPECT_FALSE(d.chkAutFill->isEnabled()) << toPlay;
    EXPECT_TRUE(d.chkAutFill->isChecked()) << toPlay;
    EXPECT_TRUE(d.chkToPlatterPly->isEnabled()) << toPlay;
    EXPECT_EQ(d.chkToPlatterPly->isChecked(), *toPlay == '1');
  }
  // Back to the internal tagger, and OK.
  class corvane::frmOption& d = dialog();
  // On the internal tagger row, auto fill is enabled and the play box stays enabled.
  choose(d.cmbToTagger, 0);
  EXPECT_TRUE(d.chkAutFill->isEnabled());
  EXPECT_TRUE(d.chkToPlatterPly->isEnabled());
  d.chkToPlatterPly->setChecked(true);
  // OK writes the list row as to_tagnplay=0, and the engine reads row 0 as tagging internally.
  // HandToPlayer comes from the play box ticked just before.
  d.cmdOK->click();
  EXPECT_EQ(ini("options", "to_tagnplay"), "0");
  EXPECT_EQ(ini("options", "to_play"), "1");
  EXPECT_EQ(ini("options", "auto_fill"), "1");
  EXPECT_TRUE(settings().TagInternally);
  EXPECT_TRUE(settings().HandToPlayer);
  EXPECT_TRUE(settings().AutoFill);
}

TEST_F(OptionsTest, ATypedDriveLetterReplacesTheShownDevicesOnly) {
  // Two devices are stored, with letters E: and G: and numbered 1 and 2 in the key names.
  settingsWith({"[devices]", "num=2", "logical_1=E:", "device_name_1=Disc image a.cue",
                "device_id_1=1", "logical_2=G:", "device_name_2=Disc image b.cue",
                "device_id_2=2"});
  // The whole file is kept so that the [devices] section can be compared after OK.
  const std::string before = readFile(app().SettingsFile);
  std::vector<std::string> rows;
  auto letters = [](const QComboBox* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->itemText(i).toStdString());
    return texts;
  };
  // The handler runs while the dialog is modal inside the trigger() call below; OK at its end
  // closes it.
  prompter->answerModal([&](QWidget& w) {
    auto& d = static_cast<class corvane::frmOption&>(w);
    EXPECT_EQ(letters(d.cmbCDDev[0]),
              (std::vector<std::string>{"Disc image a.cue", "Disc image b.cue"}));
    EXPECT_EQ(letters(d.cmbCDDev[1]), (std::vector<std::string>{"E:", "G:"}));
    // Selecting a device row moves the letter list to the same row; the two lists stay in step.
    d.cmbCDDev[0]->setCurrentIndex(1);
    EXPECT_EQ(d.cmbCDDev[1]->currentIndex(), 1);
    // Keys that leave the letter as it is keep what the user selected: the
    // letter chosen whole with Ctrl+A is replaced by the next one typed.
    QTest::keyClick(d.cmbCDDev[1], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(d.cmbCDDev[1], "h");
    EXPECT_EQ(letters(d.cmbCDDev[1]), (std::vector<std::string>{"E:", "H"}));
    d.cmbCDDev[1]->setEditText("");
    // A letter that duplicates another device's letter is taken too, since the row reads "E" while
    // row 0 still reads "E:".
    QTest::keyClicks(d.cmbCDDev[1], "e");
    EXPECT_EQ(letters(d.cmbCDDev[1]), (std::vector<std::string>{"E:", "E"}));
    d.cmbCDDev[1]->setEditText("");
    // After "f:" the typed backslash and "x" are dropped, leaving "F:". The row holds no more than
    // a letter and its colon.
    QTest::keyClicks(d.cmbCDDev[1], "f:\\x");
    rows = letters(d.cmbCDDev[1]);
    EXPECT_EQ(d.cmbCDDev[1]->currentText().toStdString(), "F:");
    // OK takes the last text typed, "F:", for the second device.
    d.cmdOK->click();
  });
  window().mnuOptions->trigger();
  EXPECT_EQ(rows, (std::vector<std::string>{"E:", "F:"}));
  EXPECT_EQ(ini("devices", "logical_1"), "E:");
  EXPECT_EQ(ini("devices", "logical_2"), "F:");
  const auto& devices = corvane::tables().deviceList;
  // Two devices make a table of three entries; entries 1 and 2 are checked, matching the numbering
  // of the keys.
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[1].Logical, "E:");
  EXPECT_EQ(devices[2].Logical, "F:");
  // Only that key of the device table changed.
  std::string after = readFile(app().SettingsFile);
  const std::string devicesAfter = after.substr(after.find("[devices]"));
  std::string expected = before.substr(before.find("[devices]"));
  // "logical_2=G:" is exactly 12 characters long, so the replace swaps that one key line for its
  // new value.
  expected.replace(expected.find("logical_2=G:"), 12, "logical_2=F:");
  // Only the length of the old section is compared, so keys OK writes after the original device
  // lines are not part of the check.
  EXPECT_EQ(devicesAfter.substr(0, expected.size()), expected);

  // A second opening lists each device once, with the new letter.
  prompter->answerModal([&](QWidget& w) {
    auto& d = static_cast<class corvane::frmOption&>(w);
    EXPECT_EQ(letters(d.cmbCDDev[1]), (std::vector<std::string>{"E:", "F:"}));
    EXPECT_EQ(d.cmbCDDev[0]->currentIndex(), 0);
    d.cmdCancel->click();
  });
  window().mnuOptions->trigger();
}

TEST_F(OptionsTest, AnEmptyOrColonLetterIsWarnedAboutWhenTheFocusMovesOn) {
  settingsWith({});
  class corvane::frmOption& d = dialog();
  auto loseFocus = [&](int list, Qt::FocusReason reason) {
    // A FocusOut event with the given reason is sent straight to the list, without moving the real
    // focus.
    QFocusEvent out(QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(d.cmbCDDev[list], &out);
  };
  // Without devices there is no letter to edit or to warn about.
  QTest::keyClicks(d.cmbCDDev[1], "e");
  QTest::keyClicks(d.cmbCDDev[0], "x");
  EXPECT_EQ(d.cmbCDDev[1]->count(), 0);
  loseFocus(1, Qt::TabFocusReason);
  EXPECT_TRUE(prompter->boxes().empty());
  d.cmdOK->click();
  EXPECT_EQ(ini("devices", "logical_1"), "");

  // One device with letter E: is added and selected; losing the focus then warns about nothing.
  d.addDevice("Disc image a.cue", "E:");
  d.selectFirstDevices();
  loseFocus(1, Qt::TabFocusReason);
  EXPECT_TRUE(prompter->boxes().empty());
  // Each of the two texts, the empty one and ":x", is taken through all three focus-loss reasons.
  // Only the mouse reason shows a box, so the two texts give two boxes. An OK answer is queued
  // only just before the mouse event.
  for (const char* typed : {"", ":x"}) {
    d.cmbCDDev[1]->setEditText(typed);
    // The list's own popup and another window taking the focus are no move.
    loseFocus(1, Qt::PopupFocusReason);
    loseFocus(0, Qt::ActiveWindowFocusReason);
    prompter->answerBox(Answer::OK);
    loseFocus(0, Qt::MouseFocusReason);
  }
  ASSERT_EQ(prompter->boxes().size(), 2u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "You must insert or type in a Drive letter for the CD device shown");
  EXPECT_EQ(prompter->boxes()[0].icon, Icon::Exclamation);
  EXPECT_EQ(prompter->boxes()[0].title, "Corvane");

  // The focus moved on by Tab from the letter the user typed.
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  d.cmbCDDev[1]->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(d.cmbCDDev[1]->hasFocus());
  d.cmbCDDev[1]->setEditText(":");
  prompter->answerBox(Answer::OK);
  QTest::keyClick(d.cmbCDDev[1], Qt::Key_Tab);
  EXPECT_FALSE(d.cmbCDDev[1]->hasFocus());
  EXPECT_EQ(prompter->boxes().size(), 3u);
  d.hide();
}

TEST_F(OptionsTest, NewFolderInsideTheOutputFolder) {
  // The existing folder "Old" and the file "notes" are both names that "Add" must refuse.
  fs::create_directories(out + "Old");
  writeFile(out + "notes", "x");
  struct Case {
    std::string answer;
    std::string box;  // "" none
    std::string title;
    bool made;
  } cases[] = {
      {"", "", "", false},
      {"Old", "The Folder you Entered\r\n" + out + "Old\r\nAlready Exsists", "Error", false},
      {"notes", "The Folder you Entered\r\n" + out + "notes\r\nAlready Exsists", "Error", false},
      {"a/b",
       "A new folder's name cannot be \".\" or \"..\", and cannot hold \"/\" or a control "
       "character.",
       "Error", false},
      {"..",
       "A new folder's name cannot be \".\" or \"..\", and cannot hold \"/\" or a control "
       "character.",
       "Error", false},
      {"tab\there",
       "A new folder's name cannot be \".\" or \"..\", and cannot hold \"/\" or a control "
       "character.",
       "Error", false},
      {"Rips", "", "", true},
  };
  settingsWith({});
  settings().OutputFolder = out;
  class corvane::frmOption& d = dialog();
  for (const Case& c : cases) {
    // The folder is reset for every case, so a folder made in one case does not change the parent
    // of the next.
    settings().OutputFolder = out;
    const std::vector<std::string> before = testsupport::filesIn(out);
    prompter->answerInput(c.answer);
    // An OK answer is queued only for cases that expect a box.
    if (!c.box.empty()) prompter->answerBox(Answer::OK);
    const size_t boxes = prompter->boxes().size();
    d.cmdCrDir->click();
    // The input record is the last one, or the one before it when a box followed.
    const auto& input =
        prompter->records()[prompter->records().size() - 1 - (c.box.empty() ? 0 : 1)];
    EXPECT_EQ(input.text, "Enter Name of New Folder");
    // The title names the current output folder with its trailing slash.
    EXPECT_EQ(input.title, "New Folder at " + out);
    if (c.box.empty()) {
      EXPECT_EQ(prompter->boxes().size(), boxes) << c.answer;
    } else {
      ASSERT_EQ(prompter->boxes().size(), boxes + 1) << c.answer;
      EXPECT_EQ(prompter->boxes().back().text, c.box);
      EXPECT_EQ(prompter->boxes().back().title, c.title);
      EXPECT_EQ(prompter->boxes().back().icon, Icon::Exclamation);
    }
    if (c.made) {
      EXPECT_TRUE(fs::is_directory(out + c.answer));
      // The new folder becomes the output folder with a slash added, for example out + "Rips/", in
      // the engine, the label and the tool tip.
      EXPECT_EQ(settings().OutputFolder, out + c.answer + "/");
      EXPECT_EQ(text(d.lblDestFolder), out + c.answer + "/");
      EXPECT_EQ(d.lblDestFolder->toolTip().toStdString(), out + c.answer + "/");
    } else {
      EXPECT_EQ(testsupport::filesIn(out), before) << c.answer;
      EXPECT_EQ(settings().OutputFolder, out) << c.answer;
    }
  }
  EXPECT_FALSE(fs::exists(root() + "b")) << "nothing made outside";

  // The new folder stays in use after Cancel and is saved at close; the main
  // window's label changes only with OK.
  d.cmdCancel->click();
  EXPECT_EQ(text(window().lblDest), "Output Folder: " + out);
  // saveSettings writes the folder "Add" made, even though the dialog was cancelled.
  window().saveSettings();
  EXPECT_EQ(ini("options", "destination_folder"), out + "Rips/");
}

// An output folder whose name is not UTF-8 shows in the boxes of "Add" as in
// the dialog's own label.
TEST_F(OptionsTest, NewFolderBoxesShowTheFolderAsTheDialogDoes) {
  // The folder name holds bytes that are not UTF-8; shown is the text the dialog displays for
  // those same bytes.
  const std::string folder = out + "\xE9t\xE9/";
  const std::string shown = out + "\xC3\xA9t\xC3\xA9/";
  fs::create_directories(folder + "Old");
  settingsWith({});
  class corvane::frmOption& d = dialog();
  settings().OutputFolder = folder;
  prompter->answerInput("Old");
  prompter->answerBox(Answer::OK);
  d.cmdCrDir->click();
  // Answering "Old" brings the "Already Exsists" box. Both the input's title and the box show the
  // displayed form of the folder, not the raw bytes.
  ASSERT_EQ(prompter->boxes().size(), 1u);
  ASSERT_GE(prompter->records().size(), 2u);
  EXPECT_EQ(prompter->records()[prompter->records().size() - 2].title, "New Folder at " + shown);
  EXPECT_EQ(prompter->boxes().back().text,
            "The Folder you Entered\r\n" + shown + "Old\r\nAlready Exsists");
}

// A hand-over while Options is open waits until the dialog closes; the run
// then takes the output folder as it stands when it starts: the new folder
// that "Add" made and OK kept.
TEST_F(OptionsTest, AHandOverWhileOptionsIsOpenWaitsForItsClose) {
  settingsWith({});
  // The encoder steps are registered so that the handed-over wave is really encoded; they are
  // unregistered at the end.
  corvane::EncoderRunSteps steps;
  corvane::setRunSteps(&steps);
  window();
  settings().OutputFolder = out;
  testsupport::useConsoleEncoder(false, "-b 128");
  const std::string wave = testsupport::writeToneWav(root() + "b.wav", 1.0);
  // standInTester() and the OK queued next answer the tester prompt that the unloaded device table
  // brings before the dialog opens.
  standInTester();
  prompter->answerBox(Answer::OK);  // no device table yet: the tester is started
  prompter->answerModal([&](QWidget& w) {
    auto& d = static_cast<class corvane::frmOption&>(w);
    // The hand-over is queued and collected while the dialog is modal. It keeps waiting through
    // "Add" as well.
    ASSERT_TRUE(corvane::appendHandOver(wave));
    window().collectIt();
    EXPECT_TRUE(corvane::handOverWaits());
    prompter->answerInput("Rips");
    d.cmdCrDir->click();
    EXPECT_TRUE(corvane::handOverWaits());
    d.cmdOK->click();
  });
  window().mnuOptions->trigger();
  // The run starts only after OK closes the dialog. The wait ends when the hand-over is taken, the
  // run is no longer busy, and the encoder window reports that it has finished.
  ASSERT_TRUE(testsupport::spinUntil([] {
    return !corvane::handOverWaits() && !corvane::rest().busy(corvane::Rest::Work::Run) &&
           corvane::frmEncoder().lbFileTotal->text() == " Ripping/Encoding FINISHED";
  }));
  // The MP3 lands in Rips/, the folder made while the dialog was open, so the run read the output
  // folder when it started.
  EXPECT_EQ(testsupport::filesIn(out + "Rips/"), std::vector<std::string>{"b.mp3"});
  corvane::setRunSteps(nullptr);
}

TEST_F(OptionsTest, NewFolderInAFolderThatCannotBeWrittenIsABox) {
  // Others may enter root(), so the ordinary user can reach the locked folder, which allows
  // reading and entering but not writing.
  fs::permissions(root(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const std::string locked = root() + "locked/";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  settingsWith({});
  class corvane::frmOption& d = dialog();
  settings().OutputFolder = locked;
  // The click runs as an ordinary user, since the owner's permissions could otherwise let the
  // folder be made. runAsOrdinaryUser gives nullopt when no such user exists here.
  const std::optional<bool> refused = testsupport::runAsOrdinaryUser([&] {
    prompter->answerInput("Rips");
    prompter->answerBox(Answer::OK);
    d.cmdCrDir->click();
    const auto boxes = prompter->boxes();
    // One Error box names the folder and the system's reason. The output folder stays locked, and
    // the label still shows out as it was loaded.
    return boxes.size() == 1 &&
           boxes[0].text ==
               "The Folder\r\n" + locked + "Rips\r\ncould not be made: Permission denied" &&
           boxes[0].title == "Error" && settings().OutputFolder == locked &&
           text(d.lblDestFolder) == out;
  });
  if (!refused) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_TRUE(*refused);
  EXPECT_FALSE(fs::exists(locked + "Rips"));
}

TEST_F(OptionsTest, BrowseTakesAFolderButNotOneOnACd) {
  const std::string cd = root() + "cdrom";
  fs::create_directories(cd + "/Music");
  fs::create_directories(root() + "Music");
  // The mount table is faked so that the folder cd is on an iso9660 disc.
  testsupport::FakeMountTable mounts(testsupport::FakeMountTable::line(cd, "iso9660", "/dev/sr0"));
  settingsWith({});
  settings().OutputFolder = out;
  class corvane::frmOption& d = dialog();

  prompter->answerFolder(cd + "/Music");
  // Choosing a folder on the disc is refused with the box below, and the output folder is left as
  // it was.
  prompter->answerBox(Answer::OK);
  d.cmdDestFold->click();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "CD-ROM Cannot be used as a destination drive\r\n"
            "To send CD tracks to CDR use the CDR's program to go direct CD to CD\r\n"
            "To send MP3 tracks to CDR use the CDR's program to burn MP3 Data files");
  EXPECT_EQ(prompter->boxes()[0].title, "Corvane");
  EXPECT_EQ(prompter->records()[0].title, "Select the Output Folder");
  // The folder chooser opens at the current output folder after RemoveBackslash.
  EXPECT_EQ(prompter->records()[0].initial, RemoveBackslash(out));
  EXPECT_EQ(settings().OutputFolder, out);

  // An empty answer from the chooser changes nothing and shows no box.
  prompter->answerFolder("");  // cancelled
  d.cmdDestFold->click();
  EXPECT_EQ(settings().OutputFolder, out);

  prompter->answerFolder(root() + "Music");
  d.cmdDestFold->click();
  // An accepted folder gets a trailing slash in the engine, the label and the tool tip at once.
  // The file is written only by OK, which also updates the main window.
  EXPECT_EQ(settings().OutputFolder, root() + "Music/");
  EXPECT_EQ(text(d.lblDestFolder), root() + "Music/");
  EXPECT_EQ(d.lblDestFolder->toolTip().toStdString(), root() + "Music/");
  EXPECT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(ini("options", "destination_folder"), out) << "written by OK or at close";
  d.cmdOK->click();
  EXPECT_EQ(ini("options", "destination_folder"), root() + "Music/");
  EXPECT_EQ(text(window().lblDest), "Output Folder: " + root() + "Music/");
  EXPECT_EQ(window().lblDest->toolTip().toStdString(), root() + "Music/");
}

TEST_F(OptionsTest, AnExtraInstanceShowsAndWritesTheSavedFolder) {
  stub("tovrplat");
  settingsWith({"to_tagnplay=0"});
  // An extra instance, number "2". initForm gives it its own folder under the saved one.
  app().NewInstance = true;
  app().InstanceNumber = "2";
  // The real tag editor window is used so that frmTag()'s folder button can be checked; the editor
  // is swapped back and deleted at the end.
  corvane::TagEditorWindow realEditor;
  corvane::setTagEditor(&realEditor);
  window().initForm();
  ASSERT_EQ(settings().OutputFolder, out + "TmpDrv02/");
  class corvane::frmOption& d = dialog();
  // The dialog shows the saved folder, not the instance's own folder. Both folder buttons are
  // greyed, and so is the tag editor's.
  EXPECT_EQ(text(d.lblDestFolder), out);
  EXPECT_FALSE(d.cmdDestFold->isEnabled());
  EXPECT_FALSE(d.cmdCrDir->isEnabled());
  EXPECT_FALSE(corvane::frmTag().cmdDestFold->isEnabled());
  choose(d.cmbToTagger, 1);
  d.cmdOK->click();
  // OK writes the saved folder back unchanged and takes the tagger choice. The main window keeps
  // showing the instance's folder.
  EXPECT_EQ(ini("options", "destination_folder"), out);
  EXPECT_EQ(ini("options", "to_tagnplay"), "1");
  EXPECT_FALSE(settings().TagInternally);
  EXPECT_EQ(text(window().lblDest), "Output Folder: " + out + "TmpDrv02/");
  corvane::setTagEditor(&editor);
  delete &corvane::frmTag();
}

TEST_F(OptionsTest, TheTagEditorsFolderButtonIsEnabledInANormalInstance) {
  settingsWith({});
  // The editor's button is set off first, so the check proves the dialog's load enabled it.
  editor.destFolderEnabled = false;
  dialog();
  EXPECT_TRUE(editor.destFolderEnabled);
}

TEST_F(OptionsTest, TheMixerOfOk) {
  struct Case {
    // Each case fixes whether the system mixer program is installed, which option ends up chosen,
    // the custom text, and then the expected engine command, whether the record dialog's mixer
    // button is enabled, and the mixer key. For example, installed with the system option chosen
    // gives "pavucontrol", an enabled button and an empty key. A custom option with empty text
    // gives no command and a greyed button.
    bool systemMixer;  // pavucontrol installed
    bool systemChosen;
    std::string custom;
    std::string command;  // MixerCommand after OK
    bool button;          // the record settings dialog's mixer button
    std::string key;
  } cases[] = {
      {true, true, "", "pavucontrol", true, ""},
      {true, true, "mix --in", "pavucontrol", true, ""},
      {true, false, "", "", false, ""},
      {true, false, "mix --in", "mix --in", true, "mix --in"},
      {false, true, "", "", false, ""},
      {false, true, "mix --in", "", false, ""},
      {false, false, "", "", false, ""},
      {false, false, "mix --in", "mix --in", true, "mix --in"},
  };
  settingsWith({});
  const bool installedForAll = corvane::SndVolExists();
  for (const Case& c : cases) {
    // When SndVolExists() already holds without the script, the system mixer cannot be missing, so
    // the "missing" cases are skipped.
    if (!c.systemMixer && installedForAll) continue;  // cannot be missing here
    const std::string name = std::string(c.systemMixer ? "installed" : "missing") +
                             (c.systemChosen ? ", system" : ", custom") + " \"" + c.custom + "\"";
    // The script is removed and, where the case needs it, written again, so that each reload sees
    // the case's install state.
    fs::remove(appFolder() + "pavucontrol");
    if (c.systemMixer) stub("pavucontrol");
    // The command and the button are set to values OK must change, so each check proves that OK
    // set them.
    settings().MixerCommand = "before";
    corvane::frmRecSet().cmdMixer->setEnabled(!c.button);
    class corvane::frmOption& d = reload();
    // The text is typed while the custom option is on. Choosing the system option afterwards
    // clears it, as the check at the end of the loop shows.
    d.optMixer[1]->setChecked(true);
    d.txtMixer->setText(QString::fromStdString(c.custom));
    if (c.systemChosen) d.optMixer[0]->setChecked(true);
    d.cmdOK->click();
    EXPECT_EQ(settings().MixerCommand, c.command) << name;
    EXPECT_EQ(corvane::frmRecSet().cmdMixer->isEnabled(), c.button) << name;
    EXPECT_EQ(ini("options", "mixer"), c.key) << name;
    // After reload, the system option is enabled only where its program is installed.
    EXPECT_EQ(d.optMixer[0]->isEnabled(), c.systemMixer) << name;
    if (c.systemChosen) {
      EXPECT_TRUE(d.txtMixer->text().isEmpty()) << name;
    }
  }
  // A stored custom mixer is loaded as such.
  settingsWith({"mixer=mix --in"});
  class corvane::frmOption& d = reload();
  // A stored mixer loads with the custom option chosen, and its text, button and label enabled.
  // Choosing the system option greys all three.
  EXPECT_TRUE(d.optMixer[1]->isChecked());
  EXPECT_EQ(d.txtMixer->text().toStdString(), "mix --in");
  EXPECT_TRUE(d.txtMixer->isEnabled());
  EXPECT_TRUE(d.cmdBrMixer->isEnabled());
  EXPECT_TRUE(d.Label6->isEnabled());
  stub("pavucontrol");
  d.optMixer[0]->setChecked(true);
  EXPECT_FALSE(d.txtMixer->isEnabled());
  EXPECT_FALSE(d.cmdBrMixer->isEnabled());
  EXPECT_FALSE(d.Label6->isEnabled());
}

TEST_F(OptionsTest, FindExeTakesAProgramAndQuotesAPathWithBlanks) {
  settingsWith({"mixer=old"});
  const std::string plain = stub("mixer");
  const std::string blanks = stub("my mixer");
  // Quoted for its blanks, it could not hold its own double quote.
  const std::string quote = stub("q\"uo te");
  const std::string quoteNoBlank = stub("q\"uote");
  writeFile(appFolder() + "notes.txt", "x");
  class corvane::frmOption& d = dialog();
  const std::string notAProgram = "\r\nis not a program that can be started";
  struct Case {
    std::string chosen;
    std::string text;
    std::string refusal;  // the box's text; "" for none
  } cases[] = {
      {"", "old", ""},
      {plain, plain, ""},
      {blanks, "\"" + blanks + "\"", ""},
      {appFolder() + "notes.txt", "\"" + blanks + "\"", appFolder() + "notes.txt" + notAProgram},
      {appFolder(), "\"" + blanks + "\"", appFolder() + notAProgram},
      {quote, "\"" + blanks + "\"",
       quote + "\r\ncannot be the mixer: a path with blanks is written in double quotes, so it "
               "cannot hold a double quote (\") itself"},
      {quoteNoBlank, quoteNoBlank, ""},
  };
  for (const Case& c : cases) {
    const bool refused = !c.refusal.empty();
    prompter->answerOpen(c.chosen);
    if (refused) prompter->answerBox(Answer::OK);
    d.cmdBrMixer->click();
    EXPECT_EQ(d.txtMixer->text().toStdString(), c.text) << c.chosen;
    // The chooser's record is the last one, or the one before it when a refusal box followed.
    const auto& dialogRecord =
        prompter->records()[prompter->records().size() - (refused ? 2 : 1)];
    EXPECT_EQ(dialogRecord.kind, "open");
    EXPECT_EQ(dialogRecord.title, "Locate Mixer");
    // The chooser opens at the process's current folder.
    EXPECT_EQ(dialogRecord.initial, fs::current_path().string());
    if (refused) {
      EXPECT_EQ(prompter->boxes().back().text, c.refusal);
      EXPECT_EQ(prompter->boxes().back().title, "Locate Mixer");
    }
  }
  // The three refusals made three boxes.
  EXPECT_EQ(prompter->boxes().size(), 3u);
  // A path without blanks holds its double quote and starts as it is.
  EXPECT_EQ(platform::splitCommandLine(quoteNoBlank + " -r"),
            (std::vector<std::string>{quoteNoBlank, "-r"}));
  prompter->answerOpen(blanks);
  d.cmdBrMixer->click();
  // The quoted path starts the program as one word, also after the next
  // start reads the key and the next load shows it.
  d.cmdOK->click();
  EXPECT_EQ(settings().MixerCommand, "\"" + blanks + "\"");
  EXPECT_EQ(ini("options", "mixer"), "\"" + blanks + "\"");
  EXPECT_EQ(reload().txtMixer->text().toStdString(), "\"" + blanks + "\"");
}

// A custom mixer is bytes from the file through the dialog back to the file
// and the engine, whatever its encoding, while the text shown is not changed.
TEST_F(OptionsTest, ACustomMixerKeepsItsBytes) {
  // The command holds a byte that is not UTF-8. The dialog shows it converted, but OK writes the
  // bytes as stored, and ReadIniPath reads them back raw.
  const std::string stored = "/opt/m\xE9x/mixer -r";
  settingsWith({"mixer=" + stored});
  class corvane::frmOption& d = reload();
  EXPECT_EQ(d.txtMixer->text().toStdString(), "/opt/m\xC3\xA9x/mixer -r");
  d.cmdOK->click();
  EXPECT_EQ(settings().MixerCommand, stored);
  EXPECT_EQ(corvane::ReadIniPath("options", "mixer", app().SettingsFile), stored);

  // One chosen with Find exe, quoted for its blank.
  const std::string program = stub("my m\xE9x");
  prompter->answerOpen(program);
  d.cmdBrMixer->click();
  d.cmdOK->click();
  EXPECT_EQ(settings().MixerCommand, "\"" + program + "\"");
  EXPECT_EQ(corvane::ReadIniPath("options", "mixer", app().SettingsFile), "\"" + program + "\"");
  reload().cmdOK->click();
  EXPECT_EQ(settings().MixerCommand, "\"" + program + "\"");

  // Text typed over it is the new command.
  reload().txtMixer->setText("mix --in");
  corvane::frmOption().cmdOK->click();
  EXPECT_EQ(settings().MixerCommand, "mix --in");

  // Switches typed after a path that is not UTF-8 leave the path's bytes as
  // they were, so the mixer still starts.
  const std::string mixer = stub("mix\xE9r");
  settingsWith({"mixer=" + mixer + " -r"});
  class corvane::frmOption& edited = reload();
  edited.txtMixer->setText(edited.txtMixer->text() + " -v");
  edited.cmdOK->click();
  EXPECT_EQ(settings().MixerCommand, mixer + " -r -v");
  EXPECT_EQ(corvane::ReadIniPath("options", "mixer", app().SettingsFile), mixer + " -r -v");
  EXPECT_EQ(platform::splitCommandLine(settings().MixerCommand).front(), mixer);
}

// Edits in two places of a mixer whose path is not UTF-8, the folder in the
// middle and a switch at the end, keep the bytes of every character left as
// it was, so the new command names the mixer that is there.
TEST_F(OptionsTest, TwoEditsOfTheMixerKeepTheBytesBetweenThem) {
  // The script sits under fx2/, while the stored command names fx/. Only the edited command names
  // a program that exists.
  const std::string mixer = stub("fx2/mix\xE9r/mixer");
  const std::string before = appFolder() + "fx/mix\xE9r/mixer -r -v";
  settingsWith({"mixer=" + before});
  class corvane::frmOption& d = reload();
  QString text = d.txtMixer->text();
  const QString folder = QString::fromStdString(appFolder()) + "fx/";
  ASSERT_TRUE(text.startsWith(folder) && text.endsWith(" -v")) << text.toStdString();
  // folder ends in "fx/", so inserting at its size minus one puts "2" before the slash, giving
  // "fx2/". The last character, the "v" of " -v", is then replaced by "q".
  text.replace(folder.size() - 1, 0, "2");
  text.replace(text.size() - 1, 1, "q");
  d.txtMixer->setText(text);
  d.cmdOK->click();
  EXPECT_EQ(corvane::ReadIniPath("options", "mixer", app().SettingsFile), mixer + " -r -q");
  EXPECT_EQ(settings().MixerCommand, mixer + " -r -q");
  EXPECT_EQ(platform::splitCommandLine(settings().MixerCommand).front(), mixer);
}

// The user replaces the characters on both sides of a byte that is not
// UTF-8, one after the other: the byte between them stays as it was.
TEST_F(OptionsTest, EditsOnBothSidesOfAByteOfTheMixerKeepIt) {
  settingsWith({"mixer=" + appFolder() + "mix\xE9r"});
  class corvane::frmOption& d = reload();
  // The "m" sits at index at, so at+2 is the "x", at+3 is the byte that is not UTF-8 (shown as one
  // character), and at+4 is the "r".
  const int at = static_cast<int>(appFolder().size());  // the "m" of "mixér"
  for (auto [position, typed] : {std::pair{at + 2, "X"}, std::pair{at + 4, "R"}}) {
    // Selecting one character and typing replaces it: first the "x" with "X", then the "r" with
    // "R". The byte between them is never touched.
    d.txtMixer->setSelection(position, 1);
    QTest::keyClicks(d.txtMixer, typed);
  }
  ASSERT_EQ(d.txtMixer->text(),
            QString::fromStdString(appFolder()) + QString::fromUtf8("miX\xC3\xA9R"));
  d.cmdOK->click();
  EXPECT_EQ(corvane::ReadIniPath("options", "mixer", app().SettingsFile), appFolder() + "miX\xE9R");
  EXPECT_EQ(settings().MixerCommand, appFolder() + "miX\xE9R");
}

TEST_F(OptionsTest, ClearBadCharForgetsTheReplacement) {
  settingsWith({});
  // With no replacement stored, the button is greyed.
  EXPECT_FALSE(dialog().cmdClearBadChar->isEnabled());
  settingsWith({"bad_file_char=_"});
  settings().BadCharReplacement = "_";
  class corvane::frmOption& d = reload();
  ASSERT_TRUE(d.cmdClearBadChar->isEnabled());
  // The click clears the replacement in the engine, greys the button, and writes the empty key at
  // once, without OK, in a line ending in CRLF.
  d.cmdClearBadChar->click();
  EXPECT_EQ(settings().BadCharReplacement, "");
  EXPECT_FALSE(d.cmdClearBadChar->isEnabled());
  EXPECT_TRUE(readFile(app().SettingsFile).find("bad_file_char=\r\n") != std::string::npos);
}

TEST_F(OptionsTest, ToolTipsInTheirFourStates) {
  settingsWith({});
  window();
  struct Case {
    bool ticked;
    bool attached;
    bool note;
  } cases[] = {
      {true, false, true}, {true, true, false}, {false, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    // Each round first sets whether tips are attached, then opens the same dialog instance.
    if (c.attached)
      window().setToolTips();
    else if (app().ToolTipsShown)
      window().removeToolTips();
    ASSERT_EQ(app().ToolTipsShown, c.attached);
    class corvane::frmOption& d = dialog();
    d.chkToolTip->setChecked(c.ticked);
    if (c.note) prompter->answerBox(Answer::OK);
    const size_t boxes = prompter->boxes().size();
    d.cmdOK->click();
    EXPECT_EQ(ini("options", "tool_tips"), c.ticked ? "1" : "0");
    ASSERT_EQ(prompter->boxes().size(), boxes + (c.note ? 1 : 0));
    if (c.note) {
      EXPECT_EQ(prompter->boxes().back().text,
                "Tool Tips will be displayed next time the program is opened");
      EXPECT_EQ(prompter->boxes().back().title, "Set Tool Tips");
      EXPECT_EQ(prompter->boxes().back().icon, Icon::Information);
    }
    // Ticking attaches nothing now; unticking takes them away at once.
    EXPECT_EQ(app().ToolTipsShown, c.attached && c.ticked);
  }
}

TEST_F(OptionsTest, TheDesktopLauncherOfOk) {
  const std::string program = platform::ProgramPath("corvane");
  ASSERT_FALSE(program.empty());
  const std::string theirs = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n";
  enum Link { None, Ours, Theirs };
  struct Case {
    const char* name;
    bool ticked;
    std::string stored;
    Link before;
    bool noDesktop;
    Link after;
    std::string key;  // desk_icon afterwards
    bool box;
  } cases[] = {
      {"ticked, made", true, "0", None, false, Ours, "1", false},
      {"ticked, one there already", true, "0", Theirs, false, Theirs, "1", false},
      {"ticked, no desktop folder", true, "0", None, true, None, "0", true},
      {"ticked, made before and deleted by hand", true, "1", None, false, None, "1", false},
      {"unticked, ours", false, "1", Ours, false, None, "0", false},
      {"unticked, the user's own", false, "1", Theirs, false, Theirs, "0", false},
      {"unticked, never made by the dialog", false, "0", Ours, false, Ours, "0", false},
  };
  for (const Case& c : cases) {
    // The desktop is cleared in every round and made again unless the case has none.
    fs::remove_all(desktop());
    if (!c.noDesktop) fs::create_directories(desktop());
    if (c.before == Theirs) writeFile(shortcut(), theirs);
    if (c.before == Ours) {
      ASSERT_TRUE(ourLauncher());
    }
    settingsWith({"desk_icon=" + c.stored});
    class corvane::frmOption& d = reload();
    EXPECT_EQ(d.chkDeskIco->isChecked(), c.stored == "1");
    d.chkDeskIco->setChecked(c.ticked);
    if (c.box) prompter->answerBox(Answer::OK);
    const size_t boxes = prompter->boxes().size();
    d.cmdOK->click();
    EXPECT_EQ(ini("options", "desk_icon"), c.key) << c.name;
    EXPECT_EQ(prompter->boxes().size(), boxes + (c.box ? 1 : 0)) << c.name;
    if (c.box) {
      EXPECT_EQ(prompter->boxes().back().title, "Create Shortcut Error");
      EXPECT_EQ(prompter->boxes().back().icon, Icon::Exclamation);
    }
    switch (c.after) {
      case None:
        EXPECT_FALSE(fs::exists(shortcut())) << c.name;
        break;
      case Ours:
        EXPECT_TRUE(corvane::IsLauncherOf(shortcut(), program)) << c.name;
        break;
      case Theirs:
        EXPECT_EQ(readFile(shortcut()), theirs) << c.name;
        break;
    }
    // Nothing is written to the process's current folder under the launcher's name.
    EXPECT_FALSE(fs::exists("Corvane.desktop")) << "no launcher in the current folder";
  }
}

TEST_F(OptionsTest, TheFileManagerItemsOfOk) {
  struct Case {
    const char* name;
    bool rip, encode;      // the boxes
    std::string cda, wav;  // the keys before
    bool ripBefore, encodeBefore;  // the suite's items before
    bool ripAfter, encodeAfter;    // and after
    std::string cdaAfter, wavAfter;
  } cases[] = {
      {"both added", true, true, "0", "0", false, false, true, true, "1", "1"},
      {"Rip added", true, false, "0", "0", false, false, true, false, "1", "0"},
      {"recorded as added: left as it is", true, true, "1", "1", false, false, false, false, "1", "1"},
      {"Rip removed", false, true, "1", "1", true, true, false, true, "0", "1"},
      {"both removed", false, false, "1", "1", true, true, false, false, "0", "0"},
      {"recorded as not added: left as it is", false, false, "0", "0", true, true, true, true, "0",
       "0"},
  };
  const std::string other = data() + "nemo/actions/other.nemo_action";
  for (const Case& c : cases) {
    // Each round starts from an empty data folder holding only another program's action file,
    // which must come through unchanged.
    fs::remove_all(data());
    writeFile(other, "[Nemo Action]\nName=Other\n");
    if (c.ripBefore) {
      ASSERT_TRUE(corvane::AddSuiteVerb("Rip", Icon::Critical));
    }
    if (c.encodeBefore) {
      ASSERT_TRUE(corvane::AddSuiteVerb("Encode", Icon::Critical));
    }
    settingsWith({"[file_types]", "cda=" + c.cda, "wav=" + c.wav});
    class corvane::frmOption& d = reload();
    d.chkFileAss[0]->setChecked(c.rip);
    d.chkFileAss[1]->setChecked(c.encode);
    d.cmdOK->click();
    EXPECT_TRUE(prompter->boxes().empty()) << c.name;
    EXPECT_EQ(menuItemsInPlace(), menuItemFiles(c.ripAfter, c.encodeAfter)) << c.name;
    EXPECT_EQ(ini("file_types", "cda"), c.cdaAfter) << c.name;
    EXPECT_EQ(ini("file_types", "wav"), c.wavAfter) << c.name;
    EXPECT_EQ(readFile(other), "[Nemo Action]\nName=Other\n");
  }
}

TEST_F(OptionsTest, AnItemThatCannotBeWrittenIsNamedAndTheKeyStays) {
  const std::string kio = data() + "kio/servicemenus/";
  // A plain file stands where the folder for these item files should be, so no item can be written
  // there.
  writeFile(RemoveBackslash(kio), "x");  // a file in place of the folder
  settingsWith({"[file_types]", "cda=0", "wav=0"});
  class corvane::frmOption& d = dialog();
  d.chkFileAss[0]->setChecked(true);
  d.chkFileAss[1]->setChecked(true);
  prompter->answerBox(Answer::OK);
  prompter->answerBox(Answer::OK);
  d.cmdOK->click();
  // Each verb gets its own box listing every file it could not write: two for Rip, one for Encode.
  // Both keys stay 0, and no item is left in any folder.
  ASSERT_EQ(prompter->boxes().size(), 2u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Error creating the \"Rip\" menu item,\r\n\r\nCould not write\r\n" + kio +
                "corvane-rip-cdafile.desktop\r\n" + kio + "corvane-rip-audiocd.desktop");
  EXPECT_EQ(prompter->boxes()[0].title, "Create Menu Item Error");
  EXPECT_EQ(prompter->boxes()[0].icon, Icon::Exclamation);
  EXPECT_EQ(prompter->boxes()[1].text,
            "Error creating the \"Encode\" menu item,\r\n\r\nCould not write\r\n" + kio +
                "corvane-encode-soundrec.desktop");
  EXPECT_EQ(ini("file_types", "cda"), "0");
  EXPECT_EQ(ini("file_types", "wav"), "0");
  EXPECT_EQ(menuItemsInPlace(), std::vector<std::string>{});
}

TEST_F(OptionsTest, AReadOnlyItemFolderIsABoxAndTheKeyStays) {
  // Items in place for "Encode"; "Rip" asked for.
  ASSERT_TRUE(corvane::AddSuiteVerb("Encode", Icon::Critical));
  settingsWith({"[file_types]", "cda=0", "wav=1"});
  const std::string nemo = data() + "nemo/actions/";
  // Root and every item folder are opened to all users, as are the app folder and the settings
  // file. Only the folder below, for the action files, is read-only, so the ordinary user's
  // failures come from that folder alone.
  fs::permissions(root(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  for (const char* folder : {"home", "home/.local", "home/.local/share", "home/.local/share/kio",
                             "home/.local/share/kio/servicemenus", "home/.local/share/nemo",
                             "home/.local/share/nautilus", "home/.local/share/nautilus/scripts",
                             "home/.local/share/nautilus/scripts/Corvane"})
    fs::permissions(root() + folder,
                    fs::perms::owner_all | fs::perms::others_all);
  fs::permissions(appFolder(), fs::perms::all);
  fs::permissions(app().SettingsFile, fs::perms::all);
  fs::permissions(nemo, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  class corvane::frmOption& d = dialog();
  d.chkFileAss[0]->setChecked(true);
  d.chkFileAss[1]->setChecked(false);
  // Adding Rip fails with a create box, and removing Encode fails with a remove box naming its
  // file. Both keys keep their old values, and the Encode item stays in place.
  const std::optional<bool> told = testsupport::runAsOrdinaryUser([&] {
    prompter->answerBox(Answer::OK);
    prompter->answerBox(Answer::OK);
    d.cmdOK->click();
    const auto boxes = prompter->boxes();
    return boxes.size() == 2 && boxes[0].title == "Create Menu Item Error" &&
           boxes[1].text == "Error removing the \"Encode\" menu item,\r\n\r\nCould not remove\r\n" +
                                nemo + "corvane-encode-soundrec.nemo_action" &&
           boxes[1].title == "Remove Menu Item Error";
  });
  if (!told) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_TRUE(*told);
  EXPECT_EQ(ini("file_types", "cda"), "0");
  EXPECT_EQ(ini("file_types", "wav"), "1");
  EXPECT_EQ(menuItemsInPlace(), std::vector<std::string>{"nemo/actions/corvane-encode-soundrec.nemo_action"});
}

TEST_F(OptionsTest, OkWithNothingChangedRewritesTheSameBytesAndLeavesTheDesktop) {
  const std::string program = platform::ProgramPath("corvane");
  // Our launcher and the Rip item are in place, and desk_icon and cda both record them, so OK has
  // nothing to add or remove.
  ASSERT_TRUE(ourLauncher());
  ASSERT_TRUE(corvane::AddSuiteVerb("Rip", Icon::Critical));
  // Every key OK writes is stored here, so rewriting them with the same values gives the same
  // bytes.
  writeSettings({"[options]",
                 "enc_disp=LAME 128 kbit/s",
                 "mixer=mix --in",
                 "destination_folder=" + out,
                 "close_end=1",
                 "saveto_cdini=1",
                 "auto_freedb=0",
                 "tool_tips=0",
                 "boot_end=1",
                 "show_dest=0",
                 "make_pl=1",
                 "auto_fill=1",
                 "to_tagnplay=0",
                 "to_play=0",
                 "desk_icon=1",
                 "normalize=1",
                 "normalize_percent=77",
                 "[file_types]",
                 "cda=1",
                 "wav=0",
                 "[devices]",
                 "polling=1",
                 "num=1",
                 "logical_1=E:",
                 "device_name_1=Disc image a.cue",
                 "device_id_1=1"});
  const std::string before = readFile(app().SettingsFile);
  // The state combines the names and contents of the desktop files and the item files, so any
  // change to either shows up.
  auto desktopState = [&] {
    std::string state;
    for (const std::string& name : testsupport::filesIn(desktop()))
      state += name + "\n" + readFile(desktop() + name) + "\n";
    for (const std::string& name : menuItemsInPlace())
      state += name + "\n" + readFile(data() + name) + "\n";
    return state;
  };
  const std::string desktopBefore = desktopState();
  prompter->answerModal(
      [](QWidget& w) { static_cast<class corvane::frmOption&>(w).cmdOK->click(); });
  window().mnuOptions->trigger();
  EXPECT_TRUE(prompter->boxes().empty());
  EXPECT_EQ(readFile(app().SettingsFile), before);
  EXPECT_EQ(desktopState(), desktopBefore);
  // The engine flags come from the keys as loaded. For example, to_tagnplay=0 means tagging
  // internally, and normalize_percent=77 lies inside 20..100, so it is kept.
  const corvane::Settings& s = settings();
  EXPECT_EQ(s.MixerCommand, "mix --in");
  EXPECT_TRUE(s.CloseAtEnd && s.SaveToCdPlayerIni && !s.AutoFreedb && s.RebootAtEnd);
  EXPECT_TRUE(!s.ShowOutputFolder && s.MakePlayList && s.AutoFill && s.TagInternally);
  EXPECT_TRUE(!s.HandToPlayer && s.CDPolling && s.NormalizeWaves);
  EXPECT_EQ(s.NormalizePercent, 77);
}

TEST_F(OptionsTest, PollingTakesEffectAtOnce) {
  // A two-track disc image is mounted as drive E:. The matching device is stored with polling off,
  // so the box alone decides polling.
  const testsupport::CdImage image = testsupport::WriteCdImage(root(), "disc", {300, 300});
  testsupport::SetDrives({{"E:", image.cuePath}});
  settingsWith({"[devices]", "polling=0", "num=1",
                "logical_1=E:", "device_name_1=Disc image disc.cue", "device_id_1=1"});
  // Records the calls the main window makes to the source dialog; "show" means a rip was offered
  // for the arriving disc.
  testsupport::FakeSourceDialog source;
  auto* monitor = window().findChild<platform::CdMonitor*>();
  ASSERT_NE(monitor, nullptr);
  for (bool ticked : {true, false}) {
    class corvane::frmOption& d = dialog();
    d.chkTrackPol->setChecked(ticked);
    d.cmdOK->click();
    EXPECT_EQ(ini("devices", "polling"), ticked ? "1" : "0");
    source.calls.clear();
    // A device arrival starts the detect timer only when polling was ticked. Its tick is run
    // directly, and only then is the source dialog shown.
    emit monitor->DeviceArrival();
    EXPECT_EQ(window().tmrCDdetect->isActive(), ticked);
    if (window().tmrCDdetect->isActive()) window().tmrCDdetect_Timer();
    const bool opened =
        std::find(source.calls.begin(), source.calls.end(), "show") != source.calls.end();
    EXPECT_EQ(opened, ticked);
    corvane::run().RunBusy = false;
  }
}

TEST_F(OptionsTest, TheTesterButtonStartsTheTesterAndAppliesNothing) {
  // The tester stays open until the test lets it close (or its folder goes).
  const std::string gate = root() + "gate";
  // "$0" is the script's own path, so the argument count lands in tovrtest.args beside it. The
  // script then waits until the gate file appears or the script itself is removed.
  stub("tovrtest", "echo \"$#\" > \"$0.args\"\n"
                   "while [ ! -e '" + gate + "' ] && [ -e \"$0\" ]; do sleep 0.01; done");
  settingsWith({"normalize=0"});
  corvane::disc().DevicesLoaded = true;
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmOption&>(w);
    // The box is ticked before the tester button, so that anything the button applied would show
    // in the normalize key.
    d.chkNormalize->setChecked(true);
    d.cmdCDscan->click();
  });
  prompter->answerBox(Answer::OK);
  window().mnuOptions->trigger();
  // The tester prompt, with an OK button only, is answered by the OK queued above.
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Corvane tester will now run\r\n\r\nThis creates settings for Corvane\r\n"
            "and ensures CD Drives support Digital\r\nAudio Extraction.\r\n\r\n"
            "Close Corvane after this test is done,\r\n"
            "when run again it will use new CD settings.\r\n\r\nPress OK to run tester.");
  EXPECT_EQ(prompter->boxes()[0].title, "Device Detect and Set");
  EXPECT_EQ(prompter->boxes()[0].icon, Icon::Information);
  EXPECT_EQ(prompter->boxes()[0].buttons, platform::Buttons::OK);
  ASSERT_TRUE(appears(appFolder() + "tovrtest.args"));
  // "0\n" means the tester was started with no arguments.
  EXPECT_EQ(readFile(appFolder() + "tovrtest.args"), "0\n");
  // The main window knows of this tester, so a CD path handed over while it
  // is open starts no second one.
  EXPECT_TRUE(window().testerOpen());
  // The gate lets the script end, after which the main window no longer reports the tester as
  // open.
  testsupport::writeFile(gate, "");
  EXPECT_TRUE(testsupport::spinUntil([this] { return !window().testerOpen(); }));
  // The dialog has closed, and normalize is still 0 in the file and off in the engine.
  EXPECT_TRUE(dialog().isHidden());
  EXPECT_EQ(ini("options", "normalize"), "0");
  EXPECT_FALSE(settings().NormalizeWaves);
}

TEST_F(OptionsTest, CloseRequestAndEscAreCancelAndEnterPressesNothing) {
  settingsWith({"normalize=0"});
  corvane::disc().DevicesLoaded = true;
  const std::string before = readFile(app().SettingsFile);
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmOption&>(w);
    d.chkNormalize->setChecked(true);
    d.cmdOK->setFocus();
    // Return to the dialog and Enter on the focused OK both leave it open: OK is not the default
    // button.
    QTest::keyClick(&d, Qt::Key_Return);
    QTest::keyClick(d.cmdOK, Qt::Key_Enter);
    EXPECT_TRUE(d.isVisible()) << "Enter pressed OK";
    // Escape cancels. The next opening shows the same instance with the box still ticked, and
    // close() only hides it.
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  window().mnuOptions->trigger();
  prompter->answerModal([](QWidget& w) {
    EXPECT_TRUE(static_cast<class corvane::frmOption&>(w).chkNormalize->isChecked())
        << "the controls keep their state";
    w.close();
  });
  window().mnuOptions->trigger();
  EXPECT_TRUE(corvane::frmOptionLoaded()) << "a close request hides the dialog only";
  // Neither closing wrote anything, and the engine still has normalize off.
  EXPECT_EQ(readFile(app().SettingsFile), before);
  EXPECT_FALSE(settings().NormalizeWaves);
}

}  // namespace
