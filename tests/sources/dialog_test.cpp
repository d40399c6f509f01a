// The source dialog as a whole: built once and owned by the main window; the
// main window's menus, settings load and save reach it; the notices of the
// CD panel's lists; the tag check boxes; Close, Esc and the close box.
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <gtest/gtest.h>

#include "common/settings.h"
#include "source_fixture.h"
#include "support/fake_windows.h"
#include "support/wav_writer.h"

using namespace corvane;
using platform::Answer;

namespace {

constexpr char kLowRateTitle[] = "Low Rate Encoding notice";
constexpr char kLowRateOfFormat[] =
    "The Fraunhofer Advanced codec selected has a maximum of 56kps 22.050Khz output\r\n\r\n"
    "(ACM type used is an older slower encoder as well)";
constexpr char kLowRateOfTarget[] =
    "The Fraunhofer Advanced codec selected has a maximum of 56kps, 22.050Khz output\r\n\r\n"
    "Select L.A.M.E. Encoder for CD to MP3 at full quality 44.1Khz up to 320kps MP3.\r\n"
    "(ACM type used is an older slower encoder as well)";
constexpr char kNoEncoder[] =
    "No encoder installed to encode tracks to MP3.\r\n\r\n"
    "Select L.A.M.E. Encoder for CD to MP3 at full quality 44.1Khz up to 320kps MP3.";
constexpr char kNoPcm[] = "No Microsoft PCM to PCM Converter found\r\nCannot downsample CD to 22.050";

}  // namespace

// dialog() hands back the same widget on every call, still hidden, with the main window as its Qt
// parent; deleting that window must therefore destroy the dialog too, which the QPointer shows by
// turning null instead of dangling.
TEST_F(SourceTest, BuiltOnceHiddenAndGoesWithTheMainWindow) {
  encoderChosen();
  QPointer<class frmSource> first = &dialog();
  EXPECT_EQ(&dialog(), first.data());
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(first->parentWidget(), &window());
  EXPECT_EQ(first->cmbRipToEnc->count(), 2);  // the load ran once
  EXPECT_EQ(first->cmbRipToMode->currentText(), "Normal mode");
  // Deleting the main window by hand is the only way the dialog goes away here; the QPointer check
  // that follows relies on Qt deleting children with their parent.
  delete &window();
  EXPECT_TRUE(first.isNull());
}

TEST_F(SourceTest, SavedChoicesPresetTheDialogAndAreSavedFromIt) {
  // Each key maps straight onto a control: delete_wav to chkDelWave, mp_to_tag to both tag boxes
  // (turning both start captions to "Next"), and rip_mode=2 to row 2 of cmbRipToMode as well as
  // settings().ReadMode.
  writeSettings({"[options]", "enc_disp=LAME", "delete_wav=1", "mp_to_tag=1", "rip_mode=2"});
  // Building the main window builds the dialog, which must read the settings file then, since
  // nothing else here opens it.
  window();
  EXPECT_TRUE(dialog().chkDelWave->isChecked());
  EXPECT_TRUE(dialog().chkAutTag[0]->isChecked());
  EXPECT_TRUE(dialog().chkAutTag[1]->isChecked());
  EXPECT_EQ(dialog().cmdOK[0]->text(), "Next");
  EXPECT_EQ(dialog().cmdOK[1]->text(), "Next");
  EXPECT_EQ(dialog().cmbRipToMode->currentIndex(), 2);
  EXPECT_EQ(settings().ReadMode, 2);

  // The choices are changed through the dialog and then saved through the main window, so the
  // saved values can only have come from the dialog's controls.
  dialog().chkDelWave->setChecked(false);
  dialog().selectRipToModeRow(1);
  window().saveSettings();
  const std::string file = appFolder() + "corvane.ini";
  EXPECT_EQ(ReadIniValue("options", "delete_wav", file), "0");
  EXPECT_EQ(ReadIniValue("options", "rip_mode", file), "1");
}

// The CD panel's tag box (index 0) sets the shared TagFiles flag but renames only its own panel's
// start button; the file panel's button keeps "Start", and a second click undoes both.
TEST_F(SourceTest, TagBoxSetsTaggingAndTheCaptionOfItsOwnPanelsStart) {
  encoderChosen();
  dialog().chkAutTag[0]->click();
  EXPECT_TRUE(settings().TagFiles);
  EXPECT_EQ(dialog().cmdOK[0]->text(), "Next");
  EXPECT_EQ(dialog().cmdOK[1]->text(), "Start");
  dialog().chkAutTag[0]->click();
  EXPECT_FALSE(settings().TagFiles);
  EXPECT_EQ(dialog().cmdOK[0]->text(), "Start");
}

TEST_F(SourceTest, FilesToEncodeOpensTheFilePanelAtTheOutputFolder) {
  encoderChosen();
  // The settings are written after the window exists; the test expects the menu to take
  // destination_folder and the one-drive device table from this file.
  writeSettings({"[options]", "enc_disp=LAME", "destination_folder=" + out, "[devices]", "num=1",
                 "logical_1=E"});
  // An empty a.wav is enough: the test expects the list to hold it by name alone, before any file
  // is read.
  testsupport::writeFile(out + "a.wav", "");
  window().mnuEnc->trigger();
  EXPECT_TRUE(dialog().isVisible());
  EXPECT_EQ(dialog().windowTitle(), "Wave File Selection");
  EXPECT_TRUE(dialog().fraWaveFiles->isVisible());
  EXPECT_FALSE(dialog().fraCDripping->isVisible());
  EXPECT_EQ(dialog().fileFolder(), out);
  ASSERT_EQ(dialog().FileWav->count(), 1);
  EXPECT_EQ(dialog().FileWav->item(0)->text(), "a.wav");
  // RunBusy is set while the dialog is open; Cancel clears it, as the next test checks.
  EXPECT_TRUE(run().RunBusy);
}

TEST_F(SourceTest, FilesToEncodeNeedsNoCdDrive) {
  // No device table: the CD panel sends the user to the tester, the file
  // panel opens all the same.
  encoderChosen();
  writeSettings({"[options]", "enc_disp=LAME", "destination_folder=" + out});
  window().mnuEnc->trigger();
  EXPECT_TRUE(dialog().isVisible());
  EXPECT_TRUE(dialog().fraWaveFiles->isVisible());
  EXPECT_TRUE(prompter->boxes().empty());
  dialog().cmdCancel[1]->click();
  EXPECT_FALSE(run().RunBusy);
}

// Table-driven: each row sets both lists with their signals blocked, sets the encoder state and
// the focus flag, queues one OK per expected box, runs one click handler, then checks the boxes,
// Resample22k and the clicked list's row.
TEST_F(SourceTest, NoticesOfTheRipLists) {
  encoderChosen();
  struct Case {
    const char* what;
    bool clickFormat;  // else the rip target list is clicked
    int formatRow, targetRow;
    bool exe, codec, lowRates, pcm, focused, resampleBefore;
    std::vector<std::pair<std::string, std::string>> boxes;  // title, text
    bool resampleAfter;
    // A notice can move the list back: for "22k without converter" the format list set to row 1
    // ends on row 0 with Resample22k false, while "22k with converter" stays on row 1 and turns
    // Resample22k on.
    int rowAfter;  // of the clicked list
  };
  const std::vector<Case> cases{
      {"44.1k, to encoder, low-rate codec, focused", true, 0, 1, false, true, true, true, true, true,
       {{kLowRateTitle, kLowRateOfFormat}}, false, 0},
      {"44.1k before any focus", true, 0, 1, false, true, true, true, false, true, {}, false, 0},
      {"44.1k with lame", true, 0, 1, true, true, true, true, true, true, {}, false, 0},
      {"44.1k to WAV files", true, 0, 0, false, true, true, true, true, true, {}, false, 0},
      {"22k without converter", true, 1, 0, false, true, false, false, true, false,
       {{"No PCM to PCM", kNoPcm}}, false, 0},
      {"22k with converter", true, 1, 0, false, true, false, true, false, false, {}, true, 1},
      {"22k already set", true, 1, 0, false, true, false, false, true, true, {}, true, 1},
      {"to encoder without codec, unfocused", false, 1, 1, false, false, false, true, false, true,
       {{kLowRateTitle, kNoEncoder}}, true, 1},
      {"to encoder, low-rate codec, focused", false, 0, 1, false, true, true, true, true, true,
       {{kLowRateTitle, kLowRateOfTarget}}, false, 1},
      {"to encoder, low-rate codec, unfocused", false, 0, 1, false, true, true, true, false, true, {},
       false, 1},
      {"to encoder at 22k", false, 1, 1, false, true, true, true, true, true, {}, true, 1},
      {"to encoder with lame", false, 0, 1, true, false, true, true, true, true, {}, true, 1},
      {"to WAV files", false, 0, 0, false, false, true, true, true, true, {}, true, 0},
      {"no codec and low rates", false, 0, 1, false, false, true, true, true, true,
       {{kLowRateTitle, kNoEncoder}, {kLowRateTitle, kLowRateOfTarget}}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& d = dialog();
    {
      // Blocking signals keeps setCurrentIndex from running the handlers, so each handler runs
      // only once, at the explicit call below; the blockers are released at the closing brace.
      const QSignalBlocker a(d.cmbRipFormat), b(d.cmbRipToEnc);
      d.cmbRipFormat->setCurrentIndex(c.formatRow);
      d.cmbRipToEnc->setCurrentIndex(c.targetRow);
    }
    EncoderState& e = encoder();
    e.UseExeEncoder = c.exe;
    e.AcmCodecPresent = c.codec;
    e.AcmLowRatesOnly = c.lowRates;
    e.PcmConverterFound = c.pcm;
    e.Resample22k = c.resampleBefore;
    app().RipComboFocused = c.focused;
    // The prompter's record grows across cases, so only the boxes past this count belong to the
    // current case.
    const size_t before = prompter->boxes().size();
    // Answers must be queued before the click, since each box waits for one; a box that was not
    // expected would find no queued answer.
    for (size_t i = 0; i < c.boxes.size(); ++i) prompter->answerBox(Answer::OK);
    if (c.clickFormat)
      d.cmbRipFormat_Click();
    else
      d.cmbRipToEnc_Click();
    const std::vector<testsupport::PromptRecord> boxes = prompter->boxes();
    ASSERT_EQ(boxes.size() - before, c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(boxes[before + i].title, c.boxes[i].first);
      EXPECT_EQ(boxes[before + i].text, c.boxes[i].second);
      EXPECT_EQ(boxes[before + i].icon, platform::Icon::Exclamation);
    }
    EXPECT_EQ(e.Resample22k, c.resampleAfter);
    // The row is checked only on the list whose handler ran.
    EXPECT_EQ((c.clickFormat ? d.cmbRipFormat : d.cmbRipToEnc)->currentIndex(), c.rowAfter);
  }
}

// With cd_to_mp3=1 the CD panel opens on the encoder target and a low-rate codec at 22,050 Hz, yet
// no notice shows until a rip list has had the focus; after that, the target click gives the
// target-list wording.
TEST_F(SourceTest, OpeningWithCdToEncoderShowsNoRateNoticeUntilAListHadTheFocus) {
  discs({{90}}, testsupport::DataTrack::None, {"cd_to_mp3=1"});
  window();
  EncoderState& e = encoder();  // the low-rate codec at 22,050 Hz
  e.UseExeEncoder = false;
  e.AcmCodecPresent = true;
  e.AcmLowRatesOnly = true;
  e.AcmInputRate = "22,050";
  openCdPanel();
  EXPECT_EQ(dialog().cmbRipToEnc->currentIndex(), 1);
  EXPECT_TRUE(prompter->boxes().empty());
  // sendEvent delivers the FocusIn at once to the format list, without needing the dialog to be
  // shown or active.
  QFocusEvent focus(QEvent::FocusIn);
  QCoreApplication::sendEvent(dialog().cmbRipFormat, &focus);
  EXPECT_TRUE(app().RipComboFocused);
  prompter->answerBox(Answer::OK);
  dialog().cmbRipToEnc_Click();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, kLowRateOfTarget);
}

TEST_F(SourceTest, EscAndTheCloseBoxCloseLikeTheCloseButton) {
  discs({{90, 90}});
  struct Case {
    const char* what;
    int panel;
    bool escape;  // else the close box
  };
  for (const Case& c : {Case{"Esc on the CD panel", 0, true}, Case{"Esc on the file panel", 1, true},
                        Case{"close box, CD panel", 0, false},
                        Case{"close box, file panel", 1, false}}) {
    SCOPED_TRACE(c.what);
    if (c.panel == 0)
      window().mnuRip->trigger();
    else
      window().mnuEnc->trigger();
    ASSERT_TRUE(dialog().isVisible());
    ASSERT_TRUE(run().RunBusy);
    // Row 1 is chosen in the dialog and the settings are then cleared, so a close that applies the
    // CD panel's choice is seen writing true back, while one that does not leaves false.
    dialog().selectRipToEncRow(1);
    settings().RipToEncoder = false;
    app().SourceFolder.clear();
    if (c.escape)
      QTest::keyClick(dialog().ListView1->isVisible() ? static_cast<QWidget*>(dialog().ListView1)
                                                      : dialog().lstWaveDo,
                      Qt::Key_Escape);
    else
      dialog().close();
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_FALSE(run().RunBusy);
    // Esc is always the CD panel's Close; the close box that of the panel in view.
    const bool cdClose = c.escape || c.panel == 0;
    EXPECT_EQ(settings().RipToEncoder, cdClose);
    // The file panel's close stores the output folder in SourceFolder; the CD panel's close leaves
    // it empty.
    EXPECT_EQ(app().SourceFolder, cdClose ? "" : out);
    // Puts the target list back on row 0 before the next case reopens the dialog.
    dialog().selectRipToEncRow(0);
  }
}

// With cd_to_mp3=1 and only the file panel opened, Esc must not overwrite RipToEncoder, so 1 is
// saved again.
TEST_F(SourceTest, EscOnTheFilePanelKeepsTheSavedRipTarget) {
  // The CD panel was not opened in this session: its list holds no choice.
  discs({{90}}, testsupport::DataTrack::None, {"cd_to_mp3=1"});
  window().mnuEnc->trigger();
  ASSERT_TRUE(dialog().isVisible());
  QTest::keyClick(dialog().lstWaveDo, Qt::Key_Escape);
  EXPECT_FALSE(dialog().isVisible());
  EXPECT_FALSE(run().RunBusy);
  EXPECT_TRUE(settings().RipToEncoder);
  window().saveSettings();
  EXPECT_EQ(ReadIniValue("options", "cd_to_mp3", appFolder() + "corvane.ini"), "1");
}

TEST_F(SourceTest, ShowingTheFilePanelEmptiesTheFileName) {
  encoderChosen();
  writeSettings({"[options]", "enc_disp=LAME", "destination_folder=" + out});
  // A real wave file with 400 bytes of sample data, so the click can read it and fill in the file
  // name.
  testsupport::writeFile(out + "a.wav", testsupport::wavBytes(std::string(400, '\x11'), 2, 44100, 16));
  window().mnuEnc->trigger();
  ASSERT_EQ(dialog().FileWav->count(), 1);
  dialog().FileWav->setCurrentRow(0);
  dialog().FileWav_Click();
  EXPECT_EQ(dialog().txtFileName->text().toStdString(), "a.wav");
  dialog().cmdCancel[1]->click();
  window().mnuEnc->trigger();
  // Reopening the file panel through the menu must clear the name left by the earlier click.
  EXPECT_EQ(dialog().txtFileName->text().toStdString(), "");
}

TEST_F(SourceTest, PanelsToggle) {
  encoderChosen();
  // Row 1 shows the file panel, enabling it and disabling the CD frame; 2 also gives the file
  // title, and 0 switches back to the CD panel.
  dialog().toglFrames(1);
  EXPECT_EQ(dialog().windowTitle(), "Wave File Selection");
  EXPECT_TRUE(dialog().fraWaveFiles->isEnabled());
  EXPECT_FALSE(dialog().fraCDripping->isEnabled());
  dialog().toglFrames(2);
  EXPECT_EQ(dialog().windowTitle(), "Wave File Selection");
  dialog().toglFrames(0);
  EXPECT_EQ(dialog().windowTitle(), "CD Track Selection");
  EXPECT_TRUE(dialog().fraCDripping->isEnabled());
  EXPECT_FALSE(dialog().fraWaveFiles->isEnabled());
}
