// The source dialog as a whole: its panels and controls, its load, which
// panel is shown, the CD panel's choices with their notices, and the ways it
// closes (Close, Esc, the close box).
#include "sources/frmSource.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "common/state.h"
#include "engine/frmEncoder.h"
#include "engine/rest.h"
#include "platform/prompter.h"
#include "sources/frmRecSet.h"

namespace corvane {
namespace {

// A function-local static, made on first use. QPointer turns null by itself when the dialog it
// points at is destroyed, so SourceLoaded and frmSource() never see a dangling dialog.
QPointer<class frmSource>& loadedSource() {
  static QPointer<class frmSource> window;
  return window;
}

// The title that both cmbRipFormat_Click and cmbRipToEnc_Click give their encoder notices;
// kUseLame is added to the text of the notices in cmbRipToEnc_Click.
constexpr char kLowRateTitle[] = "Low Rate Encoding notice";
constexpr char kUseLame[] =
    "Select L.A.M.E. Encoder for CD to MP3 at full quality 44.1Khz up to 320kps MP3.";

// An exclamation box with only an OK button, shown through the platform prompter; which button
// closed it is not looked at.
void notice(const std::string& text, const std::string& title) {
  platform::prompter().messageBox(text, title, platform::Icon::Exclamation, platform::Buttons::OK);
}

// Buttons in a QDialog are auto-default unless told otherwise, and an auto-default button with
// focus would take Enter. Turning that off keeps Enter from pressing whichever button last had
// focus.
QPushButton* makeButton(QWidget* parent, const QString& name, const char* caption, QRect where) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  button->setGeometry(where);
  button->setAutoDefault(false);
  return button;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const char* text, QRect where) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  label->setGeometry(where);
  return label;
}

// A timer of the dialog, off until started.
QTimer* makeTimer(QObject* owner, const char* name, int ms) {
  // The owner parents the timer, so it goes with the dialog; the interval is set here but nothing
  // starts the timer.
  auto* timer = new QTimer(owner);
  timer->setObjectName(name);
  timer->setInterval(ms);
  return timer;
}

// One of the two panels, both in the same place of the dialog.
QFrame* makePanel(QWidget* parent, const char* name) {
  // Both panels get this same rectangle; toglFrames decides which of the two is visible.
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setGeometry(8, 0, 593, 401);  // 8895 x 6015 twips
  return panel;
}

// An empty list; addRows fills it and leaves no row chosen.
QComboBox* makeList(QWidget* parent, const char* name, QRect where) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->setGeometry(where);
  return list;
}

// Adds the rows of a list by program, leaving no row chosen, so that the
// first choice runs its click handler.
void addRows(QComboBox* list, std::initializer_list<const char*> rows) {
  // Adding the first row makes it current. Blocking signals keeps that change from reaching
  // anything connected to the list.
  const QSignalBlocker quiet(list);
  for (const char* row : rows) list->addItem(QString::fromUtf8(row));
  // Undoing the automatic first choice means the caller's chooseRow(list, 0) sees a change and
  // returns true. For example, load's chooseRow(cmbRipToEnc, 0) then runs cmbRipToEnc_Click once.
  list->setCurrentIndex(-1);
}

// Chooses a row by program; true when it changed.
bool chooseRow(QComboBox* list, int row) {
  // Choosing the row already shown returns false, so the select… wrappers do not run a handler
  // again for it.
  if (list->currentIndex() == row) return false;
  // The blocker keeps currentIndexChanged quiet; the caller decides whether the click handler
  // runs.
  const QSignalBlocker quiet(list);
  list->setCurrentIndex(row);
  return true;
}

}  // namespace

// The pointer is set before anything else, so code that asks for frmSource() while this
// constructor runs (during load) finds this dialog instead of building a second one. Both panels
// are built before load, because load fills their lists and shows the CD panel.
frmSource::frmSource(QWidget* parent) : QDialog(parent) {
  loadedSource() = this;
  setObjectName("frmSource");
  setWindowTitle("CD Track Selection");
  setFixedSize(609, 410);  // 9135 x 6150 twips
  buildCdPanel();
  buildFilePanel();
  load();
}

frmSource::~frmSource() {
  // Teardown order: the scan's lookup ends, the dialog leaves the program's rest, sound stops, and
  // the record settings dialog, which belongs to this one, is unloaded.
  endScanLookup();
  setShownAtRest(false);
  closeSound();
  UnloadRecSet();
  // Cleared only when the pointer still names this dialog, so a later dialog's entry is left
  // alone.
  if (loadedSource() == this) loadedSource() = nullptr;
}

void frmSource::buildCdPanel() {
  fraCDripping = makePanel(this, "fraCDripping");
  QFrame* p = fraCDripping;

  cmbCDlist = makeList(p, "cmbCDlist", QRect(8, 12, 64, 24));
  Label1[0] = makeLabel(p, "Label1(0)", "Artist", QRect(84, 8, 48, 18));
  Label1[1] = makeLabel(p, "Label1(1)", "Album", QRect(84, 28, 48, 18));
  lblInfo[0] = makeLabel(p, "lblInfo(0)", "Artist", QRect(136, 8, 449, 18));
  lblInfo[1] = makeLabel(p, "lblInfo(1)", "Album", QRect(136, 28, 449, 18));

  // A tree with no root decoration serves as a flat track list with four columns. Only the first
  // three get widths here, in pixels.
  ListView1 = new QTreeWidget(p);
  ListView1->setObjectName("ListView1");
  ListView1->setGeometry(8, 52, 577, 230);
  ListView1->setRootIsDecorated(false);
  ListView1->setColumnCount(4);
  ListView1->setHeaderLabels({"Track", "Track Title", "Track Time", "Un-compressed size"});
  ListView1->header()->resizeSection(0, 64);
  ListView1->header()->resizeSection(1, 300);
  ListView1->header()->resizeSection(2, 80);

  cmdCDPlay[0] = makeButton(p, "cmdCDPlay(0)", "Play", QRect(8, 290, 56, 26));
  cmdCDPlay[1] = makeButton(p, "cmdCDPlay(1)", "Stop", QRect(68, 290, 56, 26));
  // Play and Stop start disabled; offerPlay enables Play once the current row is an audio track.
  cmdCDPlay[0]->setEnabled(false);
  cmdCDPlay[1]->setEnabled(false);
  lblTrckInd = makeLabel(p, "lblTrckInd", "00", QRect(132, 294, 24, 18));
  cmdRefresh = makeButton(p, "cmdRefresh", "Refresh", QRect(160, 290, 70, 26));
  cmdNewInst = makeButton(p, "cmdNewInst", "New inst", QRect(234, 290, 70, 26));
  cmdCDEject = makeButton(p, "cmdCDEject", "Eject", QRect(308, 290, 60, 26));
  cmdChoose[0] = makeButton(p, "cmdChoose(0)", "Select", QRect(441, 290, 70, 26));
  cmdChoose[1] = makeButton(p, "cmdChoose(1)", "Remove", QRect(515, 290, 70, 26));

  Label2 = makeLabel(p, "Label2", ">>", QRect(8, 330, 20, 18));
  cmbRipToEnc = makeList(p, "cmbRipToEnc", QRect(30, 326, 150, 24));
  cmbRipFormat = makeList(p, "cmbRipFormat", QRect(186, 326, 190, 24));
  cmbRipToMode = makeList(p, "cmbRipToMode", QRect(382, 326, 203, 24));
  buildSharedButtons(p, 0);

  tmrCDScan = makeTimer(this, "tmrCDScan", 1000);

  // activated comes only from the user's choice, including a choice of the row already shown. Rows
  // chosen by program go through selectCdDrive and the select… wrappers instead.
  connect(cmbCDlist, &QComboBox::activated, this, [this] { cmbCDlist_Click(); });
  // itemChanged fires on any change to a row, a change of its check box included.
  connect(ListView1, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item) { ListView1_ItemCheck(item); });
  connect(ListView1, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { ListView1_ItemClick(item); });
  // Play follows the current row: each move re-runs offerPlay.
  connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { offerPlay(); });
  // i is captured by value, so each button's lambda keeps its own index.
  for (int i : {0, 1}) {
    connect(cmdCDPlay[i], &QPushButton::clicked, this, [this, i] { cmdCDPlay_Click(i); });
    connect(cmdChoose[i], &QPushButton::clicked, this, [this, i] { cmdChoose_Click(i); });
  }
  connect(cmdRefresh, &QPushButton::clicked, this, &frmSource::cmdRefresh_Click);
  connect(cmdNewInst, &QPushButton::clicked, this, &frmSource::cmdNewInst_Click);
  connect(cmdCDEject, &QPushButton::clicked, this, &frmSource::cmdCDEject_Click);
  // A user's choice marks the rip target as set before the handler runs, so the CD panel's Close
  // later stores RipToEncoder from this list.
  connect(cmbRipToEnc, &QComboBox::activated, this, [this] {
    ripTargetSet_ = true;
    cmbRipToEnc_Click();
  });
  connect(cmbRipFormat, &QComboBox::activated, this, &frmSource::cmbRipFormat_Click);
  connect(cmbRipToMode, &QComboBox::activated, this, &frmSource::cmbRipToMode_Click);
  connect(tmrCDScan, &QTimer::timeout, this, &frmSource::tmrCDScan_Timer);
  // These filters catch focus entering either rip list; see eventFilter.
  cmbRipFormat->installEventFilter(this);
  cmbRipToEnc->installEventFilter(this);
}

void frmSource::buildFilePanel() {
  fraWaveFiles = makePanel(this, "fraWaveFiles");
  QFrame* p = fraWaveFiles;

  Drive2 = makeList(p, "Drive2", QRect(8, 8, 250, 24));
  Dir1 = new QTreeWidget(p);
  Dir1->setObjectName("Dir1");
  Dir1->setGeometry(8, 36, 250, 150);
  Dir1->setHeaderHidden(true);
  FileWav = new QListWidget(p);
  FileWav->setObjectName("FileWav");
  FileWav->setGeometry(8, 192, 250, 150);
  // Extended selection lets several files be selected at once with Shift or Ctrl.
  FileWav->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cmbSrcFormat = makeList(p, "cmbSrcFormat", QRect(8, 348, 120, 24));

  cmdAddWave[0] = makeButton(p, "cmdAddWave(0)", ">>", QRect(266, 120, 40, 26));
  cmdAddWave[1] = makeButton(p, "cmdAddWave(1)", "X", QRect(266, 150, 40, 26));
  cmdAddWave[2] = makeButton(p, "cmdAddWave(2)", "XX", QRect(266, 180, 40, 26));
  lstWaveDo = new QListWidget(p);
  lstWaveDo->setObjectName("lstWaveDo");
  lstWaveDo->setGeometry(312, 8, 273, 162);

  txtFileName = new QLineEdit(p);
  txtFileName->setObjectName("txtFileName");
  txtFileName->setGeometry(312, 176, 273, 22);
  // The user cannot edit this box. The code fills it with the file last clicked, played or
  // recorded.
  txtFileName->setReadOnly(true);
  lblWavFmt = makeLabel(p, "lblWavFmt", "", QRect(312, 202, 200, 18));
  lblTotal = makeLabel(p, "lblTotal", "00:00", QRect(520, 202, 65, 18));
  lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Slider1 = new QSlider(Qt::Horizontal, p);
  Slider1->setObjectName("Slider1");
  Slider1->setGeometry(312, 224, 200, 22);
  Slider1->setTickPosition(QSlider::TicksBelow);
  // An empty range, disabled, until a file's length gives the slider something to cover.
  Slider1->setRange(0, 0);
  Slider1->setEnabled(false);
  lblCounter = makeLabel(p, "lblCounter", "00:00", QRect(520, 226, 65, 18));
  lblCounter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  cmdPlayWave = makeButton(p, "cmdPlayWave", "&Play", QRect(312, 252, 62, 26));
  cmdPause = makeButton(p, "cmdPause", "P&ause", QRect(378, 252, 62, 26));
  cmdStop = makeButton(p, "cmdStop", "&Stop", QRect(444, 252, 62, 26));
  cmdRecord = makeButton(p, "cmdRecord", "Record", QRect(510, 252, 75, 26));
  // Nothing is loaded yet, so Play, Pause and Stop start unusable.
  for (QPushButton* button : {cmdPlayWave, cmdPause, cmdStop}) button->setEnabled(false);
  cmdEdit = makeButton(p, "cmdEdit", "Edit Wav", QRect(312, 284, 80, 26));
  cmdMixer = makeButton(p, "cmdMixer", "Mixer", QRect(396, 284, 70, 26));
  // Below the file type, where a free space of any size has room
  // ("20489.10GB Free Space").
  lblSpaceVal[0] = makeLabel(p, "lblSpaceVal(0)", "", QRect(8, 378, 250, 18));
  chkDelWave = new QCheckBox("Delete wav after Encode", p);
  chkDelWave->setObjectName("chkDelWave");
  chkDelWave->setGeometry(312, 314, 220, 22);
  buildSharedButtons(p, 1);

  // Playing is polled every 500 ms, recording every 600 ms and its warning every 1000 ms; none of
  // these timers runs yet.
  tmrPlay = makeTimer(this, "tmrPlay", 500);
  tmrRec = makeTimer(this, "tmrRec", 600);
  tmrRecWarn = makeTimer(this, "tmrRecWarn", 1000);

  connect(Drive2, &QComboBox::activated, this, &frmSource::Drive2_Change);
  connect(Dir1, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { Dir1_Change(item); });
  connect(cmbSrcFormat, &QComboBox::activated, this, &frmSource::cmbSrcFormat_Click);
  for (int i : {0, 1, 2})
    connect(cmdAddWave[i], &QPushButton::clicked, this, [this, i] { cmdAddWave_Click(i); });
  connect(lstWaveDo, &QListWidget::itemClicked, this, &frmSource::lstWaveDo_Click);
  connect(FileWav, &QListWidget::itemClicked, this, &frmSource::FileWav_Click);
  connect(cmdEdit, &QPushButton::clicked, this, &frmSource::cmdEdit_Click);
  connect(cmdMixer, &QPushButton::clicked, this, &frmSource::cmdMixer_Click);
  connect(cmdPlayWave, &QPushButton::clicked, this, &frmSource::cmdPlayWave_Click);
  connect(cmdPause, &QPushButton::clicked, this, &frmSource::cmdPause_Click);
  connect(cmdStop, &QPushButton::clicked, this, &frmSource::cmdStop_Click);
  connect(cmdRecord, &QPushButton::clicked, this, &frmSource::cmdRecord_Click);
  connect(Slider1, &QSlider::valueChanged, this, &frmSource::Slider1_Scroll);
  connect(tmrPlay, &QTimer::timeout, this, &frmSource::tmrPlay_Timer);
  connect(tmrRec, &QTimer::timeout, this, &frmSource::tmrRec_Timer);
  connect(tmrRecWarn, &QTimer::timeout, this, &frmSource::tmrRecWarn_Timer);
  // The filter turns the slider's presses and releases into Slider1_Down and Slider1_Up.
  Slider1->installEventFilter(this);
}

// index 0 builds the CD panel's set and index 1 the file panel's. Only the check box sits in a
// different place; Start and Close share one spot because both panels share one rectangle.
void frmSource::buildSharedButtons(QFrame* panel, int index) {
  chkAutTag[index] = new QCheckBox("ID3 Tag / Re-Name files", panel);
  chkAutTag[index]->setObjectName(QString("chkAutTag(%1)").arg(index));
  chkAutTag[index]->setGeometry(index == 0 ? QRect(8, 366, 220, 22) : QRect(312, 338, 220, 22));
  cmdOK[index] = makeButton(panel, QString("cmdOK(%1)").arg(index), "Start", QRect(420, 362, 80, 28));
  cmdCancel[index] =
      makeButton(panel, QString("cmdCancel(%1)").arg(index), "Close", QRect(505, 362, 80, 28));
  connect(chkAutTag[index], &QCheckBox::clicked, this, [this, index] { chkAutTag_Click(index); });
  connect(cmdOK[index], &QPushButton::clicked, this, [this, index] { cmdOK_Click(index); });
  connect(cmdCancel[index], &QPushButton::clicked, this, [this, index] { cmdCancel_Click(index); });
}

// Each list is filled and then given its first row. cmbSrcFormat's handler is not run, and
// filePattern_ already holds ".wav" to match row 0. cmbRipToEnc is chosen without marking
// ripTargetSet_, so an early Close keeps the saved rip target.
void frmSource::load() {
  addRows(cmbSrcFormat, {"*.wav", "*.mp3"});
  chooseRow(cmbSrcFormat, 0);
  addRows(cmbRipFormat, {"44,100hz (CD standard)", "22,050hz (down sample)"});
  // Runs cmbRipFormat_Click for row 0, which clears Resample22k.
  selectRipFormatRow(0);
  addRows(cmbRipToMode, {"Normal mode", "Synchronise Sector mode", "Burst Buffer read mode"});
  // Runs cmbRipToMode_Click for row 0, which stores ReadMode 0.
  selectRipToModeRow(0);
  addRows(cmbRipToEnc, {"As Wave files", "CD to Encoder"});
  if (chooseRow(cmbRipToEnc, 0)) cmbRipToEnc_Click();
  // The places are filled before the dialog is put on the CD panel, where it always opens.
  fillPlaces();
  toglFrames(0);
}

void frmSource::toglFrames(int mode) {
  // Any mode other than 0 or 1 returns before touching the title or the panels.
  if (mode != 0 && mode != 1) return;
  const bool cd = mode == 0;
  setWindowTitle(cd ? "CD Track Selection" : "Wave File Selection");
  fraCDripping->setEnabled(cd);
  fraCDripping->setVisible(cd);
  fraWaveFiles->setEnabled(!cd);
  fraWaveFiles->setVisible(!cd);
  // The name a recording was last saved under stays: it may be another than
  // the one asked for, and the box is where that is told.
  if (!cd && txtFileName->text() != savedRecording_) txtFileName->clear();
}

// A child counts as invisible while the dialog is hidden, so this gives 0 for a hidden dialog.
// closeEvent and reject check isVisible() before they call it.
int frmSource::panelInView() const { return fraWaveFiles->isVisible() ? 1 : 0; }

// Raising and activating bring an already open dialog to the front. A rescan held back during a
// run is done at once by calling the timer's handler directly.
void frmSource::showModeless() {
  show();
  raise();
  activateWindow();
  if (scanPending_) tmrCDScan_Timer();
}

void frmSource::chkAutTag_Click(int index) {
  // TagFiles is one setting for both panels, but only the clicked panel's Start button becomes
  // "Next".
  const bool on = chkAutTag[index]->isChecked();
  settings().TagFiles = on;
  cmdOK[index]->setText(on ? "Next" : "Start");
}

void frmSource::setAutTag(int index, bool on) {
  // Returning on an unchanged value means the handler runs only on a real change. The blocker is
  // released in the inner scope before the handler is called explicitly.
  if (chkAutTag[index]->isChecked() == on) return;
  {
    const QSignalBlocker quiet(chkAutTag[index]);
    chkAutTag[index]->setChecked(on);
  }
  chkAutTag_Click(index);
}

// Only 1 ticks the box; any other value clears it. deleteWave gives back 1 or 0.
void frmSource::setDeleteWave(int state) { chkDelWave->setChecked(state == 1); }

int frmSource::deleteWave() const { return chkDelWave->isChecked() ? 1 : 0; }

void frmSource::selectRipToEncRow(int row) {
  // The target counts as set even when the row does not change.
  ripTargetSet_ = true;
  if (chooseRow(cmbRipToEnc, row)) cmbRipToEnc_Click();
}

void frmSource::selectRipFormatRow(int row) {
  if (chooseRow(cmbRipFormat, row)) cmbRipFormat_Click();
}

void frmSource::selectRipToModeRow(int row) {
  if (chooseRow(cmbRipToMode, row)) cmbRipToMode_Click();
}

// With row 0, the low-rate notice shows only when an ACM codec limited to low rates would get the
// CD rate through the encoder and a rip list has had focus; Resample22k is always cleared. Row 1
// acts only when Resample22k is not already on. With no row (-1), nothing happens.
void frmSource::cmbRipFormat_Click() {
  const EncoderState& e = encoder();
  if (cmbRipFormat->currentIndex() == 0) {
    if (!e.UseExeEncoder && cmbRipToEnc->currentIndex() == 1 && e.AcmLowRatesOnly &&
        app().RipComboFocused)
      notice(
          "The Fraunhofer Advanced codec selected has a maximum of 56kps 22.050Khz output\r\n\r\n"
          "(ACM type used is an older slower encoder as well)",
          kLowRateTitle);
    encoder().Resample22k = false;
  } else if (cmbRipFormat->currentIndex() == 1 && !e.Resample22k) {
    if (!e.PcmConverterFound) {
      notice("No Microsoft PCM to PCM Converter found\r\nCannot downsample CD to 22.050",
             "No PCM to PCM");
      encoder().Resample22k = false;
      // The list goes back to row 0 quietly, and this handler does not run a second time.
      chooseRow(cmbRipFormat, 0);
    } else {
      encoder().Resample22k = true;
    }
  }
}

// Two separate checks. The missing-encoder notice does not depend on focus, but the low-rate
// notice needs RipComboFocused. Resample22k is cleared whenever the CD rate, an ACM codec limited
// to low rates and the encoder target meet, focus or not.
void frmSource::cmbRipToEnc_Click() {
  const EncoderState& e = encoder();
  const bool toEncoder = cmbRipToEnc->currentIndex() == 1;
  if (!e.UseExeEncoder && toEncoder && !e.AcmCodecPresent)
    notice(std::string("No encoder installed to encode tracks to MP3.\r\n\r\n") + kUseLame,
           kLowRateTitle);
  if (cmbRipFormat->currentIndex() == 0 && !e.UseExeEncoder && toEncoder && e.AcmLowRatesOnly) {
    if (app().RipComboFocused)
      notice(std::string("The Fraunhofer Advanced codec selected has a maximum of 56kps, "
                         "22.050Khz output\r\n\r\n") +
                 kUseLame + "\r\n(ACM type used is an older slower encoder as well)",
             kLowRateTitle);
    encoder().Resample22k = false;
  }
}

// With no row chosen (-1), max stores 0.
void frmSource::cmbRipToMode_Click() { settings().ReadMode = std::max(0, cmbRipToMode->currentIndex()); }

// index is the panel whose Close was used. A scan that is running is marked closed and its lookup
// ended first. Then the panel's choice is stored, CD playing is stopped, RunBusy is cleared, and
// the dialog is hidden, not destroyed, so its choices stay.
void frmSource::cmdCancel_Click(int index) {
  // A scan under way ends with the dialog, its lookup first.
  if (scanning_) {
    scanClosed_ = true;
    endScanLookup();
  }
  if (index == 1) app().SourceFolder = folder_;
  // The rip target is taken from its list only once the list holds a choice;
  // until then (Esc on the file panel) the saved choice stays as it was.
  if (index == 0 && ripTargetSet_) settings().RipToEncoder = cmbRipToEnc->currentIndex() == 1;
  // cmdCDPlay[1] is the Stop button.
  if (disc().CDPlaying) cmdCDPlay_Click(1);
  run().RunBusy = false;
  hide();
}

void frmSource::keyPressEvent(QKeyEvent* event) {
  // Esc runs the CD panel's Close (index 0) whichever panel is in view, and it is accepted before
  // QDialog's own Esc handling can reach reject.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    cmdCancel_Click(0);
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmSource::closeEvent(QCloseEvent* event) {
  // The main window's unload closes this dialog, and clears MainFormActive
  // first: a take being recorded is saved under its name then, as Stop saves
  // it, before the program ends. The close box is the Close button of the
  // panel in view. A dialog that is already hidden (a run goes on) is left as
  // it is.
  if (!app().MainFormActive) saveRecordingAtExit();
  if (isVisible()) cmdCancel_Click(panelInView());
  event->accept();
}

void frmSource::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The base class handles the show first; then the program's rest learns that the dialog is open.
  setShownAtRest(true);
}

void frmSource::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Minimized is still open; hidden or closed is not.
  if (!event->spontaneous()) setShownAtRest(false);
}

void frmSource::setShownAtRest(bool shown) {
  // Passes the flag kept for this dialog together with the new value; the destructor's call with
  // false covers a dialog destroyed while shown.
  rest().mark(Rest::Work::SourceDialog, shownAtRest_, shown);
}

void frmSource::reject() {
  // Unlike QDialog::reject, this sets no result; the panel's Close does the hiding, and a dialog
  // that is already hidden is left as it is.
  if (isVisible()) cmdCancel_Click(panelInView());
}

bool frmSource::eventFilter(QObject* watched, QEvent* event) {
  // Focus on either rip list enables the focus-dependent notices in the rip handlers; nothing here
  // clears the flag again.
  if (event->type() == QEvent::FocusIn && (watched == cmbRipFormat || watched == cmbRipToEnc))
    app().RipComboFocused = true;
  // Presses and releases on the slider are ignored while it is disabled (no file to play).
  if (watched == Slider1 && Slider1->isEnabled()) {
    const auto* key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
                          ? static_cast<QKeyEvent*>(event)
                          : nullptr;
    // Auto-repeated events are passed on untouched, so a held arrow key pauses once on its first
    // press and plays once on its final release.
    if (key && key->isAutoRepeat()) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) Slider1_Down();
    // The slider takes a release after this filter: a key moves it on its
    // press, the mouse while it drags, so its value is already the new place.
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease) Slider1_Up();
  }
  // The event always continues to its target, so the slider still moves as usual.
  return QDialog::eventFilter(watched, event);
}

class frmSource& frmSource() {
  if (!loadedSource()) {
    // The main window is built first: its load may itself ask for this dialog.
    QWidget* owner = &frmEncoder();
    // Checked again because building the main window may already have built this dialog. The new
    // dialog stores itself in loadedSource, and the main window, as its parent, owns it.
    if (!loadedSource()) new class frmSource(owner);
  }
  return *loadedSource();
}

// True from the constructor's first line until the dialog is destroyed.
bool SourceLoaded() { return !loadedSource().isNull(); }

}  // namespace corvane
