/*
 * Shows the suite's install options or removes them, as the joined command line asks. frmSetup()
 * builds the window once; Form_Load then shows the option boxes, or shows only the removing notice
 * and removes at once, or says the program cannot run alone and unloads. cmdOK_Click applies each
 * ticked option and writes one flag for it in corvane.ini, and RemoveUserSettings reads those
 * flags back so it undoes only what was recorded as added. The file-level `loaded` pointer tracks
 * the live window and is cleared on unload, close or destruction. SetCommandLine must run before
 * the window first loads.
 */
#include "setup_options/frmSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <filesystem>

#include "common/desktop.h"
#include "common/helpers.h"
#include "common/lookup_settings.h"
#include "common/settings.h"
#include "common/shell.h"
#include "platform/ending.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/waits.h"

namespace fs = std::filesystem;

namespace corvane {
namespace {

// Guarded pointer, so it also turns null when the window is destroyed; frmSetupLoaded and
// frmSetup() rely on that.
QPointer<class frmSetup> loaded;
// Searched by substring in Form_Load, and "add" is tested first, so a line holding both words runs
// the add path.
std::string commandLine;

// The host the main program's automatic lookups ask by default.
const char* const kLookupHost = kLookupServers[kFallbackServer].host;

// The support tester's log, which goes with the suite.
constexpr const char* kTestLogName = "Corvane system test log.htm";

// The main program, which the launcher starts.
std::string mainProgram() { return platform::ProgramPath("corvane"); }

// The group box is the parent of the layout and of the boxes, so they are destroyed with it.
QGroupBox* groupOf(const char* name, const char* caption, QWidget* parent,
                   std::initializer_list<QWidget*> boxes) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(name);
  auto* layout = new QVBoxLayout(group);
  for (QWidget* box : boxes) layout->addWidget(box);
  return group;
}

// Every option starts ticked.
QCheckBox* checkBox(const char* name, const QString& caption, const QString& tip) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(name);
  box->setToolTip(tip);
  box->setChecked(true);
  return box;
}

}  // namespace

frmSetup::frmSetup() {
  setObjectName("frmSetup");
  setWindowTitle("Corvane install options");
  // A fixed border and no close, minimize or maximize buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setAttribute(Qt::WA_DeleteOnClose);

  Frame1 = new QFrame(this);
  Frame1->setObjectName("Frame1");
  Picture1 = new QLabel(Frame1);
  Picture1->setObjectName("Picture1");
  QIcon icon = QApplication::windowIcon();
  // When the application has no window icon, the style's CD drive icon is shown instead.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DriveCDIcon);
  Picture1->setPixmap(icon.pixmap(48, 48));

  chkDeskIco = checkBox(
      "chkDeskIco", "Add Desktop shortcut icon",
      "This will also allow you to drag .cda or .wav file to the desktop icon to rip or encode");
  chkRipMenu = checkBox("chkRipMenu", "Add menu item for .cda files and CD drives to Rip",
                        "This adds the \"Rip\" item to all right click menus");
  chkEncMenu = checkBox("chkEncMenu", "Add menu item for .wav files to Encode",
                        "This adds the \"Encode\" item to all right click menus");
  chkUseFreedb = checkBox(
      "chkUseFreedb", QString("Auto connect to ") + kLookupHost + " to lookup CD information",
      "If you de-select this option you can still do manual freedb lookups from Corvane");
  fraShortcuts = groupOf("fraShortcuts", "Program Shortcuts", Frame1, {chkDeskIco});
  fraMenus = groupOf("fraMenus", "Windows file Right click menu options", Frame1,
                     {chkRipMenu, chkEncMenu});
  fraFreedb = groupOf("fraFreedb", "freedb lookup", Frame1, {chkUseFreedb});

  auto* options = new QVBoxLayout;
  options->addWidget(fraShortcuts);
  options->addWidget(fraMenus);
  options->addWidget(fraFreedb);
  auto* panel = new QHBoxLayout(Frame1);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->addWidget(Picture1, 0, Qt::AlignTop);
  panel->addLayout(options);

  Frame2 = new QFrame(this);
  Frame2->setObjectName("Frame2");
  Label1 = new QLabel("Removing User settings............................", Frame2);
  Label1->setObjectName("Label1");
  auto* removing = new QVBoxLayout(Frame2);
  removing->addWidget(Label1);

  cmdOK = new QPushButton("Next", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  connect(cmdOK, &QPushButton::clicked, this, &frmSetup::cmdOK_Click);

  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(Frame1);
  layout->addWidget(Frame2);
  layout->addWidget(cmdOK, 0, Qt::AlignRight);

  // Set before Form_Load, because Form_Load may unload at once and clear it again; RunSetup then
  // sees no loaded window.
  loaded = this;
  Form_Load();
}

frmSetup::~frmSetup() {
  if (loaded == this) loaded = nullptr;
}

void frmSetup::Form_Load() {
  AppFolder = AddBackslash(platform::AppFolder());
  SettingsFile = AppFolder + "corvane.ini";
  DesktopFolder = AddBackslash(GetSpecialFolderPath(kFolderDesktopDirectory));

  // For example, arguments {"add", "rem"} join to "add rem", which contains "add" and shows the
  // options.
  if (commandLine.find("add") != std::string::npos) {
    Frame2->hide();
    show();
    platform::pumpMessages();
  } else if (commandLine.find("rem") != std::string::npos) {
    Frame1->hide();
    Frame2->show();
    cmdOK->hide();
    show();
    // Lets the notice paint before the removal blocks the event loop.
    platform::pumpMessages();
    RemoveUserSettings();
    unload();
  } else {
    platform::prompter().messageBox("This program is part of Corvane and cannot be run seperately",
                                    "Corvane", platform::Icon::Critical, platform::Buttons::OK);
    unload();
  }
}

std::string frmSetup::shortcutFile() const {
  // An empty desktop folder gives "" rather than a bare file name.
  return DesktopFolder.empty() ? std::string() : DesktopFolder + kShortcutFileName;
}

void frmSetup::cmdOK_Click() {
  cmdOK->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A signal that comes while a step's error box is open (answered unseen)
  // ends the set-up there: nothing more is added, and nothing is recorded for
  // the steps not taken.
  const auto ending = [this] {
    if (!platform::Ending::begun()) return false;
    QApplication::restoreOverrideCursor();
    unload();
    return true;
  };

  if (chkDeskIco->isChecked()) {
    const std::string program = mainProgram();
    // The launcher starts in the main program's folder. desk_icon is written only when creation
    // succeeds, so a failed launcher leaves the flag as it was.
    if (CreateShortcut(shortcutFile(), fs::path(program).parent_path().string(), program,
                       platform::Icon::Critical))
      WriteIniValue("options", "desk_icon", "1", SettingsFile);
  } else {
    WriteIniValue("options", "desk_icon", "0", SettingsFile);
  }
  if (ending()) return;

  // Unticked always writes "0"; a failed AddSuiteVerb writes nothing, so RemoveUserSettings will
  // not later try to remove that entry on the strength of this run.
  if (!chkRipMenu->isChecked())
    WriteIniValue("file_types", "cda", "0", SettingsFile);
  else if (AddSuiteVerb("Rip", platform::Icon::Critical))
    WriteIniValue("file_types", "cda", "1", SettingsFile);
  if (ending()) return;

  if (!chkEncMenu->isChecked())
    WriteIniValue("file_types", "wav", "0", SettingsFile);
  else if (AddSuiteVerb("Encode", platform::Icon::Critical))
    WriteIniValue("file_types", "wav", "1", SettingsFile);
  if (ending()) return;

  // This option only records the choice; nothing else is changed on disk.
  WriteIniValue("options", "auto_freedb", chkUseFreedb->isChecked() ? "1" : "0", SettingsFile);

  QApplication::restoreOverrideCursor();
  unload();
}

void frmSetup::RemoveUserSettings() {
  const std::string shortcut = shortcutFile();
  // The launcher is deleted only when it is flagged as added and still starts the main program, so
  // a file of the same name that now points elsewhere stays.
  if (flagOn(ReadIniValue("options", "desk_icon", SettingsFile)) &&
      IsSuiteLauncher(shortcut, mainProgram()))
    DeleteFileIfExists(shortcut);
  if (flagOn(ReadIniValue("file_types", "cda", SettingsFile))) RemoveSuiteVerb("Rip");
  if (flagOn(ReadIniValue("file_types", "wav", SettingsFile))) RemoveSuiteVerb("Encode");
  const std::string log = AppFolder + kTestLogName;
  // The log is removed whether or not the add path ever ran.
  if (FileExists(log)) ShellDeleteFile(log);
}

// The window is not closed here; the request to ending_ closes and destroys it from the event
// loop.
void frmSetup::unload() {
  if (loaded == this) loaded = nullptr;
  ending_.request();
}

void frmSetup::closeEvent(QCloseEvent* event) {
  // When ending_ refuses the close, the window stays and `loaded` keeps pointing at it.
  if (ending_.refuse(event)) return;
  if (loaded == this) loaded = nullptr;
  QWidget::closeEvent(event);
}

// Arguments are joined by single blanks, e.g. {"add", "x"} becomes "add x".
void SetCommandLine(const std::vector<std::string>& args) {
  commandLine.clear();
  for (const std::string& arg : args) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += arg;
  }
}

class frmSetup& frmSetup() {
  if (loaded) return *loaded;
  // A load that ended the program has closed the window already; it goes
  // when the event loop next runs.
  return *new class frmSetup();
}

bool frmSetupLoaded() { return !loaded.isNull(); }

int RunSetup(const std::vector<std::string>& args) {
  SetCommandLine(args);
  QApplication::setQuitOnLastWindowClosed(false);
  QPointer<class frmSetup> window = &frmSetup();
  // A load that ended the program has already unloaded, so the window is deleted here and the exit
  // status is 0.
  if (!frmSetupLoaded()) {
    delete window.data();  // its load has ended the program already
    return 0;
  }
  // Destroying the window ends the event loop with status 0, which RunSetup returns.
  QObject::connect(window, &QObject::destroyed, qApp, [] { QCoreApplication::exit(0); });
  // The main loop is the outermost one: every loop entered inside it is a
  // nested wait.
  return platform::runMainLoop([] { return QApplication::exec(); });
}

}  // namespace corvane
