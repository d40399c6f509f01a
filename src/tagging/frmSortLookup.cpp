/*
 * Lets the user pick which looked-up track titles to use and compares their count with the number
 * of files to tag. pick fills a multi-selection list, applies the preselection, runs the window
 * modally and returns the selected rows only when Done was pressed. lstTracks_Click runs on every
 * selection change and updates the count label and button text. The window deletes itself when
 * closed, and closeEvent clears the accessor so the next call builds a new one.
 */
#include "tagging/frmSortLookup.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/state.h"
#include "platform/prompter.h"

namespace corvane {
namespace {

QPointer<class frmSortLookup>& loaded() {
  static QPointer<class frmSortLookup> window;
  return window;
}

}  // namespace

frmSortLookup::frmSortLookup() {
  setObjectName("frmSortLookup");
  setWindowTitle("Tracks to use");
  // A sizable tool window without close box, menu, minimize or maximize.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Closing deletes the window; hiding it through Command1 does not.
  setAttribute(Qt::WA_DeleteOnClose);

  Frame1 = new QGroupBox(this);
  Frame1->setObjectName("Frame1");
  lstTracks = new QListWidget(Frame1);
  lstTracks->setObjectName("lstTracks");
  lstTracks->setSelectionMode(QAbstractItemView::MultiSelection);
  auto* inner = new QVBoxLayout(Frame1);
  inner->addWidget(lstTracks);

  auto* labels = new QWidget(this);
  for (int i = 0; i < 2; ++i) {
    Label1[i] = new QLabel(labels);
    Label1[i]->setObjectName(QString("Label1(%1)").arg(i));
  }
  QPalette red = Label1[1]->palette();
  // Both labels carry the same text, and only one shows: the red one when the counts differ.
  red.setColor(QPalette::WindowText, QColor(0xFF, 0, 0));
  Label1[1]->setPalette(red);
  Label1[1]->hide();
  // Keeps the label area's height while the two labels swap.
  labels->setMinimumHeight(Label1[0]->sizeHint().height());
  labels->setMinimumWidth(260);

  Command1 = new QPushButton("Done", this);
  Command1->setObjectName("Command1");
  Command1->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame1, 1);
  layout->addWidget(labels);
  layout->addWidget(Command1);
  resize(300, 380);

  connect(lstTracks, &QListWidget::itemSelectionChanged, this, &frmSortLookup::lstTracks_Click);
  connect(Command1, &QPushButton::clicked, this, &frmSortLookup::Command1_Click);
}

void frmSortLookup::lstTracks_Click() {
  const int files = lookup().TagFileCount;
  const int chosen = static_cast<int>(lstTracks->selectedItems().size());
  const QString text = QString("Files to tag =%1 / Tags selected =%2").arg(files).arg(chosen);
  for (QLabel* label : Label1) {
    label->setText(text);
    label->adjustSize();
  }
  // With 5 files and 4 titles chosen, the red label shows and the button reads "Un-Matched"; it
  // still ends the choice.
  const bool matched = files == chosen;
  Label1[0]->setVisible(matched);
  Label1[1]->setVisible(!matched);
  Command1->setText(matched ? "Done" : "Un-Matched");
}

void frmSortLookup::closeEvent(QCloseEvent* event) {
  // Cleared only when this is the current window.
  if (loaded() == this) loaded() = nullptr;
  QDialog::closeEvent(event);
}

void frmSortLookup::Command1_Click() {
  pressed_ = true;
  hide();
}

std::optional<std::vector<int>> frmSortLookup::pick(const std::vector<std::string>& titles,
                                                    const std::vector<bool>& preselected) {
  {
    // Blocked so that clearing does not refresh the labels with stale counts.
    const QSignalBlocker quiet(lstTracks);
    lstTracks->clear();
  }
  for (size_t p = 0; p < titles.size(); ++p) {
    lstTracks->addItem(QString::fromStdString(titles[p]));
    // Each title chosen in code updates the labels, as a click would.
    if (p < preselected.size() && preselected[p])
      lstTracks->item(static_cast<int>(p))->setSelected(true);
  }
  // The counts of this use, also when nothing was chosen in code.
  lstTracks_Click();
  pressed_ = false;
  QPointer<class frmSortLookup> self(this);
  platform::prompter().showModal(*this);
  // Nothing when the window was destroyed or hidden without Done.
  if (!self || !pressed_) return std::nullopt;
  std::vector<int> chosen;
  // Row numbers in list order, matching positions in `titles`.
  for (int p = 0; p < lstTracks->count(); ++p)
    if (lstTracks->item(p)->isSelected()) chosen.push_back(p);
  return chosen;
}

class frmSortLookup& frmSortLookup() {
  if (!loaded()) loaded() = new class frmSortLookup();
  return *loaded();
}

}  // namespace corvane
