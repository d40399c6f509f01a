// The encoder settings dialog: the choice among lame, oggenc and the ACM MP3
// codec, the option panel of each, and the notice for an encoder that is not
// installed. OK stores the choice in corvane.ini and sets the engine's
// encoder state; Cancel, Esc and the close box leave that state as it was
// when the dialog was shown.
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "engine/services.h"
#include "option_dialogs/encoder_detection.h"
#include "option_dialogs/encoder_switches.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class frmEncSet2 : public QDialog {
  Q_OBJECT

 public:
  // Builds the dialog hidden and runs its load: fills the lists, finds the
  // encoders and selects the encoder chosen last.
  frmEncSet2();
  ~frmEncSet2() override;

  QPushButton* cmdOK;
  QPushButton* cmdCancel;
  std::array<QFrame*, 5> frmOpts{};  // only member 4 exists
  QComboBox* cmbEncInst;
  // The panels: 0 LAME, 1 Ogg Vorbis, 2 the ACM codec, 3 the notice.
  std::array<QFrame*, 4> Frame1{};

  // The LAME panel.
  QComboBox* cmbExeType;
  QFrame* Frame2;  // constant bit rate
  QFrame* Frame5;  // variable bit rate
  QFrame* Frame3;  // classic
  QComboBox* cmbLameBit;
  QComboBox* cmbLameQual;
  std::array<QComboBox*, 2> cmbLameVbrBit{};  // 0 the lowest rate, 1 the highest
  QLineEdit* txtCmdLine;
  QLabel* lblDisplExe;
  QLabel* Label1;
  QComboBox* cmbLameSterModes;
  QCheckBox* chkLameCheckSum;
  QCheckBox* chkLameHQ;
  QCheckBox* chkLameFastEnc;
  QFrame* Picture4;
  QFrame* Picture5;
  QPushButton* cmdExtDef;
  QPushButton* cmdExehelp;

  // The Ogg Vorbis panel.
  QLabel* Label8;
  QComboBox* cmbOggExeType;
  QFrame* FrameOgg2;  // by quality
  QFrame* FrameOgg4;  // by bit rates
  QFrame* FrameOgg3;  // classic
  QComboBox* cmbOggQual;
  QComboBox* cmbOggBit;
  QComboBox* cmbOggVbrBit;
  QLineEdit* txtOggCmdLine;
  QLabel* Label7;
  QLabel* Label6;
  QFrame* Picture2;
  QPushButton* cmdOggExehelp;
  QComboBox* cmbOggSterModes;
  QFrame* Picture3;
  QPushButton* cmdOggExtDef;

  // The codec panel.
  QComboBox* cmbAcmRate;
  QComboBox* cmbExtenson;
  QLabel* lblACMWarn;

  // The notice panel.
  QFrame* Picture1;
  QPushButton* cmdLinkEnc;
  QPushButton* cmdLinkQuillmoor;

  // Label arrays, by index as the tool-tip table and the layout name them.
  std::array<QLabel*, 4> Label3{};
  std::array<QLabel*, 6> Label2{};
  std::array<QLabel*, 4> Label5{};
  std::array<QLabel*, 3> Label4{};
  std::array<QLabel*, 5> Label15{};

  // The handlers. A row or value the program sets runs them as a user's
  // choice would, once, and only when it changes.
  void cmbEncInst_Click();
  void cmbExeType_Click();
  void cmbOggExeType_Click();
  void chkLameFastEnc_Click();
  void chkLameHQ_Click();
  void cmbAcmRate_Click();
  void cmdExehelp_Click();
  void cmdOggExehelp_Click();
  void cmdExtDef_Click();
  void cmdOggExtDef_Click();
  void cmdLinkEnc_Click();
  void cmdLinkQuillmoor_Click();
  void cmdCancel_Click();
  void cmdOK_Click();

  // The panels' state as the option builders read it.
  LamePanel lamePanel() const;
  OggPanel oggPanel() const;
  // What the load's codec probe found.
  const CodecProbe& codecProbe() const { return probe_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // The close box: the state is put back and the dialog unloads.
  void closeEvent(QCloseEvent* event) override;
  // Esc.
  void reject() override;

 private:
  void buildControls();
  void Form_Load();
  // Sets a list's row or a box's value as the program; the control's handler
  // runs when the value changes.
  void setRow(QComboBox* list, int row);
  void setCheck(QCheckBox* box, bool ticked);
  void rowChosen(QComboBox* list);
  void valueChanged(QCheckBox* box);
  void showPanel(int panel);
  // "High Quality" and "Fast Enc": a ticked box unticks and greys the other;
  // unticked, it frees the other again.
  void excludeOther(QCheckBox* changed, QCheckBox* other);
  void loadLame();
  void loadOgg();
  void loadCodec();
  // The row a stored row number selects: the number when the list has that
  // row, else row 0.
  int storedRow(const char* section, const char* key, const QComboBox* list) const;
  // OK is enabled while an installed encoder is chosen and, for the codec,
  // a format.
  void updateOk();
  // Shows what `program` (an encoder) says to "--help" in the output window.
  void showEncoderHelp(const std::string& program);
  // Puts back the engine variables the dialog has changed since it was shown.
  void restoreShownState();

  // The engine variables as they were when the dialog was shown, while it is
  // up and not yet confirmed.
  struct ShownState {
    std::string EncoderExe;
    int AcmFormatTagIndex = 0;
    bool OutputTaggable = false;
    int AcmFormatIndex = 0;
  };
  std::optional<ShownState> shown_;
  CodecProbe probe_;
  // The codec's format tag whose formats the codec panel lists: what OK
  // stores, also after a Cancel has given the engine its earlier tag back.
  int codecFormatTag_ = 0;
  bool helpRunning_ = false;
};

// The dialog, built and loaded the first time it is asked for.
class frmEncSet2& frmEncSet2();
bool frmEncSet2Loaded();

// The encoder settings dialog as the engine reaches it.
class EncoderSettings : public EncoderSettingsDialog {
 public:
  QWidget& encoderSettings() override;
};

}  // namespace corvane
