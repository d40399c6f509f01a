// linecatch: records the tracks of an audio CD through the sound input while
// the disc plays, for drives whose sound cannot be read digitally. Its one
// window lists the disc's tracks; Start records each selected track, or one
// range of tracks, to a WAV file in the wave folder, and can hand the files
// to the main program to encode.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ending.h"
#include "platform/prompter.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace linecatch {

// The program's title, which its boxes carry.
inline constexpr char kProgramTitle[] = "Linecatch";

// A row of the recording format list: 16-bit samples at a rate, mono or stereo.
struct RecordFormat {
  const char* text;
  int32_t rate;
  int32_t channels;
};
inline constexpr std::array<RecordFormat, 4> kRecordFormats = {{{"44,100hz Stereo", 44100, 2},
                                                                {"22,050hz Stereo", 22050, 2},
                                                                {"44,100hz Mono", 44100, 1},
                                                                {"22,050hz Mono", 22050, 1}}};

// The bytes of a WAV file that holds `milliseconds` of sound in `format`.
uint64_t WaveFileBytes(int64_t milliseconds, const RecordFormat& format);

class frm1 : public QWidget {
  Q_OBJECT

 public:
  frm1();
  ~frm1() override;

  // --- Controls ---------------------------------------------------------------
  QListWidget* lstTracks;                 // "Track  1 - 00:03:31"; item data: the track number
  QFrame* Picture1;                       // holds cmdChoose and cmdRefresh
  std::array<QPushButton*, 2> cmdChoose;  // select all, de-select all
  QPushButton* cmdRefresh;
  // 0 "Tracks", 1 "CD", 4 "Wave file name", 5 the names' ending, 6 "Wave folder".
  std::array<QLabel*, 7> Label1{};
  QLabel* lblNumTracks;
  QComboBox* cmdCDdrv;
  QFrame* Frame1;
  QCheckBox* chkAllTracks;
  QLineEdit* txtFile;
  QComboBox* cmbRate;
  QPushButton* cmdMixer;
  QCheckBox* chkToCV;
  QLineEdit* Dir1;  // shows the wave folder; cmdBrowse changes it
  QPushButton* cmdBrowse;
  QPushButton* cmdStart;
  QPushButton* cmdCancel;
  QPushButton* cmdClose;
  QLabel* lblStatus;
  QTimer* tmrRecord;  // 10 ms while a recording runs

  // --- Window variables ---------------------------------------------------------
  std::string WaveFolder;  // the folder Dir1 shows, as bytes, without a trailing "/"
  uint64_t FreeBytes = 0;  // the bytes the user may write there, at the last size check
  // Each track's length and start on the disc, in milliseconds, from the last
  // refresh; element 0 is track 1.
  std::vector<int32_t> TrackLengths;
  std::vector<int32_t> TrackStarts;
  int32_t CurrentTrack = 0;    // the track being recorded (from 1); the range's first
  int32_t LastTrackIndex = 0;  // one file for a range: the list index of its last track
  int32_t StartPosition = 0;   // where the current file begins on the disc, in ms
  int32_t EndPosition = 0;     // where it ends; 0 asks the next tick to end it and the run
  std::string WavePath;        // the file being recorded
  bool SingleFile = false;     // one file for the selected range
  std::vector<std::string> HandOverList;  // files saved for the main program
  std::string MixerCommand;               // what the mixer button starts

  // --- Handlers -------------------------------------------------------------------
  void FillCdDrives();
  void cmdCDdrv_Click();
  // Reads the disc's tracks and their lengths and starts.
  void cmdRefresh_Click();
  // Enables Start and checks that the selected tracks fit in the wave folder.
  void lstTracks_Click();
  void chkAllTracks_Click();
  void cmdChoose_Click(int index);
  void cmdBrowse_Click();
  void cmdStart_Click();
  // Opens the sound input and the CD for the current file and starts both.
  void StartTrackRecording();
  void tmrRecord_Timer();
  void cmdCancel_Click();
  void cmdMixer_Click();
  void cmdClose_Click();
  // Finds the desktop's volume control and makes it the mixer command.
  bool sysMixer();

  // True from Start until the run has finished.
  bool running() const { return running_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // What the sound input did for the current file.
  enum class Take { None, Recording, Failed };

  void Form_Load();
  void mixerPrompt();
  // The inputs that a recording holds still.
  void setInputsEnabled(bool enabled);
  // A box titled with the program's title; its answer.
  platform::Answer box(const std::string& text, platform::Icon icon,
                       platform::Buttons buttons = platform::Buttons::OK, int defaultButton = 1);
  // A failed step of StartTrackRecording: its box, and the run is cancelled.
  void startFailed(const std::string& text);
  // True when the sound input has ended the take in hand by itself.
  bool inputStopped();
  // The end of the current file: stops, saves, and goes on or finishes.
  void endFile();
  // Saves the take under WavePath, which it first makes a name no file has.
  // A take that cannot be saved is told, with where it is kept, and ends the
  // run as a cancelled one.
  bool saveTake();
  void finishRun();
  // The steps of the window's close, which ends the program.
  platform::Closing::Steps closingSteps();
  // Appends the saved files to the hand-over file and starts the main program.
  void handOver();
  void warnLowDiskSpace();
  // The row of the format list.
  const RecordFormat& chosenFormat() const;
  bool selected(int index) const;
  void makeCurrent(int index);

  bool running_ = false;
  Take take_ = Take::None;
  std::string takeError_;  // why the take failed
  platform::Closing ending_{*this, closingSteps(), true};
};

// The window, built and loaded on first use.
class frm1& frm1();
bool frm1Loaded();

// The program, with its application object made: shows the window and runs
// until it has unloaded, however it closed (a signal that ends the program
// closes it as Close does, saving a take being recorded, where main() has
// made the program's ending). The exit status.
int Main();

}  // namespace linecatch
