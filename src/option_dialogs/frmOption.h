// The options dialog "Corvane Options": the output folder, the end of a run,
// the play list, the online lookup, who tags the files, the mixer, the
// normalize level, the CD drive letters and CD detection, the file manager
// entries, the desktop launcher and the tool tips. Its load reads corvane.ini
// once per process; OK writes the keys and sets the engine's state, Cancel,
// Esc and a close request only hide it, so the controls keep their state
// from one opening to the next.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "engine/services.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace platform {
class ShownPathEdit;
}

namespace corvane {

class frmOption : public QDialog {
  Q_OBJECT

 public:
  // Builds the dialog hidden, as a window of the main window, and runs its
  // load.
  explicit frmOption(QWidget* parent);
  ~frmOption() override;

  // The output folder.
  QLabel* Label1;
  QLabel* lblDestFolder;
  QPushButton* cmdDestFold;
  QPushButton* cmdCrDir;

  // The end of a run, the play list and the online lookup.
  std::array<QCheckBox*, 2> chkEndClose{};  // 0 close the program, 1 restart the computer
  QCheckBox* chkShowDest;
  QCheckBox* chkMakePlist;
  QCheckBox* chkUseFreedb;
  QCheckBox* chkSaveToCdini;

  // Tagging.
  QLabel* Label3;
  QComboBox* cmbToTagger;  // "Use Internal Tagger", "Tag in Spindeck"
  QCheckBox* chkAutFill;
  QCheckBox* chkToPlatterPly;
  QPushButton* cmdClearBadChar;

  // The mixer.
  std::array<QRadioButton*, 2> optMixer{};  // 0 the system mixer, 1 a custom one
  QLabel* Label6;
  QLineEdit* txtMixer;
  QPushButton* cmdBrMixer;

  // Normalizing.
  QCheckBox* chkNormalize;
  QScrollBar* vscrlNormalize;  // 20 (at the top) to 100
  QLabel* lblNormVal;

  // The CD drives: row i of both lists describes deviceList entry i + 1.
  QLabel* Label7;
  QLabel* Label8;
  std::array<QComboBox*, 2> cmbCDDev{};  // 0 the device names, 1 their drive letters (editable)
  QCheckBox* chkTrackPol;
  QPushButton* cmdCDscan;

  // The desktop.
  QLabel* Label2;
  std::array<QCheckBox*, 2> chkFileAss{};  // 0 "Rip" on CD tracks, 1 "Encode" on WAV files
  QCheckBox* chkDeskIco;
  QCheckBox* chkToolTip;

  QPushButton* cmdOK;
  QPushButton* cmdCancel;

  // Containers.
  QFrame* Frame4;
  std::array<QFrame*, 1> frmOpts{};
  QFrame* Picture1;
  QFrame* Picture2;
  QFrame* Picture3;
  QFrame* Picture4;

  // The handlers. A value the program sets runs them as a user's choice
  // would, once, and only when it changes.
  void chkEndClose_Click();
  void cmbCDDev_Click(int index);
  // A key released in either drive list: the letter of the device shown.
  void cmbCDDev_KeyUp();
  // Either drive list lost the focus to another control.
  void cmbCDDev_LostFocus();
  void cmbToTagger_Click();
  void optMixer_Click();
  void cmdBrMixer_Click();
  void cmdClearBadChar_Click();
  void cmdCrDir_Click();
  void cmdDestFold_Click();
  void cmdCDscan_Click();
  void cmdCancel_Click();
  void vscrlNormalize_Change();
  void cmdOK_Click();

  // The opener's filling of the drive lists.
  void clearDevices();
  void addDevice(const std::string& name, const std::string& logical);
  void selectFirstDevices();

 protected:
  void showEvent(QShowEvent* event) override;
  // A close request and Esc are Cancel.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void Form_Load();
  void setRow(QComboBox* list, int row);
  void setCheck(QCheckBox* box, bool ticked);
  void showDestFolder(const std::string& folder);
  // The custom mixer's command line, kept as bytes behind the text that
  // txtMixer shows for it.
  void showMixer(const std::string& command);
  std::string mixerCommand() const;
  // OK's parts that change the machine: the launcher and the two entries.
  void applyShortcut();
  void applyVerb(int which);
  void applyDriveLetters();

  platform::ShownPathEdit* mixerText_;
};

// The dialog, built hidden (and loaded) the first time it is asked for.
class frmOption& frmOption();
bool frmOptionLoaded();

// The options dialog as the main window reaches it.
class OptionsWindow : public OptionsDialog {
 public:
  QWidget& options() override;
  void clearOptionDevices() override;
  void addOptionDevice(const std::string& name, const std::string& logical) override;
  void selectFirstOptionDevices() override;
};

}  // namespace corvane
