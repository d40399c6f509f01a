// The source dialog and the record settings dialog as the main window
// reaches them (engine/services.h).
#pragma once

#include "engine/services.h"

namespace corvane {

class SourceDialogWindow : public SourceDialog {
 public:
  void toglFrames(int mode) override;
  void findCdINI(const std::string& discId) override;
  void scanCD() override;
  void rescanSoon() override;
  void addCdDrive(const std::string& logical) override;
  bool cdDriveShown() const override;
  void selectCdDrive(int row) override;
  void setRipToEncoderRow(int row) override;
  void showFilesAt(const std::string& folder) override;
  int deleteWaveState() const override;
  void setDeleteWaveState(int state) override;
  void setAutoTag(bool on) override;
  void setReadModeRow(int row) override;
  void showModeless() override;
  void saveRecordingAtExit() override;
};

// The record settings dialog as the main window and the options dialog reach it.
class RecordSettingsWindow : public RecordSettingsDialog {
 public:
  QWidget& recordSettings() override;
  void setRecordMixerEnabled(bool on) override;
};

}  // namespace corvane
