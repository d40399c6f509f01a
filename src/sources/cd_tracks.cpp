// The CD panel's track list: the scan that builds it from the disc in the
// chosen drive, with titles from cdplayer.ini or the online lookup; ticking,
// clicking, Select, Remove and Refresh; the rescan after a device change.
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "common/cd_id.h"
#include "common/cdplayer_ini.h"
#include "common/diskspace.h"
#include "common/helpers.h"
#include "engine/frmEncoder.h"
#include "engine/messages.h"
#include "engine/rest.h"
#include "engine/services.h"
#include "engine/settings_values.h"
#include "platform/cdextract.h"
#include "platform/drives.h"
#include "platform/mci.h"
#include "platform/prompter.h"
#include "platform/waits.h"
#include "sources/frmSource.h"
#include "sources/track_texts.h"

namespace corvane {
namespace {

// The data-track marker colour: how data rows are drawn. They are known by
// their item data, not by the colour.
const QColor kDataTrackColour(160, 0, 0);

// The device table's record of a row of cmbCDlist (row k is record k + 1);
// an empty record for no row.
DeviceEntry deviceOfRow(int row) {
  const std::vector<DeviceEntry>& devices = tables().deviceList;
  if (row < 0 || static_cast<size_t>(row) + 1 >= devices.size()) return DeviceEntry{};
  return devices[static_cast<size_t>(row) + 1];
}

// A run, or the pass that builds one, is under way: it owns the CD drive it
// reads, which no scan opens, closes or re-opens meanwhile.
bool runUnderWay() {
  return frmEncoder().RipRunning || run().EncodeRunning || rest().busy(Rest::Work::Run) ||
         rest().busy(Rest::Work::Pass);
}

}  // namespace

std::string frmSource::myGetMCITracks(const std::string& drive) {
  char reply[64] = {};
  if (platform::mciSendString("open  " + drive.substr(0, 2) + " type cdaudio alias cd", reply,
                              sizeof reply) != 0)
    return "";
  char count[64] = {};
  platform::mciSendString("status cd number of tracks", count, sizeof count);
  const std::string text = CutAtNull(std::string(count, sizeof count));
  platform::mciSendString("close cd", reply, sizeof reply);
  return text;
}

void frmSource::findCdINI(const std::string& discId) { FindCdEntry(discId); }

void frmSource::addCdDrive(const std::string& logical) {
  const QSignalBlocker quiet(cmbCDlist);
  const bool first = cmbCDlist->count() == 0;
  cmbCDlist->addItem(QString::fromStdString(logical));
  if (first) cmbCDlist->setCurrentIndex(-1);  // no drive is shown until one is chosen
}

void frmSource::selectCdDrive(int row) {
  {
    const QSignalBlocker quiet(cmbCDlist);
    cmbCDlist->setCurrentIndex(row >= 0 && row < cmbCDlist->count() ? row : -1);
  }
  cmbCDlist_Click();
}

void frmSource::cmbCDlist_Click() {
  if (cmbCDlist->currentText().size() < 2)
    platform::prompter().messageBox(
        "There does not appear to be a valid Drive letter available\r\n\r\n"
        "Go to Options and set the correct Logical drive letter for each CDrom device found",
        kMainCaption, platform::Icon::Exclamation, platform::Buttons::OK);
  scanCD();
}

void frmSource::scanCD() {
  // The scan lets messages through, and its lookup waits for the server: a
  // scan asked for meanwhile (another drive chosen, Refresh, a disc put in)
  // runs once this one has ended, and this one's lookup, of a disc that is
  // no longer wanted, ends now.
  if (scanning_) {
    rescanWanted_ = true;
    scanClosed_ = false;  // wanted now, whatever ended the scan under way
    endScanLookup();
    return;
  }
  const QPointer<class frmSource> self(this);
  scanning_ = true;
  do {
    rescanWanted_ = false;
    scanClosed_ = false;
    scanDisc();
    if (!self) return;
  } while (rescanWanted_ && !scanClosed_);
  scanning_ = false;
}

void frmSource::endScanLookup() {
  if (!scanLookingUp_) return;
  if (OnlineLookup* online = onlineLookup()) online->stopLookup();
}

std::string frmSource::shownDrive() const {
  return platform::DriveLetterOf(cmbCDlist->currentText().toStdString());
}

void frmSource::clearTracks() {
  {
    const QSignalBlocker quiet(ListView1);
    ListView1->clear();
  }
  offerPlay();
}

void frmSource::offerPlay() {
  const QTreeWidgetItem* item = ListView1->currentItem();
  cmdCDPlay[0]->setEnabled(!disc().CDPlaying && item && !isDataRow(item));
}

void frmSource::showNoDisc() {
  clearTracks();
  // The texts the lines show before any disc is identified.
  lblInfo[0]->setText("Artist");
  lblInfo[1]->setText("Album");
}

void frmSource::scanDisc() {
  scanPending_ = false;
  // A run owns the drive it reads: the scan waits for the next showing.
  if (runUnderWay()) {
    scanPending_ = true;
    return;
  }
  const QPointer<class frmSource> self(this);
  // Whether the scan goes on after a wait: the dialog lives and was not
  // closed, no other scan was asked for, and no run has taken the drives.
  auto goesOn = [&] {
    if (!self || scanClosed_ || rescanWanted_) return false;
    if (!runUnderWay()) return true;
    scanPending_ = true;
    return false;
  };

  platform::CdExtract& acd = *frmEncoder().ACD1;
  DiscState& d = disc();
  const int row = cmbCDlist->currentIndex();
  DeviceEntry drive = deviceOfRow(row);
  const std::string letter = platform::DriveLetterOf(drive.Logical);
  clearTracks();

  const bool identified = !d.OpenTrays.contains(letter);
  if (identified) {
    platform::pumpMessages();
    if (!goesOn()) return;
    d.CurrentCDID = GetCDID(drive.Logical);
    // Titles written since the last read count, for a Refresh too.
    if (!CdPlayerIniCurrent()) LoadCdPlayerIni();
    findCdINI(d.CurrentCDID);
    lookup().FreedbValid = false;
    if (OnlineLookup* online = onlineLookup();
        online && !d.CurrentCDID.empty() && !d.CDFound && settings().AutoFreedb) {
      if (!lookup().FreedbReady) online->InitFreedbINI();
      if (lookup().FreedbReady) {
        scanLookingUp_ = true;
        online->lookupFreedb(drive.Logical, false);
        if (!self) return;
        scanLookingUp_ = false;
      }
      if (!goesOn()) return;
    }
  }

  // Open the drive. A device number that no longer holds this drive's disc is
  // paired again (each re-pairing changes the table, so the tries are few).
  const int tries = acd.GetDeviceCount() + 1;
  for (int attempt = 1;; ++attempt) {
    platform::pumpMessages();
    if (!goesOn()) return;
    const int16_t r = acd.OpenDevice(static_cast<int16_t>(numericValue(drive.DeviceId)));
    const std::string reason = acd.OpenError();
    const int m = numericValue(myGetMCITracks(drive.Logical));
    const int c = acd.GetTrackCount();
    // The device is there but holds no disc, and the drive shows none either:
    // an empty drive, whose list stays empty.
    const bool emptyDrive = r == 2 && m == 0;
    if (emptyDrive || ((c == m || m == 0) && r == 0)) break;
    if (attempt < tries && frmEncoder().resetDriveArr(drive.Logical, m)) {
      drive = deviceOfRow(row);
      continue;
    }
    showNoDisc();
    ShowCannotOpenCd(r, reason);
    return;
  }

  // The disc listed is the one identified and looked up above. The lookup
  // waited for its server, and a disc image sends no event when its file
  // changes: another disc found in the drive now is scanned afresh, and gets
  // neither the entry nor the titles of the disc looked up.
  const std::string listed = GetCDID(drive.Logical);
  if (identified && listed != d.CurrentCDID) {
    rescanWanted_ = true;
    return;
  }

  const CDEntry* entry = nullptr;
  if (d.CDFound && d.CDEntryIndex >= 0 &&
      static_cast<size_t>(d.CDEntryIndex) < tables().cdEntries.size())
    entry = &tables().cdEntries[static_cast<size_t>(d.CDEntryIndex)];
  const FreedbInfo* looked = entry ? nullptr : LookedUpTitles(listed);
  if (entry) {
    lblInfo[0]->setText(QString::fromStdString(entry->Artist));
    lblInfo[1]->setText(QString::fromStdString(entry->Title));
  } else if (looked) {
    lblInfo[0]->setText(QString::fromStdString(looked->Artist));
    lblInfo[1]->setText(QString::fromStdString(looked->Album));
  }

  const int count = acd.GetTrackCount();
  {
    const QSignalBlocker quiet(ListView1);
    for (int n = 1; n <= count; ++n) {
      auto* item = new QTreeWidgetItem(ListView1);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, Qt::Unchecked);
      item->setText(0, QString::fromStdString(TwoDigits(n)));
      const size_t key = static_cast<size_t>(n - 1);
      if (!acd.IsAudioTrack(static_cast<int16_t>(n))) {
        item->setData(0, kDataTrackRole, true);
        item->setText(1, QString::fromStdString("Track " + TwoDigits(n) + " is Not Audio"));
        for (int column = 0; column < 4; ++column) item->setForeground(column, kDataTrackColour);
        continue;
      }
      const int32_t length = acd.GetTrackLength(static_cast<int16_t>(n));
      const double minutes = TrackMinutes(length);
      item->setData(0, kDataTrackRole, false);
      item->setData(0, kLengthRole, length);
      std::string title = "Track " + TwoDigits(n);
      if (entry)
        title = key < entry->Tracks.size() ? entry->Tracks[key] : std::string();
      else if (looked && static_cast<size_t>(n) < looked->Tracks.size())
        title = looked->Tracks[static_cast<size_t>(n)];
      item->setText(1, QString::fromStdString(title));
      item->setText(2, QString::fromStdString(TrackTimeText(minutes)));
      item->setText(3, QString::fromStdString(TrackSizeText(minutes)));
    }
  }

  // A drive whose tray the panel opened, found empty, has its tray closed;
  // its disc is listed by the next scan.
  if (ListView1->topLevelItemCount() == 0) {
    showNoDisc();
    if (d.OpenTrays.erase(letter) > 0) acd.LoadTray(letter);
  } else {
    d.OpenTrays.erase(letter);
    cmdChoose_Click(0);
  }
  ListView1->setEnabled(true);
  cmdChoose[0]->setEnabled(true);
  cmdChoose[1]->setEnabled(true);
  // The drive listed now has its tray closed: Refresh is offered again (an
  // open tray of another drive took it away), unless a disc plays.
  cmdRefresh->setEnabled(!d.CDPlaying);
}

int frmSource::rowNumber(QTreeWidgetItem* item) const {
  return ListView1->indexOfTopLevelItem(item) + 1;
}

bool frmSource::isDataRow(const QTreeWidgetItem* item) {
  return item->data(0, kDataTrackRole).toBool();
}

void frmSource::setChecked(QTreeWidgetItem* item, bool on) {
  const QSignalBlocker quiet(ListView1);
  item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void frmSource::cmdChoose_Click(int index) {
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView1->topLevelItem(i);
    setChecked(item, index == 0 && !isDataRow(item));
  }
}

void frmSource::cmdRefresh_Click() { scanCD(); }

void frmSource::tmrCDScan_Timer() {
  tmrCDScan->stop();
  // Only while the dialog shows and no run is under way: the scan would open
  // the drive being ripped, and its lookup change the titles a run takes.
  // Otherwise it waits for the next showing of the dialog.
  if (!isVisible() || runUnderWay()) {
    scanPending_ = true;
    return;
  }
  scanPending_ = false;
  const QString drive = cmbCDlist->currentText();
  if (!drive.isEmpty() && drive.size() >= 2 && drive[1] == ':') scanCD();
}

void frmSource::ListView1_ItemClick(QTreeWidgetItem* item) {
  if (!item) return;
  // The row clicked is the one Play plays, a click on its check box too.
  ListView1->setCurrentItem(item);
  lblTrckInd->setText(QString::fromStdString(TwoDigits(rowNumber(item))));
  if (isDataRow(item)) {
    item->setSelected(false);
    setChecked(item, false);
  }
  offerPlay();
}

void frmSource::ListView1_ItemCheck(QTreeWidgetItem* item) {
  // Each ripped WAV file is encoded (and goes) before the next is ripped, or
  // all of them are kept: one track, or the whole selection, must fit. The
  // free bytes are weighed against the bytes the rips write.
  const bool toEncoder = cmbRipToEnc->currentIndex() == 1;
  const uint64_t freeBytes = disc().FreeBytes;
  auto warn = [] {
    platform::prompter().messageBox("Insufficient Disk Space!!\r\nDe-Selected Track",
                                    "Low Disk Space Warning", platform::Icon::Exclamation,
                                    platform::Buttons::OK);
  };
  uint64_t total = 0;
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ListView1->topLevelItem(i);
    if (row->checkState(0) != Qt::Checked) continue;
    const uint64_t size = RippedTrackBytes(row->data(0, kLengthRole).toLongLong());
    if (toEncoder && freeBytes < size) {
      warn();
      setChecked(row, false);
    }
    total += size;
  }
  if (!toEncoder && freeBytes < total && item) {
    warn();
    setChecked(item, false);
  }
}

}  // namespace corvane
