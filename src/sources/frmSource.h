// The source dialog frmSource: where the user says what a run works on. Two
// panels share one place, one shown at a time: the CD panel (tracks of the
// disc in a drive, to rip as WAV files or to the encoder) and the file panel
// (WAV or MP3 files gathered into a work list to encode). Each panel has a
// tag check box, a Start button that builds the run and a Close button.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane {

class frmSource : public QDialog {
  Q_OBJECT

 public:
  // Builds the dialog hidden and runs its load: the rows of its lists.
  explicit frmSource(QWidget* parent);
  ~frmSource() override;

  // Shows the CD panel (mode 0) or the file panel (mode 1); any other mode
  // changes nothing.
  void toglFrames(int mode);
  // Shows the dialog without making it modal; a rescan held back during a
  // run is done now.
  void showModeless();

  // The CD track list (cd_tracks.cpp).
  // Rebuilds the track list for the drive chosen in cmbCDlist.
  void scanCD();
  // The number of tracks the multimedia interface reports for the disc in
  // `drive` (its first two characters count), or "" when it cannot open it.
  static std::string myGetMCITracks(const std::string& drive);
  // Looks the disc up in cdEntries: sets CDFound and CDEntryIndex.
  static void findCdINI(const std::string& discId);
  // Adds a drive ("E:") to cmbCDlist; the list goes on showing no drive until
  // one is chosen.
  void addCdDrive(const std::string& logical);
  // Chooses row `row` of cmbCDlist by program; its click handler scans it.
  void selectCdDrive(int row);
  void cmbCDlist_Click();
  void ListView1_ItemCheck(QTreeWidgetItem* item);
  void ListView1_ItemClick(QTreeWidgetItem* item);
  void cmdChoose_Click(int index);
  void cmdRefresh_Click();
  void tmrCDScan_Timer();

  // Playback, the tray and extra instances (cd_player.cpp).
  void cmdCDPlay_Click(int index);
  void cmdCDEject_Click();
  void cmdNewInst_Click();

  // The CD panel's choices and the buttons both panels have (frmSource.cpp).
  void chkAutTag_Click(int index);
  void cmbRipFormat_Click();
  void cmbRipToEnc_Click();
  void cmbRipToMode_Click();
  void cmdCancel_Click(int index);
  // Chooses a row of one of the CD panel's lists by program: its click
  // handler runs when the row changes.
  void selectRipToEncRow(int row);
  void selectRipFormatRow(int row);
  void selectRipToModeRow(int row);
  // Sets a check box by program: its click handler runs when the value
  // changes. 0 unticked, 1 ticked.
  void setAutTag(int index, bool on);
  void setDeleteWave(int state);
  int deleteWave() const;

  // Building the run (run_start.cpp).
  void cmdOK_Click(int index);

  // The file panel (file_panel.cpp).
  // Points the place, folder and file lists at `folder`; a folder that cannot
  // be read leaves them as they were, silently.
  void showFilesAt(const std::string& folder);
  // The folder the file list shows, ending with "/".
  const std::string& fileFolder() const { return folder_; }
  // The work list's paths, in list order.
  std::vector<std::string> workList() const;
  void Drive2_Change();
  void Dir1_Change(QTreeWidgetItem* item);
  void cmbSrcFormat_Click();
  void cmdAddWave_Click(int index);
  void lstWaveDo_Click();
  // The file check of the file clicked in FileWav; the sound editor; the mixer.
  void FileWav_Click();
  void cmdEdit_Click();
  void cmdMixer_Click();
  // A multimedia error: context + " Error: " + the error's text, in a box.
  void ShowMciError(uint32_t code, const std::string& context);

  // Playing a file (wave_player.cpp). The slider's key or mouse going down
  // pauses, going up plays from the slider's place; its moving shows the time.
  void cmdPlayWave_Click();
  void cmdPause_Click();
  void Slider1_Down();
  void Slider1_Up();
  void Slider1_Scroll();
  void tmrPlay_Timer();

  // Recording (recorder.cpp). Stop ends a playing or the file being recorded.
  void cmdRecord_Click();
  void StartRecording();
  void cmdStop_Click();
  void tmrRec_Timer();
  void tmrRecWarn_Timer();
  // A file being recorded is saved as Stop saves it, and a series ends with
  // it (the program is closing).
  void saveRecordingAtExit();

  // The CD panel.
  QFrame* fraCDripping;
  QComboBox* cmbCDlist;
  QTreeWidget* ListView1;
  std::array<QLabel*, 2> Label1{};  // the captions "Artist" and "Album"
  std::array<QLabel*, 2> lblInfo{};  // the disc's artist and album
  QLabel* Label2;
  std::array<QPushButton*, 2> cmdCDPlay{};  // "Play", "Stop"
  QLabel* lblTrckInd;
  QPushButton* cmdRefresh;
  QPushButton* cmdNewInst;
  QPushButton* cmdCDEject;
  std::array<QPushButton*, 2> cmdChoose{};  // "Select", "Remove"
  QComboBox* cmbRipToEnc;
  QComboBox* cmbRipFormat;
  QComboBox* cmbRipToMode;
  QTimer* tmrCDScan;

  // The file panel.
  QFrame* fraWaveFiles;
  QComboBox* Drive2;     // the places: "/", the home folder, mounted media
  QTreeWidget* Dir1;     // the folder, the folders above it and those in it
  QListWidget* FileWav;  // the files of the folder that match the pattern
  QComboBox* cmbSrcFormat;
  std::array<QPushButton*, 3> cmdAddWave{};  // ">>", "X", "XX"
  QListWidget* lstWaveDo;
  QCheckBox* chkDelWave;
  QLineEdit* txtFileName;  // the file last clicked, played or recorded
  QLabel* lblWavFmt;       // its format
  QLabel* lblTotal;        // its length, or a recording's time limit
  QLabel* lblCounter;      // the place playing or recording has reached
  QSlider* Slider1;        // where playing is, in milliseconds
  QPushButton* cmdPlayWave;
  QPushButton* cmdPause;
  QPushButton* cmdStop;
  QPushButton* cmdRecord;
  QPushButton* cmdEdit;
  QPushButton* cmdMixer;
  std::array<QLabel*, 1> lblSpaceVal{};  // free space while recording
  QTimer* tmrPlay;
  QTimer* tmrRec;
  QTimer* tmrRecWarn;

  // The file panel's sound, under the multimedia aliases "checkwave" (the
  // file check), "plawav" (playing) and "newav" (recording).
  bool FileChecked = false;  // a file check has opened a file
  bool Playing = false;
  bool Recording = false;
  bool Paused = false;
  int32_t PlayLength = 0;    // milliseconds
  int32_t PlayPosition = 0;  // milliseconds, of playing or recording
  std::string RecordPath;    // the file being recorded
  bool recordOver_ = false;  // the user agreed to record over a file at RecordPath
  QString savedRecording_;   // the name the last recording was saved under, as shown
  int RecordIndex = 0;       // files started in this series
  int RecordFileCount = 0;   // files of the series; 0 for one file
  int64_t PauseStart = 0;    // platform::clock() milliseconds
  int64_t RecordStart = 0;   // the same, moved on by every pause
  int32_t RecordMaxSeconds = 0;
  struct {
    int16_t Channels = 0;
    int32_t SamplesPerSecond = 0;
    int32_t AvgBytesPerSecond = 0;
    int16_t BlockAlign = 0;
    int16_t BitsPerSample = 0;
  } RecordFormat;

  // On both panels: element 0 on the CD panel, 1 on the file panel.
  std::array<QCheckBox*, 2> chkAutTag{};
  std::array<QPushButton*, 2> cmdOK{};
  std::array<QPushButton*, 2> cmdCancel{};

  // The item-data roles of a track row: whether it is a data track, and its
  // length in milliseconds.
  static constexpr int kDataTrackRole = 0x0100 + 1;
  static constexpr int kLengthRole = 0x0100 + 2;
  // The role under which the file lists keep each path's bytes.
  static constexpr int kPathRole = 0x0100 + 3;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  void buildCdPanel();
  void buildFilePanel();
  void buildSharedButtons(QFrame* panel, int index);
  void load();
  // The panel in view: 0 the CD panel, 1 the file panel.
  int panelInView() const;
  // The track number of a row of ListView1 (rows count from 1).
  int rowNumber(QTreeWidgetItem* item) const;
  static bool isDataRow(const QTreeWidgetItem* item);
  void setChecked(QTreeWidgetItem* item, bool on);
  // One scan of the chosen drive (scanCD runs it again while a further scan
  // was asked for during its waits).
  void scanDisc();
  // The drive shown in cmbCDlist ("E:"), or "" when none is.
  std::string shownDrive() const;
  // Empties the track list; the artist and album lines no longer show the
  // disc identified last.
  void showNoDisc();
  // Empties the track list, and so takes Play away (see offerPlay).
  void clearTracks();
  // Play is offered while nothing plays and the current row is an audio
  // track: a list emptied or built anew, or a data track, has nothing to play.
  void offerPlay();
  // Ends the online lookup of a scan under way.
  void endScanLookup();
  // The places of Drive2, and the row of the one holding `folder`.
  void fillPlaces();
  int placeOf(const std::string& folder) const;
  // Shows `folder` in the folder and file lists; false, changing nothing,
  // when it cannot be read.
  bool setFolder(const std::string& folder);
  // Tells the user that `folder` cannot be read, and puts the place list back
  // on the place of the folder in view.
  void folderNotAvailable(const std::string& folder);
  void fillFileList();
  // The file of FileWav's current row, or "" when there is none.
  std::string currentFileName() const;
  // Saves the recording to RecordPath (or the next free name when another
  // file took that one meanwhile), or, when that fails, to a name the user
  // gives; the path saved to, "" when the user gave up (the take stays in
  // the capture folder, and a box says where). `asPlanned` tells that no
  // name had to be asked for.
  std::string saveRecording(bool& asPlanned);
  // Saves the take as `target`: over the file there when `recordOver` (the
  // user agreed to it), else as a new file, which takes the next free name
  // when `target` is taken at that moment; `target` becomes the name used.
  uint32_t saveTake(std::string& target, bool recordOver);
  // Playing and recording stop (the dialog goes with the main window).
  void closeSound();

  // The program's rest: the dialog shown, a recording under way.
  void setShownAtRest(bool shown);
  void setRecording(bool on);

  bool shownAtRest_ = false;    // the program's rest knows the dialog as shown
  bool scanning_ = false;       // a scan runs (it lets messages through)
  bool scanLookingUp_ = false;  // the scan waits for its online lookup
  bool rescanWanted_ = false;   // a scan was asked for during the scan's waits
  bool scanClosed_ = false;     // the dialog was closed, or the tray opened, during the scan's waits
  bool scanPending_ = false;    // a rescan was held back during a run
  std::string playingDrive_;    // the drive whose disc Play played last
  std::string folder_;          // the file panel's folder, ending with "/"
  std::string filePattern_ = ".wav";
  bool endSeries_ = false;      // the series ends after this file (a full disk, the program closes)
  bool ripTargetSet_ = false;   // the opening of the CD panel or the user chose a rip target
};

// Starts `program` with its one argument; when it cannot start, the "Shell
// error" box says so, naming both.
void StartOrSay(const std::string& program, const std::string& argument);

// Starts the mixer that the settings name (MixerCommand); with none set, a
// box says so and how to get one.
void OpenMixer();

// The source dialog, built hidden (and loaded) the first time it is asked
// for. It belongs to the main window, which it needs, and goes with it.
class frmSource& frmSource();
// True while the source dialog exists.
bool SourceLoaded();

}  // namespace corvane
