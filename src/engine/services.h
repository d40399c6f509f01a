// The windows and steps that the main window drives but that live elsewhere:
// the source dialog, the tag editor, the online lookup, the encoder settings,
// options and record settings dialogs, and the steps of a run. The main
// window reaches each through one of the small interfaces below, installed
// by the program at start. Where none is installed, the main window skips
// what it would have asked of it.
#pragma once

#include <string>

class QWidget;

namespace corvane {

// The source dialog frmSource: where the user picks CD tracks or files.
class SourceDialog {
 public:
  virtual ~SourceDialog() = default;

  // Shows the panel of a mode: 0 the CD panel, 1 the files panel.
  virtual void toglFrames(int mode) = 0;
  // Looks the disc up in cdEntries; sets CDFound and CDEntryIndex.
  virtual void findCdINI(const std::string& discId) = 0;
  // Rescans the CD in the drive the drive list shows.
  virtual void scanCD() = 0;
  // Enables the rescan timer tmrCDScan, so the open dialog rescans its CD.
  virtual void rescanSoon() = 0;

  // The drive list cmbCDlist: adds a row; tells whether it shows a drive;
  // selects a row, which runs its click handler (the drive is scanned).
  virtual void addCdDrive(const std::string& logical) = 0;
  virtual bool cdDriveShown() const = 0;
  virtual void selectCdDrive(int row) = 0;

  // Selects a row of cmbRipToEnc: 0 "As Wave files", 1 "CD to Encoder".
  virtual void setRipToEncoderRow(int row) = 0;
  // Points the files panel's drive, folder and file lists at a folder.
  virtual void showFilesAt(const std::string& folder) = 0;

  // The check box chkDelWave, the two check boxes chkAutTag and the read-mode
  // list cmbRipToMode, which the saved settings preset.
  virtual int deleteWaveState() const = 0;
  virtual void setDeleteWaveState(int state) = 0;
  virtual void setAutoTag(bool on) = 0;
  virtual void setReadModeRow(int row) = 0;

  // Shows the dialog without making it modal.
  virtual void showModeless() = 0;
  // Saves a file being recorded as Stop saves it, and ends its series: the
  // program is closing. Nothing happens while nothing is recorded.
  virtual void saveRecordingAtExit() = 0;
};

// The tag editor frmTag, as the main window prepares it for a run.
class TagEditor {
 public:
  virtual ~TagEditor() = default;

  // The sorted genre list cmbGenreSorted: a name and its genre number.
  virtual void addGenre(const std::string& name, int genre) = 0;
  // The lookup drive list cmbCDlook.
  virtual void addLookupDrive(const std::string& logical) = 0;

  // The lists "Files to Tag" (lstFiles, a row's item data being the CD track
  // number counted from 1) and "Titles to Use" (lstTitles).
  virtual void clearFileLists() = 0;
  virtual void addFile(const std::string& name, int itemData) = 0;
  virtual void addTitle(const std::string& title) = 0;

  // Before a run: selects the first file row and the first lookup drive,
  // chooses the row of the action list cmbTagAction (0 "Tag files only",
  // 1 "Rename files only", 2 "Tag and rename files") and shows the output
  // folder in lblDestFolder (caption and tool tip).
  virtual void prepareRun(int action, const std::string& outputFolder) = 0;
  // Enables or disables the folder button cmdDestFold.
  virtual void setDestFolderEnabled(bool on) = 0;
  // The editor's window, which the caller shows modally.
  virtual QWidget& window() = 0;
};

// The online CD lookup frmFreedb.
class OnlineLookup {
 public:
  virtual ~OnlineLookup() = default;
  // Reads the lookup settings; sets FreedbReady when they are complete.
  virtual void InitFreedbINI() = 0;
  // Looks the disc in `drive` ("E:") up; an accepted result sets FreedbValid
  // and freedbInfo, whose CdId is that of the disc looked up. `modalChoice` false shows the lookup window for the whole
  // lookup without blocking; true shows it, modally, only for a choice.
  virtual void lookupFreedb(const std::string& drive, bool modalChoice) = 0;
  // Ends a lookup under way as its Stop button does; the main window's
  // unload calls it before it closes the windows.
  virtual void stopLookup() = 0;
};

// The encoder settings dialog frmEncSet2.
class EncoderSettingsDialog {
 public:
  virtual ~EncoderSettingsDialog() = default;
  // The dialog's window, built and loaded on first use; shown modally by the
  // caller, which reads the result from the encoder state that OK sets.
  virtual QWidget& encoderSettings() = 0;
};

// The options dialog frmOption, as far as the main window uses it.
class OptionsDialog {
 public:
  virtual ~OptionsDialog() = default;
  // The dialog's window, and its two device lists cmbCDDev(0) (the device
  // names) and cmbCDDev(1) (their drive letters), row for row.
  virtual QWidget& options() = 0;
  virtual void clearOptionDevices() = 0;
  virtual void addOptionDevice(const std::string& name, const std::string& logical) = 0;
  virtual void selectFirstOptionDevices() = 0;
};

// The record settings dialog frmRecSet, as far as the main window and the
// options dialog use it.
class RecordSettingsDialog {
 public:
  virtual ~RecordSettingsDialog() = default;
  // The dialog's window, built and loaded on first use.
  virtual QWidget& recordSettings() = 0;
  // Enables or disables the mixer button cmdMixer.
  virtual void setRecordMixerEnabled(bool on) = 0;
};

// The steps of a run that the collector starts, and what the closing main
// window asks of a run.
class RunSteps {
 public:
  virtual ~RunSteps() = default;
  // Opens the CD in the drive whose root ("E:\") is given, for ripping.
  virtual void OpenCD(const std::string& root) = 0;
  // Starts the run with the CD track (`ripWave`) or the file (`EncWave`)
  // whose source text is given; the run goes on by itself from there.
  virtual void ripWave(const std::string& source) = 0;
  virtual void EncWave(const std::string& source) = 0;
  // Stops a running encode: the ACM codec's or the console encoder's.
  virtual void stopEncode() = 0;
  // Looks for the PCM converter among the ACM drivers; true when found.
  virtual bool findPcmConverter() = 0;
  // Restarts the machine after the countdown, at the end of a run that closed
  // the program.
  virtual void rebootAtEnd() = 0;
};

// The installed services; nullptr where none is installed. The setters do
// not take ownership; nullptr uninstalls.
SourceDialog* sourceDialog();
TagEditor* tagEditor();
OnlineLookup* onlineLookup();
EncoderSettingsDialog* encoderSettingsDialog();
OptionsDialog* optionsDialog();
RecordSettingsDialog* recordSettingsDialog();
RunSteps* runSteps();
void setSourceDialog(SourceDialog* dialog);
void setTagEditor(TagEditor* editor);
void setOnlineLookup(OnlineLookup* lookup);
void setEncoderSettingsDialog(EncoderSettingsDialog* dialog);
void setOptionsDialog(OptionsDialog* dialog);
void setRecordSettingsDialog(RecordSettingsDialog* dialog);
void setRunSteps(RunSteps* steps);

// Shows the encoder settings dialog modally and returns once it is hidden or
// closed; does nothing while none is installed.
void ShowEncoderSettings();

}  // namespace corvane
