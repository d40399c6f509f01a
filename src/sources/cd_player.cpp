// The CD panel's small services: playing the chosen track to the sound
// output, opening and closing the tray, and starting one further instance of
// the program for every other CD drive.
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <optional>
#include <set>

#include "common/state.h"
#include "engine/frmEncoder.h"
#include "platform/cdextract.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/waits.h"
#include "sources/frmSource.h"
#include "sources/track_texts.h"

namespace corvane {
namespace {

// Why a track could not be played: the disc, the track or the sound output.
std::string playFailure(const std::string& drive, int track) {
  const std::optional<platform::Toc> toc = platform::ReadDriveToc(drive);
  if (!toc) return "There is no readable disc in drive " + drive + ".";
  if (track < 1 || track > toc->trackCount() || !toc->tracks[track - 1].audio)
    return "Track " + TwoDigits(track) + " is not an audio track of the disc in drive " + drive + ".";
  return "The sound output cannot be opened.";
}

}  // namespace

void frmSource::cmdCDPlay_Click(int index) {
  platform::CdExtract& acd = *frmEncoder().ACD1;
  if (index == 0) {
    const std::string drive = shownDrive();
    const int track = rowNumber(ListView1->currentItem());
    if (acd.PlayTrack(drive, static_cast<int16_t>(track), 0, -1) != 0) {
      // The panel stays at rest: nothing plays.
      platform::prompter().messageBox(playFailure(drive, track), "CD Play Error",
                                      platform::Icon::Critical, platform::Buttons::OK);
      return;
    }
    playingDrive_ = drive;
    disc().CDPlaying = true;
    for (QWidget* control : std::initializer_list<QWidget*>{cmdOK[0], cmdCancel[0], cmdCDPlay[0],
                                                             cmdCDEject, cmdRefresh, ListView1})
      control->setEnabled(false);
    cmdCDPlay[1]->setEnabled(true);
    return;
  }
  cmdCDPlay[1]->setEnabled(false);
  acd.StopPlay(playingDrive_);
  for (QWidget* control : std::initializer_list<QWidget*>{cmdOK[0], cmdCancel[0], ListView1,
                                                           cmdCDEject, cmdRefresh})
    control->setEnabled(true);
  disc().CDPlaying = false;
  offerPlay();
}

void frmSource::cmdCDEject_Click() {
  // The tray of the drive shown, whichever drive a scan or a run opened last.
  const std::string drive = shownDrive();
  if (drive.empty()) return;
  platform::CdExtract& acd = *frmEncoder().ACD1;
  std::set<std::string>& open = disc().OpenTrays;
  if (open.contains(drive)) {
    cmdCDEject->setEnabled(false);
    acd.LoadTray(drive);
    cmdCDEject->setEnabled(true);
    cmdRefresh->setEnabled(true);
    platform::pumpMessages();
    open.erase(drive);
    scanCD();
    return;
  }
  // The disc leaves: the scan of this drive (under way, or asked for during
  // one) ends with its lookup, as when another drive is chosen, and lists
  // nothing of it.
  if (scanning_) {
    scanClosed_ = true;
    rescanWanted_ = false;
    endScanLookup();
  }
  open.insert(drive);
  cmdCDEject->setEnabled(false);
  cmdCDPlay[0]->setEnabled(false);
  cmdRefresh->setEnabled(false);
  acd.EjectTray(drive);
  showNoDisc();
  cmdCDEject->setEnabled(true);
}

void frmSource::cmdNewInst_Click() {
  const int drives = cmbCDlist->count();
  if (drives < 2) {
    platform::prompter().messageBox(
        "Only one drive found, you can only open another instance of the program running for "
        "more than one CD drive and for each drive found.",
        "Multiple session note", platform::Icon::Exclamation, platform::Buttons::OK);
    return;
  }
  const std::string program = platform::ProgramPath("corvane");
  for (int j = 0; j < drives; ++j) {
    if (j == cmbCDlist->currentIndex()) continue;
    StartOrSay(program, "-newinst-" + std::to_string(j));
  }
}

}  // namespace corvane
