// The main window of corvane: its menus, the run's labels and progress bars,
// the hidden job list, the timers that collect handed-over jobs and react to
// CDs, the half-height toggle and the closing sequence.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/state.h"
#include "engine/failure_line.h"
#include "platform/ending.h"

class QAction;
class QComboBox;
class QEventLoop;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollBar;
class QTimer;

namespace platform {
class AcmControl;
class CdExtract;
class CdMonitor;
}  // namespace platform

namespace corvane {

// The kinds of the jobs in cmbPath(0).
constexpr int kJobCdTrack = 0;
constexpr int kJobFile = 1;

// The main window's caption, by which a second start finds the first.
constexpr char kMainCaption[] = "Corvane";

class frmEncoder : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window hidden and runs its load: the genre list, the settings
  // and the watch on CD drives.
  frmEncoder();
  ~frmEncoder() override;

  // Prepares the controls and the program's state once the window is shown.
  void initForm();

  // The collector: takes the hand-over file, turns its paths into jobs and
  // starts the run. It does nothing unless the program is at rest: a
  // hand-over waits in the file until then. An extra instance opens its
  // drive's dialog at its first pass and never takes the file.
  void collectIt();
  // Enables the menus as the program's rest allows: those that start or
  // change work only at rest (the source dialog's two may switch its panel
  // while it is shown), Stop while a run can still be stopped.
  void updateMenus();
  // Turns one handed-over path into jobs, tag records and tag editor rows.
  void inptFile(std::string& path);
  // The job lists cmbPath keep each source's bytes as they are, since a file
  // name need not be UTF-8; an item's text is only what the list shows.
  void addJob(int list, const std::string& source, int kind = kJobCdTrack);
  std::string jobSource(int list, int index) const;
  // The tag record (an index into trackTags) that job `index` of cmbPath(list)
  // was given as the pass or the source dialog took it; -1 for a job that has
  // none, which the tag editor does not list.
  int jobRecord(int list, int index) const;
  void setJobRecord(int list, int index, int record);
  // Opens the source dialog: 0 for CDs, 1 for files.
  void showSource(int mode);
  // Whether the support tester that this window started is still open.
  bool testerOpen() const { return testerOpen_; }
  // Starts the support tester, which writes the device table, unless the
  // one started before is still open: one tester at a time, whichever
  // command starts it.
  void startTester();
  // Keeps every job of the run not yet done, the one under way included, in
  // the hand-over file for the next start of the first instance (the user's
  // answer to a stop): passes of any instance until then leave them there
  // and take whatever else comes.
  void keepJobsNotDone();

  void loadSettings();
  void saveSettings();

  // The device table: reads it from the settings into deviceList and the
  // drive lists; false (after telling the user and starting the tester) when
  // the settings hold no drives.
  void loadDevices();
  // The same reading without a word to the user: false, and nothing
  // started, when the settings hold no drives.
  bool readDeviceTable();
  // Pairs the drive again with the control's device that holds a disc of
  // `mciTracks` tracks; true when its device number changed.
  bool resetDriveArr(const std::string& drive, int mciTracks);
  // The control's device number of a drive ("E:", "e:\"); 0 when none.
  int deviceOfDrive(const std::string& drive) const;

  void setToolTips();
  void removeToolTips();

  // The handlers, as the menus, buttons, timers and the CD watch call them.
  void mnuRip_Click();
  void mnuEnc_Click();
  void mnuSetEnc_Click();
  void mnuOptions_Click();
  void mnuAbout_Click();
  void mnuExit_Click();
  void cmdShut_Click();
  // The program has been asked to end (Exit, the close box, a signal).
  bool closeAsked() const { return ending_.running(); }
  void VScrDisplay_Change();
  void tmrCollect_Timer();
  void tmrCheckCollect_Timer();
  void tmrCDdetect_Timer();
  void DeviceArrival();
  void DeviceRemovalComplete();
  // Files dropped on the window, as local paths in drop order.
  void dropFiles(const std::vector<std::string>& paths);

  // The run: a chain of steps, each started when the one before has ended.
  // Opens the CD of a drive root ("E:\") for ripping.
  void OpenCD(const std::string& root);
  // Rips a CD track job ("E:\Track05.cda"), then encodes or tags it.
  void ripWave(const std::string& source);
  // Encodes a WAV or MP3 file (or a freshly ripped WAV file).
  void EncWave(const std::string& source);
  // Who begins a run. The user starts work again with Start in the source
  // dialog (which the Rip and Encode menus open, as does a disc put in): the
  // failure line begins anew with that run. A pass of the collector takes
  // what was handed over, whether it waited in the hand-over file for the end
  // of a run or came while the program was at rest: its failures are added
  // to those the line tells, and a stop that the total line told of the run
  // before joins them there (a line that tells nothing has nothing to keep).
  enum class RunStart { ByUser, ByHandOver };
  // Begins the run of the jobs in cmbPath(0), filled by now: the failure line
  // as `start` says, the counter, then the first job's first step (a first
  // CD track's drive opened before its rip). The one beginning of both
  // doors, so that whatever the first step tells stays on the line.
  void beginRun(RunStart start);
  // A run begins: whoever starts one calls this before its first step. The
  // program is not at rest until the run's chain of steps has ended.
  void runBegins(RunStart start);
  // Ends the current job: starts the next one, or finishes the run.
  void nextFile();
  // Tags a finished output file, or lists it for the player and the play list.
  void recordFinishedFile();
  // Gives a finished output, written at `temp`, its name: OutputPath, or the
  // next free name when that has been taken meanwhile (OutputPath and
  // OutputName then follow). False when it cannot be placed.
  bool placeOutput(const std::string& temp);
  // The current encode's output got the name `placed`: OutputPath and
  // OutputName follow, and when it is another than the one chosen as the job
  // started (a file took that one meanwhile), the job list says so.
  void outputPlaced(const std::string& placed);
  // Tells in the current job's row of the job list that its output got the
  // name `placed`, another than the one chosen as it started. The row stays
  // in the list after the run, when the other jobs leave it.
  void showPlacedName(const std::string& placed);
  // A console encode has failed, and the run ends there. `writeProblem` is
  // the system's reason when no file can be written in the output folder,
  // which a box then tells, as for the codec; "" when the encoder itself
  // failed, which its output window shows.
  void consoleEncodeFailed(const std::string& writeProblem);
  // Whether the source of the current job goes once it has been encoded.
  bool deleteSourceAfterEncode() const;
  // Deletes an encoded source; one that stays (its folder may not be
  // written) is named on the failure line, and the run goes on.
  void deleteEncodedSource(const std::string& source);
  // The progress bars' widths for a fraction (0 to 1) of the current item.
  void showProgress(double fraction);
  // Turns the elapsed-time and progress timers on, the clock with them.
  void startRunTimers();
  // Turns them off and shows the widths the run left in the bars.
  void stopRunTimers();
  // The Stop command.
  void cancelRun();
  // Looks for the PCM converter among the ACM drivers; sets its indexes.
  bool findPcmConverter();
  // Finds the codec's decode format for an MP3 header's rate and mode
  // ("44,100 Hz J-Stereo"); sets DecodeFormatIndex.
  bool findDecodeFormat(const std::string& formatText);
  // Restarts the machine after the countdown, as the closing window asks.
  void rebootAtEnd();
  void tmrProgres_Timer();
  void tmrElapse_Timer();

  // Menus.
  QAction* mnuRip;
  QAction* mnuEnc;
  QAction* mnuStop;
  QAction* mnuSetEnc;
  QAction* mnuOptions;
  QAction* mnuAbout;
  QAction* mnuExit;

  // Labels, progress bars and buttons.
  QLabel* Picture1;
  QLabel* lblTimer;
  QLabel* lblCurrEnc;
  QLabel* lblDest;
  QLabel* lbFileTotal;
  QLabel* lblProgItm;
  QLabel* lblProg;
  QLabel* lblEncode;
  QFrame* Shape3;  // the current item's bar
  QFrame* Shape4;  // the whole run's bar
  QScrollBar* VScrDisplay;
  QPushButton* cmdShut;

  // The job list: cmbPath(0) the jobs' sources with their kinds as item data,
  // cmbPath(2) and cmbPath(3) the failed CD tracks and their partial files
  // (member 1 does not exist); lstPath the jobs' display names.
  std::array<QComboBox*, 4> cmbPath{};
  QListWidget* lstPath;

  QTimer* tmrCollect;
  QTimer* tmrCheckCollect;
  QTimer* tmrCDdetect;
  QTimer* tmrProgres;
  QTimer* tmrElapse;

  // The CD extraction control and the ACM control.
  platform::CdExtract* ACD1;
  platform::AcmControl* ACM1;
  // Every failure since the user last started work (see RunStart).
  FailureLine* lblError;

  // Window state of a run.
  bool RipRunning = false;
  bool RetryPass = false;
  int LastJobKind = 0;
  int CDErrorCount = 0;
  bool FirstCollectDone = false;
  std::string CurrentSource;  // the WAV file being ripped, then the encode's source
  std::string FileCDAPath;    // the root of the drive opened last ("e:\")
  bool RipFailed = false;
  int32_t LastRipErrorCode = 0;
  std::string CDErrorLog;     // one line per read error of the run
  int16_t ConvertError = 0;   // the codec's error type of the current encode; 0 for none
  bool StoppedByUser = false;
  // The current encode's output: OutputPath is a free name made from `stem`
  // and `ext`; `own` is the WAV file ripped for this job, which the output may
  // replace (no other file ever is).
  struct OutputPlan {
    std::string stem;
    std::string ext;
    std::string own;
  } Output;

  // The design width of a progress bar.
  static constexpr int kBarWidth = 300;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildControls();
  void loadGenres();
  void queryUnload();
  void unload();
  // The steps of the window's close, which ends the program.
  platform::Closing::Steps closingSteps();

  // The CD track files of a drive root, "Track01.cda" ..., in disc order.
  static std::vector<std::string> FileCDA(const std::string& root);
  // A new tag record for the current hand-over (see inptFile).
  TrackTag& takeRecord();
  // Looks the disc in `drive` up online when the settings ask for it and
  // cdplayer.ini does not know it; CurrentCDID and CDFound are then that
  // disc's.
  void lookUpOnline(const std::string& drive);
  // Makes the disc in `drive` the one whose titles the records of the pass
  // are filled from: its cdplayer.ini entry, or what its online lookup gave.
  // Each drive's disc is found and looked up once a pass; after that, what
  // was found is taken up again.
  void knowDisc(const std::string& drive);
  void takeDrive(std::string& path);
  // Says so in a box when the disc in a drive that lists no tracks cannot be
  // opened, as the CD panel says it; an empty drive gets no box.
  void tellUnopenedDisc(const std::string& root);
  void takeTrackOrWave(const std::string& path, int kind);
  // Tells that the ".cda" file at `path` is no track of a CD drive.
  void tellNoCdTrack(const std::string& path);
  // Tells, in one box, the paths of the pass that made no job (notTaken_).
  void tellNotTaken();
  void showStartTips();
  // One pass of the collector, which collectIt runs when the program is at rest.
  void collectPass();
  // Puts the failures of the pass's lines on the failure line.
  void tellPassFailures();
  // Whether the CD drives can be used now: the device table is there and
  // the extraction control is ready. Tells nobody.
  bool drivesUsable();
  // Tells the user why the drives cannot be used, and starts the tester.
  void tellDrivesUnusable();
  // The tester has closed: the CD paths that waited for its table are taken
  // when it wrote one, and otherwise wait for the next start.
  void testerEnded();
  // The program has come back to rest: what waits in the hand-over file is
  // taken, and a program to be closed when done closes when nothing waits.
  void backAtRest();
  // Whether the hand-over file holds work for this process: lines other
  // than the jobs kept for the next start and the CD paths that wait for a
  // device table the user did not set up (no tester is open, and the drives
  // still cannot be used). Never in an extra instance, which takes no
  // hand-over.
  bool workWaits();
  // The run's chain of steps has come to its end.
  void runEnds();
  // Empties the job list, but for the rows of placedNotices_.
  void clearJobList();
  // Goes on after a job: the next job, or the end of the run.
  void goOn();

  // The steps of the run (see the run_*.cpp files).
  void setupRun();
  // Opens the control's device of a drive root ("E:\"), pairing the drive
  // again while its device holds another disc. False when no device of the
  // drive opens with its disc; `code` is then the control's answer, and
  // `reason`, when given, its OpenError.
  bool openDrive(const std::string& root, int16_t& code, std::string* reason = nullptr);
  // Stops the run when the output folder is missing or takes no new file
  // (read-only, or on a full disk), after telling so.
  bool outputFolderUnusable();
  void startJob();
  // Ends the run: finished (the CD error recovery or the close at the end
  // may follow), or stopped by a failure, which the label names.
  void finishRun(const std::optional<std::string>& stoppedBecause = std::nullopt);
  // Whether something failed since the user last started work: the failure
  // line tells more than the read errors that their recovery mended, or a
  // stop waits to join it. A finished run then says so, and "Close program
  // when done" does not close.
  bool failuresStand() const;
  // Puts the stop that the total line tells of the run before on the
  // failure line, before a pass that the user did not start takes the total
  // line.
  void keepStopInView();
  void resetRun(bool clearJobs);
  // Ends the run after a failure that has been shown; `reason` says what
  // stopped it (such as "output folder missing"). The failure line names the
  // jobs not done: from the one the run stopped at, or from the next one
  // when the failure shown named the job's file (`jobNamed`).
  void endRunOnFailure(const std::string& reason = "", bool jobNamed = false);
  void cdErrorRetry();
  void RipProgress(int32_t permille);
  void RipDone();
  void RipError(int32_t code, const QString& text);
  void ripEnded();
  // The rip could not write its WAV file: the run ends, telling why.
  void ripWriteFailed(const std::string& cause);
  void resample(std::function<void()> then);
  void encodeFile(const std::string& src);
  void acmEncode(const std::string& src);
  void acmConvert(const std::string& src, bool decoded);
  void acmEncodeEnded(const std::string& src, bool decoded);
  // Ends the run on an encode's failure `code`; `cause` tells why a file
  // could not be written, when the converter did not say.
  void acmErrorEnd(int code, const std::string& cause = {});
  // Tells that the encoded file cannot be written in the output folder, and
  // the system's reason.
  void tellEncodedFileNotWritten(const std::string& cause);
  void decodeMp3(const std::string& path, const std::string& wavPath,
                 std::function<void(int)> done);
  void whenConverted(std::function<void()> then);
  void EndOfConversion();
  void normalizeWave(const std::string& path, std::function<void()> then);
  // Puts the normalizer's copy in the place of `target`, the file that the
  // source `path` leads to, when the control ran through; otherwise says that
  // the source is encoded as it is.
  void takeNormalized(const std::string& path, const std::string& target, const std::string& temp,
                      bool ranThrough);
  // The normalizer has returned: its copy is taken, or dropped when Stop
  // ended the run; then the step that waits for it goes on.
  void normalizeEnded(const std::string& path, const std::string& target,
                      const std::string& temp, bool ranThrough);
  void endNorm();
  // Stops a normalize under way and waits for it to return, then removes
  // its copy.
  void stopNormalizing();
  // Removes the normalizer's copy `temp`, if it made one.
  static void removeNormalized(const std::string& temp);
  int currentJobKind() const;
  // The file name of the job the run is at, as the failure line shows it;
  // "" when the run is at none.
  std::string currentJobName() const;

  platform::CdMonitor* cdMonitor_ = nullptr;
  bool closing_ = false;  // the window is closing: no further job starts
  bool keptAtEnding_ = false;  // the jobs not done were kept as the program ends
  bool collecting_ = false;     // a pass of the collector is under way
  bool runUnderWay_ = false;    // a run's chain of steps goes on
  bool stopAsked_ = false;      // Stop's question is open: the run holds
  bool stepHeld_ = false;       // the run reached the next job while it held
  bool closeWhenAtRest_ = false;  // "Close program when done" after a finished run
  QEventLoop* exitPause_ = nullptr;  // an extra instance's pause at its Exit, while it runs
  platform::Closing ending_{*this, closingSteps(), true};
  // The paths that a pass left waiting in the hand-over file because the CD
  // drives could not be used; while only they wait and the drives still
  // cannot be used, no pass takes them again.
  std::vector<std::string> waitingForDrives_;
  bool testerOpen_ = false;  // the tester this window started has not closed yet
  // The rows of the job list that told of an output saved under another
  // name during the run (see showPlacedName), kept in view after it.
  std::vector<QString> placedNotices_;
  // The hand-over lines of this pass that make no job although they ask for
  // one ("No audio tracks in drive E:").
  std::vector<std::string> passFailures_;
  // The tracks of this run whose read error the failure line tells (each
  // once, whichever pass of the recovery failed it), and whether they were
  // left unripped (the recovery was given up).
  std::set<std::string> readErrorTracks_;
  bool readErrorsLeft_ = false;
  // The read errors on the failure line that their run's recovery mended.
  int readErrorsMended_ = 0;
  // The stop of the last run as the total line tells it (" Ripping/Encoding
  // STOPPED: ..." less its blank), until a pass takes the total line.
  QString stopTold_;
  int recordsTaken_ = 0;
  // What this pass knows of the disc in each drive it took tracks of (see
  // knowDisc).
  struct PassDisc {
    std::string cdId;
    bool found = false;  // cdplayer.ini holds it, as its entry entryIndex
    int entryIndex = 0;
    bool lookedUp = false;  // its online lookup gave `info`
    FreedbInfo info;
  };
  std::map<std::string, PassDisc> passDiscs_;
  // The handed-over paths of the pass that are neither a WAV file, a CD
  // track nor a drive, as they were handed over.
  std::vector<std::string> notTaken_;
  std::function<void()> afterConversion_;  // the step that waits for ACM1
  std::function<void()> afterNorm_;        // the step that waits for the normalizer
  std::jthread normThread_;                // the normalizer's worker
  std::string normTemp_;                   // the copy it writes
  std::function<void()> normHeld_;         // its end, held while Stop's question is open
};

// The main window, built (and loaded) the first time it is asked for.
class frmEncoder& frmEncoder();
// True while the main window exists.
bool EncoderLoaded();

}  // namespace corvane
