/*
 * Builds the editing area at fixed positions and keeps its field boxes, retain boxes and track
 * list in step with the shown entry. Each field box gets its own EntryListModel, whose rows carry
 * entry indexes, so a chosen line emits entryChosen. showEntry, showDisc and clearBoxes fill the
 * controls with signals blocked, so only the user's typing, ticking and track edits reach
 * userEdited and emit edited. shownRetains_ records which of EntryType, Order and NumPlay the
 * shown entry holds, and that decides which retain boxes may be offered and ticked.
 */
#include "cddb_editor/entry_editor.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "cddb_editor/labels.h"

namespace tovrlook {

using corvane::placed;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The text after a track line's first ":", trimmed.
std::string lineTitle(const QString& line) {
  // A line without ":" gives an empty title. Only the first colon splits, so "2: A: B" gives "A:
  // B", and "3:  Song " gives "Song".
  const int colon = line.indexOf(':');
  return (colon < 0 ? QString() : line.mid(colon + 1)).trimmed().toStdString();
}

// Numbers count from 1; trackLine(3, "Intro") gives "3: Intro", the form lineTitle reads back.
QString trackLine(int number, const std::string& title) {
  return QString::number(number) + ": " + q(title);
}

// The track box. A change its keys make takes effect when the key is let go
// (txtTrack_KeyUp); one that comes without a key (a paste with the mouse or
// from the context menu, the menu's Undo or Delete, a drop) at once: no key
// is let go afterwards to take it.
class TrackBox : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  // True while a key pressed in the box is being handled.
  bool keyDown() const { return keyDown_; }

 protected:
  // textEdited is emitted while the base class handles the press, so the flag tells the editor's
  // handler to leave the change for the key's release.
  void keyPressEvent(QKeyEvent* event) override {
    keyDown_ = true;
    QLineEdit::keyPressEvent(event);
    keyDown_ = false;
  }

 private:
  bool keyDown_ = false;
};

}  // namespace

// One of the four lists: a field of every entry, sorted alphabetically
// without regard to case, each line with its entry's index.
class EntryListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // The sort is stable, so lines whose text differs only in case, or not at all, keep their
  // entries' table order. The model is reset as a whole, since every row may move.
  void fill(const EntryTable& entries, std::string CDEntry::*field) {
    std::vector<std::pair<QString, int>> rows;
    rows.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
      rows.emplace_back(q(entries[i].*field), static_cast<int>(i));
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const auto& row = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole) return row.first;
    // The entry's index in the table, which cmbCDiniList_Click reads to choose the entry to show.
    if (role == Qt::UserRole) return row.second;
    return {};
  }

 private:
  std::vector<std::pair<QString, int>> rows_;
};

EntryEditor::EntryEditor(QWidget* parent) : QWidget(parent) {
  setObjectName("fraEntry");
  label(this, "lblIdCaption", QRect(8, 8, 92, 22), "Windows CD ID");
  lblDiskId = valueLabel(this, "lblDiskId", QRect(100, 8, 90, 22));
  label(this, "lblEntryCaption", QRect(198, 8, 36, 22), "Entry");
  lblCurEntry = valueLabel(this, "lblCurEntry", QRect(234, 8, 50, 22));
  label(this, "lblTotalCaption", QRect(292, 8, 80, 22), "Total entries");
  lblTotEntry = valueLabel(this, "lblTotEntry", QRect(372, 8, 50, 22));
  const char* fields[] = {"Artist", "Album", "Genre", "Year"};
  for (int i = 0; i < 4; ++i) {
    const int y = 38 + 30 * i;
    label(this, QString("lblField(%1)").arg(i), QRect(8, y + 2, 50, 22), fields[i]);
    QComboBox* box = placed<QComboBox>(this, QString("cmbCDiniList(%1)").arg(i),
                                       QRect(60, y, 330, 26));
    // NoInsert keeps typed text out of the list, so every row stays tied to a real entry. Without
    // a completer, typing does not fill in another entry's text.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    models_[i] = new EntryListModel(box);
    box->setModel(models_[i]);
    // A line of the list chosen shows its entry. The box's own lookup of the
    // typed text on Enter and on leaving the box would jump to another entry
    // and drop the typing: it is taken away.
    QObject::disconnect(box->lineEdit(), SIGNAL(returnPressed()), box, SLOT(_q_returnPressed()));
    QObject::disconnect(box->lineEdit(), SIGNAL(editingFinished()), box,
                        SLOT(_q_editingFinished()));
    // activated comes only from the user choosing a line. textEdited comes only from typing, not
    // from setEditText, so filling the boxes is not taken for an edit.
    connect(box, &QComboBox::activated, this, [this, i] { cmbCDiniList_Click(i); });
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, i] { cmbCDiniList_Typed(i); });
    cmbCDiniList[i] = box;
  }
  vscrEnt = placed<QScrollBar>(this, "vscrEnt", QRect(398, 38, 18, 116), Qt::Vertical);
  // The range starts empty, with one entry per page step.
  vscrEnt->setRange(0, 0);
  vscrEnt->setPageStep(1);

  const char* retain[] = {"EntryType=", "Order=", "Numplay="};
  for (int i = 0; i < 3; ++i) {
    chkRetain[i] = placed<QCheckBox>(this, QString("chkRetain(%1)").arg(i),
                                     QRect(8 + 110 * i, 160, 106, 22), retain[i]);
    connect(chkRetain[i], &QCheckBox::clicked, this, [this, i] { chkRetain_Click(i); });
  }
  // Numplay= can be offered only while Order= is ticked (see chkRetain_Click), and nothing is
  // ticked at first.
  chkRetain[2]->setEnabled(false);

  fraTracks = placed<QGroupBox>(this, "fraTracks", QRect(8, 186, 410, 212), "Tracks");
  auto* trackBox = placed<TrackBox>(fraTracks, "txtTrack", QRect(10, 22, 390, 26));
  txtTrack = trackBox;
  txtTrack->installEventFilter(this);
  // Changes made by a key are left to txtTrack_KeyUp; any other edit applies at once.
  connect(trackBox, &QLineEdit::textEdited, this, [this, trackBox] {
    if (!trackBox->keyDown()) txtTrack_Change();
  });
  List1 = placed<QListWidget>(fraTracks, "List1", QRect(10, 52, 390, 150));
  connect(List1, &QListWidget::currentRowChanged, this, [this] { List1_Click(); });

  cmdApplyEd = placed<QPushButton>(this, "cmdApplyEd", QRect(8, 404, 132, 28), "Apply");
  cmdClip = placed<QPushButton>(this, "cmdClip", QRect(146, 404, 132, 28), "To clipboard");
  cmdDelEntry = placed<QPushButton>(this, "cmdDelEntry", QRect(284, 404, 132, 28), "Delete");
  for (QPushButton* b : {cmdApplyEd, cmdClip, cmdDelEntry}) b->setEnabled(false);
  setFixedSize(424, 436);
}

void EntryEditor::fillLists(const EntryTable& entries) {
  // The order matches the boxes' indexes: 0 Artist, 1 Album (Title), 2 Genre, 3 Year.
  static std::string CDEntry::*const fields[4] = {&CDEntry::Artist, &CDEntry::Title,
                                                  &CDEntry::Genre, &CDEntry::Year};
  for (int i = 0; i < 4; ++i) {
    // Blocked so that the model reset fires no handler on the box.
    const QSignalBlocker quiet(cmbCDiniList[i]);
    models_[i]->fill(entries, fields[i]);
  }
}

void EntryEditor::setBoxes(const CDEntry& entry) {
  const std::string* values[4] = {&entry.Artist, &entry.Title, &entry.Genre, &entry.Year};
  for (int i = 0; i < 4; ++i) {
    const QSignalBlocker quiet(cmbCDiniList[i]);
    // No list line stays selected; the box shows only the entry's own text. With signals blocked,
    // none of this reaches edited().
    cmbCDiniList[i]->setCurrentIndex(-1);
    cmbCDiniList[i]->setEditText(q(*values[i]));
  }
  // Blocked so that clearing and refilling do not run List1_Click on rows that are about to
  // change.
  const QSignalBlocker quiet(List1);
  List1->clear();
  txtTrack->clear();
  for (size_t k = 0; k < entry.Tracks.size(); ++k)
    List1->addItem(trackLine(static_cast<int>(k) + 1, entry.Tracks[k]));
}

void EntryEditor::showEntry(const CDEntry& entry, int number, int total) {
  lblTotEntry->setText(QString::number(total));
  lblCurEntry->setText(QString::number(number));
  lblDiskId->setText(q(entry.ID));
  setBoxes(entry);
  // The row is set quietly and List1_Click is then called once, so the track box gets the first
  // title whether or not the current row actually changed.
  if (List1->count() > 0) {
    {
      const QSignalBlocker quiet(List1);
      List1->setCurrentRow(0);
    }
    List1_Click();
  }

  // For EntryType= and Order=, a value the entry has enables its box but keeps its tick as it was.
  // A missing value disables and unticks the box.
  shownRetains_ = {!entry.EntryType.empty(), !entry.Order.empty(), !entry.NumPlay.empty()};
  for (int i = 0; i < 2; ++i) {
    if (shownRetains_[i]) {
      chkRetain[i]->setEnabled(true);
    } else {
      chkRetain[i]->setEnabled(false);
      chkRetain[i]->setChecked(false);
    }
  }
  // Numplay= is enabled only when the entry has the value and Order= is ticked. Otherwise, with a
  // value present, it keeps its current state.
  if (!shownRetains_[2]) {
    chkRetain[2]->setEnabled(false);
    chkRetain[2]->setChecked(false);
  } else if (chkRetain[1]->isChecked()) {
    chkRetain[2]->setEnabled(true);
  }
}

void EntryEditor::clearBoxes() {
  // With no value recorded, typing into the emptied boxes ticks no retain box.
  shownRetains_ = {};
  setBoxes(CDEntry{});
}

void EntryEditor::showDisc(const CDEntry& disc) {
  shownRetains_ = {};
  setBoxes(disc);
  lblDiskId->setText(q(disc.ID));
  // The total beside the label is left as it was.
  lblCurEntry->clear();
}

void EntryEditor::applyTo(CDEntry& e) const {
  e.Artist = cmbCDiniList[0]->currentText().toStdString();
  e.Title = cmbCDiniList[1]->currentText().toStdString();
  e.Genre = cmbCDiniList[2]->currentText().toStdString();
  e.Year = cmbCDiniList[3]->currentText().toStdString();
  // A ticked box keeps the value `e` already holds; these boxes only decide whether it is dropped.
  if (!chkRetain[0]->isChecked()) e.EntryType.clear();
  if (!chkRetain[1]->isChecked()) e.Order.clear();
  if (!chkRetain[2]->isChecked()) e.NumPlay.clear();
  e.Tracks.clear();
  // Track titles are rebuilt from the list lines with their "n: " prefix removed, and NumTracks
  // follows the count, so 12 lines give "12".
  for (int k = 0; k < List1->count(); ++k) e.Tracks.push_back(lineTitle(List1->item(k)->text()));
  e.NumTracks = std::to_string(e.Tracks.size());
}

void EntryEditor::cmbCDiniList_Click(int index) {
  // Invalid when no line is current (index -1), and then nothing is emitted.
  const QVariant entry = cmbCDiniList[index]->currentData(Qt::UserRole);
  if (entry.isValid()) emit entryChosen(entry.toInt());
}

void EntryEditor::cmbCDiniList_Typed(int) { userEdited(); }

void EntryEditor::userEdited() {
  // The values of the shown entry that the user did not touch stay with it
  // until their boxes are unticked.
  for (int i = 0; i < 3; ++i) {
    // Every value the shown entry has is ticked, and enabled, even a box the user had unticked.
    if (!shownRetains_[i]) continue;
    chkRetain[i]->setEnabled(true);
    chkRetain[i]->setChecked(true);
  }
  emit edited();
}

void EntryEditor::chkRetain_Click(int index) {
  // Unticking drops a value, so it counts as an edit; ticking does not. The `clicked` signal fires
  // only for the user's clicks.
  if (!chkRetain[index]->isChecked()) emit edited();
  // Numplay= follows Order=, so unticking Order= also unticks and disables Numplay=.
  if (chkRetain[1]->isChecked()) {
    chkRetain[2]->setEnabled(true);
  } else {
    chkRetain[2]->setEnabled(false);
    chkRetain[2]->setChecked(false);
  }
}

void EntryEditor::List1_Click() {
  const QListWidgetItem* item = List1->currentItem();
  // setText emits no textEdited, so showing a title does not write it back as an edit.
  if (item) txtTrack->setText(q(lineTitle(item->text())));
}

void EntryEditor::txtTrack_KeyUp(int key, Qt::KeyboardModifiers modifiers) {
  // Modifier and arrow keys only move or select; they change no text.
  if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Left ||
      key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)
    return;
  // A key let go with Ctrl down changes nothing (Ctrl+V shows at the next
  // key); the key's own modifiers tell, wherever Ctrl went down or up.
  if (modifiers.testFlag(Qt::ControlModifier)) return;
  txtTrack_Change();
}

void EntryEditor::txtTrack_Change() {
  if (List1->count() == 0) return;
  QListWidgetItem* item = List1->currentItem();
  if (!item) return;
  // The line keeps its number and takes the trimmed text: row 2 with " Intro " becomes "3: Intro".
  item->setText(QString::number(List1->row(item) + 1) + ": " + txtTrack->text().trimmed());
  userEdited();
}

bool EntryEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtTrack) {
    switch (event->type()) {
      case QEvent::FocusIn:
        // The zero-delay timer runs selectAll only after the box has finished its own focus
        // handling, so that handling cannot undo the selection.
        QTimer::singleShot(0, txtTrack, [edit = txtTrack] { edit->selectAll(); });
        break;
      case QEvent::KeyRelease:
        // Auto-repeat releases are skipped, so a held key applies its change once, when it is
        // really let go.
        if (const auto* key = static_cast<QKeyEvent*>(event); !key->isAutoRepeat())
          txtTrack_KeyUp(key->key(), key->modifiers());
        break;
      default:
        break;
    }
  }
  // The event is never consumed here, so the box still handles it normally.
  return QWidget::eventFilter(watched, event);
}

}  // namespace tovrlook
