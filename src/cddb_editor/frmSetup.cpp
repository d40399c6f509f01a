/*
 * Builds the lookup options dialog, fills it from the lookup settings file and the lookup state,
 * and on Set writes the server, the submission choice, the proxy and the connection check back to
 * both, then destroys itself. One dialog at a time exists: frmSetup() builds it on first use and
 * keeps it in a guarded pointer, and unload() clears that pointer so the next call builds a fresh
 * one. The constructor makes every widget before calling Form_Load, which sets their values. A
 * focus filter on the two password boxes makes the user fill the username, then the password,
 * before the confirmation.
 */
#include "cddb_editor/frmSetup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "cddb_editor/editor_state.h"
#include "common/lookup_settings.h"
#include "common/settings.h"
#include "common/state.h"
#include "platform/ending.h"
#include "platform/prompter.h"
#include "platform/textfile.h"

namespace tovrlook {
namespace {

using corvane::LookupSettingsFile;

// Every key Set writes goes to this one section of the lookup settings file.
constexpr char kSection[] = "SavedSettings";

// The single open dialog; being a QPointer, it turns null by itself once the dialog is destroyed,
// so frmSetupLoaded stays right even if the dialog is deleted without unload.
QPointer<class frmSetup>& loaded() {
  static QPointer<class frmSetup> window;
  return window;
}

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string text(const QLineEdit* box) { return box->text().toStdString(); }

// One key per call, all in kSection of the lookup settings file.
void write(const char* key, const std::string& value) {
  corvane::WriteIniValue(kSection, key, value, LookupSettingsFile());
}

// Always offers only OK, so every caller ignores the answer it returns.
platform::Answer box(const std::string& text, const std::string& title, platform::Icon icon) {
  return platform::prompter().messageBox(text, title, icon, platform::Buttons::OK);
}

// The look of the password boxes: a "*" for each character typed.
class PasswordStyle : public QProxyStyle {
 public:
  // Only the password-character hint is changed; every other hint goes to the base style.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// An empty tip leaves the box with no tooltip at all.
QLineEdit* lineEdit(const char* name, QWidget* parent, const QString& tip = {}) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  if (!tip.isEmpty()) edit->setToolTip(tip);
  return edit;
}

}  // namespace

// Marks the settings as read so that Form_Load does not read and apply them a second time.
void ReadProxySettings() {
  corvane::SetRunProxy(corvane::ReadLookupSettings(LookupSettingsFile()));
  editor().LookupSettingsRead = true;
}

frmSetup::frmSetup(platform::qmrFREEDB* control, QWidget* owner)
    : QDialog(owner), control_(control) {
  setObjectName("frmSetup");
  setWindowTitle("freedb agent options");
  // No control box: Set or Cancel close the dialog.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  auto* lblServer = new QLabel("Select preferred server", this);
  lblServer->setObjectName("lblServer");
  cmbServer = new QComboBox(this);
  cmbServer->setObjectName("cmbServer");
  cmbServer->setToolTip("Set to nearest freedb server or closest one that works.");
  auto* lblEmail = new QLabel("Submission confirmation E-mail (required for submit's)", this);
  lblEmail->setObjectName("lblEmail");
  txtEmail = lineEdit("txtEmail", this,
                      "Add valid E-mail address if you want to Submit freedb listings "
                      "(required), or leave as anonymous for lookups only.");
  chkSubmit = new QCheckBox("Allow submit (add to freedb if lookup not found)", this);
  chkSubmit->setObjectName("chkSubmit");
  chkSubmit->setToolTip("Prompt for Submission information if a listing is not found.");
  chkDialDetect = new QCheckBox("Detect net connection and dialup", this);
  chkDialDetect->setObjectName("chkDialDetect");
  chkDialDetect->setToolTip(
      "Detect if computer is connected to net and detect Dialup (de-select if any connection "
      "problems arise.)");
  // Index 0 means the system settings and index 1 the proxy typed below; the lambda captures i, so
  // each button passes its own index to optProxy_Click.
  const char* options[2] = {"Use Default system HTTP settings", "Specify the proxy below"};
  const char* optionTips[2] = {
      "This option will use Internet Explorer proxy settings (does not include secure proxy "
      "authentication)",
      "Allows you to specify the proxy name and port number usually 80 or 8080"};
  for (int i = 0; i < 2; ++i) {
    optProxy[i] = new QRadioButton(options[i], this);
    optProxy[i]->setObjectName(QString("optProxy(%1)").arg(i));
    optProxy[i]->setToolTip(optionTips[i]);
    connect(optProxy[i], &QRadioButton::clicked, this, [this, i] { optProxy_Click(i); });
  }

  fraProxy = new QGroupBox("Proxy", this);
  fraProxy->setObjectName("fraProxy");
  txtServer = lineEdit("txtServer", fraProxy);
  txtPort = lineEdit("txtPort", fraProxy);
  chkSpecAuth = new QCheckBox("Requires Authorisation", fraProxy);
  chkSpecAuth->setObjectName("chkSpecAuth");
  chkSpecAuth->setToolTip(
      "Allows you to specify Proxy Authentication (BASIC authentication only supported.)");
  txtUser = lineEdit("txtUser", fraProxy);
  // One style is shared by both password boxes; setStyle does not take ownership, so the dialog is
  // made its parent and deletes it.
  auto* passwordStyle = new PasswordStyle;
  passwordStyle->setParent(this);
  for (int i = 0; i < 2; ++i) {
    txtPass[i] = lineEdit(i == 0 ? "txtPass(0)" : "txtPass(1)", fraProxy);
    txtPass[i]->setEchoMode(QLineEdit::Password);
    txtPass[i]->setStyle(passwordStyle);
    // The dialog sees their FocusIn events in eventFilter.
    txtPass[i]->installEventFilter(this);
  }
  auto* grid = new QGridLayout(fraProxy);
  const char* captions[] = {"Server", "Port", "Username", "Password",
                            "Confirm password (type it again)"};
  QWidget* boxes[] = {txtServer, txtPort, txtUser, txtPass[0], txtPass[1]};
  for (int i = 0; i < 5; ++i) {
    auto* label = new QLabel(captions[i], fraProxy);
    label->setObjectName(QString("lblProxy(%1)").arg(i));
    // Maps captions 0 and 1 to rows 0 and 1 and captions 2 to 4 to rows 3 to 5, leaving row 2 free
    // for chkSpecAuth.
    const int row = i < 2 ? i : i + 1;
    grid->addWidget(label, row, 0);
    grid->addWidget(boxes[i], row, 1);
  }
  grid->addWidget(chkSpecAuth, 2, 0, 1, 2);
  connect(chkSpecAuth, &QCheckBox::clicked, this, &frmSetup::chkSpecAuth_Click);

  cmdOK = new QPushButton("Set", this);
  cmdOK->setObjectName("cmdOK");
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");
  connect(cmdOK, &QPushButton::clicked, this, &frmSetup::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmSetup::cmdCancel_Click);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  for (QWidget* w : std::initializer_list<QWidget*>{lblServer, cmbServer, lblEmail, txtEmail,
                                                    chkSubmit, chkDialDetect, optProxy[0],
                                                    optProxy[1], fraProxy})
    layout->addWidget(w);
  layout->addLayout(buttons);
  setFixedWidth(440);

  // The auth boxes start disabled; Form_Load enables them only when the stored proxy uses
  // authentication.
  authBoxes(false);
  Form_Load();
}

void frmSetup::Form_Load() {
  // One combo row per kLookupServers entry in the same order, so a row index below the list's size
  // is also its index into kLookupServers, which cmdOK_Click relies on.
  const corvane::LookupSettings s = corvane::ReadLookupSettings(LookupSettingsFile());
  for (int row = 0; row < static_cast<int>(corvane::kLookupServers.size()); ++row)
    cmbServer->addItem(q(corvane::LookupServerText(row)));
  // A valid server named by hand that is none of the list's hosts stands as
  // its own last entry, chosen, so that Set keeps it unless another is chosen.
  const bool listed =
      std::any_of(corvane::kLookupServers.begin(), corvane::kLookupServers.end(),
                  [&s](const corvane::LookupServer& row) { return s.server == row.host; });
  if (corvane::IsValidLookupServer(s.server) && !listed) {
    ownServer_ = s.server;
    cmbServer->addItem(q(ownServer_));
    cmbServer->setCurrentIndex(cmbServer->count() - 1);
  } else {
    // The stored row index is used as the selection directly.
    cmbServer->setCurrentIndex(s.serverRow);
  }
  // A blank or all-space address shows as the anonymous address instead.
  const std::string email(platform::trimChars(s.submitEmail));
  txtEmail->setText(q(email.empty() ? corvane::AnonymousSubmitEmail() : email));
  chkSubmit->setChecked(s.allowSubmit);
  // Shown alone, the dialog reads the proxy itself.
  if (!editor().LookupSettingsRead) ReadProxySettings();
  const corvane::LookupState& l = corvane::lookup();
  txtServer->setText(q(l.proxy.Server));
  // An empty stored port shows as 80.
  txtPort->setText(q(l.proxy.Port.empty() ? std::string("80") : l.proxy.Port));
  txtUser->setText(q(l.proxy.User));
  txtPass[0]->setText(q(l.proxy.Password));
  // The confirmation always starts empty, so Set with authentication on needs the password typed
  // again.
  txtPass[1]->clear();
  // setChecked does not emit clicked, so the frame's enabled state is set by calling the handler
  // directly.
  optProxy[l.ProxyOn ? 1 : 0]->setChecked(true);
  optProxy_Click(l.ProxyOn ? 1 : 0);
  // When authentication is off, the user and password boxes keep the values just read but stay
  // disabled, as the constructor left them.
  if (l.ProxyAuthOn) {
    chkSpecAuth->setChecked(true);
    chkSpecAuth_Click();
  }
  chkDialDetect->setChecked(s.detectConnection);
}

void frmSetup::authBoxes(bool on) {
  // Enabled boxes take the server box's active background and disabled ones the dialog's window
  // colour; both the normal and the Disabled groups get it, so a disabled box blends into the
  // dialog.
  const QColor background = on ? txtServer->palette().color(QPalette::Active, QPalette::Base)
                               : palette().color(QPalette::Window);
  for (QLineEdit* edit : {txtUser, txtPass[0], txtPass[1]}) {
    edit->setEnabled(on);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Disabled, QPalette::Base, background);
    edit->setPalette(p);
  }
}

// Disabling the group box disables the server, port and auth controls inside it as well.
void frmSetup::optProxy_Click(int index) { fraProxy->setEnabled(index == 1); }

void frmSetup::chkSpecAuth_Click() {
  const bool on = chkSpecAuth->isChecked();
  // Unchecking clears the user and both password boxes, so Set never saves credentials left
  // behind.
  if (!on)
    for (QLineEdit* edit : {txtUser, txtPass[0], txtPass[1]}) edit->clear();
  authBoxes(on);
}

void frmSetup::txtPass_GotFocus(int index) {
  using platform::Icon;
  // Sending focus back to the username box takes it away from the password box, so the user must
  // fill the fields in order.
  if (index == 0 && txtUser->text().isEmpty()) {
    box("You must type in a username.", "No Username", Icon::Exclamation);
    txtUser->setFocus();
  } else if (index == 1 && txtPass[0]->text().isEmpty()) {
    box("You must type in a password above first to confirm it.", "No Password",
        Icon::Exclamation);
    txtPass[0]->setFocus();
  }
}

bool frmSetup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == txtPass[0]) txtPass_GotFocus(0);
    if (watched == txtPass[1]) txtPass_GotFocus(1);
  }
  // The event is passed on, so the password box still receives its focus.
  return QDialog::eventFilter(watched, event);
}

void frmSetup::cmdOK_Click() {
  using platform::Icon;
  // The server: a row of the list, or the server named by hand, which keeps
  // its stored server_index.
  const int row = std::max(0, cmbServer->currentIndex());
  // With five listed servers, a hand-named server sits at row 5: listed is false, host is
  // ownServer_, and server_index below is left as stored.
  const bool listed = row < static_cast<int>(corvane::kLookupServers.size());
  const std::string host =
      listed ? corvane::kLookupServers[static_cast<size_t>(row)].host : ownServer_;

  // Submissions, which need a valid address. The address box cancelled (or
  // answered unseen as a signal ends the program) abandons the Set: nothing
  // is written and the dialog stays as the user left it.
  std::optional<std::string> email;
  if (chkSubmit->isChecked()) {
    email = platform::prompter().inputBox(
        "If the CD looked up is not found you can submit the information for the CD.\r\n"
        "The E-mail used must be valid to receive confirmation of your CD entry submitted.\r\n"
        "\r\n\r\nEdit E-mail if required and press OK",
        "Submission confirmation E-mail", text(txtEmail));
    // Returning here writes nothing and leaves the dialog open.
    if (!email || platform::Ending::begun()) return;
  }

  // From here on, settings are written as each is decided, so the server and submission keys are
  // already saved if the password check below returns.
  write("server", host);
  if (listed) write("server_index", std::to_string(row));
  if (control_) control_->ServerHost = host;
  bool allow = false;
  // A valid address turns submissions on for both the control and the file.
  if (email && corvane::IsValidSubmitEmail(*email)) {
    if (control_) control_->SubmitEmail = *email;
    write("sub_conf_email", *email);
    write("allow_submit", "1");
    allow = true;
  } else if (email) {
    if (control_) control_->SubmitEmail = corvane::AnonymousSubmitEmail();
    write("sub_conf_email", "");
    write("allow_submit", "0");
    chkSubmit->setChecked(false);
    box("You must enter a valid email address.", kTitle, Icon::Critical);
    // Answered unseen as the program ends: nothing further is written.
    if (platform::Ending::begun()) return;
  } else {
    // With submit unchecked no address was asked for, so only allow_submit changes and the stored
    // address stays.
    write("allow_submit", "0");
  }
  if (control_) control_->AllowSubmit = allow;

  // The proxy: taken only once the password is confirmed.
  bool proxyOn = false;
  bool authOn = false;
  corvane::ProxySettings proxy;
  if (optProxy[1]->isChecked()) {
    proxyOn = true;
    proxy.Server = text(txtServer);
    proxy.Port = text(txtPort);
    if (chkSpecAuth->isChecked()) {
      authOn = true;
      proxy.User = text(txtUser);
      // Either a mismatch or an empty password returns with the dialog still open and the lookup
      // state and proxy keys untouched.
      if (txtPass[0]->text() != txtPass[1]->text() || txtPass[0]->text().isEmpty()) {
        box("You must enter a password and confirm (repeat below) to be sure it is correct.",
            "Mismatched or empty password", Icon::Exclamation);
        return;
      }
      proxy.Password = text(txtPass[0]);
    }
  }
  // With the system settings chosen, proxy stays default-constructed, so its server, port, user
  // and password are written as whatever that leaves them.
  corvane::LookupState& l = corvane::lookup();
  l.ProxyOn = proxyOn;
  l.ProxyAuthOn = authOn;
  l.proxy = proxy;
  write("proxy_on", proxyOn ? "1" : "0");
  write("proxy_server", proxy.Server);
  write("proxy_port", proxy.Port);
  if (authOn) {
    write("auth_on", "1");
    write("auth_1", proxy.User);
    // The password goes to the desktop's secret store; the file keeps only
    // its marker (or nothing, when no store keeps it).
    write("auth_2", corvane::ProtectPassword(proxy.Password));
  } else {
    write("auth_on", "0");
    write("auth_1", "");
    write("auth_2", "");
    // A password the user no longer gives is not kept anywhere.
    corvane::ForgetPassword();
  }
  write("detect_connection", chkDialDetect->isChecked() ? "1" : "0");
  // The dialog goes only after every key is written.
  unload();
}

void frmSetup::cmdCancel_Click() { unload(); }

void frmSetup::unload() {
  // The pointer is cleared only when it names this dialog, so unloading a dialog built some other
  // way cannot drop the one frmSetup() returns.
  if (loaded() == this) loaded() = nullptr;
  hide();
  // deleteLater, because unload runs from this dialog's own slots and events.
  deleteLater();
}

// Escape and other rejections unload the dialog instead of just hiding it.
void frmSetup::reject() { cmdCancel_Click(); }

void frmSetup::closeEvent(QCloseEvent* event) {
  unload();
  // The close goes ahead after unload has already scheduled the deletion.
  event->accept();
}

// While a dialog is loaded, the control and owner of later calls are ignored and the existing
// dialog is returned.
class frmSetup& frmSetup(platform::qmrFREEDB* control, QWidget* owner) {
  if (!loaded()) loaded() = new class frmSetup(control, owner);
  return *loaded();
}

// True from the first frmSetup() call until the dialog is destroyed.
bool frmSetupLoaded() { return !loaded().isNull(); }

}  // namespace tovrlook
