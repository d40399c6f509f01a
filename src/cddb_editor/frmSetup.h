// The lookup options dialog "freedb agent options": the lookup server, the
// submitter's e-mail address, the proxy with its user and password, and the
// connection check, written to tovrlook.ini by Set. The editor opens it from
// its "Options" button and at start when no valid server is stored; started
// with "setup" the program shows it alone.
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <string>

#include "platform/lookup.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tovrlook {

// Reads the proxy settings of tovrlook.ini into the lookup state (lookup()):
// the proxy only with proxy_on, the user and password only with auth_on.
void ReadProxySettings();

class frmSetup : public QDialog {
  Q_OBJECT

 public:
  // `control`, when given, is the lookup control whose server, submitter
  // and submissions Set changes.
  frmSetup(platform::qmrFREEDB* control, QWidget* owner);

  QComboBox* cmbServer;
  QLineEdit* txtEmail;
  QCheckBox* chkSubmit;
  QCheckBox* chkDialDetect;
  std::array<QRadioButton*, 2> optProxy{};  // 0 system settings, 1 the proxy below
  QGroupBox* fraProxy;
  QLineEdit* txtServer;
  QLineEdit* txtPort;
  QCheckBox* chkSpecAuth;
  QLineEdit* txtUser;
  std::array<QLineEdit*, 2> txtPass{};  // 0 the password, 1 its confirmation
  QPushButton* cmdOK;                   // "Set"
  QPushButton* cmdCancel;

  void cmdOK_Click();
  void cmdCancel_Click();
  void optProxy_Click(int index);
  void chkSpecAuth_Click();
  void txtPass_GotFocus(int index);
  // Hides and destroys the dialog; the next frmSetup() builds it again.
  void unload();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
  // The user and password boxes enabled, with the server box's background,
  // or disabled with the dialog's.
  void authBoxes(bool on);

  QPointer<platform::qmrFREEDB> control_;
  // The server tovrlook.ini names by hand when it is none of the list's
  // hosts: the combo's last entry. Empty when there is none.
  std::string ownServer_;
};

// The dialog, built and loaded on first use, owned by `owner` and changing
// the settings of `control` (both may be null).
class frmSetup& frmSetup(platform::qmrFREEDB* control = nullptr, QWidget* owner = nullptr);
bool frmSetupLoaded();

}  // namespace tovrlook
