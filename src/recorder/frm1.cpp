#include "recorder/frm1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "common/diskspace.h"
#include "common/handover.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "common/shell.h"
#include "common/state.h"
#include "platform/atomic_file.h"
#include "platform/drives.h"
#include "platform/launcher.h"
#include "platform/mci.h"
#include "platform/mci_wave.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "platform/waits.h"

namespace linecatch {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

QPointer<class frm1> loaded;

// The multimedia commands: each is one text; a reply comes back in a buffer
// of 64 characters, cut at its NUL.
uint32_t mci(const std::string& command) { return platform::mciSendString(command, nullptr, 0); }

uint32_t mci(const std::string& command, std::string& reply) {
  char buffer[64] = {};
  const uint32_t error = platform::mciSendString(command, buffer, sizeof buffer);
  reply = corvane::CutAtNull(std::string(buffer, sizeof buffer));
  return error;
}

// A reply that is a whole number; false for any other text.
bool readNumber(const std::string& reply, int32_t& value) {
  const char* end = reply.data() + reply.size();
  const auto [at, ec] = std::from_chars(reply.data(), end, value);
  return !reply.empty() && ec == std::errc() && at == end;
}

// A reply read as a number where one is expected: 0 when it is none.
int32_t numberOf(const std::string& reply) {
  int32_t value = 0;
  return readNumber(reply, value) ? value : 0;
}

// The text of an error, with its cause when it came from the last command.
std::string errorText(uint32_t code) {
  char text[512] = {};
  platform::mciGetErrorString(code, text, sizeof text);
  return text;
}

// Where the sound input keeps the current take, as the device names it
// (a take it could not save stays there); "" when it does not say.
std::string keptTake() {
  char buffer[4096] = {};
  return platform::mciSendString("info capture file", buffer, sizeof buffer) == 0
             ? std::string(buffer)
             : std::string();
}

// A track number with at least two digits.
std::string twoDigits(int32_t n) { return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n); }

// A path as a box shows it.
QString displayed(const std::string& path) {
  return platform::shownPathText(path);
}
std::string shown(const std::string& path) { return displayed(path).toStdString(); }

// The value of element n (from 1) of a per-track list; 0 beyond it.
int32_t ofTrack(const std::vector<int32_t>& values, int32_t n) {
  return n >= 1 && n <= static_cast<int32_t>(values.size()) ? values[static_cast<size_t>(n - 1)]
                                                            : 0;
}

// A button that shows a picture and says what it does in its tip.
QPushButton* pictureButton(const char* name, const QIcon& icon, const char* tip, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  button->setIcon(icon);
  button->setIconSize(QSize(24, 24));
  button->setToolTip(tip);
  return button;
}

QLabel* label(const char* name, const char* text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}

// The question of the mixer prompt, after its first line.
constexpr char kMixerQuestion[] =
    "\r\n\r\nEnsure you select CD-ROM in system <Recording> mixer settings and is set to a "
    "reasonable input level\r\nFailure to select CD or set input volume up will result in low "
    "recorded volume or no sound.\r\n\r\nDo you need to open the sound mixer control ?";

}  // namespace

uint64_t WaveFileBytes(int64_t milliseconds, const RecordFormat& format) {
  return static_cast<uint64_t>(std::max<int64_t>(milliseconds, 0)) * format.rate * format.channels *
             2 / 1000 +
         44;
}

frm1::frm1() {
  setObjectName("frm1");
  setWindowTitle(kProgramTitle);
  setAttribute(Qt::WA_DeleteOnClose);
  QStyle* style = QApplication::style();

  lstTracks = new QListWidget(this);
  lstTracks->setObjectName("lstTracks");
  lstTracks->setSelectionMode(QAbstractItemView::MultiSelection);
  lstTracks->setMinimumSize(180, 220);

  Picture1 = new QFrame(this);
  Picture1->setObjectName("Picture1");
  cmdChoose[0] = pictureButton("cmdChoose0", style->standardIcon(QStyle::SP_DialogApplyButton),
                               "Select all tracks.", Picture1);
  cmdChoose[1] = pictureButton("cmdChoose1", style->standardIcon(QStyle::SP_DialogCancelButton),
                               "De-select all tracks.", Picture1);
  cmdRefresh = pictureButton("cmdRefresh", style->standardIcon(QStyle::SP_BrowserReload),
                             "Refresh the list above, re-reads the disc.", Picture1);
  auto* pictureRow = new QHBoxLayout(Picture1);
  pictureRow->setContentsMargins(0, 0, 0, 0);
  pictureRow->addWidget(cmdChoose[0]);
  pictureRow->addWidget(cmdChoose[1]);
  pictureRow->addWidget(cmdRefresh);
  pictureRow->addStretch();

  Label1[0] = label("Label1_0", "Tracks", this);
  lblNumTracks = label("lblNumTracks", "", this);
  lblNumTracks->setFrameShape(QFrame::Box);
  lblNumTracks->setAlignment(Qt::AlignCenter);
  lblNumTracks->setMinimumWidth(40);
  Label1[1] = label("Label1_1", "CD", this);
  cmdCDdrv = new QComboBox(this);
  cmdCDdrv->setObjectName("cmdCDdrv");
  cmdCDdrv->setToolTip("Select CD drive to record from.");

  Frame1 = new QFrame(this);
  Frame1->setObjectName("Frame1");
  Frame1->setFrameShape(QFrame::StyledPanel);
  chkAllTracks = new QCheckBox("Single file output", Frame1);
  chkAllTracks->setObjectName("chkAllTracks");
  chkAllTracks->setToolTip("All Tracks selected will recorded into one file.");
  Label1[4] = label("Label1_4", "Wave file name", Frame1);
  txtFile = new QLineEdit("Track", Frame1);
  txtFile->setObjectName("txtFile");
  txtFile->setToolTip("Sequential Track numbers plus (.wav) is added, insert filename Only.");
  Label1[5] = label("Label1_5", "xx.wav", Frame1);
  cmbRate = new QComboBox(Frame1);
  cmbRate->setObjectName("cmbRate");
  cmbRate->setToolTip("Select a recording format. (44,100hz is music CD quality)");
  cmdMixer = pictureButton("cmdMixer", style->standardIcon(QStyle::SP_MediaVolume),
                           "Open system mixer to set recording input as CD and set level.", Frame1);
  chkToCV = new QCheckBox("Encode in Corvane on completion", Frame1);
  chkToCV->setObjectName("chkToCV");
  chkToCV->setToolTip("Tracks recorded will be sent to Corvane to Encode to MP3.");
  chkToCV->setEnabled(false);
  auto* frame = new QGridLayout(Frame1);
  frame->addWidget(chkAllTracks, 0, 0, 1, 3);
  frame->addWidget(Label1[4], 1, 0);
  frame->addWidget(txtFile, 1, 1);
  frame->addWidget(Label1[5], 1, 2);
  frame->addWidget(cmbRate, 2, 0, 1, 2);
  frame->addWidget(cmdMixer, 2, 2);
  frame->addWidget(chkToCV, 3, 0, 1, 3);

  Label1[6] = label("Label1_6", "Wave folder", this);
  Dir1 = new QLineEdit(this);
  Dir1->setObjectName("Dir1");
  Dir1->setReadOnly(true);
  Dir1->setMinimumWidth(220);
  cmdBrowse = new QPushButton("Browse...", this);
  cmdBrowse->setObjectName("cmdBrowse");

  const QIcon record = QIcon::fromTheme("media-record", style->standardIcon(QStyle::SP_MediaPlay));
  cmdStart = pictureButton("cmdStart", record, "Begin recording Tracks selected.", this);
  cmdCancel = pictureButton("cmdCancel", style->standardIcon(QStyle::SP_MediaStop),
                            "Stop recording.", this);
  cmdCancel->setEnabled(false);
  cmdClose =
      pictureButton("cmdClose", style->standardIcon(QStyle::SP_DialogCloseButton), "Close.", this);

  lblStatus = label("lblStatus", "", this);
  lblStatus->setFrameShape(QFrame::Box);
  lblStatus->setAlignment(Qt::AlignCenter);
  lblStatus->setMinimumHeight(28);
  lblStatus->setStyleSheet("QLabel { background: black; color: yellow; font-weight: bold; }");
  lblStatus->hide();

  tmrRecord = new QTimer(this);
  tmrRecord->setObjectName("tmrRecord");
  tmrRecord->setInterval(10);

  auto* left = new QVBoxLayout;
  left->addWidget(lstTracks, 1);
  left->addWidget(Picture1);
  auto* count = new QHBoxLayout;
  count->addWidget(Label1[0]);
  count->addWidget(lblNumTracks);
  count->addStretch();
  left->addLayout(count);

  auto* right = new QGridLayout;
  right->addWidget(Label1[1], 0, 0);
  right->addWidget(cmdCDdrv, 0, 1, 1, 2);
  right->addWidget(Frame1, 1, 0, 1, 3);
  right->addWidget(Label1[6], 2, 0);
  right->addWidget(Dir1, 2, 1);
  right->addWidget(cmdBrowse, 2, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cmdStart);
  buttons->addWidget(cmdCancel);
  buttons->addStretch();
  buttons->addWidget(cmdClose);
  right->addLayout(buttons, 3, 0, 1, 3);
  right->setRowStretch(4, 1);

  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addWidget(lblStatus);

  connect(cmdCDdrv, &QComboBox::activated, this, &frm1::cmdCDdrv_Click);
  connect(cmdRefresh, &QPushButton::clicked, this, &frm1::cmdRefresh_Click);
  connect(lstTracks, &QListWidget::itemSelectionChanged, this, &frm1::lstTracks_Click);
  connect(chkAllTracks, &QCheckBox::clicked, this, &frm1::chkAllTracks_Click);
  for (int i = 0; i < 2; ++i)
    connect(cmdChoose[static_cast<size_t>(i)], &QPushButton::clicked, this,
            [this, i] { cmdChoose_Click(i); });
  connect(cmdBrowse, &QPushButton::clicked, this, &frm1::cmdBrowse_Click);
  connect(cmdStart, &QPushButton::clicked, this, &frm1::cmdStart_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frm1::cmdCancel_Click);
  connect(cmdMixer, &QPushButton::clicked, this, &frm1::cmdMixer_Click);
  connect(cmdClose, &QPushButton::clicked, this, &frm1::cmdClose_Click);
  connect(tmrRecord, &QTimer::timeout, this, &frm1::tmrRecord_Timer);

  loaded = this;
  Form_Load();
}

frm1::~frm1() {
  if (loaded == this) loaded = nullptr;
}

void frm1::Form_Load() {
  corvane::AppState& a = corvane::app();
  a.AppFolder = corvane::AddBackslash(platform::AppFolder());
  a.SettingsFile = a.AppFolder + "corvane.ini";
  // What a recorder killed on the way left: the take it was recording is
  // kept for the user (capture/takeN.wav), who is told where, and the
  // temporaries of the files it was saving go.
  platform::removeRecordedTemporaries();
  corvane::KeepOrphanedTakesAndTell(kProgramTitle);
  // No hand-over can be asked for without a main program to take it.
  chkToCV->setEnabled(!platform::ProgramPath("corvane").empty());
  mixerPrompt();
  show();
  platform::pumpMessages();

  // The wave folder starts as the main program's output folder.
  const std::string destination =
      corvane::ReadIniPath("options", "destination_folder", a.SettingsFile);
  std::error_code ec;
  WaveFolder = !destination.empty() && std::filesystem::is_directory(destination, ec)
                   ? corvane::RemoveBackslash(destination)
                   : platform::HomeFolder();
  Dir1->setText(displayed(WaveFolder));
  FreeBytes = corvane::GetFreeSpace(WaveFolder);
  FillCdDrives();
  for (const RecordFormat& format : kRecordFormats) cmbRate->addItem(format.text);
  cmbRate->setCurrentIndex(0);
}

// ------------------------------------------------------------- the mixer

bool frm1::sysMixer() {
  if (!corvane::SndVolExists()) return false;
  // The volume control on its recording devices.
  MixerCommand = "Sndvol32.exe /r";
  return true;
}

void frm1::mixerPrompt() {
  const std::string mixer = corvane::ReadIniPath("options", "mixer", corvane::app().SettingsFile);
  std::string firstLine;
  if (!mixer.empty()) {
    MixerCommand = mixer;
    firstLine = "CD-Rom will be extracted to Wav via the sound card (Non DAE or analogue method)";
  } else if (sysMixer()) {
    firstLine =
        "CD-Rom will be extracted to Wav via the sound card in (Non DAE or analogue method)";
  } else {
    box("Ensure CD-ROM is selected in Windows <Recording> Mixer Settings and is set to full CD "
        "volume\r\nFailure to enable CD in mixer or set volume will result in low recorded volume "
        "or "
        "no sound",
        Icon::Exclamation);
  }
  cmdMixer->setEnabled(!MixerCommand.empty());
  if (firstLine.empty()) return;
  // A mixer that cannot start here is passed over without a word.
  if (box(firstLine + kMixerQuestion, Icon::Exclamation, Buttons::YesNo, 2) == Answer::Yes)
    platform::runCommandLine(MixerCommand);
}

void frm1::cmdMixer_Click() { corvane::RunShell(MixerCommand, true); }

// ------------------------------------------------------- the track list

void frm1::FillCdDrives() {
  for (const std::string& letter : platform::CdDriveLetters())
    cmdCDdrv->addItem(QString::fromStdString(letter));
  if (cmdCDdrv->count() == 0) return;
  cmdCDdrv->setCurrentIndex(0);
  cmdCDdrv_Click();
}

void frm1::cmdCDdrv_Click() { cmdRefresh_Click(); }

void frm1::cmdRefresh_Click() {
  lblNumTracks->clear();
  {
    const QSignalBlocker quiet(lstTracks);
    lstTracks->clear();
  }
  TrackLengths.clear();
  TrackStarts.clear();
  if (mci("open  " + cmdCDdrv->currentText().left(2).toStdString() + " type cdaudio alias cd"))
    return;
  txtFile->setText("Track");
  std::string reply;
  mci("status cd number of tracks", reply);
  lblNumTracks->setText(QString::fromStdString(reply));
  const int32_t count = numberOf(reply);
  mci("set cd time format hms");
  {
    const QSignalBlocker quiet(lstTracks);
    for (int32_t n = 1; n <= count; ++n) {
      mci("status cd length track " + std::to_string(n), reply);
      auto* entry =
          new QListWidgetItem(QString("Track %1 - ").arg(n, 2) + QString::fromStdString(reply));
      entry->setData(Qt::UserRole, n);
      lstTracks->addItem(entry);
    }
  }
  mci("set cd time format milliseconds");
  for (int32_t n = 1; n <= count; ++n) {
    mci("status cd length track " + std::to_string(n), reply);
    TrackLengths.push_back(numberOf(reply));
    mci("status cd position track " + std::to_string(n), reply);
    TrackStarts.push_back(numberOf(reply));
  }
  mci("close cd");
}

bool frm1::selected(int index) const { return lstTracks->item(index)->isSelected(); }

void frm1::makeCurrent(int index) {
  lstTracks->selectionModel()->setCurrentIndex(lstTracks->model()->index(index, 0),
                                               QItemSelectionModel::NoUpdate);
}

void frm1::cmdChoose_Click(int index) {
  {
    const QSignalBlocker quiet(lstTracks);
    for (int i = 0; i < lstTracks->count(); ++i) lstTracks->item(i)->setSelected(index == 0);
  }
  lstTracks_Click();
}

void frm1::chkAllTracks_Click() {
  Label1[5]->setText(chkAllTracks->isChecked() ? "xx-xx.wav" : "xx.wav");
}

void frm1::cmdBrowse_Click() {
  WaveFolder = corvane::BrowseForFolder(WaveFolder, "Wave folder");
  Dir1->setText(displayed(WaveFolder));
}

void frm1::lstTracks_Click() {
  cmdStart->setEnabled(true);
  FreeBytes = corvane::GetFreeSpace(WaveFolder);
  const RecordFormat& format = chosenFormat();
  uint64_t total = 0;
  for (int i = 0; i < lstTracks->count(); ++i) {
    if (!selected(i)) continue;
    const uint64_t bytes = WaveFileBytes(ofTrack(TrackLengths, i + 1), format);
    if (FreeBytes < bytes) {
      warnLowDiskSpace();
      cmdStart->setEnabled(false);
      break;
    }
    total += bytes;
  }
  if (FreeBytes < total) {
    warnLowDiskSpace();
    cmdStart->setEnabled(false);
  }
}

const RecordFormat& frm1::chosenFormat() const {
  return kRecordFormats[static_cast<size_t>(std::clamp(cmbRate->currentIndex(), 0, 3))];
}

void frm1::warnLowDiskSpace() {
  const std::string folder = shown(WaveFolder);
  platform::prompter().messageBox("Insufficient Disk Space!! on " + folder +
                                      " drive to copy tracks selected to wave file \r\n" +
                                      "There is " + corvane::FormatBytes(FreeBytes) +
                                      " free space available on " + folder +
                                      " drive\r\n\r\nDe-Select current Tracks or select a larger "
                                      "hard disc drive for Wave folder",
                                  "Low Disk Space Warning", Icon::Critical, Buttons::OK);
}

// ------------------------------------------------------------ recording

Answer frm1::box(const std::string& text, Icon icon, Buttons buttons, int defaultButton) {
  return platform::prompter().messageBox(text, kProgramTitle, icon, buttons, defaultButton);
}

void frm1::setInputsEnabled(bool enabled) {
  for (QWidget* input : std::initializer_list<QWidget*>{cmdStart, lstTracks, cmdRefresh, txtFile,
                                                        cmbRate, Dir1, cmdBrowse, cmdChoose[0],
                                                        cmdChoose[1], chkAllTracks, cmdCDdrv})
    input->setEnabled(enabled);
}

void frm1::cmdStart_Click() {
  // Blanks alone pass: the name is then the track number.
  const QString name = txtFile->text();
  const char* refusal = nullptr;
  if (name.isEmpty())
    refusal = "You must enter a filename to add to the .WAV extension";
  else if (name.toLower().contains(".wav"))
    refusal = "Don't include the .WAV extension.";
  else if (name.contains('/'))
    refusal = "The file name cannot hold /";  // it would leave the wave folder
  else if (name.contains('"'))
    refusal = "The file name cannot hold \"";  // the save command quotes the path
  if (refusal) {
    box(refusal, Icon::Exclamation);
    txtFile->setFocus();
    return;
  }
  if (WaveFolder.find('"') != std::string::npos) {
    box("The wave folder cannot hold \"\r\nChoose another with Browse.", Icon::Exclamation);
    return;
  }
  SingleFile = chkAllTracks->isChecked();
  int first = 0;
  while (first < lstTracks->count() && !selected(first)) ++first;
  if (first == lstTracks->count()) {
    box("No Tracks Selected", Icon::Exclamation);
    lstTracks->setFocus();
    return;
  }
  makeCurrent(first);
  CurrentTrack = first + 1;
  if (SingleFile) {
    int count = 0;
    for (int i = 0; i < lstTracks->count(); ++i) {
      if (!selected(i)) continue;
      LastTrackIndex = i;
      ++count;
    }
    if ((CurrentTrack - 1) + count != LastTrackIndex + 1) {
      box("You must select the first and the last track and all tracks in between to copy them all "
          "to one wav file",
          Icon::Exclamation);
      lstTracks->setFocus();
      return;
    }
    Label1[5]->setText(QString::fromStdString(twoDigits(CurrentTrack) + "-" +
                                              twoDigits(LastTrackIndex + 1) + ".wav"));
  }
  lblStatus->clear();
  lblStatus->show();
  cmdCancel->setEnabled(true);
  setInputsEnabled(false);
  running_ = true;
  StartTrackRecording();
}

void frm1::startFailed(const std::string& text) {
  box(text, Icon::Critical);
  cmdCancel_Click();
}

void frm1::StartTrackRecording() {
  lblStatus->setText(QString::fromStdString("Track " + twoDigits(CurrentTrack)));
  // Where the file begins and ends comes from the disc itself.
  const int32_t last = SingleFile ? LastTrackIndex + 1 : CurrentTrack;
  StartPosition = ofTrack(TrackStarts, CurrentTrack);
  EndPosition = ofTrack(TrackStarts, last) + ofTrack(TrackLengths, last);
  const std::string base(
      platform::trimChars(QFile::encodeName(txtFile->text()).toStdString(), " "));
  WavePath = corvane::AddBackslash(WaveFolder) + base + twoDigits(CurrentTrack) +
             (SingleFile ? "-" + twoDigits(last) : "") + ".wav";
  const RecordFormat& format = chosenFormat();
  const int32_t align = format.channels * 16 / 8;
  take_ = Take::None;

  if (mci("open new type waveaudio alias capture")) startFailed("Error opening waveaudio");
  if (mci("set capture bitspersample 16 bytespersec " + std::to_string(align * format.rate) +
          " samplespersec " + std::to_string(format.rate) + " channels " +
          std::to_string(format.channels) + " alignment " + std::to_string(align))) {
    box("Error setting wave format", Icon::Critical);
    mci("close capture");
    cmdCancel_Click();
  }
  if (EndPosition != 0) {
    if (mci("open  " + cmdCDdrv->currentText().left(2).toStdString() + " type cdaudio alias cd")) {
      startFailed("Error opening cd!");
    } else {
      mci("set cd time format milliseconds");
      // The sound input opens before the disc plays: a track is not played
      // through for a recording that cannot be made, and the run ends.
      if (const uint32_t error = mci("record capture overwrite")) {
        startFailed("Error recording from the sound input\r\n" + errorText(error));
      } else {
        take_ = Take::Recording;
        if (mci(StartPosition == 0 ? std::string("play cd")
                                   : "play cd from " + std::to_string(StartPosition)))
          startFailed("Error playing cd!");
      }
    }
  }
  // The first tick ends a start that failed.
  tmrRecord->start();
}

void frm1::tmrRecord_Timer() {
  std::string reply;
  int32_t position = 0;
  const bool readable = mci("status cd position", reply) == 0 && readNumber(reply, position);
  if (readable && EndPosition != 0) {
    mci("status cd current track", reply);
    const int64_t percent =
        EndPosition == StartPosition
            ? 100
            : static_cast<int64_t>(std::floor(static_cast<double>(position - StartPosition) /
                                              (EndPosition - StartPosition) * 100));
    lblStatus->setText(QString("Track %1  -  %2%").arg(numberOf(reply)).arg(percent));
  }
  // The file goes on while the disc plays towards its end and the sound
  // input records it.
  if (readable && position < EndPosition && EndPosition != StartPosition &&
      mci("status cd mode", reply) == 0 && reply == "playing" && !inputStopped())
    return;
  endFile();
}

bool frm1::inputStopped() {
  std::string mode;
  return take_ == Take::Recording && mci("status capture mode", mode) == 0 && mode != "recording";
}

void frm1::endFile() {
  tmrRecord->stop();
  // A take that the sound input ended by itself ends the run, as a failed
  // start does; what it recorded is saved all the same.
  const bool stopped = inputStopped();
  if (stopped) EndPosition = 0;
  if (const uint32_t error = mci("stop capture"); error && take_ == Take::Recording) {
    takeError_ = errorText(error);
    if (!stopped) take_ = Take::Failed;
  }
  mci("stop cd");
  lblStatus->setText("Saving wave, wait!!");
  platform::pumpMessages();
  bool saved = false;
  if (take_ == Take::Failed)
    box("Could not save " + shown(WavePath) + "\r\n" + takeError_, Icon::Critical);
  else if (take_ == Take::Recording)
    saved = saveTake();
  if (stopped) {
    // A take that could not be saved has told where it is kept.
    box((takeError_.empty() ? std::string("The sound input stopped during the recording.")
                            : takeError_) +
            (saved ? "\r\nWhat was recorded is in " + shown(WavePath) : std::string()),
        Icon::Critical);
  }
  takeError_.clear();
  mci("close capture");
  mci("close cd");
  take_ = Take::None;
  if (saved && chkToCV->isChecked() && corvane::FileExists(WavePath))
    HandOverList.push_back(WavePath);

  // The next selected track; a cancelled file ends the run.
  if (EndPosition != 0) {
    for (int i = CurrentTrack; i < lstTracks->count(); ++i) {
      if (!selected(i)) continue;
      makeCurrent(i);
      CurrentTrack = i + 1;
      if (!SingleFile) {
        StartTrackRecording();
        return;
      }
      break;
    }
  }
  finishRun();
}

bool frm1::saveTake() {
  // A name that is taken gets a "0" in front, then another; then the user
  // may move the file away, and while the name is still taken it gets one
  // more "0" each time. No file is ever recorded over.
  const std::string folder = corvane::AddBackslash(WaveFolder);
  const std::string name = corvane::GetFileName(WavePath);
  size_t zeros = 0;
  auto nextName = [&] { WavePath = folder + std::string(++zeros, '0') + name; };
  while (corvane::FileExists(WavePath) && zeros < 2) nextName();
  if (corvane::FileExists(WavePath)) {
    box(shown(WavePath) + " already exists\r\nRename or move existing file then press OK",
        Icon::Exclamation);
    while (corvane::FileExists(WavePath)) nextName();
  }
  // Saved as a new file: a name taken by the moment of the save gets one more
  // "0", as before.
  uint32_t error;
  while ((error = mci("save capture \"" + WavePath + "\" new")) == platform::kMciFileExists &&
         zeros < 100)
    nextName();
  if (error) {
    // The take stays where the sound input keeps it, and the run ends there:
    // a later track would fail the same way.
    const std::string why = errorText(error);  // before another command replaces its cause
    const std::string kept = keptTake();
    box("Could not save " + shown(WavePath) + "\r\n" + why +
            (kept.empty() ? std::string() : "\r\nWhat was recorded is in " + shown(kept)),
        Icon::Critical);
    EndPosition = 0;
    return false;
  }
  return true;
}

void frm1::finishRun() {
  const bool cancelled = EndPosition == 0;
  lblStatus->setText(cancelled ? "Cancelled" : "Finished");
  if (cancelled) box("Cancelled", Icon::Exclamation);
  if (chkToCV->isChecked() && !HandOverList.empty()) {
    if (!cancelled || box("Cancelled", Icon::Question, Buttons::YesNo) == Answer::Yes)
      handOver();
    else
      HandOverList.clear();
  }
  cmdCancel->setEnabled(false);
  setInputsEnabled(true);
  running_ = false;
  // A close asked for during the run goes on now.
  ending_.resume();
}

void frm1::handOver() {
  bool handed = false;
  while (!HandOverList.empty()) {
    const std::string path = HandOverList.front();
    if (!corvane::appendHandOver(path)) {
      if (platform::lineHolds(path)) {
        // The file cannot be written now: the files wait for the next hand-over.
        box("Could not write " + shown(corvane::HandOverFile()), Icon::Critical);
        return;
      }
      // A name that no line can hold never will: it is told and left out, so
      // that it never stands in the way of the files after it.
      box(corvane::UnholdableHandOverText(path), Icon::Exclamation);
    } else {
      handed = true;
    }
    HandOverList.erase(HandOverList.begin());
  }
  // A main program that runs already takes the files at once.
  if (handed) corvane::RunShell("corvane", true);
}

void frm1::cmdCancel_Click() { EndPosition = 0; }

// -------------------------------------------------------------- closing

void frm1::cmdClose_Click() { ending_.request(); }

void frm1::closeEvent(QCloseEvent* event) {
  if (ending_.refuse(event)) return;
  if (loaded == this) loaded = nullptr;
  QWidget::closeEvent(event);
}

platform::Closing::Steps frm1::closingSteps() {
  platform::Closing::Steps steps;
  // A run under way ends at its next tick, with its report; the window
  // closes once it has finished.
  steps.interrupt = [this] { EndPosition = 0; };
  steps.ask = [this] {
    return running_ ? platform::Closing::Verdict::Later : platform::Closing::Verdict::Go;
  };
  return steps;
}

class frm1& frm1() {
  if (!loaded) new class frm1();
  return *loaded;
}

bool frm1Loaded() { return !loaded.isNull(); }

int Main() {
  QApplication::setQuitOnLastWindowClosed(false);
  class frm1& window = frm1();
  QObject::connect(&window, &QObject::destroyed, qApp, &QApplication::quit);
  // The main loop is the outermost one: every loop entered inside it is a
  // nested wait.
  return platform::runMainLoop([] { return QApplication::exec(); });
}

}  // namespace linecatch
