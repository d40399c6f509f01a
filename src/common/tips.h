// The getting-started tips window: the tips of the program's tips file
// (cvntip.txt for the main program) one at a time, the choice whether they
// show at start, and printing the tips file.
//
// The tips file is one text cut at every "*": the pieces, in file order, are
// the tips, each exactly as written, line breaks and blanks included.
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "common/program_info.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace corvane {

// The tips of a tips file's text: an empty text has none, a text without "*"
// is one tip.
std::vector<std::string> SplitTips(const std::string& text);

class frmTip : public QDialog {
  Q_OBJECT

 public:
  explicit frmTip(const ProgramInfo& program = programInfo());

  QPlainTextEdit* txtTipText;
  QLabel* Label1;
  std::array<QPushButton*, 2> cmdNextTip;  // 0 next, 1 previous
  QCheckBox* chkLoadTipsAtStartup;
  QPushButton* cmdPrint;
  QPushButton* cmdOK;
  QLabel* Picture1;

  std::vector<std::string> TipList;
  int TipIndex = 0;

  // Shows the tip at TipIndex, when there are tips.
  void DisplayCurrentTip();
  void cmdNextTip_Click(int index);
  void cmdOK_Click();
  void cmdPrint_Click();
  // Hides and destroys the window; the next frmTip() builds it again.
  void unload();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  bool LoadTips(const std::string& path);
  void ShowNextTip();
  void ShowPreviousTip();
  ProgramInfo program_;
  std::string tipsPath_;
  bool unloading_ = false;
};

// The tips window, built and loaded on first use.
class frmTip& frmTip();
bool frmTipLoaded();

}  // namespace corvane
