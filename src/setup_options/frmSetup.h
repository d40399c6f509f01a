// The install options of the suite: a desktop launcher of the main program,
// the "Rip" and "Encode" entries of the file manager, and automatic online
// CD lookups. "add" offers them and records the choice in corvane.ini; "rem"
// takes away what corvane.ini records and deletes the support tester's log.
// Both act on the desktop and the data folders of the user who runs them.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "platform/ending.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace corvane {

class frmSetup : public QWidget {
  Q_OBJECT

 public:
  frmSetup();
  ~frmSetup() override;

  QFrame* Frame1;
  QLabel* Picture1;
  QGroupBox* fraShortcuts;
  QCheckBox* chkDeskIco;
  QGroupBox* fraMenus;
  QCheckBox* chkRipMenu;
  QCheckBox* chkEncMenu;
  QGroupBox* fraFreedb;
  QCheckBox* chkUseFreedb;
  QFrame* Frame2;
  QLabel* Label1;
  QPushButton* cmdOK;

  // The folder of this program's settings, the main settings file in it, and
  // the desktop folder ("" when the desktop has none); folders end with "/".
  std::string AppFolder;
  std::string SettingsFile;
  std::string DesktopFolder;

  // "Next": applies the ticked options, records them, and closes the window.
  void cmdOK_Click();
  // Takes away the launcher and the entries that the settings file records
  // as added, and the support tester's log. Reports nothing.
  void RemoveUserSettings();
  // Closes and destroys the window (from the event loop); the program then
  // ends.
  void unload();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  // The launcher's path on the desktop; "" when there is no desktop folder.
  std::string shortcutFile() const;

  platform::Closing ending_{*this, {}, true};
};

// The command line as this program sees it: the arguments joined by blanks.
// Set before the window first loads.
void SetCommandLine(const std::vector<std::string>& args);

// The window, built and loaded on first use.
class frmSetup& frmSetup();
bool frmSetupLoaded();

// The program: loads the window with `args` as its command line and runs
// until the window has closed. Returns the process's exit status.
int RunSetup(const std::vector<std::string>& args);

}  // namespace corvane
