// The CD database editor's main window "Discledger": one disc of cdplayer.ini
// at a time, with its fields and track titles to edit; adding or copying an
// entry for the disc in a CD drive; deleting, the clipboard, raw editing of
// the file and its reload; merging a second file; saving; the checks for
// duplicate IDs and wrong track counts; and the online lookup of new discs,
// one drive or all drives in a batch.
//
// Two marks show on the buttons: "Apply" enabled and bold means the boxes
// hold changes not applied to the entry, "Save to file" enabled and bold
// means the table holds changes not saved. The editor keeps them itself: a
// lookup that holds the buttons' frames disabled changes neither.
#pragma once

#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "cddb_editor/entry_editor.h"
#include "cddb_editor/entry_table.h"
#include "cddb_editor/wait.h"
#include "common/tooltip_table.h"
#include "platform/ending.h"
#include "platform/lookup.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;

namespace tovrlook {

class frmMain : public QWidget {
  Q_OBJECT

 public:
  frmMain();
  ~frmMain() override;

  // The editing area, and its controls.
  EntryEditor* fraEntry;
  QLabel* lblDiskId;
  QLabel* lblCurEntry;
  QLabel* lblTotEntry;
  QScrollBar* vscrEnt;
  std::array<QComboBox*, 4> cmbCDiniList{};  // 0 Artist, 1 Album, 2 Genre, 3 Year
  std::array<QCheckBox*, 3> chkRetain{};     // 0 EntryType=, 1 Order=, 2 Numplay=
  QGroupBox* fraTracks;
  QLineEdit* txtTrack;
  QListWidget* List1;
  QPushButton* cmdApplyEd;
  QPushButton* cmdClip;
  QPushButton* cmdDelEntry;
  // The disc panel.
  QGroupBox* fraDisc;
  QComboBox* cmbDrives;
  QLabel* lblCurDiscID;
  QPushButton* cmdNewEnt;
  QPushButton* cmdCopyEnt;
  QPushButton* cmdMerge;
  QPushButton* cmdSave;
  QPushButton* cmdEditini;
  // The lookup frame.
  QGroupBox* fraLookup;
  QLabel* Image1;
  QLabel* lblService;
  QCheckBox* chkAllDrives;
  QPushButton* cmdLookup;
  std::array<QPushButton*, 4> cmdDecide{};  // 0 Accept, 1 Retry, 2 Decline, 3 Stop
  platform::qmrFREEDB* qmrFREEDB1;
  // The rest.
  QCheckBox* chkToolTip;
  QLabel* lblWarn;
  QPushButton* cmdAbout;
  QPushButton* cmdOptions;
  QPushButton* cmdClose;

  int CurrentEntry = 0;

  // The batch of discs to look up: element 0 is never used.
  struct BatchDisc {
    std::string CdId;
    std::string Toc;
  };
  std::vector<BatchDisc> lookupBatch{BatchDisc{}};
  bool BatchRunning = false;
  bool DecisionMade = false;
  int Decision = 0;  // 0 Accept, 1 Retry, 2 Decline, 3 Stop

  // Refills the four lists and the scroll bar from the table and shows entry 0.
  void FillEntryLists();
  // Shows the entry at the scroll bar's value.
  void ShowEntry();
  void CheckDuplicates();
  void CheckTrackCounts();

  // Command handlers.
  void cmdApplyEd_Click();
  void cmdClip_Click();
  void cmdDelEntry_Click();
  void cmbDrives_Click();
  void cmdNewEnt_Click();
  void cmdCopyEnt_Click();
  void cmdMerge_Click();
  void cmdSave_Click();
  void cmdEditini_Click();
  void cmdClose_Click();
  void cmdOptions_Click();
  void cmdAbout_Click();
  void chkToolTip_Click();
  void chkAllDrives_Click();
  void cmdLookup_Click();
  void cmdDecide_Click(int index);
  void qmrFREEDB1_LookupError(int number, const std::string& text);

  // The tips of ledgtool.dat on this window's controls.
  void setToolTips();
  void removeToolTips();
  const corvane::ToolTipTable& toolTips() const { return tipTable_; }

  // The lookup collectors, for a drive given as letter and colon.
  void CollectDriveTOC(const std::string& drive);
  void CollectAllDrivesTOC();
  void LookupBatch();

  // A close asked for is under way: its questions, or the program's end.
  bool closeAsked() const { return ending_.running(); }
  // "Apply" and "Save to file" hold changes: the editor's own marks, also
  // while a lookup holds the buttons' frames disabled.
  bool applyMarked() const;
  bool saveMarked() const;
  // The waits of the lookup: a pause between steps, the wait for a decision.
  Wait& waits() { return wait_; }
  // The host of the lookup service, as the frame's label names it.
  void showService();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class frmMain& frmMain();
  void buildControls();
  void Form_Load();
  // Steps 2 to 5 of reading the lookup settings: the control's set-up and the
  // check of the stored server.
  void configureLookup();
  void status(const std::string& text);
  void mark(QPushButton* button, bool on);
  // The user changed what the boxes, the track list or the retain boxes
  // hold: "Apply" is marked, and applying takes them. Not during a lookup,
  // whose disc the boxes hold then.
  void markEdited();
  // The load of cdplayer.ini with its checks, at start and after raw editing.
  void loadTable();
  // Asks about unsaved changes; Yes saves them. False when the user said
  // Yes but nothing was saved (the backup or the save was cancelled, or the
  // file could not be written): the command that asked stops, so the
  // changes stay.
  bool askToSave();
  // Saves the table over cdplayer.ini; true when it was written.
  bool save();
  // Shows entry `index` (through the scroll bar).
  void showIndex(int index);
  // The number of audio tracks of the disc in the drive chosen, with
  // `command` disabled meanwhile; 0 after saying that no entry will be `done`
  // for a disc without them.
  int audioTracks(QPushButton* command, const std::string& done);
  // Adds the entry of the disc in the drive at the end of the table and shows it.
  void addDiscEntry(CDEntry entry);
  // The shown entry's track count set as its question's Yes says.
  void fixTrackCount(CDEntry& e, const std::string& count);
  // One step of a collection: a status followed by a pause of 3 seconds,
  // which the end of the batch scan (`scan`) or closing ends early. False
  // when the collection is to stop.
  bool pause(const std::string& text, bool scan);
  // Collects one drive from its CD ID on.
  enum class Collected { Skipped, Counted, Stopped };
  Collected collectDrive(const std::string& drive, bool scan);
  // Gives the control the proxy; asks once per run for a password that is
  // not kept.
  void setProxy();
  void GetLookupResult();
  // The lookup command has returned.
  void endLookupCommand();
  // The steps of the window's close, which ends the program.
  platform::Closing::Steps closingSteps();
  // Holds, or lets go of, everything a lookup holds from its first step to
  // its last decision.
  void holdForLookup(bool hold);

  corvane::ToolTipTable tipTable_;
  Wait wait_;
  platform::Closing ending_{*this, closingSteps(), true};
  // cdplayer.ini as the list last took it in: its stamp and its bytes.
  corvane::FileStamp loadedStamp_;
  std::string loadedBytes_;
  // The two marks: the boxes hold changes not applied, the table holds
  // changes not saved.
  bool applyMarked_ = false;
  bool saveMarked_ = false;
  bool entryEdited_ = false;  // "Apply" is marked for what the user changed
  // The table holds track-count fixes (the load-time check's, or the shown
  // entry's question answered Yes) that no save has written yet: "Apply"
  // stays marked for them whatever entry is shown next.
  bool fixesToApply_ = false;
  bool inLookup_ = false;
  // A close asked for: a lookup under way stops at its next look.
  bool closing_ = false;
  bool lookupAfterScan_ = false;
  // The CD ID of the disc the lookup's last word ("No CD info found ...")
  // declined; "" when its last word is of no one disc.
  std::string declinedDisc_;
  bool loading_ = false;
  // The result of the last match.
  std::string ResultArtist, ResultAlbum, ResultGenre, ResultYear;
  std::vector<std::string> ResultTitles;
  bool Matched = false;
  bool ExactMatch = false;
};

// The main window, built and loaded (shown) the first time it is asked for.
class frmMain& frmMain();
bool frmMainLoaded();

}  // namespace tovrlook
