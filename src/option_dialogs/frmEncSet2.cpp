/*
 * The encoder settings dialog, kept as one instance that loadedDialog tracks and the frmEncSet2()
 * accessor builds on demand. The constructor builds every control and then runs Form_Load.
 * Form_Load fills the lists, probes the ACM codec and picks the stored encoder row. Picking an
 * encoder row runs loadLame, loadOgg or loadCodec, which restore that panel's stored options
 * through setRow and setCheck; these run a control's handler only when its value really moves.
 * showEvent records four EncoderState fields that choosing a panel changes, and Cancel or the
 * close box put them back. OK instead writes every key in one IniWrites batch, updates
 * EncoderState and forgets that record.
 */
#include "option_dialogs/frmEncSet2.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <vector>

#include "common/placed.h"
#include "common/settings.h"
#include "common/shell.h"
#include "common/state.h"
#include "engine/console_encoder.h"
#include "engine/frmEncoder.h"
#include "engine/frmLame.h"
#include "engine/settings_values.h"
#include "option_dialogs/controls.h"
#include "option_dialogs/placement.h"
#include "platform/acm.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/prompter.h"

namespace corvane {
namespace {

// The QPointer becomes null when the dialog is deleted (WA_DeleteOnClose), so the next
// frmEncSet2() call builds a fresh one.
QPointer<class frmEncSet2>& loadedDialog() {
  static QPointer<class frmEncSet2> dialog;
  return dialog;
}

// The encoder kinds, as the encoder list's item data and "enc_type" hold them.
constexpr int kNotInstalled = 0;
constexpr int kLame = 1;
constexpr int kOgg = 2;
constexpr int kCodec = 3;

// The panels of Frame1.
constexpr int kNoticePanel = 3;

// The names and texts of a classic-mode frame's controls.
struct ClassicNames {
  const char* programLabel;
  const char* program;  // "<lame> <"
  const char* textBox;
  const char* filesLabel;
  // The LAME frame passes 1 and 0, the Ogg frame 3 and 2. buildControls stores each label into
  // Label5 at that same index, so the object name matches the array slot.
  int notNeededIndex;  // of Label5
  const char* notNeeded;
  int seeUsageIndex;  // of Label5
};

struct ClassicFrame {
  QLabel* program;
  QLineEdit* text;
  QLabel* files;
  QLabel* notNeeded;
  QLabel* seeUsage;
};

// The controls of a classic-mode frame: the option line between the program
// and its files, and two notes below it.
ClassicFrame fillClassicFrame(QFrame* frame, const ClassicNames& names) {
  ClassicFrame c;
  c.program = makeLabel(frame, names.programLabel, names.program, QRect(0, 4, 86, 20));
  c.text = placed<QLineEdit>(frame, names.textBox, QRect(88, 2, 192, 24));
  c.files = makeLabel(frame, names.filesLabel, "> <inputfile> <outputfile>", QRect(284, 4, 200, 20));
  c.notNeeded = makeLabel(frame, indexed("Label5", names.notNeededIndex), names.notNeeded,
                          QRect(0, 32, 484, 20));
  c.seeUsage = makeLabel(frame, indexed("Label5", names.seeUsageIndex),
                         "See usage file or press Exe Help to get switches to add, Do not include "
                         "any file path's.",
                         QRect(0, 54, 484, 40));
  c.seeUsage->setWordWrap(true);
  return c;
}

// Fills a list with rows whose item data is 0 unless `data` gives it.
void fill(QComboBox* list, const std::vector<std::string>& rows,
          const std::vector<int>& data = {}) {
  // Rows beyond `data` get 0. Only the two bit-rate lists are given data, so each rate row's item
  // data is its rate.
  for (size_t i = 0; i < rows.size(); ++i)
    list->addItem(QString::fromStdString(rows[i]), i < data.size() ? data[i] : 0);
}

std::vector<int> rateData(bool leadingNone) {
  std::vector<int> data;
  // The leading 0 belongs to the Ogg list's "No average rate set" row, which keeps each rate row's
  // data in line with its text.
  if (leadingNone) data.push_back(0);
  for (int row = 0; row < 14; ++row) data.push_back(RateOfRow(row));
  return data;
}

// The text of a list's chosen row.
std::string chosenText(const QComboBox* list) { return list->currentText().toStdString(); }

}  // namespace

frmEncSet2::frmEncSet2() {
  // Registered first, because the accessor runs `new` and then returns `*loadedDialog()`.
  // Form_Load already runs inside this constructor.
  loadedDialog() = this;
  setObjectName("frmEncSet2");
  setWindowTitle("Encoder Setup ");
  // A fixed tool window with a close box only, kept off the task bar.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // A close deletes the dialog. OK and Cancel only hide it, so its controls keep their state for
  // the next show.
  setAttribute(Qt::WA_DeleteOnClose);
  buildControls();
  setFixedSize(520, 372);
  Form_Load();
}

frmEncSet2::~frmEncSet2() {
  if (loadedDialog() == this) loadedDialog() = nullptr;
}

void frmEncSet2::buildControls() {
  frmOpts[4] = makeFrame(this, indexed("frmOpts", 4), QRect(8, 8, 504, 318));
  frmOpts[4]->setFrameShape(QFrame::StyledPanel);
  QFrame* opts = frmOpts[4];
  cmbEncInst = makeList(opts, "cmbEncInst", QRect(10, 10, 484, 26));
  // The four panels share one rectangle; showPanel makes exactly one of them visible.
  for (int i = 0; i < 4; ++i) Frame1[i] = makeFrame(opts, indexed("Frame1", i), QRect(10, 46, 484, 264));

  // The LAME panel.
  QFrame* lame = Frame1[0];
  cmbExeType = makeList(lame, "cmbExeType", QRect(0, 0, 270, 26));
  // Each panel's three mode frames overlap here. The mode list's handler shows the one frame that
  // belongs to the chosen mode.
  const QRect modeFrame(0, 32, 484, 124);
  Frame2 = makeFrame(lame, "Frame2", modeFrame);
  Label3[1] = makeLabel(Frame2, indexed("Label3", 1), "Encoding Bit Rate", QRect(0, 0, 220, 20));
  cmbLameBit = makeList(Frame2, "cmbLameBit", QRect(0, 22, 220, 26));
  Frame5 = makeFrame(lame, "Frame5", modeFrame);
  Label3[2] = makeLabel(Frame5, indexed("Label3", 2), "Quality", QRect(0, 0, 130, 20));
  cmbLameQual = makeList(Frame5, "cmbLameQual", QRect(0, 22, 130, 26));
  Label2[4] = makeLabel(Frame5, indexed("Label2", 4), "Min Rate", QRect(140, 0, 135, 20));
  cmbLameVbrBit[0] = makeList(Frame5, indexed("cmbLameVbrBit", 0), QRect(140, 22, 135, 26));
  Label2[5] = makeLabel(Frame5, indexed("Label2", 5), "Max Rate", QRect(285, 0, 135, 20));
  cmbLameVbrBit[1] = makeList(Frame5, indexed("cmbLameVbrBit", 1), QRect(285, 22, 135, 26));
  Frame3 = makeFrame(lame, "Frame3", modeFrame);
  const ClassicFrame lameClassic =
      fillClassicFrame(Frame3, {"lblDisplExe", "<lame> <", "txtCmdLine", "Label1", 1,
                                "Settings here not required if CBR or VBR mode used", 0});
  lblDisplExe = lameClassic.program;
  txtCmdLine = lameClassic.text;
  Label1 = lameClassic.files;
  Label5[1] = lameClassic.notNeeded;
  Label5[0] = lameClassic.seeUsage;
  cmbLameSterModes = makeList(lame, "cmbLameSterModes", QRect(0, 162, 150, 26));
  chkLameCheckSum = makeCheck(lame, "chkLameCheckSum", "Checksums", QRect(0, 196, 120, 22));
  chkLameHQ = makeCheck(lame, "chkLameHQ", "High Quality", QRect(126, 196, 130, 22));
  chkLameFastEnc = makeCheck(lame, "chkLameFastEnc", "Fast Enc", QRect(262, 196, 120, 22));
  Picture5 = makeFrame(lame, "Picture5", QRect(0, 230, 110, 30));
  cmdExtDef = makeButton(Picture5, "cmdExtDef", "Defaults", QRect(0, 0, 110, 30));
  Picture4 = makeFrame(lame, "Picture4", QRect(120, 230, 110, 30));
  cmdExehelp = makeButton(Picture4, "cmdExehelp", "Exe Help", QRect(0, 0, 110, 30));

  // The Ogg Vorbis panel.
  QFrame* ogg = Frame1[1];
  Label8 = makeLabel(ogg, "Label8", "Settings method", QRect(0, 4, 120, 20));
  cmbOggExeType = makeList(ogg, "cmbOggExeType", QRect(122, 0, 362, 26));
  FrameOgg2 = makeFrame(ogg, "FrameOgg2", modeFrame);
  Label3[3] = makeLabel(FrameOgg2, indexed("Label3", 3), "Quality", QRect(0, 0, 200, 20));
  cmbOggQual = makeList(FrameOgg2, "cmbOggQual", QRect(0, 22, 200, 26));
  FrameOgg4 = makeFrame(ogg, "FrameOgg4", modeFrame);
  Label3[0] = makeLabel(FrameOgg4, indexed("Label3", 0), "Encoding Bit Rate", QRect(0, 0, 205, 20));
  cmbOggBit = makeList(FrameOgg4, "cmbOggBit", QRect(0, 22, 205, 26));
  Label2[0] = makeLabel(FrameOgg4, indexed("Label2", 0), "Max Rate (net streaming)",
                        QRect(215, 0, 269, 20));
  cmbOggVbrBit = makeList(FrameOgg4, "cmbOggVbrBit", QRect(215, 22, 205, 26));
  FrameOgg3 = makeFrame(ogg, "FrameOgg3", modeFrame);
  const ClassicFrame oggClassic = fillClassicFrame(
      FrameOgg3, {"Label7", "<oggenc> <", "txtOggCmdLine", "Label6", 3,
                  "Settings here not required if quality and control  settings used.", 2});
  Label7 = oggClassic.program;
  txtOggCmdLine = oggClassic.text;
  Label6 = oggClassic.files;
  Label5[3] = oggClassic.notNeeded;
  Label5[2] = oggClassic.seeUsage;
  // The Ogg help button lies inside the classic frame, so it can be seen only in Ogg classic mode.
  // The LAME help button sits on the panel itself.
  Picture2 = makeFrame(FrameOgg3, "Picture2", QRect(0, 94, 110, 30));
  cmdOggExehelp = makeButton(Picture2, "cmdOggExehelp", "Exe Help", QRect(0, 0, 110, 30));
  cmbOggSterModes = makeList(ogg, "cmbOggSterModes", QRect(0, 162, 150, 26));
  Picture3 = makeFrame(ogg, "Picture3", QRect(0, 230, 110, 30));
  cmdOggExtDef = makeButton(Picture3, "cmdOggExtDef", "Defaults", QRect(0, 0, 110, 30));

  // The codec panel.
  QFrame* codec = Frame1[2];
  Label4[2] = makeLabel(codec, indexed("Label4", 2),
                        "Encoding Bit Rate (kBit/s), Wave input rate (Hz), Channel mode",
                        QRect(0, 0, 484, 20));
  cmbAcmRate = makeList(codec, "cmbAcmRate", QRect(0, 22, 340, 26));
  Label4[0] = makeLabel(codec, indexed("Label4", 0), "Wave wrap", QRect(0, 58, 200, 20));
  cmbExtenson = makeList(codec, "cmbExtenson", QRect(0, 80, 260, 26));
  lblACMWarn = makeLabel(codec, "lblACMWarn",
                         "Select 44,100hz Stereo input for Encoding CD Tracks if available",
                         QRect(0, 116, 484, 40));
  lblACMWarn->setWordWrap(true);
  // Hidden until cmbAcmRate_Click judges the chosen format.
  lblACMWarn->hide();

  // The notice panel.
  QFrame* notice = Frame1[kNoticePanel];
  Label15[0] = makeLabel(notice, indexed("Label15", 0), "Selected Encoder Not Installed",
                         QRect(0, 0, 484, 22));
  QFont bold = Label15[0]->font();
  bold.setBold(true);
  Label15[0]->setFont(bold);
  Label15[2] = makeLabel(notice, indexed("Label15", 2),
                         "To use ACM Fraunhofer codec it must be installed to Windows already",
                         QRect(0, 28, 484, 40));
  Label15[2]->setWordWrap(true);
  Label15[3] = makeLabel(notice, indexed("Label15", 3), "", QRect(0, 72, 484, 66));
  Label15[3]->setWordWrap(true);
  Label15[4] = makeLabel(notice, indexed("Label15", 4), "View enclink.htm to source encoders >>>",
                         QRect(0, 154, 310, 22));
  Label15[1] = makeLabel(notice, indexed("Label15", 1),
                         "For assistance visit Quillmoor Web site >>>", QRect(0, 188, 310, 22));
  Picture1 = makeFrame(notice, "Picture1", QRect(314, 150, 170, 64));
  cmdLinkEnc = makeButton(Picture1, "cmdLinkEnc", "Show Encoders page", QRect(0, 0, 170, 30));
  cmdLinkQuillmoor =
      makeButton(Picture1, "cmdLinkQuillmoor", "To Quillmoor Web site", QRect(0, 34, 170, 30));

  // The notice panel, Frame2 and FrameOgg2 stay visible. With no encoder row chosen, the notice
  // therefore shows first.
  for (int i = 0; i < 3; ++i) Frame1[i]->hide();
  Frame5->hide();
  Frame3->hide();
  FrameOgg4->hide();
  FrameOgg3->hide();

  cmdOK = makeButton(this, "cmdOK", "OK", QRect(336, 334, 84, 30));
  cmdCancel = makeButton(this, "cmdCancel", "Cancel", QRect(428, 334, 84, 30));

  // cmbEncInst is among these lists. rowChosen dispatches by pointer, and lists with no handler
  // are ignored. Of the check boxes, only the two that exclude each other are connected.
  for (QComboBox* list : findChildren<QComboBox*>())
    connect(list, &QComboBox::currentIndexChanged, this, [this, list] { rowChosen(list); });
  for (QCheckBox* box : {chkLameFastEnc, chkLameHQ})
    connect(box, &QCheckBox::toggled, this, [this, box] { valueChanged(box); });
  connect(cmdExehelp, &QPushButton::clicked, this, &frmEncSet2::cmdExehelp_Click);
  connect(cmdOggExehelp, &QPushButton::clicked, this, &frmEncSet2::cmdOggExehelp_Click);
  connect(cmdExtDef, &QPushButton::clicked, this, &frmEncSet2::cmdExtDef_Click);
  connect(cmdOggExtDef, &QPushButton::clicked, this, &frmEncSet2::cmdOggExtDef_Click);
  connect(cmdLinkEnc, &QPushButton::clicked, this, &frmEncSet2::cmdLinkEnc_Click);
  connect(cmdLinkQuillmoor, &QPushButton::clicked, this, &frmEncSet2::cmdLinkQuillmoor_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmEncSet2::cmdCancel_Click);
  connect(cmdOK, &QPushButton::clicked, this, &frmEncSet2::cmdOK_Click);
}

void frmEncSet2::Form_Load() {
  EncoderState& e = encoder();
  Label15[3]->setText(QString::fromStdString(
      "Install the LAME or Oggenc encoder from your distribution (the packages lame and "
      "vorbis-tools), or put it in the program folder: " +
      app().AppFolder));

  // Every option list gets its rows but no chosen row: the stored options of
  // the encoder chosen below choose them.
  struct Rows {
    QComboBox* list;
    std::vector<std::string> texts;
    std::vector<int> data;
  };
  const Rows lists[] = {
      {cmbLameBit, LameBitRows(), rateData(false)},
      {cmbLameVbrBit[0], LameVbrRows(0), {}},
      {cmbLameVbrBit[1], LameVbrRows(1), {}},
      {cmbLameQual, LameQualityRows(), {}},
      {cmbExtenson, ExtensionRows(), {}},
      {cmbExeType, LameModeRows(), {}},
      {cmbLameSterModes, LameStereoRows(), {}},
      {cmbOggBit, OggBitRows(), rateData(true)},
      {cmbOggVbrBit, OggMaxRows(), {}},
      {cmbOggQual, OggQualityRows(), {}},
      {cmbOggExeType, OggModeRows(), {}},
      {cmbOggSterModes, OggStereoRows(), {}},
  };
  // Blocked because the first addItem on an empty combo box makes row 0 current and would run the
  // handlers. setCurrentIndex(-1) then undoes that choice.
  for (const Rows& rows : lists) {
    const QSignalBlocker quiet(rows.list);
    fill(rows.list, rows.texts, rows.data);
    rows.list->setCurrentIndex(-1);
  }

  {
    // The encoder list always gets three rows in a fixed order: LAME, Ogg, codec. Installed or
    // not, "enc_list" can therefore store the row number.
    const QSignalBlocker quiet(cmbEncInst);
    if (e.LameExePresent)
      cmbEncInst->addItem(QString::fromStdString(LameRowText(platform::ProgramPath("lame"))), kLame);
    else
      cmbEncInst->addItem("L.A.M.E. EXE Encoder (lame) Not Installed", kNotInstalled);
    if (e.OggExePresent)
      cmbEncInst->addItem("Ogg Vorbis Encoder (oggenc)", kOgg);
    else
      cmbEncInst->addItem("Ogg Vorbis Encoder (oggenc) Not Installed", kNotInstalled);

    // The probe runs on the main window's ACM control, and its driver index stays in EncoderState
    // for loadCodec to select.
    probe_ = ProbeCodec(*frmEncoder().ACM1);
    if (probe_.found) {
      e.AcmDriverIndex = probe_.driverIndex;
      // The edition becomes the engine's only while the codec is its encoder.
      if (e.EncoderKind == kCodec) e.AcmLowRatesOnly = probe_.lowRatesOnly;
      cmbEncInst->addItem(QString::fromStdString(probe_.rowText), kCodec);
    } else {
      cmbEncInst->addItem("Fraunhofer IIS MPEG Layer-3 codec Not Installed", kNotInstalled);
    }
    e.AcmCodecPresent = probe_.found;
    // The first addItem has made row 0 current. It is cleared so that only the stored row below
    // chooses an encoder.
    cmbEncInst->setCurrentIndex(-1);
  }

  const int row = numericValue(StoredSetting("options", "enc_list"));
  // A stored row outside the list leaves no encoder chosen: the notice panel stays and OK stays
  // disabled.
  if (row >= 0 && row < cmbEncInst->count()) setRow(cmbEncInst, row);
  updateOk();
}

void frmEncSet2::setRow(QComboBox* list, int row) {
  // Choosing a row the list already has runs no handler. For example, choosing LAME twice does not
  // rerun cmbExeType_Click when the mode is unchanged; the mode frames already match it.
  if (ChangeRow(list, row)) rowChosen(list);
}

void frmEncSet2::setCheck(QCheckBox* box, bool ticked) {
  if (ChangeCheck(box, ticked)) valueChanged(box);
}

void frmEncSet2::rowChosen(QComboBox* list) {
  // A row of -1 (cleared or emptied) runs no handler.
  if (list->currentIndex() < 0) return;
  if (list == cmbEncInst) cmbEncInst_Click();
  if (list == cmbExeType) cmbExeType_Click();
  if (list == cmbOggExeType) cmbOggExeType_Click();
  if (list == cmbAcmRate) cmbAcmRate_Click();
}

void frmEncSet2::valueChanged(QCheckBox* box) {
  if (box == chkLameFastEnc) chkLameFastEnc_Click();
  if (box == chkLameHQ) chkLameHQ_Click();
}

void frmEncSet2::showPanel(int panel) {
  for (int i = 0; i < 4; ++i) Frame1[i]->setVisible(i == panel);
}

int frmEncSet2::storedRow(const char* section, const char* key, const QComboBox* list) const {
  // A stored row outside the list falls back to row 0 here, whereas Form_Load leaves the encoder
  // list with no row.
  const int row = numericValue(StoredSetting(section, key));
  return row >= 0 && row < list->count() ? row : 0;
}

void frmEncSet2::cmbEncInst_Click() {
  switch (cmbEncInst->currentData().toInt()) {
    case kNotInstalled:
      showPanel(kNoticePanel);
      break;
    case kLame:
      loadLame();
      break;
    case kOgg:
      loadOgg();
      break;
    case kCodec:
      loadCodec();
      break;
    default:
      break;
  }
  updateOk();
}

void frmEncSet2::loadLame() {
  // Both boxes are enabled first, because a disable left by an earlier excludeOther would
  // otherwise outlast the new ticks.
  chkLameHQ->setEnabled(true);
  chkLameFastEnc->setEnabled(true);
  cmdExehelp->setEnabled(true);
  cmdExehelp->show();
  Frame3->setEnabled(true);
  showPanel(0);
  encoder().EncoderExe = "lame";
  const char* section = "lame_exe_options";
  auto ticked = [&](const char* key) { return numericValue(StoredSetting(section, key)) != 0; };
  setCheck(chkLameCheckSum, ticked("checksum"));
  setCheck(chkLameFastEnc, ticked("fastenc"));
  setCheck(chkLameHQ, ticked("high_quality"));
  // Both stored as ticked: High Quality wins.
  if (chkLameFastEnc->isChecked()) excludeOther(chkLameFastEnc, chkLameHQ);
  if (chkLameHQ->isChecked()) excludeOther(chkLameHQ, chkLameFastEnc);
  setRow(cmbLameBit, storedRow(section, "bit_rate", cmbLameBit));
  // The classic text box has no connected signal, so setting it directly runs nothing.
  txtCmdLine->setText(QString::fromStdString(StoredSetting(section, "custom")));
  setRow(cmbExeType, storedRow(section, "use_lame_type", cmbExeType));
  setRow(cmbLameQual, storedRow(section, "vbr_quality", cmbLameQual));
  setRow(cmbLameVbrBit[0], storedRow(section, "vbr_min_bit", cmbLameVbrBit[0]));
  setRow(cmbLameVbrBit[1], storedRow(section, "vbr_max_bit", cmbLameVbrBit[1]));
  setRow(cmbLameSterModes, storedRow(section, "stereo_mode", cmbLameSterModes));
}

void frmEncSet2::loadOgg() {
  cmdOggExehelp->setEnabled(true);
  cmdOggExehelp->show();
  FrameOgg3->setEnabled(true);
  showPanel(1);
  setRow(cmbOggSterModes, 0);
  encoder().EncoderExe = "oggenc";
  const char* section = "ogg_exe_options";
  setRow(cmbOggBit, storedRow(section, "bit_rate", cmbOggBit));
  txtOggCmdLine->setText(QString::fromStdString(StoredSetting(section, "custom")));
  // The Ogg mode is also stored under "use_lame_type", in the Ogg section, because storeMode
  // writes that one key name for both encoders.
  setRow(cmbOggExeType, storedRow(section, "use_lame_type", cmbOggExeType));
  setRow(cmbOggQual, storedRow(section, "vbr_quality", cmbOggQual));
  setRow(cmbOggVbrBit, storedRow(section, "vbr_max_bit", cmbOggVbrBit));
  setRow(cmbOggSterModes, storedRow(section, "stereo_mode", cmbOggSterModes));
}

void frmEncSet2::loadCodec() {
  EncoderState& e = encoder();
  platform::AcmControl& acm = *frmEncoder().ACM1;
  {
    // The format list is rebuilt each time the codec row is chosen; blocking keeps its clearing
    // from reaching rowChosen.
    const QSignalBlocker quiet(cmbAcmRate);
    cmbAcmRate->clear();
  }
  acm.SelectACMDriver(e.AcmDriverIndex);
  // The first format tag whose name holds "MPEG" is selected. Without one, AcmFormatTagIndex keeps
  // its earlier value, and the formats are those of whatever tag the control last had.
  for (int tag = 1, tags = acm.GetFormatTagsCount(); tag <= tags; ++tag) {
    if (acm.GetFormatTags(tag).find("MPEG") == std::string::npos) continue;
    e.AcmFormatTagIndex = tag;
    acm.SetFormatTags(tag);
    break;
  }
  // Kept for OK, because Cancel puts EncoderState's tag index back while the dialog may still show
  // these formats.
  codecFormatTag_ = e.AcmFormatTagIndex;
  bool preselected = false;
  for (int format = 1, formats = acm.GetFormatsCount(); format <= formats; ++format) {
    const std::string description = acm.GetFormat(format);
    {
      const QSignalBlocker quiet(cmbAcmRate);
      cmbAcmRate->addItem(QString::fromStdString(description));
      // The first addItem makes row 0 current. That row is unchosen again so that only a "44"
      // format, or the stored rate, picks one.
      if (cmbAcmRate->count() == 1) cmbAcmRate->setCurrentIndex(-1);
    }
    if (!preselected && description.find("44") != std::string::npos) {
      preselected = true;
      // setRow runs cmbAcmRate_Click, which sets AcmFormatIndex and the warning. For example, a
      // third format reading "128 kBit/s, 44,100 Hz, Stereo" is preselected as row 2, and
      // AcmFormatIndex becomes 3.
      setRow(cmbAcmRate, cmbAcmRate->count() - 1);
    }
  }
  showPanel(2);
  const bool wrapped = numericValue(StoredSetting("acm_options", "wav_ext")) != 0;
  setRow(cmbExtenson, wrapped ? 1 : 0);
  e.OutputTaggable = !wrapped;
  // The stored format counts from 1; one the list does not have leaves the
  // preselection.
  const int rate = numericValue(StoredSetting("acm_options", "rate"));
  // A stored rate of 3 chooses row 2. If there is no preselection and no valid stored rate, the
  // list keeps no row and OK stays disabled.
  if (rate > 0 && rate - 1 < cmbAcmRate->count()) setRow(cmbAcmRate, rate - 1);
}

void frmEncSet2::cmbExeType_Click() {
  const int mode = cmbExeType->currentIndex();
  Frame2->setVisible(mode == 0);
  Frame5->setVisible(mode == 1);
  Frame3->setVisible(mode == 2);
}

void frmEncSet2::cmbOggExeType_Click() {
  const int mode = cmbOggExeType->currentIndex();
  FrameOgg2->setVisible(mode == 0);
  FrameOgg4->setVisible(mode == 1);
  FrameOgg3->setVisible(mode == 2);
}

void frmEncSet2::excludeOther(QCheckBox* changed, QCheckBox* other) {
  // Ticking one box unticks and disables the other. The untick runs the other box's handler, which
  // sees it unticked and simply enables this box, so the calls end after one round.
  if (changed->isChecked()) {
    setCheck(other, false);
    other->setEnabled(false);
  } else {
    other->setEnabled(true);
  }
}

void frmEncSet2::chkLameFastEnc_Click() { excludeOther(chkLameFastEnc, chkLameHQ); }

void frmEncSet2::chkLameHQ_Click() { excludeOther(chkLameHQ, chkLameFastEnc); }

void frmEncSet2::cmbAcmRate_Click() {
  // AcmFormatIndex counts formats from 1, so row r is format r + 1.
  encoder().AcmFormatIndex = cmbAcmRate->currentIndex() + 1;
  lblACMWarn->setVisible(!cmbAcmRate->currentText().contains("44,100", Qt::CaseInsensitive));
  updateOk();
}

// Each panel's help is that panel's encoder's, which is EncoderExe once its
// row has been chosen; after a Cancel the panel may still show while the
// engine has its earlier encoder back.
void frmEncSet2::cmdExehelp_Click() { showEncoderHelp("lame"); }

void frmEncSet2::cmdOggExehelp_Click() { showEncoderHelp("oggenc"); }

// Each button's enabled state is recorded and then disabled, and afterwards the recorded states
// are restored, so a button that was off before (such as OK) stays off.
void frmEncSet2::showEncoderHelp(const std::string& program) {
  // The help runs while window messages are let through: no button of the
  // dialog may start anything meanwhile.
  std::vector<std::pair<QPushButton*, bool>> buttons;
  for (QPushButton* button : findChildren<QPushButton*>()) {
    buttons.emplace_back(button, button->isEnabled());
    button->setEnabled(false);
  }
  helpRunning_ = true;
  // If the dialog is deleted while the help runs, the guard stops before any member is touched.
  const QPointer<class frmEncSet2> self(this);
  ShowConsoleOutput(app().AppFolder, program + " --help");
  if (!self) return;
  helpRunning_ = false;
  for (const auto& [button, enabled] : buttons) button->setEnabled(enabled);
  // Afterwards the frmLame window is titled with the program's name and shown modally.
  class frmLame& output = frmLame();
  output.setWindowTitle(QString::fromStdString(program + " Encoder output"));
  platform::prompter().showModal(output);
}

void frmEncSet2::cmdExtDef_Click() {
  // Unticking through setCheck runs the handlers, which enable both exclusive boxes again. LAME
  // defaults to CBR on bit row 8, with quality row 4 ("4 Default") and VBR rows 4 and 9.
  setCheck(chkLameCheckSum, false);
  setCheck(chkLameHQ, false);
  setCheck(chkLameFastEnc, false);
  setRow(cmbLameSterModes, 0);
  setRow(cmbLameBit, 8);
  setRow(cmbExeType, 0);
  setRow(cmbLameQual, 4);
  setRow(cmbLameVbrBit[0], 4);
  setRow(cmbLameVbrBit[1], 9);
}

void frmEncSet2::cmdOggExtDef_Click() {
  // Ogg defaults to the quality mode on row 10 ("5 Default"), with no average rate (row 0) and
  // maximum row 9, which is rate row 8.
  setRow(cmbOggSterModes, 0);
  setRow(cmbOggBit, 0);
  setRow(cmbOggExeType, 0);
  setRow(cmbOggQual, 10);
  setRow(cmbOggVbrBit, 9);
}

void frmEncSet2::cmdLinkEnc_Click() {
  const std::string page = platform::ShippedFile("enclink.htm");
  // Nothing opens when ShippedFile gives an empty path.
  if (!page.empty()) platform::openDocument(page);
}

void frmEncSet2::cmdLinkQuillmoor_Click() { OpenHomePage(); }

void frmEncSet2::updateOk() {
  // currentData is read only for a chosen row. OK is then enabled for an installed encoder, and
  // for the codec only once a format is chosen.
  const int kind = cmbEncInst->currentIndex() < 0 ? kNotInstalled : cmbEncInst->currentData().toInt();
  cmdOK->setEnabled(kind != kNotInstalled && (kind != kCodec || cmbAcmRate->currentIndex() >= 0));
}

LamePanel frmEncSet2::lamePanel() const {
  // One snapshot serves both the option text and the description, so the two always agree. Lists
  // without a row give -1.
  LamePanel p;
  p.mode = cmbExeType->currentIndex();
  p.checksum = chkLameCheckSum->isChecked();
  p.highQuality = chkLameHQ->isChecked();
  p.fastEnc = chkLameFastEnc->isChecked();
  p.stereoMode = cmbLameSterModes->currentIndex();
  p.bitRate = cmbLameBit->currentIndex();
  p.quality = cmbLameQual->currentIndex();
  p.vbrMin = cmbLameVbrBit[0]->currentIndex();
  p.vbrMax = cmbLameVbrBit[1]->currentIndex();
  p.classic = txtCmdLine->text().toStdString();
  return p;
}

OggPanel frmEncSet2::oggPanel() const {
  OggPanel p;
  p.mode = cmbOggExeType->currentIndex();
  p.stereoMode = cmbOggSterModes->currentIndex();
  p.quality = cmbOggQual->currentIndex();
  p.bitRate = cmbOggBit->currentIndex();
  p.maxRate = cmbOggVbrBit->currentIndex();
  p.classic = txtOggCmdLine->text().toStdString();
  return p;
}

void frmEncSet2::cmdOK_Click() {
  const int row = cmbEncInst->currentIndex();
  const int kind = row < 0 ? kNotInstalled : cmbEncInst->currentData().toInt();
  // Returns when OK is disabled, since the slot can also be called directly.
  if (!cmdOK->isEnabled() || kind == kNotInstalled) return;
  EncoderState& e = encoder();
  // The keys go into the file as one: one wait for a lock another program
  // holds, and none of them written when it is given up.
  IniWrites writes(app().SettingsFile);
  // A list without a row is written as -1, except the guarded "bit_rate" and mode keys. storedRow
  // reads -1 back as row 0.
  auto rowOf = [](const QComboBox* list) { return std::to_string(list->currentIndex()); };
  auto valueOf = [](const QCheckBox* box) { return std::string(box->isChecked() ? "1" : "0"); };
  // The mode key is written only for a mode row; the description follows it.
  auto storeMode = [&](const char* section, const QComboBox* modes, const std::string& text) {
    if (modes->currentIndex() < 0 || modes->currentIndex() > 2) return;
    StoreSetting(section, "use_lame_type", rowOf(modes));
    e.EncoderDisplayText = text;
  };
  StoreSetting("options", "enc_list", std::to_string(row));
  StoreSetting("options", "enc_type", std::to_string(kind));
  // EncoderKind is set before the branches; Form_Load uses it to decide whether the probed
  // low-rate edition applies.
  e.EncoderKind = kind;

  if (kind == kLame) {
    const char* section = "lame_exe_options";
    e.UseExeEncoder = true;
    e.OutputTaggable = true;
    e.EncoderExe = "lame";
    e.OutputExt = ".mp3";
    e.IsOggEncoder = false;
    const LamePanel panel = lamePanel();
    e.LameOptions = BuildLameOptions(panel);
    e.EncoderOptions = e.LameOptions;
    // A console encoder clears the low-rate flag and stores "is_PRO" as 0. Only the codec branch
    // sets them from the probe.
    e.AcmLowRatesOnly = false;
    StoreSetting("acm_options", "is_PRO", "0");
    if (cmbLameBit->currentIndex() >= 0) StoreSetting(section, "bit_rate", rowOf(cmbLameBit));
    StoreSetting(section, "checksum", valueOf(chkLameCheckSum));
    // StoreTypedSetting keeps the quotes of the classic text as typed, and of the option text
    // written at the end.
    StoreTypedSetting(section, "custom", txtCmdLine->text().toStdString());
    StoreSetting(section, "fastenc", valueOf(chkLameFastEnc));
    StoreSetting(section, "high_quality", valueOf(chkLameHQ));
    StoreSetting(section, "stereo_mode", rowOf(cmbLameSterModes));
    // LameDescription uses the option text only in classic mode. With no mode row, the display
    // text keeps its earlier value.
    storeMode(section, cmbExeType, LameDescription(panel, e.EncoderOptions));
    StoreSetting(section, "vbr_quality", rowOf(cmbLameQual));
    StoreSetting(section, "vbr_min_bit", rowOf(cmbLameVbrBit[0]));
    StoreSetting(section, "vbr_max_bit", rowOf(cmbLameVbrBit[1]));
    StoreTypedSetting(section, "options_command", e.LameOptions);
  } else if (kind == kOgg) {
    const char* section = "ogg_exe_options";
    e.UseExeEncoder = true;
    e.OutputTaggable = true;
    e.EncoderExe = "oggenc";
    e.IsOggEncoder = true;
    const OggPanel panel = oggPanel();
    e.OggOptions = BuildOggOptions(panel);
    e.EncoderOptions = e.OggOptions;
    e.OutputExt = ".ogg";
    e.AcmLowRatesOnly = false;
    StoreSetting("acm_options", "is_PRO", "0");
    if (cmbOggBit->currentIndex() >= 0) StoreSetting(section, "bit_rate", rowOf(cmbOggBit));
    StoreTypedSetting(section, "custom", txtOggCmdLine->text().toStdString());
    StoreSetting(section, "stereo_mode", rowOf(cmbOggSterModes));
    storeMode(section, cmbOggExeType, OggDescription(panel, e.EncoderOptions));
    StoreSetting(section, "vbr_quality", rowOf(cmbOggQual));
    StoreSetting(section, "vbr_max_bit", rowOf(cmbOggVbrBit));
    StoreTypedSetting(section, "options_command", e.OggOptions);
  } else {
    const char* section = "acm_options";
    e.UseExeEncoder = false;
    // The tag loadCodec found, not EncoderState's, which Cancel may have restored.
    e.AcmFormatTagIndex = codecFormatTag_;
    e.AcmFormatIndex = cmbAcmRate->currentIndex() + 1;
    // The edition the probe found, whatever a console encoder's OK cleared.
    e.AcmLowRatesOnly = probe_.lowRatesOnly;
    StoreSetting(section, "codec", std::to_string(e.AcmDriverIndex));
    StoreSetting(section, "type", std::to_string(e.AcmFormatTagIndex));
    StoreSetting(section, "rate", std::to_string(e.AcmFormatIndex));
    // "1" marks the full-rate edition and "0" the low-rate one.
    StoreSetting(section, "is_PRO", e.AcmLowRatesOnly ? "0" : "1");
    // Extension row 1 writes wrapped WAV files, which get ".wav" and are not taggable.
    const bool wrapped = cmbExtenson->currentIndex() == 1;
    StoreSetting(section, "wav_ext", wrapped ? "1" : "0");
    e.OutputExt = wrapped ? ".wav" : ".mp3";
    e.OutputTaggable = !wrapped;
    e.EncoderDisplayText = CodecDescription(chosenText(cmbAcmRate));
    // For "128 kBit/s, 44,100 Hz, Stereo", the input rate becomes "44,100"; the console encoders
    // leave it as it was.
    e.AcmInputRate = CodecInputRate(chosenText(cmbAcmRate));
  }
  // What the program's exit would write, so that a crash before it does not
  // bring the dialog up again at the next start.
  StoreSetting("options", "enc_disp", e.EncoderDisplayText);
  StoreSetting("acm_options", "enc_in", e.AcmInputRate);
  writes.write();

  // The label is set only when the main window is loaded, so OK creates no window.
  if (EncoderLoaded()) frmEncoder().lblCurrEnc->setText(QString::fromStdString(e.EncoderDisplayText));
  // Forgotten so that a later close box does not put the confirmed fields back.
  shown_.reset();
  hide();
}

void frmEncSet2::restoreShownState() {
  // Without a recorded show (after OK, or before any programmatic show), nothing is restored.
  if (!shown_) return;
  EncoderState& e = encoder();
  e.EncoderExe = shown_->EncoderExe;
  e.AcmFormatTagIndex = shown_->AcmFormatTagIndex;
  e.OutputTaggable = shown_->OutputTaggable;
  e.AcmFormatIndex = shown_->AcmFormatIndex;
  shown_.reset();
}

void frmEncSet2::cmdCancel_Click() {
  // Ignored while help runs; Escape, through reject, comes here too.
  if (helpRunning_) return;
  restoreShownState();
  hide();
}

// Escape hides the dialog the Cancel way instead of closing it, so it stays loaded.
void frmEncSet2::reject() { cmdCancel_Click(); }

void frmEncSet2::showEvent(QShowEvent* event) {
  // Only a show the program asks for records the state and centres the dialog. A show from the
  // window system, such as restoring it, keeps the earlier record.
  if (!event->spontaneous()) {
    const EncoderState& e = encoder();
    shown_ = ShownState{e.EncoderExe, e.AcmFormatTagIndex, e.OutputTaggable, e.AcmFormatIndex};
    CentreOnMainWindow(*this);
  }
  QDialog::showEvent(event);
}

void frmEncSet2::closeEvent(QCloseEvent* event) {
  if (helpRunning_) {
    event->ignore();
    return;
  }
  restoreShownState();
  // Unregistered at once, so frmEncSet2Loaded is false and the accessor builds a new dialog even
  // before this one is deleted.
  if (loadedDialog() == this) loadedDialog() = nullptr;
  event->accept();
}

class frmEncSet2& frmEncSet2() {
  // The new dialog is built and loaded but not shown; the constructor has registered it.
  if (!loadedDialog()) new class frmEncSet2();
  return *loadedDialog();
}

bool frmEncSet2Loaded() { return !loadedDialog().isNull(); }

// Returns the dialog, building it hidden if none is loaded.
QWidget& EncoderSettings::encoderSettings() { return frmEncSet2(); }

}  // namespace corvane
