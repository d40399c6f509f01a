// The encoder settings dialog: its load (the encoder rows, the row chosen
// last and the stored options of each encoder), its panels, OK, and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "common/handover.h"
#include "common/settings.h"
#include "common/shell.h"
#include "engine/engine_fixture.h"
#include "engine/frmLame.h"
#include "engine/rest.h"
#include "engine/settings_values.h"
#include "option_dialogs/frmEncSet2.h"
#include "platform/acm.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "scripted_acm.h"
#include "support/modal_boxes.h"
#include "support/screenshot.h"
#include "support/wav_writer.h"

namespace corvane {

// gtest looks up PrintTo in the namespace of the printed type, so it has to live in corvane. It
// lets a failed EXPECT_EQ on two LAME panels print every field, including the classic text in
// quotes, instead of raw bytes.
void PrintTo(const LamePanel& p, std::ostream* os) {
  *os << "{mode " << p.mode << ", checksum " << p.checksum << ", hq " << p.highQuality
      << ", fast " << p.fastEnc << ", stereo " << p.stereoMode << ", bit " << p.bitRate
      << ", quality " << p.quality << ", min " << p.vbrMin << ", max " << p.vbrMax << ", \""
      << p.classic << "\"}";
}

// Same for the Ogg panel. The quoted classic text shows where leading or trailing blanks differ
// after a reload trims them.
void PrintTo(const OggPanel& p, std::ostream* os) {
  *os << "{mode " << p.mode << ", stereo " << p.stereoMode << ", quality " << p.quality
      << ", bit " << p.bitRate << ", max " << p.maxRate << ", \"" << p.classic << "\"}";
}

}  // namespace corvane

namespace {

using corvane::encoder;
using corvane::EncoderState;
using testsupport::readFile;

// isHidden reports whether the widget itself was hidden. Most tests never show the dialog, and
// isVisible would then be false for every panel; this still tells which panel the dialog has
// switched on.
bool shown(const QWidget* w) { return !w->isHidden(); }

// A combo box with no current row (index -1) gives an empty string here, not an exception.
std::string rowText(const QComboBox* list) { return list->currentText().toStdString(); }

// The fixture builds the main window and the encoder settings dialog on demand. It can put
// scripted ACM drivers in place of the window's own codec control, and it reads back the settings
// file the dialog writes.
class EncSetTest : public RunFixture {
 protected:
  // Each test must start with a freshly built dialog and output window, because both keep their
  // state between showings.
  void TearDown() override {
    if (corvane::frmEncSet2Loaded()) delete &corvane::frmEncSet2();
    if (corvane::frmLameLoaded()) delete &corvane::frmLame();
    // The window's original ACM control goes back before the fixture and its scripted_ control are
    // destroyed, so the window never points at a deleted control. This happens only when the
    // window still exists.
    if (corvane::EncoderLoaded() && ownAcm_) window().ACM1 = ownAcm_;
    // This unregisters any EncoderSettings object a test installed, so nothing after this test
    // reaches it.
    corvane::setEncoderSettingsDialog(nullptr);
    RunFixture::TearDown();
  }

  // The dialog, built and loaded now (the main window first).
  class corvane::frmEncSet2& dialog() {
    // Called for its effect: the main window has to exist before the dialog loads, because the
    // load lists the drivers of window().ACM1.
    window();
    return corvane::frmEncSet2();
  }

  // Builds the dialog afresh, as after its close box.
  class corvane::frmEncSet2& reload() {
    // Deleting the dialog makes frmEncSet2Loaded() false. The next frmEncSet2() therefore builds
    // and loads a new dialog, reading the settings file and the encoder state again.
    if (corvane::frmEncSet2Loaded()) delete &corvane::frmEncSet2();
    return dialog();
  }

  // The main window's ACM control replaced by one of these drivers.
  void useDrivers(std::vector<std::unique_ptr<platform::AcmDriver>> drivers) {
    // Only the first call saves the window's own control. A second useDrivers would otherwise save
    // the previous scripted control, and TearDown would restore that one.
    if (!ownAcm_) ownAcm_ = window().ACM1;
    // Assigning to scripted_ destroys any control a previous call put in.
    scripted_ = std::make_unique<platform::AcmControl>(std::move(drivers));
    window().ACM1 = scripted_.get();
  }

  // A low-rate edition of the codec as the only driver.
  void useLowRateCodec() {
    std::vector<std::unique_ptr<platform::AcmDriver>> drivers;
    // None of these three formats contains "44", so the codec panel starts with no format chosen
    // and OK greyed. The asked_ counter is handed to the driver.
    drivers.push_back(std::make_unique<testsupport::ScriptedAcmDriver>(
        "Fraunhofer IIS MPEG Layer-3 Codec",
        std::vector<std::string>{testsupport::kLowRateFormat, "32 kBit/s, 22,050 Hz, Mono",
                                 "24 kBit/s, 16,000 Hz, Mono"},
        &asked_));
    useDrivers(std::move(drivers));
  }

  // The panel in view, or -1 when not exactly one is.
  int panel() {
    // Frame1 holds four panels: LAME, Ogg, codec, and the "Not Installed" notice at index 3. For
    // example, a dialog on an uninstalled row shows only Frame1[3], giving 3; if two frames were
    // shown, this returns -1.
    int only = -1, count = 0;
    for (int i = 0; i < 4; ++i)
      if (shown(dialog().Frame1[i])) only = i, ++count;
    return count == 1 ? only : -1;
  }

  // The key lines of corvane.ini in file order, as "section key=value".
  std::vector<std::string> keys() {
    std::vector<std::string> lines;
    // The file uses CRLF line ends, as the exact content checked in
    // CancelKeepsTheEditsForTheNextShowing shows, so the CR is dropped below.
    std::string section, text = readFile(corvane::app().SettingsFile), line;
    // For a last line without a newline, end becomes text.size() and start then passes the size,
    // which ends the loop.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // "[acm_options]" becomes "acm_options" by dropping its first and last character. Each
      // following "rate=5" line then yields "acm_options rate=5".
      if (line.front() == '[') section = line.substr(1, line.size() - 2);
      else lines.push_back(section + " " + line);
    }
    return lines;
  }

  // This writes an executable shell script under the app folder. The dialog picks it up as the
  // encoder: the LAME row's version in EncoderRowsTellWhatIsInstalled comes from the echo here.
  std::string stub(const std::string& name, const std::string& script) {
    const std::string path = appFolder() + name;
    testsupport::writeFile(path, "#!/bin/sh\n" + script + "\n");
    // owner_all replaces the file's permissions with read, write and execute for the owner, so the
    // script can run.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  // LAME chosen at an earlier start, the main window built, the dialog
  // reached as the main window reaches it, and the files going to `out`.
  void lameOfAnEarlierStart() {
    // enc_type=1 and enc_list=0 both name LAME: the encoder kind and the dialog row. The "-b 128"
    // command gives the runs an MP3 output to check for.
    writeSettings({"[options]", "enc_type=1", "enc_list=0", "enc_disp=LAME 128",
                   "[lame_exe_options]", "options_command=-b 128"});
    // With the service installed, the window's Set Encoder menu shows the dialog modally, and
    // prompter answers it.
    corvane::setEncoderSettingsDialog(&service_);
    window();
    // Runs then write into out, which the tests empty and list.
    corvane::settings().OutputFolder = out;
  }

  // This lives as long as the fixture, so the window can use it in every test that calls
  // lameOfAnEarlierStart.
  corvane::EncoderSettings service_;
  // This stays null until useDrivers first runs; TearDown restores the control only when it was
  // saved.
  platform::AcmControl* ownAcm_ = nullptr;
  std::unique_ptr<platform::AcmControl> scripted_;
  int asked_ = 0;
};

// The rows' item data is the encoder kind: 1 LAME, 2 Ogg, 3 codec. A row that is not installed
// carries 0.
TEST_F(EncSetTest, EncoderRowsTellWhatIsInstalled) {
  // The LAME row is expected to end with the version the stub prints, "3.99.5".
  stub("lame", "echo 'LAME 32bits version 3.99.5 (http://lame.sf.net)'");
  window();
  class corvane::frmEncSet2& d = dialog();
  ASSERT_EQ(d.cmbEncInst->count(), 3);
  EXPECT_EQ(d.cmbEncInst->itemText(0).toStdString(), "L.A.M.E. EXE Encoder (lame) / 3.99.5");
  EXPECT_EQ(d.cmbEncInst->itemText(1).toStdString(), "Ogg Vorbis Encoder (oggenc)");
  EXPECT_EQ(d.cmbEncInst->itemText(2).toStdString(), window().ACM1->GetNameACM(1));
  EXPECT_EQ(d.cmbEncInst->itemData(0).toInt(), 1);
  EXPECT_EQ(d.cmbEncInst->itemData(1).toInt(), 2);
  EXPECT_EQ(d.cmbEncInst->itemData(2).toInt(), 3);
  EXPECT_TRUE(encoder().AcmCodecPresent);
  EXPECT_EQ(encoder().AcmDriverIndex, 1);
  EXPECT_EQ(d.windowTitle().toStdString(), "Encoder Setup ");

  // The index 7 and the low-rate flag are set beforehand so the load that finds no codec can be
  // seen to leave them as they are.
  encoder().LameExePresent = false;
  encoder().OggExePresent = false;
  encoder().EncoderKind = 3;
  encoder().AcmDriverIndex = 7;
  encoder().AcmLowRatesOnly = true;
  // An empty driver list means no codec is found at all.
  useDrivers({});
  class corvane::frmEncSet2& missing = reload();
  EXPECT_EQ(missing.cmbEncInst->itemText(0).toStdString(), "L.A.M.E. EXE Encoder (lame) Not Installed");
  EXPECT_EQ(missing.cmbEncInst->itemText(1).toStdString(), "Ogg Vorbis Encoder (oggenc) Not Installed");
  EXPECT_EQ(missing.cmbEncInst->itemText(2).toStdString(),
            "Fraunhofer IIS MPEG Layer-3 codec Not Installed");
  for (int row = 0; row < 3; ++row) EXPECT_EQ(missing.cmbEncInst->itemData(row).toInt(), 0);
  EXPECT_FALSE(encoder().AcmCodecPresent);
  EXPECT_EQ(encoder().AcmDriverIndex, 7) << "no codec found: the index stays";
  EXPECT_TRUE(encoder().AcmLowRatesOnly) << "and so does the edition";
  // The notice panel's last label names the app folder, since that folder is where the stubbed
  // encoders are found.
  EXPECT_NE(missing.Label15[3]->text().toStdString().find(appFolder()), std::string::npos);
}

TEST_F(EncSetTest, StoredEncoderRowIsSelected) {
  struct Case {
    std::string encList;
    int row;
    int panel;
    bool ok;
  };
  // With no codec installed, row 2 shows the notice (panel 3) with OK greyed. "2.5" still selects
  // row 2, while "2.6", "3" and "-1" select no row and keep the notice and the greyed OK. Empty
  // and "x" fall back to the LAME row, as an empty file does.
  const Case cases[] = {
      {"", 0, 0, true},     {"1", 1, 1, true},    {"2", 2, 3, false}, {"2.5", 2, 3, false},
      {"2.6", -1, 3, false}, {"3", -1, 3, false}, {"-1", -1, 3, false}, {"x", 0, 0, true},
  };
  window();
  useDrivers({});  // the codec row reads "Not Installed"
  for (const Case& c : cases) {
    SCOPED_TRACE("enc_list=" + c.encList);
    writeSettings({"[options]", "enc_list=" + c.encList});
    // Each case writes its own settings and reloads, so no case sees the dialog state of the one
    // before.
    class corvane::frmEncSet2& d = reload();
    EXPECT_EQ(d.cmbEncInst->currentIndex(), c.row);
    EXPECT_EQ(panel(), c.panel);
    EXPECT_EQ(d.cmdOK->isEnabled(), c.ok);
  }
}

// With no stored options, LAME is at the first row of every list and on the CBR frame (Frame2).
// The VBR frame (Frame5) and the classic frame (Frame3) are hidden.
TEST_F(EncSetTest, EachEncoderLoadsFromAnEmptySettingsFile) {
  class corvane::frmEncSet2& d = dialog();
  // LAME, the row chosen when nothing is stored.
  EXPECT_EQ(d.cmbEncInst->currentIndex(), 0);
  EXPECT_EQ(panel(), 0);
  EXPECT_EQ(rowText(d.cmbLameBit), "32 kps MP3 Encoding");
  EXPECT_EQ(d.cmbLameBit->currentData().toInt(), 32);
  EXPECT_EQ(rowText(d.cmbExeType), "CBR (Constant Bit Rate)");
  EXPECT_TRUE(shown(d.Frame2));
  EXPECT_FALSE(shown(d.Frame5));
  EXPECT_FALSE(shown(d.Frame3));
  EXPECT_EQ(rowText(d.cmbLameQual), "0 High");
  EXPECT_EQ(rowText(d.cmbLameVbrBit[0]), "32 kps Min");
  EXPECT_EQ(rowText(d.cmbLameVbrBit[1]), "32 kps Max");
  EXPECT_EQ(rowText(d.cmbLameSterModes), "Stereo");
  for (QCheckBox* box : {d.chkLameCheckSum, d.chkLameHQ, d.chkLameFastEnc}) {
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
  }
  EXPECT_EQ(d.txtCmdLine->text().toStdString(), "");
  // Loading the dialog on the LAME row already points the engine at lame.
  EXPECT_EQ(encoder().EncoderExe, "lame");
  EXPECT_TRUE(d.cmdOK->isEnabled());

  // Choosing a row changes the engine's encoder at once, before OK. Cancel has to restore it, as
  // CancelAfterChoosingOggKeepsEncodingWithLame checks.
  d.cmbEncInst->setCurrentIndex(1);
  EXPECT_EQ(panel(), 1);
  EXPECT_EQ(rowText(d.cmbOggExeType), "Set by Quality (default, best)");
  // FrameOgg2 is the quality panel. FrameOgg4 is the bit-rate panel, which
  // StoredOptionsFillThePanels shows for use_lame_type=1.
  EXPECT_TRUE(shown(d.FrameOgg2));
  EXPECT_FALSE(shown(d.FrameOgg4));
  EXPECT_EQ(rowText(d.cmbOggQual), "10 High");
  EXPECT_EQ(rowText(d.cmbOggBit), "No average rate set");
  EXPECT_EQ(rowText(d.cmbOggVbrBit), "No Max limit");
  EXPECT_EQ(rowText(d.cmbOggSterModes), "Stereo");
  EXPECT_EQ(encoder().EncoderExe, "oggenc");

  d.cmbEncInst->setCurrentIndex(2);
  EXPECT_EQ(panel(), 2);
  // The codec panel lists every format of window().ACM1.
  EXPECT_EQ(d.cmbAcmRate->count(), window().ACM1->GetFormatsCount());
  const int first44 = d.cmbAcmRate->findText("44", Qt::MatchContains);
  EXPECT_EQ(d.cmbAcmRate->currentIndex(), first44);
  // AcmFormatIndex is one-based: the first "44" row at index n sets n + 1.
  EXPECT_EQ(encoder().AcmFormatIndex, first44 + 1);
  EXPECT_EQ(encoder().AcmFormatTagIndex, 2);
  EXPECT_EQ(rowText(d.cmbExtenson), ".mp3 (Standard)");
  EXPECT_TRUE(encoder().OutputTaggable);
  EXPECT_TRUE(d.cmdOK->isEnabled());
}

TEST_F(EncSetTest, StoredOptionsFillThePanels) {
  const std::string longText = "--tt " + std::string(200, 'x');
  // Both fastenc and high_quality are stored: High Quality wins and Fast Enc is cleared and
  // greyed. bit_rate=99 is past the list, so row 0 is selected. vbr_quality=2.5 selects row 2,
  // vbr_min_bit=-1 selects row 0, and LAME stereo_mode=2 is Mono.
  writeSettings({"[lame_exe_options]", "fastenc=1", "high_quality=1", "bit_rate=99",
                 "use_lame_type=2", "custom=" + longText, "vbr_quality=2.5", "vbr_min_bit=-1",
                 "vbr_max_bit=13", "stereo_mode=2", "[ogg_exe_options]", "custom=" + longText,
                 "use_lame_type=1", "bit_rate=9", "vbr_max_bit=15", "stereo_mode=1"});
  class corvane::frmEncSet2& d = dialog();
  EXPECT_TRUE(d.chkLameHQ->isChecked());
  EXPECT_TRUE(d.chkLameHQ->isEnabled());
  EXPECT_FALSE(d.chkLameFastEnc->isChecked());
  EXPECT_FALSE(d.chkLameFastEnc->isEnabled());
  EXPECT_EQ(d.cmbLameBit->currentIndex(), 0) << "a row the list does not have";
  EXPECT_TRUE(shown(d.Frame3));
  EXPECT_FALSE(shown(d.Frame2));
  // The 205-character classic text comes back in the field whole.
  EXPECT_EQ(d.txtCmdLine->text().toStdString(), longText);
  EXPECT_EQ(d.cmbLameQual->currentIndex(), 2);
  EXPECT_EQ(d.cmbLameVbrBit[0]->currentIndex(), 0);
  EXPECT_EQ(d.cmbLameVbrBit[1]->currentIndex(), 13);
  EXPECT_EQ(rowText(d.cmbLameSterModes), "Mono");

  d.cmbEncInst->setCurrentIndex(1);
  EXPECT_EQ(d.txtOggCmdLine->text().toStdString(), longText);
  EXPECT_TRUE(shown(d.FrameOgg4));
  // Ogg bit_rate=9 selects the row carrying 128. vbr_max_bit=15 is past the Ogg list and falls
  // back to row 0, while LAME's row 13 exists. For Ogg, stereo_mode=1 is already Mono.
  EXPECT_EQ(rowText(d.cmbOggBit), "128 kps OGG Encoding");
  EXPECT_EQ(d.cmbOggBit->currentData().toInt(), 128);
  EXPECT_EQ(d.cmbOggVbrBit->currentIndex(), 0);
  EXPECT_EQ(rowText(d.cmbOggSterModes), "Mono");
}

TEST_F(EncSetTest, CodecFormatFromTheStoredRate) {
  window();
  struct Case {
    std::string rate;
    int row;  // -1: the first "44" row
  };
  // A stored rate n selects row n - 1. The default driver has 216 formats, so "216" selects the
  // last row. Zero, negative, empty and past-the-end rates all fall back to the first row
  // containing "44".
  const Case cases[] = {{"0", -1}, {"-2", -1}, {"217", -1}, {"", -1}, {"5", 4}, {"216", 215}};
  for (const Case& c : cases) {
    SCOPED_TRACE("rate=" + c.rate);
    // wav_ext=1 selects the wrapped-format row, whose output is not taggable.
    writeSettings({"[options]", "enc_list=2", "[acm_options]", "rate=" + c.rate, "wav_ext=1"});
    class corvane::frmEncSet2& d = reload();
    const int expected = c.row >= 0 ? c.row : d.cmbAcmRate->findText("44", Qt::MatchContains);
    EXPECT_EQ(d.cmbAcmRate->currentIndex(), expected);
    EXPECT_EQ(encoder().AcmFormatIndex, expected + 1);
    EXPECT_EQ(rowText(d.cmbExtenson), ".wav (Wrapped MP3 / RIFF WAV)");
    EXPECT_FALSE(encoder().OutputTaggable);
  }
}

TEST_F(EncSetTest, ChoosingAnotherEncoderDropsUnconfirmedEdits) {
  // bit_rate=8 stores the row of 128 kps.
  writeSettings({"[lame_exe_options]", "bit_rate=8"});
  class corvane::frmEncSet2& d = dialog();
  d.cmbLameBit->setCurrentIndex(3);
  d.cmbEncInst->setCurrentIndex(1);
  // Coming back to the LAME row reloads its panel from the settings, so the row 3 chosen before is
  // lost.
  d.cmbEncInst->setCurrentIndex(0);
  EXPECT_EQ(rowText(d.cmbLameBit), "128 kps MP3 Encoding");
}

TEST_F(EncSetTest, PanelHandlers) {
  class corvane::frmEncSet2& d = dialog();
  // Ticking High Quality greys Fast Enc.
  d.chkLameHQ->setChecked(true);
  EXPECT_FALSE(d.chkLameFastEnc->isEnabled());
  // Fast Enc ticked while High Quality is: High Quality goes, greyed.
  d.chkLameFastEnc->setChecked(true);
  EXPECT_FALSE(d.chkLameHQ->isChecked());
  EXPECT_FALSE(d.chkLameHQ->isEnabled());
  EXPECT_TRUE(d.chkLameFastEnc->isEnabled());
  // Clearing Fast Enc gives High Quality back its enabled state but not its tick.
  d.chkLameFastEnc->setChecked(false);
  EXPECT_TRUE(d.chkLameHQ->isEnabled());
  EXPECT_FALSE(d.chkLameHQ->isChecked());

  // The mode row selects the frame: 0 CBR (Frame2), 1 VBR (Frame5), 2 classic (Frame3).
  d.cmbExeType->setCurrentIndex(2);
  EXPECT_TRUE(shown(d.Frame3));
  EXPECT_FALSE(shown(d.Frame2));
  EXPECT_FALSE(shown(d.Frame5));
  d.cmbExeType->setCurrentIndex(1);
  EXPECT_TRUE(shown(d.Frame5));
  EXPECT_FALSE(shown(d.Frame3));

  // The defaults switch a classic panel back to constant bit rate and keep its text.
  d.cmbExeType->setCurrentIndex(2);
  d.txtCmdLine->setText("-h");
  d.chkLameHQ->setChecked(true);
  d.cmdExtDef->click();
  EXPECT_EQ(rowText(d.cmbExeType), "CBR (Constant Bit Rate)");
  EXPECT_TRUE(shown(d.Frame2));
  EXPECT_EQ(d.txtCmdLine->text().toStdString(), "-h");
  // After the defaults the panel builds "-m s -b 128": Stereo, 128 kps CBR. High Quality ticked
  // before the click adds no "-h", and the classic "-h" is not used outside the classic mode.
  EXPECT_EQ(corvane::BuildLameOptions(d.lamePanel()), "-m s -b 128");
  EXPECT_EQ(rowText(d.cmbLameQual), "4 Default");
  EXPECT_EQ(rowText(d.cmbLameVbrBit[0]), "64 kps Min");
  EXPECT_EQ(rowText(d.cmbLameVbrBit[1]), "160 kps Max");
  for (QCheckBox* box : {d.chkLameCheckSum, d.chkLameHQ, d.chkLameFastEnc}) {
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
  }

  d.cmbEncInst->setCurrentIndex(1);
  d.cmbOggExeType->setCurrentIndex(2);
  EXPECT_TRUE(shown(d.FrameOgg3));
  // Mono is chosen before the defaults.
  d.cmbOggSterModes->setCurrentIndex(1);
  d.cmdOggExtDef->click();
  EXPECT_TRUE(shown(d.FrameOgg2));
  // The options equal those of a fresh quality-5 panel on the Stereo row, trailing blank included.
  EXPECT_EQ(corvane::BuildOggOptions(d.oggPanel()), "-q 5 ");
  EXPECT_EQ(rowText(d.cmbOggVbrBit), "128 kps Max");

  d.cmbEncInst->setCurrentIndex(2);
  // The default driver is expected to list a 22,050 Hz format; the warning label belongs to such
  // rates.
  const int low = d.cmbAcmRate->findText("22,050", Qt::MatchContains);
  ASSERT_GE(low, 0);
  d.cmbAcmRate->setCurrentIndex(low);
  EXPECT_TRUE(shown(d.lblACMWarn));
  // Choosing a format row sets the engine's one-based format index at once, before OK.
  EXPECT_EQ(encoder().AcmFormatIndex, low + 1);
  d.cmbAcmRate->setCurrentIndex(d.cmbAcmRate->findText("44,100", Qt::MatchContains));
  // A 44,100 Hz row takes the warning away again.
  EXPECT_FALSE(shown(d.lblACMWarn));
}

// One confirmation: the controls set, the keys and variables OK leaves.
struct OkCase {
  const char* name;
  std::function<void(class corvane::frmEncSet2&)> choose;
  std::vector<std::string> keys;
  std::string display;
  std::string options;  // EncoderOptions
};

TEST_F(EncSetTest, OkStoresTheChoiceAndSetsTheEncoder) {
  const std::string codecRow = "128 kBit/s, 44,100 Hz, Stereo";
  const OkCase cases[] = {
      {"LAME CBR",
       [](auto& d) {
         d.chkLameCheckSum->setChecked(true);
         d.chkLameHQ->setChecked(true);
         d.cmbLameSterModes->setCurrentIndex(1);
         d.cmbLameBit->setCurrentIndex(8);
       },
       {"options enc_list=0", "options enc_type=1",
        "options enc_disp=Encoder is L.A.M.E. MP3, set to: 128 kps MP3 CBR",
        "acm_options is_PRO=0", "acm_options enc_in=", "lame_exe_options bit_rate=8",
        "lame_exe_options checksum=1", "lame_exe_options custom=", "lame_exe_options fastenc=0",
        "lame_exe_options high_quality=1", "lame_exe_options stereo_mode=1",
        "lame_exe_options use_lame_type=0", "lame_exe_options vbr_quality=0",
        "lame_exe_options vbr_min_bit=0", "lame_exe_options vbr_max_bit=0",
        "lame_exe_options options_command=-p -h -m j -b 128"},
       "Encoder is L.A.M.E. MP3, set to: 128 kps MP3 CBR", "-p -h -m j -b 128"},
      {"LAME VBR without a CBR row",
       [](auto& d) {
         d.cmbExeType->setCurrentIndex(1);
         d.cmbLameQual->setCurrentIndex(4);
         d.cmbLameVbrBit[1]->setCurrentIndex(13);
         // With no bit row, OK writes no bit_rate key: the expected keys skip it. Quality row 4
         // gives "-V 4", min row 0 gives "-b 32", and max row 13 gives "-B 320".
         d.cmbLameBit->setCurrentIndex(-1);
       },
       {"options enc_list=0", "options enc_type=1",
        "options enc_disp=Encoder is L.A.M.E. MP3, set to: 32/320 kps Max VBR",
        "acm_options is_PRO=0", "acm_options enc_in=", "lame_exe_options checksum=0",
        "lame_exe_options custom=", "lame_exe_options fastenc=0",
        "lame_exe_options high_quality=0", "lame_exe_options stereo_mode=0",
        "lame_exe_options use_lame_type=1", "lame_exe_options vbr_quality=4",
        "lame_exe_options vbr_min_bit=0", "lame_exe_options vbr_max_bit=13",
        "lame_exe_options options_command=-m s -V 4 -b 32 -B 320"},
       "Encoder is L.A.M.E. MP3, set to: 32/320 kps Max VBR", "-m s -V 4 -b 32 -B 320"},
      {"LAME classic",
       [](auto& d) {
         d.cmbExeType->setCurrentIndex(2);
         // The blanks around "-h" are trimmed in both the custom and the options_command keys and
         // in the display text.
         d.txtCmdLine->setText("  -h  ");
       },
       {"options enc_list=0", "options enc_type=1",
        "options enc_disp=Encoder is L.A.M.E. MP3, switch used: -h", "acm_options is_PRO=0",
        "acm_options enc_in=", "lame_exe_options bit_rate=0", "lame_exe_options checksum=0",
        "lame_exe_options custom=-h", "lame_exe_options fastenc=0",
        "lame_exe_options high_quality=0", "lame_exe_options stereo_mode=0",
        "lame_exe_options use_lame_type=2", "lame_exe_options vbr_quality=0",
        "lame_exe_options vbr_min_bit=0", "lame_exe_options vbr_max_bit=0",
        "lame_exe_options options_command=-h"},
       "Encoder is L.A.M.E. MP3, switch used: -h", "-h"},
      {"Ogg by quality",
       [](auto& d) {
         d.cmbEncInst->setCurrentIndex(1);
         // Quality row 10 is "5 Default". The stored command "-q 5" has no trailing blank, but the
         // engine's options "-q 5 " do.
         d.cmbOggQual->setCurrentIndex(10);
       },
       {"options enc_list=1", "options enc_type=2",
        "options enc_disp=Encoder is Ogg Vorbis, set to: 5 Default Stereo",
        "acm_options is_PRO=0", "acm_options enc_in=", "ogg_exe_options bit_rate=0",
        "ogg_exe_options custom=", "ogg_exe_options stereo_mode=0",
        "ogg_exe_options use_lame_type=0", "ogg_exe_options vbr_quality=10",
        "ogg_exe_options vbr_max_bit=0", "ogg_exe_options options_command=-q 5"},
       "Encoder is Ogg Vorbis, set to: 5 Default Stereo", "-q 5 "},
      {"Ogg by bit rates",
       [](auto& d) {
         d.cmbEncInst->setCurrentIndex(1);
         d.cmbOggExeType->setCurrentIndex(1);
         // Max row 10 gives "-M 160". With no average rate the display has two blanks after "to:".
         d.cmbOggVbrBit->setCurrentIndex(10);
       },
       {"options enc_list=1", "options enc_type=2",
        "options enc_disp=Encoder is Ogg Vorbis, set to:  160 Max Stereo",
        "acm_options is_PRO=0", "acm_options enc_in=", "ogg_exe_options bit_rate=0",
        "ogg_exe_options custom=", "ogg_exe_options stereo_mode=0",
        "ogg_exe_options use_lame_type=1", "ogg_exe_options vbr_quality=0",
        "ogg_exe_options vbr_max_bit=10", "ogg_exe_options options_command=-M 160"},
       "Encoder is Ogg Vorbis, set to:  160 Max Stereo", "-M 160 "},
      {"Ogg classic",
       [](auto& d) {
         d.cmbEncInst->setCurrentIndex(1);
         d.cmbOggExeType->setCurrentIndex(2);
         d.cmbOggSterModes->setCurrentIndex(1);
         // Stereo row 1 is stored as stereo_mode=1. The text's outer blanks are trimmed.
         d.txtOggCmdLine->setText(" -q 3 ");
       },
       {"options enc_list=1", "options enc_type=2",
        "options enc_disp=Encoder is Ogg Vorbis, switch used: -q 3", "acm_options is_PRO=0",
        "acm_options enc_in=", "ogg_exe_options bit_rate=0", "ogg_exe_options custom=-q 3",
        "ogg_exe_options stereo_mode=1", "ogg_exe_options use_lame_type=2",
        "ogg_exe_options vbr_quality=0", "ogg_exe_options vbr_max_bit=0",
        "ogg_exe_options options_command=-q 3"},
       "Encoder is Ogg Vorbis, switch used: -q 3", "-q 3"},
      {"codec",
       [codecRow](auto& d) {
         d.cmbEncInst->setCurrentIndex(2);
         // The codec keys hold the driver index (codec=1), the format tag (type=2), the one-based
         // rate row and the input rate "44,100" taken from the row's text. The engine gets no
         // option string for the codec.
         d.cmbAcmRate->setCurrentIndex(d.cmbAcmRate->findText(QString::fromStdString(codecRow)));
       },
       {"options enc_list=2", "options enc_type=3",
        "options enc_disp=Encoder is FnGH, set at: 128 kBit/s", "acm_options codec=1",
        "acm_options type=2", "acm_options rate=ROW", "acm_options is_PRO=1",
        "acm_options wav_ext=0", "acm_options enc_in=44,100"},
       "Encoder is FnGH, set at: 128 kBit/s", ""},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no settings file and a fresh engine state. Both console encoders are
    // marked present, so their rows are selectable whatever is installed.
    std::filesystem::remove(corvane::app().SettingsFile);
    encoder() = EncoderState{};
    encoder().LameExePresent = true;
    encoder().OggExePresent = true;
    // Clearing the label lets the check below show that OK itself wrote the display text.
    window().lblCurrEnc->clear();
    class corvane::frmEncSet2& d = reload();
    c.choose(d);
    // The panels are read before OK, so the reload below can be compared with what was chosen.
    const corvane::LamePanel lame = d.lamePanel();
    const corvane::OggPanel ogg = d.oggPanel();
    d.cmdOK->click();
    EXPECT_FALSE(d.isVisible());
    const EncoderState& e = encoder();
    const int kind = d.cmbEncInst->currentData().toInt();
    std::vector<std::string> expected = c.keys;
    for (std::string& key : expected)
      if (key == "acm_options rate=ROW") key = "acm_options rate=" + std::to_string(d.cmbAcmRate->currentIndex() + 1);
    EXPECT_EQ(keys(), expected);
    EXPECT_EQ(e.EncoderKind, kind);
    EXPECT_EQ(e.EncoderDisplayText, c.display);
    EXPECT_EQ(window().lblCurrEnc->text().toStdString(), c.display);
    EXPECT_EQ(e.EncoderOptions, c.options);
    EXPECT_TRUE(e.OutputTaggable);
    EXPECT_FALSE(e.AcmLowRatesOnly);
    // For the codec the output is .mp3 and the input rate and format index come from the chosen
    // row. The console encoders instead set the executable, the extension and the encoder's own
    // option string.
    if (kind == 3) {
      EXPECT_FALSE(e.UseExeEncoder);
      EXPECT_EQ(e.OutputExt, ".mp3");
      EXPECT_EQ(e.AcmInputRate, "44,100");
      EXPECT_EQ(e.AcmFormatIndex, d.cmbAcmRate->currentIndex() + 1);
    } else {
      EXPECT_TRUE(e.UseExeEncoder);
      EXPECT_EQ(e.IsOggEncoder, kind == 2);
      EXPECT_EQ(e.EncoderExe, kind == 2 ? "oggenc" : "lame");
      EXPECT_EQ(e.OutputExt, kind == 2 ? ".ogg" : ".mp3");
      EXPECT_EQ(kind == 2 ? e.OggOptions : e.LameOptions, c.options);
    }
    // Loaded again from what OK stored, the dialog shows the same choice.
    const std::string rate = kind == 3 ? rowText(d.cmbAcmRate) : "";
    class corvane::frmEncSet2& again = reload();
    EXPECT_EQ(again.cmbEncInst->currentData().toInt(), kind);
    // The settings file keeps no blanks around a value.
    if (kind == 1) {
      corvane::LamePanel stored = lame;
      // OK stored no bit_rate for a missing row, so the reload lands on row 0.
      if (stored.bitRate < 0) stored.bitRate = 0;  // no row stored: the first
      stored.classic = corvane::Trimmed(stored.classic);
      EXPECT_EQ(again.lamePanel(), stored);
      // The reloaded panel must build the same options the engine got at OK, so a later start
      // encodes as this one did.
      EXPECT_EQ(corvane::BuildLameOptions(again.lamePanel()), e.LameOptions);
    } else if (kind == 2) {
      corvane::OggPanel stored = ogg;
      stored.classic = corvane::Trimmed(stored.classic);
      EXPECT_EQ(again.oggPanel(), stored);
      EXPECT_EQ(corvane::BuildOggOptions(again.oggPanel()), e.OggOptions);
    } else {
      EXPECT_EQ(rowText(again.cmbAcmRate), rate);
    }
  }
}

TEST_F(EncSetTest, LongClassicTextsSurviveWhole) {
  // Both texts are over 200 characters and quoted. They are set on one dialog that stays usable
  // after its first OK.
  const std::string lame = "--tt \"" + std::string(200, 'l') + "\"";
  const std::string ogg = "-c \"comment=" + std::string(200, 'o') + "\"";
  class corvane::frmEncSet2& d = dialog();
  d.cmbExeType->setCurrentIndex(2);
  d.txtCmdLine->setText(QString::fromStdString(lame));
  d.cmdOK->click();
  d.cmbEncInst->setCurrentIndex(1);
  d.cmbOggExeType->setCurrentIndex(2);
  d.txtOggCmdLine->setText(QString::fromStdString(ogg));
  d.cmdOK->click();
  const std::string file = corvane::app().SettingsFile;
  // The stored commands equal the typed texts exactly, quotes and length kept.
  EXPECT_EQ(corvane::ReadIniValue("lame_exe_options", "options_command", file), lame);
  EXPECT_EQ(corvane::ReadIniValue("ogg_exe_options", "options_command", file), ogg);
  class corvane::frmEncSet2& again = reload();
  EXPECT_EQ(again.txtOggCmdLine->text().toStdString(), ogg);
  again.cmbEncInst->setCurrentIndex(0);
  EXPECT_EQ(again.txtCmdLine->text().toStdString(), lame);
}

// A classic option text enclosed in quotes reads back as typed: in the
// options the next start gives the encoder and in the dialog's next load.
TEST_F(EncSetTest, ClassicTextsInQuotesReadBackAsTyped) {
  const std::string lame = "\"--tt\" \"Live Set\"";
  const std::string ogg = "'-c' 'comment=x'";
  class corvane::frmEncSet2& d = dialog();
  d.cmbExeType->setCurrentIndex(2);
  // The blanks around the text are trimmed, while the quotes inside it stay.
  d.txtCmdLine->setText(QString::fromStdString("  " + lame + " "));
  d.cmdOK->click();
  // Re-reading the settings gives the options a later start would hand the encoder. The quotes
  // survive the settings reader too.
  window().loadSettings();
  EXPECT_EQ(encoder().EncoderOptions, lame);
  d.cmbEncInst->setCurrentIndex(1);
  d.cmbOggExeType->setCurrentIndex(2);
  d.txtOggCmdLine->setText(QString::fromStdString(ogg));
  d.cmdOK->click();
  window().loadSettings();
  EXPECT_EQ(encoder().EncoderOptions, ogg);
  class corvane::frmEncSet2& again = reload();
  EXPECT_EQ(again.txtOggCmdLine->text().toStdString(), ogg);
  again.cmbEncInst->setCurrentIndex(0);
  EXPECT_EQ(again.txtCmdLine->text().toStdString(), lame);
}

TEST_F(EncSetTest, CodecOkWithTheWrappedFormat) {
  class corvane::frmEncSet2& d = dialog();
  d.cmbEncInst->setCurrentIndex(2);
  // Row 1 of the extension list is the wrapped format: .wav output, not taggable, stored as
  // wav_ext=1.
  d.cmbExtenson->setCurrentIndex(1);
  d.cmdOK->click();
  EXPECT_EQ(encoder().OutputExt, ".wav");
  EXPECT_FALSE(encoder().OutputTaggable);
  EXPECT_EQ(corvane::ReadIniValue("acm_options", "wav_ext", corvane::app().SettingsFile), "1");
}

// The low-rate edition of the codec stays the codec's edition, whatever a
// console encoder's confirmation did in between.
TEST_F(EncSetTest, LowRateCodecAfterAConsoleConfirmation) {
  window();
  useLowRateCodec();
  class corvane::frmEncSet2& d = dialog();
  // The low-rate edition is named on its row, with two blanks before the parenthesis.
  EXPECT_EQ(d.cmbEncInst->itemText(2).toStdString(),
            "Fraunhofer IIS MPEG Layer-3 Codec  (Low Rates only)");
  EXPECT_FALSE(encoder().AcmLowRatesOnly) << "the codec is not the engine's encoder yet";
  d.cmdOK->click();  // LAME
  EXPECT_FALSE(encoder().AcmLowRatesOnly);

  d.cmbEncInst->setCurrentIndex(2);
  EXPECT_EQ(d.cmbAcmRate->currentIndex(), -1) << "no format holds 44";
  EXPECT_FALSE(d.cmdOK->isEnabled()) << "no format chosen";
  d.cmbAcmRate->setCurrentIndex(1);
  EXPECT_TRUE(d.cmdOK->isEnabled());
  d.cmdOK->click();
  // The low-rate edition is stored with is_PRO=0, whereas the full codec in the OK cases stores 1.
  // Its input rate comes from row 1, "32 kBit/s, 22,050 Hz, Mono".
  EXPECT_EQ(corvane::ReadIniValue("acm_options", "is_PRO", corvane::app().SettingsFile), "0");
  EXPECT_TRUE(encoder().AcmLowRatesOnly);
  EXPECT_EQ(encoder().AcmInputRate, "22,050");

  // A load while the codec is the engine's encoder takes the edition at once.
  encoder().AcmLowRatesOnly = false;
  // enc_type is now 3, so this load sets the flag again from the driver found.
  reload();
  EXPECT_TRUE(encoder().AcmLowRatesOnly);
}

// Cancel, Esc and the close box each leave the engine's encoder as it was.
TEST_F(EncSetTest, CancelAfterChoosingOggKeepsEncodingWithLame) {
  // Esc is sent as a key press straight to the dialog. The close box is the widget's close().
  const std::vector<std::pair<const char*, std::function<void(QWidget&)>>> ways = {
      {"Cancel", [](QWidget& w) { static_cast<class corvane::frmEncSet2&>(w).cmdCancel->click(); }},
      {"Esc",
       [](QWidget& w) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QCoreApplication::sendEvent(&w, &esc);
       }},
      {"close box", [](QWidget& w) { w.close(); }},
  };
  // LAME is confirmed beforehand; each way of leaving must bring it back.
  lameOfAnEarlierStart();
  const std::string wave = testsupport::writeToneWav(root() + "tone.wav", 1.0);
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    // The output folder is emptied so each round lists only its own file.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    prompter->answerModal([leave = leave](QWidget& w) {
      auto& d = static_cast<class corvane::frmEncSet2&>(w);
      // Setting the index already current emits no change signal. Passing through row 0 makes row
      // 1 a real change in every round.
      d.cmbEncInst->setCurrentIndex(0);  // a cancelled dialog still shows the Ogg row
      d.cmbEncInst->setCurrentIndex(1);
      EXPECT_EQ(encoder().EncoderExe, "oggenc");
      leave(w);
    });
    // This shows the dialog modally through the service, and prompter runs the handler on it.
    window().mnuSetEnc_Click();
    // Pending DeferredDelete events are delivered now, so a dialog scheduled for deletion with
    // deleteLater is gone before the checks and the next round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(encoder().EncoderExe, "lame");
    startFileRun({wave});
    ASSERT_TRUE(runFinished());
    // The run after leaving writes tone.mp3, so lame encoded it, not oggenc.
    EXPECT_EQ(testsupport::filesIn(out), std::vector<std::string>{"tone.mp3"});
  }
  EXPECT_FALSE(corvane::frmEncSet2Loaded()) << "the close box unloads the dialog";
}

// A hand-over while the dialog is open waits until it closes; the run then
// encodes with the encoder confirmed last: the one confirmed before the dialog
// opened after a Cancel, the Ogg encoder after OK on its row. The encoder
// names its output itself, so a file of the user's beside the source stays.
TEST_F(EncSetTest, AHandOverWhileTheDialogIsOpenWaitsForTheEncoderConfirmed) {
  lameOfAnEarlierStart();
  const std::string src = root() + "src/";
  std::filesystem::create_directories(src);
  const std::string wave = testsupport::writeToneWav(src + "b.wav", 1.0);
  // Written beside the source; the check at the end shows the encode leaves it as it was.
  testsupport::writeFile(src + "b.ogg", "the user's own");
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    prompter->answerModal([&](QWidget& w) {
      auto& d = static_cast<class corvane::frmEncSet2&>(w);
      d.cmbEncInst->setCurrentIndex(1);  // the Ogg row
      // The hand-over and collectIt happen while the modal dialog is open. The file must wait, and
      // no run may start until the dialog closes.
      ASSERT_TRUE(corvane::appendHandOver(wave));
      window().collectIt();
      EXPECT_TRUE(corvane::handOverWaits());
      EXPECT_FALSE(corvane::rest().busy(corvane::Rest::Work::Run));
      (ok ? d.cmdOK : d.cmdCancel)->click();
    });
    // This goes through the menu action, not the click handler, as a user would.
    window().mnuSetEnc->trigger();
    // The round ends only when the hand-over has been taken, the run has ended and the window
    // shows the finished text.
    ASSERT_TRUE(testsupport::spinUntil([] {
      return !corvane::handOverWaits() && !corvane::rest().busy(corvane::Rest::Work::Run) &&
             corvane::frmEncoder().lbFileTotal->text() == " Ripping/Encoding FINISHED";
    }));
    // After OK the run uses Ogg; after Cancel it uses the LAME confirmed before the dialog opened.
    EXPECT_EQ(testsupport::filesIn(out), std::vector<std::string>{ok ? "b.ogg" : "b.mp3"});
    EXPECT_EQ(readFile(src + "b.ogg"), "the user's own");
  }
}

// The codec row chosen, Esc, "Set Encoder" again and OK: the codec row still
// shows, so OK stores and uses the format tag of its list, which the Esc had
// taken back from the engine; the codec then encodes.
TEST_F(EncSetTest, OkAfterACancelWithTheCodecShownStoresItsFormatTag) {
  lameOfAnEarlierStart();
  // The tag the engine holds for LAME, before any codec row is chosen.
  const int before = encoder().AcmFormatTagIndex;
  int tag = 0;
  prompter->answerModal([&tag](QWidget& w) {
    auto& d = static_cast<class corvane::frmEncSet2&>(w);
    d.cmbEncInst->setCurrentIndex(2);
    // Choosing the codec row puts its list's tag into the engine at once.
    tag = encoder().AcmFormatTagIndex;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &esc);
  });
  window().mnuSetEnc_Click();
  ASSERT_NE(tag, before);
  EXPECT_EQ(encoder().AcmFormatTagIndex, before) << "Esc gives the engine its tag back";
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmEncSet2&>(w);
    // The dialog is not rebuilt between showings, so the codec row is still current.
    EXPECT_EQ(d.cmbEncInst->currentIndex(), 2);
    d.cmdOK->click();
  });
  window().mnuSetEnc_Click();
  EXPECT_EQ(corvane::ReadIniValue("acm_options", "type", corvane::app().SettingsFile),
            std::to_string(tag));
  // OK stores the list's tag and gives it to the engine, so the codec encodes the next file as
  // tone.mp3.
  EXPECT_EQ(encoder().AcmFormatTagIndex, tag);
  startFileRun({testsupport::writeToneWav(root() + "tone.wav", 1.0)});
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(testsupport::filesIn(out), std::vector<std::string>{"tone.mp3"});
}

TEST_F(EncSetTest, CancelKeepsTheEditsForTheNextShowing) {
  // encoderChosen leaves a settings file with only enc_disp in it. The final check expects exactly
  // that content, CRLF line ends included.
  encoderChosen();
  corvane::EncoderSettings service;
  corvane::setEncoderSettingsDialog(&service);
  window();
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmEncSet2&>(w);
    // Bit row 5 is "80 kps", which the second showing must still show.
    d.cmbLameBit->setCurrentIndex(5);
    d.cmdCancel->click();
  });
  window().mnuSetEnc_Click();
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmEncSet2&>(w);
    EXPECT_EQ(rowText(d.cmbLameBit), "80 kps MP3 Encoding");
    d.cmdCancel->click();
  });
  window().mnuSetEnc_Click();
  EXPECT_EQ(readFile(corvane::app().SettingsFile), "[options]\r\nenc_disp=LAME 128 kbit/s\r\n")
      << "Cancel stores nothing";
}

TEST_F(EncSetTest, CancelAfterChoosingALowerRateFormat) {
  // The codec is confirmed with rate=1. Calling dialog() loads it now, setting format index 1
  // before it is shown.
  writeSettings({"[options]", "enc_type=3", "enc_list=2", "enc_disp=x", "[acm_options]", "rate=1"});
  corvane::EncoderSettings service;
  corvane::setEncoderSettingsDialog(&service);
  window();
  dialog();
  ASSERT_EQ(encoder().AcmFormatIndex, 1);
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmEncSet2&>(w);
    // The format index changes at once; Cancel must restore the value it had when the dialog
    // opened.
    d.cmbAcmRate->setCurrentIndex(d.cmbAcmRate->findText("22,050", Qt::MatchContains));
    EXPECT_NE(encoder().AcmFormatIndex, 1);
    EXPECT_TRUE(shown(d.lblACMWarn));
    d.cmdCancel->click();
  });
  window().mnuSetEnc_Click();
  EXPECT_EQ(encoder().AcmFormatIndex, 1);
}

TEST_F(EncSetTest, ExeHelpShowsWhatTheEncoderWrites) {
  // The stub writes to both output streams and then sleeps half a second, keeping the help running
  // while events are handled.
  stub("lame", "echo 'usage: lame [options]'\necho 'to standard error' >&2\nsleep 0.5");
  class corvane::frmEncSet2& d = dialog();
  bool okDuringHelp = true, helpDuringHelp = true;
  // A zero-delay timer fires only once events are processed, which happens inside the help click
  // while the encoder runs.
  QTimer::singleShot(0, &d, [&] {  // runs once events do: while the help runs
    okDuringHelp = d.cmdOK->isEnabled();
    helpDuringHelp = d.cmdExehelp->isEnabled();
  });
  prompter->answerModal([](QWidget& w) {
    // The help window is the shared encoder output window, titled after the executable.
    EXPECT_EQ(w.objectName().toStdString(), "frmLame");
    EXPECT_EQ(w.windowTitle().toStdString(), "lame Encoder output");
    const std::string shownText = corvane::frmLame().txtLame->toPlainText().toStdString();
    EXPECT_NE(shownText.find("usage: lame [options]"), std::string::npos) << shownText;
    EXPECT_NE(shownText.find("to standard error"), std::string::npos) << shownText;
    w.close();
  });
  d.cmdExehelp->click();
  EXPECT_FALSE(okDuringHelp) << "the buttons wait while the help runs";
  EXPECT_FALSE(helpDuringHelp);
  // Both buttons are enabled again once the help has returned.
  EXPECT_TRUE(d.cmdOK->isEnabled());
  EXPECT_TRUE(d.cmdExehelp->isEnabled());
}

// After a Cancel the dialog still shows the Ogg panel while the engine has
// lame back: that panel's help is oggenc's all the same.
TEST_F(EncSetTest, ExeHelpOfAPanelShownAgainAfterCancel) {
  encoderChosen();
  // The help of the Ogg panel must run this stub even while the engine holds lame.
  stub("oggenc", "echo 'oggenc help'");
  corvane::EncoderSettings service;
  corvane::setEncoderSettingsDialog(&service);
  window();
  // The handlers are taken in the order modal windows appear: this dialog, then on the next
  // showing the dialog again and the output window its help opens.
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmEncSet2&>(w);
    d.cmbEncInst->setCurrentIndex(1);
    d.cmbOggExeType->setCurrentIndex(2);
    d.cmdCancel->click();
  });
  window().mnuSetEnc_Click();
  // Cancel gave the engine lame back while the dialog kept the Ogg classic panel.
  ASSERT_EQ(encoder().EncoderExe, "lame");
  prompter->answerModal([](QWidget& w) {
    auto& d = static_cast<class corvane::frmEncSet2&>(w);
    d.cmdOggExehelp->click();
    d.cmdCancel->click();
  });
  prompter->answerModal([](QWidget& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "oggenc Encoder output");
    // The window shows only what oggenc printed.
    EXPECT_EQ(corvane::frmLame().txtLame->toPlainText().toStdString(), "oggenc help\n");
    w.close();
  });
  window().mnuSetEnc_Click();
}

// The encoder's output window left open by a failed encode: Exe Help shows
// it again, modally, so that nothing behind it (Exe Help itself) can be
// pressed while it is open.
TEST_F(EncSetTest, ExeHelpShowsTheOutputWindowModallyWhenAFailedEncodeLeftItOpen) {
  stub("lame", "echo 'usage: lame [options]'");
  class corvane::frmEncSet2& d = dialog();
  d.show();
  // The window is shown without being modal first, as a failed encode leaves it.
  corvane::frmLame().show();  // as a failed encode leaves it
  // Without prompter the window's own modal loop runs, so the modality itself is checked.
  prompter.reset();           // the real modal window
  testsupport::ModalBoxes boxes;
  bool modal = false;
  boxes.then([&](QWidget& w) {
    // The help window must be the application's active modal widget and itself modal.
    modal = QApplication::activeModalWidget() == &w && w.isModal();
    w.close();
  });
  // Only against a hang: the window that never became modal is closed.
  QTimer::singleShot(30000, &corvane::frmLame(), [] { corvane::frmLame().close(); });
  d.cmdExehelp->click();
  EXPECT_TRUE(modal);
  // Exactly one modal window appeared: the help reused the open output window instead of opening
  // another.
  EXPECT_EQ(boxes.seen(), std::vector<std::string>{"lame Encoder output"});
}

TEST_F(EncSetTest, ExeHelpWithoutTheEncoderStillOpensTheWindow) {
  class corvane::frmEncSet2& d = dialog();
  d.cmbEncInst->setCurrentIndex(1);
  d.cmbOggExeType->setCurrentIndex(2);
  // The PATH is saved so it can be restored after the click.
  const std::string path = getenv("PATH");
  setenv("PATH", root().c_str(), 1);  // no oggenc anywhere
  corvane::frmLame().txtLame->setPlainText("before");
  prompter->answerModal([](QWidget& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "oggenc Encoder output");
    // No encoder ran, so the window opens with the text it had before.
    EXPECT_EQ(corvane::frmLame().txtLame->toPlainText().toStdString(), "before");
    w.hide();
  });
  d.cmdOggExehelp->click();
  // PATH is restored before the test ends.
  setenv("PATH", path.c_str(), 1);
}

TEST_F(EncSetTest, LinksOpenTheEncoderPageAndTheHomePage) {
  // The launcher records each launch instead of opening anything; the list is cleared so only this
  // test's launches are compared.
  platform::launchRecords().clear();
  class corvane::frmEncSet2& d = dialog();
  d.cmdLinkEnc->click();
  d.cmdLinkQuillmoor->click();
  // The encoder link opens a shipped page as a document; the other link opens the home page
  // address.
  const std::vector<platform::LaunchRecord> expected = {
      {"document", {platform::ShippedFile("enclink.htm")}},
      {"page", {corvane::HomePageAddress()}},
  };
  EXPECT_EQ(platform::launchRecords(), expected);
  const std::string page = readFile(platform::ShippedFile("enclink.htm"));
  // The shipped page must mention vorbis-tools.
  EXPECT_NE(page.find("vorbis-tools"), std::string::npos);
}

// Every caption of every panel and mode can be read whole.
TEST_F(EncSetTest, EveryPanelShowsItsTexts) {
  window();
  class corvane::frmEncSet2& d = dialog();
  // The dialog is shown so the screenshots have something drawn.
  d.show();
  // Every visible label and button must have its caption drawn whole in a screenshot of the
  // dialog.
  auto expectTextsShown = [&](const char* view) {
    SCOPED_TRACE(view);
    for (QWidget* control : d.findChildren<QWidget*>()) {
      const bool captioned = qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control);
      if (!captioned || !control->isVisible()) continue;
      EXPECT_TRUE(testsupport::shotShowsText(d, *control)) << control->objectName().toStdString();
    }
  };
  // Each of the three LAME modes shows other frames, so each is checked.
  for (int mode = 0; mode < 3; ++mode) {
    d.cmbExeType->setCurrentIndex(mode);
    expectTextsShown("LAME");
  }
  d.cmbEncInst->setCurrentIndex(1);
  for (int mode = 0; mode < 3; ++mode) {
    d.cmbOggExeType->setCurrentIndex(mode);
    expectTextsShown("Ogg Vorbis");
  }
  d.cmbEncInst->setCurrentIndex(2);
  // A 22,050 Hz row shows the warning label, so its text is checked as well.
  d.cmbAcmRate->setCurrentIndex(d.cmbAcmRate->findText("22,050", Qt::MatchContains));
  expectTextsShown("codec");
  // Ogg marked absent before the reload gives its row the notice panel.
  encoder().OggExePresent = false;
  class corvane::frmEncSet2& notice = reload();
  notice.show();
  notice.cmbEncInst->setCurrentIndex(1);
  // isVisible is used here because the dialog is on screen.
  ASSERT_TRUE(notice.Frame1[3]->isVisible());
  for (QLabel* label : notice.Label15)
    EXPECT_TRUE(testsupport::shotShowsText(notice, *label)) << label->objectName().toStdString();
  EXPECT_TRUE(testsupport::shotShowsText(notice, *notice.cmdLinkEnc));
  EXPECT_TRUE(testsupport::shotShowsText(notice, *notice.cmdLinkQuillmoor));
  notice.hide();
}

TEST_F(EncSetTest, ToolTipsLoadTheDialogHidden) {
  // tool_tips=1 is stored along with an encoder display text.
  writeSettings({"[options]", "enc_disp=x", "tool_tips=1"});
  corvane::EncoderSettings service;
  corvane::setEncoderSettingsDialog(&service);
  window().initForm();
  // initForm loads the dialog without showing it.
  EXPECT_TRUE(corvane::frmEncSet2Loaded());
  EXPECT_FALSE(corvane::frmEncSet2().isVisible());
  window().removeToolTips();
}

}  // namespace
