// The tag editor "ID3Tag Editor / File Re-Namer": before a run the user looks
// over the tag records of its files (trackTags), one at a time, edits them,
// fills them from the sources of the group "Autofill lookup Sources" (a text
// file, an MP3 file's tag, the entries saved last time, the CD title
// database), and chooses the tag action, the rename template, the case rule
// and the output folder. "Start" lets the run begin; "Cancel" drops it.
//
// Line i of the file list lstFiles belongs to record i, line i of the title
// list lstTitles shows its title; a file line's item data is the CD track
// number of its source (counted from 1). The window reaches the main window
// only through the link of tag_link.h.
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/state.h"
#include "platform/ending.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace corvane {

class frmTag : public QDialog {
  Q_OBJECT

 public:
  // Builds the window hidden and runs its load: the case, action and template
  // lists, the saved template, and the "freedb" button only when the lookup
  // can be set up: the lookup program is there, or its settings name a valid
  // server.
  frmTag();

  // What the main window and the source dialog do before a run: the genre
  // and drive lists, the rows of the two lists, then prepareRun, which
  // selects the first file (showing its record), the tag action (0 "Tag
  // files only", 1 "Rename files only", 2 "Tag and rename files") and the
  // lookup drive of this instance's drive row, and shows the output folder.
  void addGenre(const std::string& name, int genre);
  void addLookupDrive(const std::string& logical);
  void clearFileLists();
  void addFile(const std::string& name, int itemData);
  void addTitle(const std::string& title);
  void prepareRun(int action, const std::string& outputFolder);

  // Refreshes the name the rename template gives (txtExample(1)).
  void setRenTempl();
  // Shows the record of the selected file line in the entry boxes.
  void ShowTagEntry();
  // Places the groups for the window's client size.
  void Form_Resize();

  // The handlers, as the controls call them; the ones a change made by the
  // program runs are called explicitly where it makes one.
  void lstFiles_Click();
  void lstTitles_Click();
  void cmbTagAction_Click();
  void cmbCDlook_Click();
  void cmbGenreSorted_Click();
  void chkTrackPos_Click();
  void chkCase_Click();
  void cmbSetCase_Click();
  void cmbTemplate_Change();
  void cmbTemplate_LostFocus();
  void cmdTmpltLeg_Click();
  // A change the user made to entry box `index` or the track box is stored
  // in the record at once; a key let go completes the entry (with "With
  // Auto fill") and stores it too.
  void txtMtag_Change(int index);
  void txtMtag_KeyUp(int index, int key, Qt::KeyboardModifiers modifiers);
  void txtMtag_LostFocus(int index);
  void txtTrackPos_Change();
  void txtTrackPos_KeyUp();
  void cmdClear_Click(int index);
  void cmdMove_Click(int index);
  void cmdUseFiles_Click();
  void cmdDestFold_Click();
  void cmdSampCSV_Click();
  void cmdSampMP3_Click();
  void cmdSavedTags_Click();
  void cmdCDini_Click(int index);
  // "freedb": the disc in the lookup drive from its cdplayer.ini entry when
  // the user takes it, else from the online lookup through the track picker.
  void cmdFDB_Click();
  // "Start": keeps the entries (cvtag.dat, the template) and hides the window.
  // Like Cancel, it ends a lookup of the "freedb" button under way.
  void cmdDone_Click();
  // "Cancel" (Cancel Run): drops the run, optionally keeping its jobs for
  // the next start and the entries for a later recall; hides the window.
  // Its questions come from the editor's own loop, as the close box's do.
  void cmdCancel_Click();

  // The lists group.
  QGroupBox* Frame5;
  QLabel* lblFiles;   // "Files to Tag"
  QLabel* lblTitles;  // "Titles to Use"
  QListWidget* lstFiles;
  QListWidget* lstTitles;
  QWidget* Picture3;
  std::array<QPushButton*, 2> cmdMove{};  // "U", "D"
  QPushButton* cmdUseFiles;               // ">>"
  // The sources group.
  QGroupBox* Frame6;
  QPushButton* cmdSampCSV;
  QPushButton* cmdSampMP3;
  QPushButton* cmdSavedTags;
  QComboBox* cmbCDlook;
  QPushButton* cmdFDB;
  std::array<QPushButton*, 2> cmdCDini{};  // (0) "INI by CD", (1) "Use INI"
  QComboBox* cmbTagAction;
  // The entries group.
  QGroupBox* Frame2;
  std::array<QPushButton*, 2> cmdClear{};  // "Clear", "Clear All"
  std::array<QLabel*, 10> lblTag{};        // (2) to (9): the entry captions
  std::array<QLineEdit*, 6> txtMtag{};     // title, artist, album, comment, year, subgenre
  std::array<QCheckBox*, 6> chkTagAllTracks{};  // "<->" of boxes 1 to 5; (0) unused
  QComboBox* cmbGenreSorted;
  QCheckBox* chkTrackPos;
  QLineEdit* txtTrackPos;
  // The renaming group.
  QGroupBox* Frame1;
  QCheckBox* chkCase;
  QComboBox* cmbSetCase;
  QComboBox* cmbTemplate;
  QPushButton* cmdTmpltLeg;
  QLabel* lblLabl;
  std::array<QLineEdit*, 2> txtExample{};  // (0) the current name, (1) the new one
  QLabel* lblDestFolder;
  QPushButton* cmdDestFold;
  // "Start" and "Cancel".
  QWidget* picCancel;
  QPushButton* cmdDone;
  QPushButton* cmdCancel;

 protected:
  // Esc presses "Start"; closed unseen (a signal ends the program), the
  // editor cancels the run as its close box does.
  void reject() override;
  // The close box is Cancel Run while the main window is active.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void load();
  // The record of the selected file line; nullptr when there is none.
  TrackTag* currentRecord();
  // The text entry of a record that entry box `index` edits.
  static std::string& entryOf(TrackTag& record, int index);
  // Completes the text of entry box `index` from the other records.
  void completeEntry(int index);
  void storeEntry(int index);
  // Clears the entries of one record, as "Clear" does.
  static void clearRecord(TrackTag& record);
  void ApplyCdIniEntry();
  // Offers titles in the track picker: the chosen positions in list order,
  // or nothing when the picker was closed without its button.
  std::optional<std::vector<int>> pickTitles(const std::vector<std::string>& titles,
                                             int firstTrack);
  // The title list again from every record, line i the title of record i.
  void rebuildTitles();
  // Selects the first file line and shows its record.
  void showFirstRecord();
  // The lookup drive's text, as the messages name it.
  std::string lookupDrive() const;
  // Leaving the editor ends the lookup its "freedb" button started: nothing
  // of that lookup is asked, shown, appended or taken afterwards.
  void endOwnLookup();
  // Cancel Run's questions and its end.
  void cancelRun();
  // The steps of Cancel Run, which the close box takes too.
  platform::Closing::Steps cancelSteps();

  bool lookingUp_ = false;   // the "freedb" button's lookup is under way
  bool lookupLeft_ = false;  // the editor was left during it
  platform::Closing cancelRun_{*this, cancelSteps()};
};

// The tag editor, built hidden (and loaded) the first time it is asked for.
class frmTag& frmTag();
// True while the tag editor exists.
bool frmTagLoaded();

}  // namespace corvane
