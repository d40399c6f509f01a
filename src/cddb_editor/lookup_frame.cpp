// The lookup frame of the editor's main window: collecting the tables of
// contents of discs the table does not know, from one drive or from all
// drives again and again, then looking each up and letting the user accept,
// retry, decline or stop.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "cddb_editor/editor_state.h"
#include "cddb_editor/frmMain.h"
#include "common/cd_id.h"
#include "common/cdplayer_ini.h"
#include "common/helpers.h"
#include "common/lookup_settings.h"
#include "common/state.h"
#include "platform/prompter.h"
#include "platform/waits.h"

namespace tovrlook {
namespace {

using platform::Icon;

constexpr int kPauseMs = 3000;
constexpr int kTwipsPerPixel = 15;

using platform::pumpMessages;

void box(const std::string& text, Icon icon, const std::string& title = kTitle) {
  platform::prompter().messageBox(text, title, icon, platform::Buttons::OK);
}

struct BusyPointer {
  BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

// The CD player of the desktop would hold the drive while its table of
// contents is read.
void warnOfCdPlayer() {
  if (corvane::FindWindowByTitle("CD Player"))
    box("Detected Windows CD Player running, cannot scan CD TOC with it running.\r\n"
        "Close Windows CD Player program, then press OK to continue",
        Icon::Exclamation, "Cd Player open");
}

}  // namespace

void frmMain::chkAllDrives_Click() { cmdLookup->setEnabled(chkAllDrives->isChecked()); }

// From the first step of a lookup to its last decision, the boxes and the
// track list hold the disc looked up, and a disc accepted is added to the
// table: the editing area and the disc panel are held as a whole (the drive
// box, Add, Copy, Merge, Save and the raw edit, which would change the table
// or what the boxes show, among them), and so are the options and the batch
// box. Disabled containers keep the state their controls are given
// meanwhile, which shows once the hold ends.
void frmMain::holdForLookup(bool hold) {
  for (QWidget* held : std::initializer_list<QWidget*>{fraEntry, fraDisc, cmdOptions, chkAllDrives})
    held->setEnabled(!hold);
}

void frmMain::cmdLookup_Click() {
  const bool batch = chkAllDrives->isChecked();
  if (batch && BatchRunning) {
    // The second click ends the scan; the first click's command looks the
    // batch up once the scan has returned.
    cmdLookup->setEnabled(false);
    BatchRunning = false;
    cmdLookup->setText("Start lookup");
    const size_t discs = lookupBatch.size() - 1;
    status(discs == 0 ? std::string("No new CD's to lookup")
                      : "Looking up " + std::to_string(discs) + " CD's");
    lookupAfterScan_ = true;
    wait_.wake();
    return;
  }
  if (inLookup_) return;
  cmdLookup->setEnabled(false);
  inLookup_ = true;
  closing_ = false;
  holdForLookup(true);
  if (batch) {
    BatchRunning = true;
    lookupAfterScan_ = false;
    cmdLookup->setText("Continue lookup");
    cmdLookup->setEnabled(true);
    warnOfCdPlayer();
    {
      BusyPointer busy;
      CollectAllDrivesTOC();
    }
    BatchRunning = false;
    cmdLookup->setText("Start lookup");
    if (lookupAfterScan_ && !closing_) {
      pumpMessages();
      LookupBatch();
    }
  } else {
    warnOfCdPlayer();
    {
      BusyPointer busy;
      CollectDriveTOC(cmbDrives->currentText().left(2).toStdString());
    }
    if (!closing_) {
      pumpMessages();
      LookupBatch();
    }
  }
  cmdLookup->setEnabled(true);
  endLookupCommand();
  if (closing_) {
    // Should the close be cancelled, nothing the stopped lookup said holds.
    status("");
  } else {
    // A disc accepted has its entry now: Add and Copy follow it. The lookup's
    // last word stays in the status line, unless it declines a disc other
    // than the drive's (the last of a batch), whose entry is not the one
    // shown; there, and where it left none (a disc accepted, Stop), the line
    // tells of the drive's disc and the entry shown as choosing the drive
    // does. Lookup stays offered.
    const QString said = lblWarn->text();
    const std::string declined = std::exchange(declinedDisc_, {});
    cmbDrives_Click();
    const bool ofAnotherDisc =
        !declined.empty() &&
        declined != corvane::GetCDID(cmbDrives->currentText().left(2).toStdString());
    if (!said.isEmpty() && !ofAnotherDisc) lblWarn->setText(said);
    cmdLookup->setEnabled(true);
  }
}

void frmMain::endLookupCommand() {
  inLookup_ = false;
  holdForLookup(false);
  for (QPushButton* b : cmdDecide) b->setEnabled(false);
}

bool frmMain::pause(const std::string& text, bool scan) {
  status(text);
  auto stop = [this, scan] { return closing_ || (scan && !BatchRunning); };
  wait_.run(kPauseMs, stop);
  return !stop();
}

frmMain::Collected frmMain::collectDrive(const std::string& drive, bool scan) {
  auto step = [&](const std::string& text) { return pause(text, scan); };
  const std::string id = corvane::GetCDID(drive);
  if (id.size() <= 1)
    return step("No CD in drive " + drive) ? Collected::Skipped : Collected::Stopped;
  for (size_t i = 1; i < lookupBatch.size(); ++i) {
    if (lookupBatch[i].CdId != id) continue;
    return step("Already have TOC from CD in drive " + drive) ? Collected::Skipped
                                                               : Collected::Stopped;
  }
  // Any real entry may be the disc's, whether or not the file was there.
  const std::optional<size_t> found =
      HoldsRealEntry(corvane::tables().cdEntries)
          ? corvane::FindEntryID(corvane::tables().cdEntries, id)
          : std::nullopt;
  if (found) {
    showIndex(static_cast<int>(*found));
    return step("Entry already exists at entry " + std::to_string(*found + 1) +
                " for CD in drive " + drive)
               ? Collected::Counted
               : Collected::Stopped;
  }
  if (!step("Get TOC from drive " + drive)) return Collected::Stopped;
  // The CD ID of the very disc whose table of contents was read.
  std::string cdId;
  std::string toc = qmrFREEDB1->GetDiscToc(drive.substr(0, 1), &cdId);
  if (toc.empty())
    return step("No TOC found on drive " + drive) ? Collected::Skipped : Collected::Stopped;
  lookupBatch.push_back({cdId.empty() ? id : cdId, std::move(toc)});
  return step("TOC added to batch for drive " + drive) ? Collected::Counted : Collected::Stopped;
}

void frmMain::CollectDriveTOC(const std::string& drive) {
  lookupBatch.assign(1, BatchDisc{});
  if (!pause("Checking for CD in drive " + drive, false)) return;
  if (collectDrive(drive, false) != Collected::Counted) return;
  pause(std::to_string(lookupBatch.size() - 1) + " CD's added to batch lookup", false);
}

void frmMain::CollectAllDrivesTOC() {
  lookupBatch.assign(1, BatchDisc{});
  for (;;) {
    for (const std::string& entry : editor().cdDriveList) {
      const std::string drive = entry.substr(0, 2);
      if (!pause("Checking for CD in drive " + drive, true)) return;
      if (entry.find(':') != std::string::npos &&
          collectDrive(drive, true) == Collected::Stopped)
        return;
    }
    if (!pause(std::to_string(lookupBatch.size() - 1) + " CD's added to batch lookup", true))
      return;
  }
}

void frmMain::setProxy() { corvane::GiveLookupProxy(*qmrFREEDB1, kTitle); }

void frmMain::GetLookupResult() {
  const platform::LookupResult& match = qmrFREEDB1->CurrentMatch;
  ResultArtist = match.Artist;
  ResultAlbum = match.Title;
  ResultGenre = match.Genre;
  ResultYear = match.Year;
  ResultTitles.assign(1, std::string());
  for (int k = 1; k <= match.TrackCount && k < static_cast<int>(match.TrackTitles.size()); ++k)
    ResultTitles.push_back(match.TrackTitles[static_cast<size_t>(k)]);
}

void frmMain::LookupBatch() {
  const size_t discs = lookupBatch.size() - 1;
  for (size_t i = 1; i <= discs && !closing_; ++i) {
    declinedDisc_.clear();
    status(std::to_string(i) + " of " + std::to_string(discs));
    bool declined = false;
    for (;;) {
      // Each try starts from empty boxes: typing not applied went with them.
      // However the lookup ends, they show the entry again (closing too), so
      // that nothing it put in them is taken for the user's own edit.
      mark(cmdApplyEd, false);
      fraEntry->clearBoxes();
      ResultArtist.clear();
      ResultAlbum.clear();
      ResultGenre.clear();
      ResultYear.clear();
      ResultTitles.clear();
      Matched = false;
      ExactMatch = false;
      status("Looking up CD at freedb, please wait");
      pumpMessages();
      if (closing_) break;

      setProxy();
      qmrFREEDB1->DialogTop = static_cast<float>(y() * kTwipsPerPixel + 100);
      qmrFREEDB1->DialogLeft = static_cast<float>(x() * kTwipsPerPixel + 100);
      const int32_t r = qmrFREEDB1->LookupToc(lookupBatch[i].Toc);
      if (closing_) break;
      if (r != 0) GetLookupResult();
      Matched = r == 1 || r == 2;
      ExactMatch = r == 2;
      status("");
      if (!Matched) {
        declined = true;
        break;
      }

      // The match.
      CDEntry match;
      match.ID = lookupBatch[i].CdId;
      match.Artist = ResultArtist;
      match.Title = ResultAlbum;
      match.Genre = ResultGenre;
      match.Year = ResultYear;
      if (!ResultTitles.empty()) match.Tracks.assign(ResultTitles.begin() + 1, ResultTitles.end());
      fraEntry->showDisc(match);
      cmdDecide[0]->setEnabled(true);
      cmdDecide[1]->setEnabled(!ExactMatch);
      cmdDecide[2]->setEnabled(true);
      cmdDecide[3]->setEnabled(true);
      status("Accept or Reject entry (or Retry)");
      pumpMessages();
      DecisionMade = false;
      wait_.run(-1, [this] { return DecisionMade || closing_; });
      for (QPushButton* b : cmdDecide) b->setEnabled(false);
      status("");  // answered: the question goes
      if (closing_) break;
      if (Decision == 1) continue;  // the control offers the next match
      if (Decision == 3) {
        ShowEntry();
        return;
      }
      if (Decision == 2) {
        declined = true;
        break;
      }
      // Accept: the boxes and lines as they stand now.
      CDEntry e;
      e.ID = lookupBatch[i].CdId;
      fraEntry->applyTo(e);
      AddEntry(corvane::tables().cdEntries, std::move(e));
      FillEntryLists();
      showIndex(vscrEnt->maximum());
      mark(cmdSave, true);
      break;
    }
    ShowEntry();
    if (declined) {
      status("No CD info found at freedb for this CD, Add manually");
      declinedDisc_ = lookupBatch[i].CdId;
    }
  }
}

void frmMain::cmdDecide_Click(int index) {
  Decision = index;
  DecisionMade = true;
  wait_.wake();
}

void frmMain::qmrFREEDB1_LookupError(int number, const std::string& text) {
  box(std::to_string(number) + ":  " + text, Icon::None);
}

}  // namespace tovrlook
