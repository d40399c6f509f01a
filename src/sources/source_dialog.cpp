/*
 * Implements the main window's source dialog and record settings interfaces as thin forwarders.
 * Each override calls the matching member of frmSource() or frmRecSet(), sometimes under another
 * name, or reads a widget on it directly. No state is kept here.
 */
#include "sources/source_dialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "sources/frmRecSet.h"
#include "sources/frmSource.h"

namespace corvane {

void SourceDialogWindow::toglFrames(int mode) { frmSource().toglFrames(mode); }
void SourceDialogWindow::findCdINI(const std::string& discId) { frmSource::findCdINI(discId); }
void SourceDialogWindow::scanCD() { frmSource().scanCD(); }
// Starts the scan timer instead of scanning now, so the scan runs on the timer's tick.
void SourceDialogWindow::rescanSoon() { frmSource().tmrCDScan->start(); }
void SourceDialogWindow::addCdDrive(const std::string& logical) { frmSource().addCdDrive(logical); }
// A drive counts as shown when the drive list's current text is not empty.
bool SourceDialogWindow::cdDriveShown() const { return !frmSource().cmbCDlist->currentText().isEmpty(); }
void SourceDialogWindow::selectCdDrive(int row) { frmSource().selectCdDrive(row); }
void SourceDialogWindow::setRipToEncoderRow(int row) { frmSource().selectRipToEncRow(row); }
void SourceDialogWindow::showFilesAt(const std::string& folder) { frmSource().showFilesAt(folder); }
int SourceDialogWindow::deleteWaveState() const { return frmSource().deleteWave(); }
void SourceDialogWindow::setDeleteWaveState(int state) { frmSource().setDeleteWave(state); }
// Auto-tag entries 0 and 1 always take the same value.
void SourceDialogWindow::setAutoTag(bool on) {
  frmSource().setAutTag(0, on);
  frmSource().setAutTag(1, on);
}
void SourceDialogWindow::setReadModeRow(int row) { frmSource().selectRipToModeRow(row); }
void SourceDialogWindow::showModeless() { frmSource().showModeless(); }
void SourceDialogWindow::saveRecordingAtExit() {
  // Does nothing when SourceLoaded() is false.
  if (SourceLoaded()) frmSource().saveRecordingAtExit();
}

QWidget& RecordSettingsWindow::recordSettings() { return frmRecSet(); }
void RecordSettingsWindow::setRecordMixerEnabled(bool on) { frmRecSet().cmdMixer->setEnabled(on); }

}  // namespace corvane
