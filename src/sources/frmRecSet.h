// The record settings dialog frmRecSet: before a recording the user names the
// WAV file, chooses the rate and the channels, one file or a numbered series,
// and the longest recording time. It stores nothing: it sets RecordFileName,
// and the recording reads its controls once it is hidden. Its buttons only
// hide it, so its choices stay for the next recording while the program runs.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace corvane {

class frmRecSet : public QDialog {
  Q_OBJECT

 public:
  // Builds the dialog hidden and runs its load: the rows of its lists. Like
  // the suite's other modal windows it is a window of its own, without a
  // parent window.
  frmRecSet();
  ~frmRecSet() override;

  void cdmGetFile_Click();
  void chkMultipleRec_Click();
  void VScroll1_Change();
  void HScroll1_Change();
  void cmdBegin_Click();
  void cmdCancel_Click();
  void cmdMixer_Click();

  // The file that this dialog's save dialog chose, as the user confirmed it
  // there, since forgetChoice(); "" when none.
  const std::string& chosenInDialog() const { return chosen_; }
  void forgetChoice() { chosen_.clear(); }

  QGroupBox* Frame1;
  QLabel* Label1;
  QComboBox* cmbRecRate;  // 44,100, 32,000, 24,000, 22,050 Hz
  QLabel* Label2;
  QComboBox* cmbRecMode;  // "Stereo", "Mono"
  QCheckBox* chkMultipleRec;
  QScrollBar* VScroll1;   // files of a series, 2 to 99
  QLabel* lblRecFiles;
  QScrollBar* HScroll1;   // the longest recording in seconds, 1 to 3600
  QLabel* lblRecTime;
  QGroupBox* Frame2;
  QPushButton* cdmGetFile;
  QLabel* lblNewWav;
  QPushButton* cmdBegin;
  QPushButton* cmdCancel;
  QPushButton* cmdMixer;

 protected:
  // The close box and Esc are Cancel.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  std::string chosen_;
};

// The samples per second of each row of cmbRecRate.
constexpr int kRecordRates[] = {44100, 32000, 24000, 22050};

// A WAV file's name as the recording stores it: ".wav" is added unless the
// name ends with exactly ".wav" (letter case counts).
std::string WaveFileName(const std::string& path);

// The record settings dialog, built hidden (and loaded) the first time it is
// asked for. It belongs to the source dialog, which unloads it when it goes.
class frmRecSet& frmRecSet();
void UnloadRecSet();

}  // namespace corvane
