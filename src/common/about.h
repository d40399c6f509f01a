// A program's about window: its title, version and maker, a link to the
// maker's home page, the getting-started tips and the system information
// program. What it says of the program comes from a ProgramInfo.
#pragma once

#include <QDialog>

#include "common/program_info.h"

class QLabel;
class QPushButton;

namespace corvane {

class frmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit frmAbout(const ProgramInfo& program = programInfo());

  QLabel* picIcon;
  QLabel* lblTitle;
  QLabel* lblVersion;
  QLabel* Label1;
  QLabel* lblSite;
  // The CD database editor's "Powered by" line and its picture (nullptr in
  // the main program's window).
  QLabel* lblPowered = nullptr;
  QLabel* picPowered = nullptr;
  QPushButton* cmdGoHome;
  QPushButton* cmdStartTips;
  QPushButton* cmdSysInfo;
  QPushButton* cmdOK;

  void cmdOK_Click();
  void cmdGoHome_Click();
  void cmdStartTips_Click();
  void cmdSysInfo_Click();
  // The hover look of the site link; x and y in the moved-over control's own
  // coordinates (the window's for Form_MouseMove).
  void lblSite_MouseMove(int x, int y);
  void Form_MouseMove(int x, int y);
  void cmdOK_MouseMove(int x, int y);
  // Hides and destroys the window; the next frmAbout() builds it again.
  void unload();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void Form_Load();
  // The site link's look with the mouse on it or not.
  void hoverSite(bool on);
  ProgramInfo program_;
};

// The about window, built and loaded on first use.
class frmAbout& frmAbout();
bool frmAboutLoaded();

// Finds the system information program and starts it, or says that there is
// none (in a box titled with the program's title).
void StartSysInfo(const std::string& programTitle = programInfo().title);

}  // namespace corvane
