// The entry chooser "cdplayer.ini entries": the user picks an entry of the
// CD title database by its album title or by its artist; the chooser shows
// the entry's CD ID and titles.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace corvane {

class frmSelLookup : public QDialog {
  Q_OBJECT

 public:
  frmSelLookup();

  // Lists every entry of cdEntries, shows entry `index` and lets the user
  // choose. The index of the entry confirmed with OK; nothing when the
  // chooser was closed or left with Esc.
  std::optional<int> choose(int index);

  // A row chosen in either list: the other list follows, and the CD ID and
  // the titles show that entry.
  void cmbCDiniList_Click(int index);
  void Command1_Click();

  std::array<QLabel*, 3> Label1{};             // "Title", "Artist", "Tracks"
  std::array<QComboBox*, 2> cmbCDiniList{};    // (0) artists, (1) album titles
  QListWidget* lstTracks;
  QLabel* Label2;
  QLabel* lblCDID;
  QPushButton* Command1;

 private:
  std::optional<int> chosen_;
};

// The chooser, built hidden on first use and unloaded after each use.
class frmSelLookup& frmSelLookup();

}  // namespace corvane
