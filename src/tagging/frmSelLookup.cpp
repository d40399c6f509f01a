/*
 * Builds the cdplayer.ini entry chooser and runs it modally. choose fills both combo boxes from
 * cdEntries in the same order, so a row in either box is an index into cdEntries;
 * cmbCDiniList_Click keeps the two boxes on the same row and shows that entry's CD ID and tracks.
 * Command1_Click records the row and hides the window, which ends the modal show; after each use
 * the window leaves the accessor and is deleted later.
 */
#include "tagging/frmSelLookup.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include "common/state.h"
#include "platform/prompter.h"
#include "common/placed.h"

namespace corvane {
namespace {

// Holds the chooser between frmSelLookup() and the end of choose; it turns null once the window is
// destroyed.
QPointer<class frmSelLookup>& loaded() {
  static QPointer<class frmSelLookup> window;
  return window;
}

}  // namespace

frmSelLookup::frmSelLookup() {
  setObjectName("frmSelLookup");
  setWindowTitle("cdplayer.ini entries");
  // A fixed tool window without close box, menu, minimize or maximize.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(420, 330);

  Label1[0] = placed<QLabel>(this, "Label1(0)", QRect(8, 8, 200, 18), "Title");
  Label1[1] = placed<QLabel>(this, "Label1(1)", QRect(214, 8, 198, 18), "Artist");
  for (int i = 0; i < 2; ++i) {
    cmbCDiniList[i] = new QComboBox(this);
    cmbCDiniList[i]->setObjectName(QString("cmbCDiniList(%1)").arg(i));
    connect(cmbCDiniList[i], &QComboBox::activated, this,
            [this, i](int) { cmbCDiniList_Click(i); });
  }
  // Box 1 (titles) sits under the "Title" label and box 0 (artists) under "Artist".
  cmbCDiniList[1]->setGeometry(8, 28, 200, 24);
  cmbCDiniList[0]->setGeometry(214, 28, 198, 24);

  Label1[2] = placed<QLabel>(this, "Label1(2)", QRect(8, 60, 200, 18), "Tracks");
  lstTracks = placed<QListWidget>(this, "lstTracks", QRect(8, 80, 404, 200));
  // The track list only displays: no selection, no focus, and a button-coloured background.
  lstTracks->setSelectionMode(QAbstractItemView::NoSelection);
  lstTracks->setFocusPolicy(Qt::NoFocus);
  QPalette face = lstTracks->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  lstTracks->setPalette(face);

  Label2 = placed<QLabel>(this, "Label2", QRect(8, 294, 56, 24), "CD ID >");
  lblCDID = placed<QLabel>(this, "lblCDID", QRect(66, 294, 120, 24), "");
  lblCDID->setFrameShape(QFrame::Box);
  Command1 = placed<QPushButton>(this, "Command1", QRect(332, 292, 80, 28), "OK");
  Command1->setAutoDefault(false);
  connect(Command1, &QPushButton::clicked, this, &frmSelLookup::Command1_Click);
}

void frmSelLookup::cmbCDiniList_Click(int index) {
  const int row = cmbCDiniList[index]->currentIndex();
  {
    // Blocked so that moving the other box does not run this handler again.
    const QSignalBlocker quiet(cmbCDiniList[1 - index]);
    cmbCDiniList[1 - index]->setCurrentIndex(row);
  }
  lstTracks->clear();
  const std::vector<CDEntry>& entries = tables().cdEntries;
  // Both boxes now share the row, so box 0 gives the entry.
  const int entry = cmbCDiniList[0]->currentIndex();
  if (entry < 0 || static_cast<size_t>(entry) >= entries.size()) {
    lblCDID->clear();
    return;
  }
  lblCDID->setText(QString::fromStdString(entries[entry].ID));
  for (const std::string& title : entries[entry].Tracks)
    lstTracks->addItem(QString::fromStdString(title));
}

void frmSelLookup::Command1_Click() {
  // chosen_ is set only here, so closing any other way returns nothing.
  chosen_ = cmbCDiniList[0]->currentIndex();
  hide();
}

std::optional<int> frmSelLookup::choose(int index) {
  for (QComboBox* list : cmbCDiniList) {
    const QSignalBlocker quiet(list);
    list->clear();
  }
  for (const CDEntry& entry : tables().cdEntries) {
    cmbCDiniList[0]->addItem(QString::fromStdString(entry.Artist));
    cmbCDiniList[1]->addItem(QString::fromStdString(entry.Title));
  }
  // With no entries the window is not shown and `index` comes back unchanged.
  if (cmbCDiniList[0]->count() == 0) return index;
  // An out-of-range index falls back to the first entry, e.g. 7 with 3 entries gives 0.
  if (index < 0 || index >= cmbCDiniList[0]->count()) index = 0;
  {
    const QSignalBlocker quiet(cmbCDiniList[0]);
    cmbCDiniList[0]->setCurrentIndex(index);
  }
  // Fills the CD ID and tracks for the preset row.
  cmbCDiniList_Click(0);
  chosen_.reset();
  QPointer<class frmSelLookup> self(this);
  platform::prompter().showModal(*this);
  if (!self) return std::nullopt;
  // Unloaded after every use; the next use builds it anew.
  if (loaded() == this) loaded() = nullptr;
  // Deferred deletion keeps the object alive while chosen_ is returned.
  deleteLater();
  return chosen_;
}

class frmSelLookup& frmSelLookup() {
  if (!loaded()) loaded() = new class frmSelLookup();
  return *loaded();
}

}  // namespace corvane
