/*
 * Each fake registers itself with its corvane setter in the constructor and clears that setter in
 * the destructor. In between it records calls as strings or copies arguments into public fields
 * that the test reads. FakeSourceDialog and FakeOnlineLookup also write into the shared disc and
 * lookup state, so the code under test sees their answers there.
 */
#include "support/fake_windows.h"

#include "common/cd_id.h"

namespace testsupport {

FakeSourceDialog::FakeSourceDialog() { corvane::setSourceDialog(this); }
FakeSourceDialog::~FakeSourceDialog() { corvane::setSourceDialog(nullptr); }

void FakeSourceDialog::toglFrames(int mode) { calls.push_back("toglFrames " + std::to_string(mode)); }

void FakeSourceDialog::findCdINI(const std::string& discId) {
  calls.push_back("findCdINI " + discId);
  const auto found = discs.find(discId);
  // A known CD ID sets CDFound and CDEntryIndex, while an unknown one clears CDFound and leaves
  // CDEntryIndex as it was.
  corvane::disc().CDFound = found != discs.end();
  if (found != discs.end()) corvane::disc().CDEntryIndex = found->second;
}

void FakeSourceDialog::scanCD() { calls.push_back("scanCD"); }
void FakeSourceDialog::rescanSoon() { calls.push_back("rescanSoon"); }
void FakeSourceDialog::addCdDrive(const std::string& logical) { cdDrives.push_back(logical); }

void FakeSourceDialog::selectCdDrive(int row) {
  calls.push_back("select " + std::to_string(row));
  shownDrive = row;
}

FakeTagEditor::FakeTagEditor() {
  dialog.setObjectName("frmTag");
  corvane::setTagEditor(this);
}
FakeTagEditor::~FakeTagEditor() { corvane::setTagEditor(nullptr); }

void FakeTagEditor::clearFileLists() {
  files.clear();
  titles.clear();
}

void FakeTagEditor::prepareRun(int runAction, const std::string& outputFolder) {
  action = runAction;
  destFolder = outputFolder;
}

FakeOnlineLookup::FakeOnlineLookup() { corvane::setOnlineLookup(this); }
FakeOnlineLookup::~FakeOnlineLookup() { corvane::setOnlineLookup(nullptr); }

// Readiness is copied from settingsComplete on each call, so a test may change it between calls.
void FakeOnlineLookup::InitFreedbINI() { corvane::lookup().FreedbReady = settingsComplete; }

void FakeOnlineLookup::lookupFreedb(const std::string& drive, bool) {
  // The result is that of the disc in the drive as the lookup starts.
  const std::string cdId = corvane::GetCDID(drive);
  // The ID is taken before whileLooking runs, so a test that changes the drive's disc there still
  // gets the result stamped with the first disc's ID.
  lookups.push_back(drive);
  if (whileLooking) whileLooking();
  // With found false, freedbInfo and FreedbValid keep whatever they held before.
  if (!found) return;
  corvane::lookup().freedbInfo = result;
  corvane::lookup().freedbInfo.CdId = cdId;
  corvane::lookup().FreedbValid = true;
}

FakeSettingsDialogs::FakeSettingsDialogs() {
  encoderDialog.setObjectName("frmEncSet2");
  optionsDialog.setObjectName("frmOption");
  corvane::setEncoderSettingsDialog(this);
  corvane::setOptionsDialog(this);
  corvane::setRecordSettingsDialog(this);
}
FakeSettingsDialogs::~FakeSettingsDialogs() {
  corvane::setEncoderSettingsDialog(nullptr);
  corvane::setOptionsDialog(nullptr);
  corvane::setRecordSettingsDialog(nullptr);
}

FakeRunSteps::FakeRunSteps() { corvane::setRunSteps(this); }
FakeRunSteps::~FakeRunSteps() { corvane::setRunSteps(nullptr); }

}  // namespace testsupport
