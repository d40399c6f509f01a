// Stand-ins for the windows and run steps that the main window drives through
// the interfaces of engine/services.h: each records what it was asked, and
// answers as the test sets it up. Each installs itself while it lives.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/state.h"
#include "engine/services.h"

namespace testsupport {

class FakeSourceDialog : public corvane::SourceDialog {
 public:
  FakeSourceDialog();
  ~FakeSourceDialog() override;

  // The discs findCdINI knows: CD ID -> index into cdEntries.
  std::map<std::string, int> discs;
  std::vector<std::string> calls;  // "toglFrames 0", "scanCD", "select 2", "show", ...
  std::vector<std::string> cdDrives;
  int shownDrive = -1;
  int ripToEncoderRow = -1;
  std::string filesAt;
  int deleteWave = 0;
  bool autoTag = false;
  int readModeRow = -1;

  void toglFrames(int mode) override;
  void findCdINI(const std::string& discId) override;
  void scanCD() override;
  void rescanSoon() override;
  void addCdDrive(const std::string& logical) override;
  bool cdDriveShown() const override { return shownDrive >= 0; }
  void selectCdDrive(int row) override;
  void setRipToEncoderRow(int row) override { ripToEncoderRow = row; }
  void showFilesAt(const std::string& folder) override { filesAt = folder; }
  int deleteWaveState() const override { return deleteWave; }
  void setDeleteWaveState(int state) override { deleteWave = state; }
  void setAutoTag(bool on) override { autoTag = on; }
  void setReadModeRow(int row) override { readModeRow = row; }
  void showModeless() override { calls.push_back("show"); }
  void saveRecordingAtExit() override { calls.push_back("saveRecordingAtExit"); }
};

class FakeTagEditor : public corvane::TagEditor {
 public:
  FakeTagEditor();
  ~FakeTagEditor() override;

  struct FileRow {
    std::string name;
    int itemData = 0;
    bool operator==(const FileRow&) const = default;
  };
  std::vector<FileRow> files;      // lstFiles
  std::vector<std::string> titles;  // lstTitles
  std::vector<std::pair<std::string, int>> genres;
  std::vector<std::string> lookupDrives;
  int action = -1;
  std::string destFolder;
  bool destFolderEnabled = true;  // cmdDestFold
  QDialog dialog;

  void addGenre(const std::string& name, int genre) override { genres.emplace_back(name, genre); }
  void addLookupDrive(const std::string& logical) override { lookupDrives.push_back(logical); }
  void clearFileLists() override;
  void addFile(const std::string& name, int itemData) override { files.push_back({name, itemData}); }
  void addTitle(const std::string& title) override { titles.push_back(title); }
  void prepareRun(int runAction, const std::string& outputFolder) override;
  void setDestFolderEnabled(bool on) override { destFolderEnabled = on; }
  QWidget& window() override { return dialog; }
};

class FakeOnlineLookup : public corvane::OnlineLookup {
 public:
  FakeOnlineLookup();
  ~FakeOnlineLookup() override;

  bool settingsComplete = true;  // what InitFreedbINI finds
  bool found = true;             // whether a lookup gives `result`
  corvane::FreedbInfo result;
  std::vector<std::string> lookups;  // the drives looked up
  // Runs inside each lookup, as the user's events run while a lookup waits.
  std::function<void()> whileLooking;

  void InitFreedbINI() override;
  void lookupFreedb(const std::string& drive, bool modalChoice) override;
  void stopLookup() override {}
};

// The encoder settings, options and record settings dialogs in one, installed
// as all three.
class FakeSettingsDialogs : public corvane::EncoderSettingsDialog,
                            public corvane::OptionsDialog,
                            public corvane::RecordSettingsDialog {
 public:
  FakeSettingsDialogs();
  ~FakeSettingsDialogs() override;

  QDialog encoderDialog;
  QDialog optionsDialog;
  QDialog recordDialog;
  std::vector<std::pair<std::string, std::string>> optionDevices;
  bool mixerDisabled = false;

  QWidget& encoderSettings() override { return encoderDialog; }
  QWidget& options() override { return optionsDialog; }
  QWidget& recordSettings() override { return recordDialog; }
  void clearOptionDevices() override { optionDevices.clear(); }
  void addOptionDevice(const std::string& name, const std::string& logical) override {
    optionDevices.emplace_back(name, logical);
  }
  void selectFirstOptionDevices() override {}
  void setRecordMixerEnabled(bool on) override { mixerDisabled = !on; }
};

class FakeRunSteps : public corvane::RunSteps {
 public:
  FakeRunSteps();
  ~FakeRunSteps() override;

  std::vector<std::string> calls;  // "OpenCD E:\", "ripWave E:\Track01.cda", "EncWave /x.wav", ...
  bool pcmConverter = true;

  void OpenCD(const std::string& root) override { calls.push_back("OpenCD " + root); }
  void ripWave(const std::string& source) override { calls.push_back("ripWave " + source); }
  void EncWave(const std::string& source) override { calls.push_back("EncWave " + source); }
  void stopEncode() override { calls.push_back("stopEncode"); }
  bool findPcmConverter() override { return pcmConverter; }
  void rebootAtEnd() override { calls.push_back("rebootAtEnd"); }
};

}  // namespace testsupport
