/*
 * Builds and runs the one Recording Settings dialog, which a static QPointer tracks so that an
 * accessor can build it on demand. Its controls are placed at fixed positions, and each one is
 * wired to a handler that keeps its label in step. Choosing a name through Save As sets the shared
 * record file name and turns Start on. Cancel, closing the window and reject all clear that name
 * and turn Start off again. Start only hides the dialog, so the name stays set.
 */
#include "sources/frmRecSet.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include "common/shell.h"
#include "common/state.h"
#include "platform/path_text.h"
#include "sources/frmSource.h"
#include "sources/track_texts.h"

namespace corvane {
namespace {

// Holds the dialog that is loaded now. QPointer turns null when the dialog is destroyed, so the
// accessor then builds a new one.
QPointer<class frmRecSet>& loadedRecSet() {
  static QPointer<class frmRecSet> window;
  return window;
}

// Sets a control's object name and position, then returns the control, so creating and placing it
// fit in one expression.
template <typename Control>
Control* place(Control* control, const char* name, QRect where) {
  control->setObjectName(name);
  control->setGeometry(where);
  return control;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QRect where) {
  auto* button = place(new QPushButton(caption, parent), name, where);
  // With autoDefault off, a button that has focus does not become the default button that Enter
  // presses.
  button->setAutoDefault(false);
  return button;
}

QString shown(const std::string& bytes) { return platform::shownPathText(bytes); }

}  // namespace

// The test is case-sensitive: "take.WAV" becomes "take.WAV.wav".
std::string WaveFileName(const std::string& path) {
  return path.ends_with(".wav") ? path : path + ".wav";
}

frmRecSet::frmRecSet() {
  // Registered first, so the accessor and UnloadRecSet find this dialog while it is still being
  // built.
  loadedRecSet() = this;
  setObjectName("frmRecSet");
  setWindowTitle("Recording Settings");
  setFixedSize(372, 300);

  Frame1 = place(new QGroupBox("Recording Options", this), "Frame1", QRect(8, 6, 356, 150));
  Label1 = place(new QLabel("Rec rate", Frame1), "Label1", QRect(10, 24, 70, 22));
  cmbRecRate = place(new QComboBox(Frame1), "cmbRecRate", QRect(84, 22, 170, 24));
  Label2 = place(new QLabel("Rec mode", Frame1), "Label2", QRect(10, 54, 70, 22));
  cmbRecMode = place(new QComboBox(Frame1), "cmbRecMode", QRect(84, 52, 170, 24));
  chkMultipleRec = place(new QCheckBox("Multple recordings", Frame1), "chkMultipleRec",
                         QRect(10, 84, 160, 22));
  VScroll1 = place(new QScrollBar(Qt::Vertical, Frame1), "VScroll1", QRect(268, 22, 18, 84));
  // From 2 to 99 files; the starting value of 2 matches the "2 Files" label.
  VScroll1->setRange(2, 99);
  VScroll1->setPageStep(5);
  VScroll1->setValue(2);
  VScroll1->setEnabled(false);
  lblRecFiles = place(new QLabel("2 Files", Frame1), "lblRecFiles", QRect(292, 54, 60, 22));
  lblRecFiles->setEnabled(false);
  HScroll1 = place(new QScrollBar(Qt::Horizontal, Frame1), "HScroll1", QRect(10, 118, 160, 18));
  // Seconds from 1 to 3600; the starting value of 30 matches the label's 00:30.
  HScroll1->setRange(1, 3600);
  HScroll1->setPageStep(60);
  HScroll1->setValue(30);
  lblRecTime = place(new QLabel("Max rec time mm:ss 00:30", Frame1), "lblRecTime",
                     QRect(178, 116, 174, 22));

  Frame2 = place(new QGroupBox("File Naming", this), "Frame2", QRect(8, 162, 356, 84));
  cdmGetFile = makeButton(Frame2, "cdmGetFile", "Save As", QRect(10, 22, 90, 26));
  lblNewWav = place(new QLabel("File:", Frame2), "lblNewWav", QRect(10, 54, 336, 22));

  cmdBegin = makeButton(this, "cmdBegin", "Start recording", QRect(8, 260, 130, 30));
  cmdBegin->setEnabled(false);
  cmdCancel = makeButton(this, "cmdCancel", "Cancel", QRect(144, 260, 90, 30));
  cmdMixer = makeButton(this, "cmdMixer", "Mixer", QRect(274, 260, 90, 30));

  connect(cdmGetFile, &QPushButton::clicked, this, &frmRecSet::cdmGetFile_Click);
  connect(chkMultipleRec, &QCheckBox::clicked, this, &frmRecSet::chkMultipleRec_Click);
  connect(VScroll1, &QScrollBar::valueChanged, this, &frmRecSet::VScroll1_Change);
  connect(HScroll1, &QScrollBar::valueChanged, this, &frmRecSet::HScroll1_Change);
  connect(cmdBegin, &QPushButton::clicked, this, &frmRecSet::cmdBegin_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmRecSet::cmdCancel_Click);
  connect(cmdMixer, &QPushButton::clicked, this, &frmRecSet::cmdMixer_Click);

  // The load.
  cmbRecRate->addItems({"44,100 hz (CD HiFi)", "32,000 hz", "24,000 hz", "22,050 hz (Voice)"});
  cmbRecRate->setCurrentIndex(0);
  cmbRecMode->addItems({"Stereo", "Mono"});
  cmbRecMode->setCurrentIndex(0);
}

frmRecSet::~frmRecSet() {
  if (loadedRecSet() == this) loadedRecSet() = nullptr;
}

void frmRecSet::cdmGetFile_Click() {
  const std::string folder = frmSource().fileFolder();
  const std::string answer =
      ShowSaveDialog("Wave File (*.wav)|*.wav", "Create Name for Wave", folder, "Track.wav");
  // An empty answer leaves the earlier name and the state of Start as they were.
  if (answer.empty()) return;
  const std::string path = WaveFileName(answer);
  // The dialog asked before an existing file was chosen; a name that gained
  // ".wav" here was not the one it asked about.
  chosen_ = path == answer ? path : std::string();
  cmdBegin->setEnabled(true);
  app().RecordFileName = path;
  // With folder "/home/a/" and path "/home/a/Track.wav", the label shows "File: Track.wav"; a path
  // outside the folder is shown whole.
  const bool inFolder = !folder.empty() && path.starts_with(folder);
  lblNewWav->setText("File: " + shown(inFolder ? path.substr(folder.size()) : path));
}

void frmRecSet::chkMultipleRec_Click() {
  const bool on = chkMultipleRec->isChecked();
  VScroll1->setEnabled(on);
  lblRecFiles->setEnabled(on);
}

void frmRecSet::VScroll1_Change() { lblRecFiles->setText(QString::number(VScroll1->value()) + " Files"); }

void frmRecSet::HScroll1_Change() {
  // For example, 754 seconds shows as 12:34 (754 / 60 = 12, 754 % 60 = 34).
  const int seconds = HScroll1->value();
  lblRecTime->setText(QString::fromStdString("Max rec time mm:ss " + TwoDigits(seconds / 60) + ":" +
                                             TwoDigits(seconds % 60)));
}

void frmRecSet::cmdBegin_Click() { hide(); }

void frmRecSet::cmdCancel_Click() {
  app().RecordFileName.clear();
  chosen_.clear();
  lblNewWav->setText("File:");
  cmdBegin->setEnabled(false);
  hide();
}

void frmRecSet::cmdMixer_Click() { OpenMixer(); }

void frmRecSet::closeEvent(QCloseEvent* event) {
  // Closing a visible dialog counts as Cancel; the close is accepted either way.
  if (isVisible()) cmdCancel_Click();
  event->accept();
}

// A visible dialog is cancelled as by Cancel, which hides it; the base QDialog::reject is not
// called, and a hidden dialog is left alone.
void frmRecSet::reject() {
  if (isVisible()) cmdCancel_Click();
}

class frmRecSet& frmRecSet() {
  if (!loadedRecSet()) {
    // The source dialog, which this dialog belongs to, is built first; it
    // takes this dialog with it when it goes.
    frmSource();
    // Checked again because building the source dialog may already have created this one.
    if (!loadedRecSet()) new class frmRecSet();
  }
  return *loadedRecSet();
}

// A null pointer deletes nothing. The destructor clears the static pointer, so the next call to
// frmRecSet() builds a fresh dialog.
void UnloadRecSet() { delete loadedRecSet().data(); }

}  // namespace corvane
