// Restarting the computer at the end of a run: the countdown window that gives
// the user ten seconds to cancel, and the request that ends the session.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace corvane {

// The countdown window. It counts down from 10, one step a second; at the
// end it accepts as if OK were pressed. OK and Cancel set the shared flag
// RestartCancelled and unload the window; closing it by its close box or Esc
// counts as Cancel.
class frmRestart : public QDialog {
  Q_OBJECT

 public:
  frmRestart();

  QLabel* Label1;
  QLabel* lblTime;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;
  QTimer* tmrRestart;

  int Counter = 0;  // seconds left

  void tmrRestart_Timer();
  void cmdOK_Click();
  void cmdCancel_Click();
  // Hides and destroys the window; the next frmRestart() builds it again.
  void unload();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  bool unloading_ = false;
};

// The countdown window, built and loaded (its countdown running) on first use.
class frmRestart& frmRestart();
// True while the countdown window is loaded.
bool frmRestartLoaded();

// Ends the session. `flags` as the suite passes them: 0 log off, 2 restart,
// 1 or 8 power off, 4 added to force (ignored: the request is always an
// ordinary, interactive one), -1 restart by the platform's own means. The
// result is not reported.
void EndWindowsSession(int flags);

// Makes sure the session may be ended: asks the login manager whether this
// user may restart. With `showErrors`, a refusal is shown in a box.
void EnableShutdownPrivilege(bool showErrors);

}  // namespace corvane
