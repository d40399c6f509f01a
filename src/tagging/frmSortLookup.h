// The track picker "Tracks to use": the tag editor's sources offer their
// titles here when they do not map one to one onto the run's files, and the
// user chooses which go to the files, in list order. The labels show how many
// files there are to tag (TagFileCount) and how many titles are chosen.
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace corvane {

class frmSortLookup : public QDialog {
  Q_OBJECT

 public:
  frmSortLookup();

  // Offers `titles` in order, chooses those at the positions `preselected`
  // says, and shows the picker modally. The positions of the chosen titles
  // in list order when the user pressed the button; nothing when the picker
  // was closed or left with Esc.
  std::optional<std::vector<int>> pick(const std::vector<std::string>& titles,
                                       const std::vector<bool>& preselected);

  // The labels and the button's caption for the chosen set.
  void lstTracks_Click();
  void Command1_Click();

  QGroupBox* Frame1;
  QListWidget* lstTracks;
  std::array<QLabel*, 2> Label1{};  // the same text: (0) default colour, (1) red
  QPushButton* Command1;

 protected:
  // Closed by the window manager: discarded, so the next use builds it anew.
  void closeEvent(QCloseEvent* event) override;

 private:
  bool pressed_ = false;
};

// The picker, built hidden on first use; a picker closed by the window
// manager is discarded and built anew at the next use.
class frmSortLookup& frmSortLookup();

}  // namespace corvane
