// The editing area of the CD database editor's main window: the shown entry's
// CD ID, its number and the number of entries; its artist, album, genre and
// year, each box with the list of that field of every entry; the scroll bar
// through the entries; the retain boxes; the track box and the track list;
// and Apply, To clipboard and Delete.
//
// It shows an entry, or a disc being looked up, and takes the user's edits;
// what they do to the table is the window's business. Disabled as a whole,
// it holds every control it has, whatever is added to it later.
#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "cddb_editor/entry_table.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;

namespace tovrlook {

class EntryListModel;

class EntryEditor : public QWidget {
  Q_OBJECT

 public:
  explicit EntryEditor(QWidget* parent);

  QLabel* lblDiskId;
  QLabel* lblCurEntry;
  QLabel* lblTotEntry;
  QScrollBar* vscrEnt;
  std::array<QComboBox*, 4> cmbCDiniList{};  // 0 Artist, 1 Album, 2 Genre, 3 Year
  std::array<QCheckBox*, 3> chkRetain{};     // 0 EntryType=, 1 Order=, 2 Numplay=
  QGroupBox* fraTracks;
  QLineEdit* txtTrack;
  QListWidget* List1;
  QPushButton* cmdApplyEd;
  QPushButton* cmdClip;
  QPushButton* cmdDelEntry;

  // Refills the four lists from the entries.
  void fillLists(const EntryTable& entries);
  // Shows `entry`, number `number` of `total`: its ID, its four fields and a
  // line per title, the first line in the track box. A retain box is offered
  // only for a value the entry has.
  void showEntry(const CDEntry& entry, int number, int total);
  // Empties the four boxes, the track box and the track list for a disc
  // being looked up: no entry is shown, so typing ticks no retain box.
  void clearBoxes();
  // Shows a disc looked up: its ID, its four fields and a line per title. It
  // is no entry yet, so no entry number is shown beside it.
  void showDisc(const CDEntry& disc);
  // Writes the four boxes, the track lines and the retain boxes into `entry`
  // (a value whose retain box is not ticked is dropped).
  void applyTo(CDEntry& entry) const;

  // Handlers.
  void cmbCDiniList_Click(int index);
  void cmbCDiniList_Typed(int index);
  void chkRetain_Click(int index);
  void List1_Click();
  void txtTrack_KeyUp(int key, Qt::KeyboardModifiers modifiers = {});
  // The track box's text becomes the selected line's title (with an empty
  // track list it changes nothing): when a key is let go, and at once for a
  // change that no key makes.
  void txtTrack_Change();

 signals:
  // A line of one of the four lists was chosen: entry `index` is to be shown.
  void entryChosen(int index);
  // The user changed what the boxes, the track list or the retain boxes hold.
  void edited();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setBoxes(const CDEntry& entry);
  // The user changed a box or a title: each retain box of a value the shown
  // entry has is ticked, so that Apply keeps the values, and edited() goes out.
  void userEdited();

  std::array<EntryListModel*, 4> models_{};
  // The shown entry has an EntryType, Order and NumPlay value.
  std::array<bool, 3> shownRetains_{};
};

}  // namespace tovrlook
