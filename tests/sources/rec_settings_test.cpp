// The record settings dialog: its controls, the file name it stores, Cancel
// and the close box, and the mixer button the settings switch.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "sound_fixture.h"
#include "sources/frmRecSet.h"
#include "support/fake_windows.h"

using namespace corvane;

TEST_F(SoundTest, TheTimeBarShowsMinutesAndSeconds) {
  class frmRecSet& r = frmRecSet();
  EXPECT_EQ(r.windowTitle(), "Recording Settings");
  // The default limit is 30 seconds, shown as 00:30.
  EXPECT_EQ(r.lblRecTime->text(), "Max rec time mm:ss 00:30");
  struct Row {
    int seconds;
    const char* text;
  } rows[] = {{95, "Max rec time mm:ss 01:35"}, {3600, "Max rec time mm:ss 60:00"},
              {1, "Max rec time mm:ss 00:01"}, {600, "Max rec time mm:ss 10:00"}};
  for (const Row& row : rows) {
    r.HScroll1->setValue(row.seconds);
    EXPECT_EQ(r.lblRecTime->text(), row.text);
  }
  // The bar runs from 1 second to an hour.
  EXPECT_EQ(r.HScroll1->minimum(), 1);
  EXPECT_EQ(r.HScroll1->maximum(), 3600);
  EXPECT_EQ(r.cmbRecRate->currentText(), "44,100 hz (CD HiFi)");
  EXPECT_EQ(r.cmbRecRate->count(), 4);
  EXPECT_EQ(r.cmbRecMode->currentText(), "Stereo");
}

TEST_F(SoundTest, TheSeriesBoxTogglesItsControlsAndKeepsTheCount) {
  class frmRecSet& r = frmRecSet();
  EXPECT_FALSE(r.VScroll1->isEnabled());
  EXPECT_FALSE(r.lblRecFiles->isEnabled());
  // The count shows its default of 2 even while the box is unticked and the count is disabled.
  EXPECT_EQ(r.lblRecFiles->text(), "2 Files");
  r.chkMultipleRec->click();
  EXPECT_TRUE(r.VScroll1->isEnabled());
  EXPECT_TRUE(r.lblRecFiles->isEnabled());
  r.VScroll1->setValue(7);
  EXPECT_EQ(r.lblRecFiles->text(), "7 Files");
  r.chkMultipleRec->click();
  EXPECT_FALSE(r.VScroll1->isEnabled());
  // Unticking the box disables the count but keeps its value, so ticking it again shows 7 once
  // more.
  EXPECT_EQ(r.VScroll1->value(), 7);
  r.chkMultipleRec->click();
  EXPECT_EQ(r.lblRecFiles->text(), "7 Files");
  EXPECT_EQ(r.VScroll1->minimum(), 2);
  EXPECT_EQ(r.VScroll1->maximum(), 99);
}

TEST_F(SoundTest, TheChosenNameEndsInDotWav) {
  panel();
  class frmRecSet& r = frmRecSet();
  struct Row {
    std::string answer, stored, label;
  } rows[] = {
      {folder + "take", folder + "take.wav", "File: take.wav"},
      {folder + "Take.WAV", folder + "Take.WAV.wav", "File: Take.WAV.wav"},
      {folder + "deeper/song.wav", folder + "deeper/song.wav", "File: deeper/song.wav"},
      {root() + "elsewhere/song.wav", root() + "elsewhere/song.wav", "File: " + root() + "elsewhere/song.wav"},
  };
  // Each row gives the save dialog's answer, the name that should be stored and the label that
  // should show it. ".wav" is added unless the name already ends in lowercase ".wav", so
  // "Take.WAV" becomes "Take.WAV.wav". Names inside the panel's folder are shown relative to it,
  // and others are shown in full.
  for (const Row& row : rows) {
    prompter->answerSave(row.answer);
    r.cdmGetFile->click();
    EXPECT_EQ(app().RecordFileName, row.stored);
    EXPECT_EQ(r.lblNewWav->text().toStdString(), row.label);
    EXPECT_TRUE(r.cmdBegin->isEnabled());
  }
  const testsupport::PromptRecord& asked = prompter->records().front();
  EXPECT_EQ(asked.title, "Create Name for Wave");
  EXPECT_EQ(asked.initial, folder + "|Track.wav");

  // A cancelled save dialog changes nothing.
  prompter->answerSave("");
  // An empty answer stands for a cancelled dialog, so the last row's name stays.
  r.cdmGetFile->click();
  EXPECT_EQ(app().RecordFileName, root() + "elsewhere/song.wav");
}

TEST_F(SoundTest, CancelAndTheCloseBoxForgetTheName) {
  panel();
  class frmRecSet& r = frmRecSet();
  for (bool closeBox : {false, true}) {
    // Runs when Record shows the settings dialog modally: a name is chosen, then the dialog is
    // left by Cancel or by its close box.
    prompter->answerModal([&](QWidget&) {
      prompter->answerSave(folder + "take");
      r.cdmGetFile->click();
      if (closeBox)
        r.close();
      else
        r.cmdCancel->click();
    });
    dialog().cmdRecord->click();
    EXPECT_EQ(app().RecordFileName, "") << closeBox;
    EXPECT_EQ(r.lblNewWav->text(), "File:");
    EXPECT_FALSE(r.cmdBegin->isEnabled());
    EXPECT_FALSE(dialog().Recording);
    // No command went to the sound device, so neither way of leaving started a take.
    EXPECT_TRUE(sent().empty()) << "nothing is recorded";
  }
}

TEST_F(SoundTest, TheSettingsSwitchTheMixerButton) {
  writeSettings({"[options]", "enc_disp=LAME 128 kbit/s", "mixer=pavucontrol"});
  // Installs this test's own settings window so the mixer switch reaches the dialog; it is removed
  // at the end, because the pointer would otherwise outlive the local object.
  RecordSettingsWindow recordSettings;
  setRecordSettingsDialog(&recordSettings);
  // Building the main window applies the settings, and mixer=pavucontrol enables the mixer button.
  window();
  EXPECT_TRUE(frmRecSet().cmdMixer->isEnabled());
  recordSettings.setRecordMixerEnabled(false);
  EXPECT_FALSE(frmRecSet().cmdMixer->isEnabled());
  recordSettings.setRecordMixerEnabled(true);
  EXPECT_TRUE(frmRecSet().cmdMixer->isEnabled());
  EXPECT_EQ(&recordSettings.recordSettings(), &frmRecSet());
  setRecordSettingsDialog(nullptr);
}
