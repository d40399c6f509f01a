/*
 * Builds the tester's single window and runs its start-up checks before the window is shown. The
 * window is four pages stacked in one grid cell (intro, results list, repair report, finishing
 * buttons) above a row of three buttons. The constructor lays out the pages, wires the buttons,
 * and then calls Form_Load. Form_Load resolves the folders, clears temporaries left by a killed
 * run, settles an unfinished driver install, and decides whether Next may proceed. AddLog feeds
 * both the visible list and LogBody, which WriteLogFile turns into the log file. A close goes
 * through ending_, whose steps stop a download and then call unload; unload may ask for a restart
 * before the window deletes itself.
 */
#include "tester/frmTovrtest.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/helpers.h"
#include "common/restart.h"
#include "common/run_once.h"
#include "common/settings.h"
#include "common/shell.h"
#include "platform/atomic_file.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "platform/unzip.h"
#include "platform/waits.h"
#include "tester/aspi_layer.h"
#include "tester/cd_control.h"
#include "tester/test_log.h"
#include "tester/texts.h"
#include "tester/unzip_wrapper.h"

namespace tovrtest {

using platform::pumpMessages;
namespace {

// The one live window. A QPointer becomes null by itself when its widget is destroyed, so
// frmTovrtestLoaded stays right even if unload's reset is bypassed.
QPointer<class frmTovrtest> loaded;

// The web domain of the online CD information service the "Finish" box names.
constexpr char kFreedbDomain[] = "www.freedb.org";

// The leading decimal digits of a text as a number (0 when there are none).
int leadingNumber(const std::string& text) {
  // Reading stops at the first non-digit, or after the value passes 100000, so the int cannot
  // overflow. For example, "5.1" gives 5, "10.2222" gives 10, and ".1" gives 0.
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || number > 100000) break;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The home page address without its scheme and closing "/", as the last page shows it.
QString siteText() {
  QString site = QString::fromStdString(corvane::HomePageAddress());
  // Everything up to and including the first "://" is dropped, and then a single trailing "/". An
  // address with neither is returned unchanged.
  const int scheme = site.indexOf("://");
  if (scheme >= 0) site = site.mid(scheme + 3);
  if (site.endsWith('/')) site.chop(1);
  return site;
}

// Each page is parented to the window, and the caller places it in the shared grid cell. Sibling
// creation order decides which page lies on top until one is raised.
QFrame* page(QWidget* parent, const char* name) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setAutoFillBackground(true);  // a page shown covers the pages below it
  return frame;
}

QPushButton* button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

// Labels wrap because the long instructions share a grid row with a button.
QLabel* label(QWidget* parent, const std::string& name, const char* text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromStdString(name));
  l->setWordWrap(true);
  return l;
}

}  // namespace

// Every control is built before Form_Load runs, because Form_Load writes to Text1, cmdNext and
// Command1. It also logs through AddLog, which needs ListView1 and ImageList1.
frmTovrtest::frmTovrtest() {
  setObjectName("frmTovrtest");
  setWindowTitle(kCaption);
  // The window owns its own control. ACD1 is only a pointer, so another control can be put in its
  // place without changing who deletes it.
  ownControl_ = std::make_unique<CdExtractControl>();
  ACD1 = ownControl_.get();
  // WriteLogFile calls this each time it runs, so the log carries the moment it was written, in
  // the system locale's short date and time formats.
  LogStamp = [] {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    return (locale.toString(now.date(), QLocale::ShortFormat) + " " +
            locale.toString(now.time(), QLocale::ShortFormat))
        .toStdString();
  };
  QStyle* style = QApplication::style();
  // AddLog picks the icon at index level-1. Levels 1 to 4 therefore map, in this order, to note,
  // heading, OK and failure.
  ImageList1 = {style->standardIcon(QStyle::SP_MessageBoxInformation),
                style->standardIcon(QStyle::SP_ArrowRight),
                style->standardIcon(QStyle::SP_DialogApplyButton),
                style->standardIcon(QStyle::SP_MessageBoxCritical)};

  // The four pages lie in the same place; the one shown last covers the others.
  Frame2 = page(this, "Frame2");
  ListView1 = new QTreeWidget(Frame2);
  ListView1->setObjectName("ListView1");
  // Column 0 holds only the status icon, which is why it is kept 50 pixels wide. Column 1 holds
  // the log text.
  ListView1->setColumnCount(2);
  ListView1->setHeaderLabels({"Status", "Log"});
  ListView1->setRootIsDecorated(false);
  ListView1->header()->resizeSection(0, 50);
  Label1 = label(Frame2, "Label1", "");
  auto* resultsLayout = new QVBoxLayout(Frame2);
  resultsLayout->addWidget(ListView1);
  resultsLayout->addWidget(Label1);

  frmFixReport = page(this, "frmFixReport");
  txtFixReport = new QPlainTextEdit(frmFixReport);
  txtFixReport->setObjectName("txtFixReport");
  txtFixReport->setReadOnly(true);
  (new QVBoxLayout(frmFixReport))->addWidget(txtFixReport);
  // The report page stays hidden and disabled until RunTests' fixReport shows and raises it.
  frmFixReport->hide();
  frmFixReport->setEnabled(false);

  frmLast = page(this, "frmLast");
  cmdShowLog = button(frmLast, "cmdShowLog", "#1 View Test log");
  cmdGogetenc = button(frmLast, "cmdGogetenc", "#2 Get LAME MP3 Encoder");
  cmdGoFixit = button(frmLast, "cmdGoFixit", "#3 Get ASPI drivers");
  // The driver button and its label (Label4[2]) stay hidden until RunTests finds the drivers or
  // registry entries lacking without a pending repair.
  cmdGoFixit->hide();
  cmdGoFixit->setEnabled(false);
  Label4[0] = label(frmLast, "Label4(0)",
                    "Press button to view test log. This can be used to send in with support "
                    "enquires.");
  Label4[1] = label(frmLast, "Label4(1)", "Press the button to get lame.exe MP3 Encoder");
  Label4[2] = label(frmLast, "Label4(2)",
                    "ASPI drivers are required for Ripping CD and the program has detected you "
                    "need them.  Press the button to get ASPI drivers");
  Label4[2]->hide();
  Label2[1] = label(frmLast, "Label2(1)", "Quillmoor Software");
  Label2[0] = label(frmLast, "Label2(0)", "");
  // Label2[0] shows the home page address without its scheme.
  Label2[0]->setText(siteText());
  auto* lastLayout = new QGridLayout(frmLast);
  lastLayout->addWidget(cmdShowLog, 0, 0);
  lastLayout->addWidget(Label4[0], 0, 1);
  lastLayout->addWidget(cmdGogetenc, 1, 0);
  lastLayout->addWidget(Label4[1], 1, 1);
  lastLayout->addWidget(cmdGoFixit, 2, 0);
  lastLayout->addWidget(Label4[2], 2, 1);
  lastLayout->addWidget(Label2[1], 3, 0);
  lastLayout->addWidget(Label2[0], 3, 1);
  lastLayout->setColumnStretch(1, 1);
  lastLayout->setRowStretch(4, 1);
  frmLast->hide();
  frmLast->setEnabled(false);

  frmFirst = page(this, "frmFirst");
  Text1 = new QPlainTextEdit(frmFirst);
  Text1->setObjectName("Text1");
  Text1->setReadOnly(true);
  (new QVBoxLayout(frmFirst))->addWidget(Text1);

  cmdNext = button(this, "cmdNext", "Next");
  Command1 = button(this, "Command1", "Finish");
  Command1->setEnabled(false);
  Command2 = button(this, "Command2", "Click to go to Quillmoor Software");

  auto* grid = new QGridLayout(this);
  // All four pages span the same cell. frmFirst, created last, starts on top, and hiding it
  // reveals Frame2, the one created first.
  for (QFrame* f : {Frame2, frmFixReport, frmLast, frmFirst}) grid->addWidget(f, 0, 0, 1, 3);
  grid->addWidget(Command2, 1, 0);
  grid->addWidget(cmdNext, 1, 1);
  grid->addWidget(Command1, 1, 2);
  grid->setColumnStretch(0, 1);
  resize(560, 420);

  connect(cmdNext, &QPushButton::clicked, this, &frmTovrtest::cmdNext_Click);
  connect(Command1, &QPushButton::clicked, this, &frmTovrtest::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &frmTovrtest::Command2_Click);
  connect(cmdShowLog, &QPushButton::clicked, this, &frmTovrtest::cmdShowLog_Click);
  connect(cmdGogetenc, &QPushButton::clicked, this, &frmTovrtest::cmdGogetenc_Click);
  connect(cmdGoFixit, &QPushButton::clicked, this, &frmTovrtest::cmdGoFixit_Click);
  // Form_Load runs inside the constructor, so its install-problem box can appear before the window
  // is ever shown.
  Form_Load();
}

frmTovrtest::~frmTovrtest() = default;

void frmTovrtest::Form_Load() {
  AppFolder = corvane::AddBackslash(platform::AppFolder());
  SettingsFile = AppFolder + "corvane.ini";
  WindowsFolder = corvane::AddBackslash(platform::WindowsFolder());
  // The system32 folder is looked up without regard to case, under the Windows folder.
  SystemFolder = corvane::AddBackslash(platform::FindNoCase(WindowsFolder, "system32"));
  // What a tester killed on the way left goes: a download's or an unpacked
  // archive's temporaries in the suite's folder, and those of the other
  // folders it writes into (the registry's, the drivers').
  platform::removeRecordedTemporaries();
  // Any leftovers the recorded list missed are also removed from the suite's folder.
  platform::removeStaleTemporaries(AppFolder);
  // The re-run after a restart has begun: its RunOnce value has done its work.
  corvane::takeRunOnce(kRerunValue);

  // The suite counts as installed when its main program can be found, or
  // when the registry names its folder.
  std::string installed = RegReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane", "InstallDir1");
  // The suite counts as missing only when both registry names are empty and its main program
  // cannot be found either.
  if (installed.empty())
    installed = RegReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\quilltools", "InstallDir1");
  if (installed.empty() && platform::ProgramPath("corvane").empty()) {
    platform::prompter().messageBox(
        "ERROR!!: Corvane does not appear to be installed correctly, cannot find "
        "components.\r\n\r\nMay require Re-installation (Uninstall previous versions first).",
        "Install problem", platform::Icon::Exclamation, platform::Buttons::OK);
    // Finish becomes Close and is the only usable button. Command1_Click then skips the
    // lookup-settings prompt, because it checks for the "Close" text.
    Command1->setText("Close");
    cmdNext->setEnabled(false);
    Command1->setEnabled(true);
    return;
  }
  CheckWindowsVersion();
  // settleAspiInstall returns -1 when there was no note. A result of 0 means a note existed but
  // nothing went back, so only the plain message is logged; a result above 0 adds the suffix.
  if (const int back = settleAspiInstall(); back >= 0)
    AddLog(" The last ASPI driver install did not finish" +
               std::string(back > 0 ? ": the old drivers were put back" : ""),
           kNote);
  // This is the only place Next is enabled at start-up, so an install problem leaves it off.
  cmdNext->setEnabled(true);
  Text1->setPlainText(QString::fromStdString(joinLines(
      {"This program will perform tests to ensure your computer is capable or CD Digital Audio "
       "Extraction (DAE) and ensure ASPI drivers required for CD DAE are present and working.",
       "",
       "This tester can be re-run at anytime by going to options inside Corvane program and "
       "press the (Test ASPI + CD-Rom) button.",
       "NOTE if Corvane is open now then please close it", "", "",
       "All tests will provide a list of results and a log file to re-view test results, if any "
       "errors occur the results will provide details and advice on what action to take to "
       "rectify the issue.",
       "",
       "If you require assistance to resolve it take note of any details and go to Quillmoor "
       "Software on the Web"})));
  // When an encoder is already found, its download button is disabled and LamePresent is set.
  if (!platform::ProgramPath("lame").empty()) {
    cmdGogetenc->setEnabled(false);
    LamePresent = true;
  }
  m_cUnzip = std::make_unique<cUnzip>();
  // Extraction always overwrites existing files, with no prompt.
  m_cUnzip->OverwritePrompt = [](const std::string&, int& eResponse) {
    eResponse = platform::kUnzipOverwrite;
  };
  // The password comes from the settings file. A built-in default is used when that value is
  // empty, and the second callback argument is left untouched.
  m_cUnzip->PasswordRequest = [this](std::string& sPassword, bool&) {
    sPassword = corvane::ReadIniValue("tester", "zip_password", SettingsFile);
    if (sPassword.empty()) sPassword = "fenlubra";
  };
}

std::string frmTovrtest::StringFromBuffer(const std::string& text) const {
  return corvane::TrimNull(text);
}

// When the NT key is missing, the 9x key is read, and IsNT becomes true only if that is empty too.
// If neither key exists, IsNT stays true and "5.1" is assumed. For example, "4.10.2222" logs "Win
// Version 4.10".
bool frmTovrtest::CheckWindowsVersion() {
  // NT keeps its version as "major.minor"; 9x as "major.minor.build".
  std::string version = RegReadString(
      HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion");
  IsNT = true;
  if (version.empty()) {
    version = RegReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                            "VersionNumber");
    IsNT = version.empty();
  }
  if (version.empty()) version = "5.1";
  const size_t dot = version.find('.');
  const int major = leadingNumber(version);
  const int minor = dot == std::string::npos ? 0 : leadingNumber(version.substr(dot + 1));
  if (IsNT) AddLog("Is NT", kNote);
  AddLog("Win Version " + std::to_string(major) + "." + std::to_string(minor), kNote);
  return IsNT;
}

void frmTovrtest::AddLog(const std::string& text, int16_t level) {
  // The row count is taken before the new row is added, so the data tags run "Entry0", "Entry1"
  // and so on.
  const int rows = ListView1->topLevelItemCount();
  LogBody += LogItem(text, level);
  auto* row = new QTreeWidgetItem(ListView1);
  row->setData(0, Qt::UserRole, QString("Entry%1").arg(rows));
  // A level outside 1 to 4 gets a row with no icon. The list shows the text with spaces trimmed,
  // while LogBody keeps it unchanged.
  if (level >= 1 && level <= 4) row->setIcon(0, ImageList1[static_cast<size_t>(level - 1)]);
  row->setText(1, QString::fromStdString(std::string(platform::trimChars(text, " "))));
  // The list is scrolled and repainted right away, because the tests run inside the Next handler
  // and only pumped messages let the window redraw.
  ListView1->scrollToItem(row);
  ListView1->viewport()->update();
}

void frmTovrtest::WriteLogFile() {
  // A log that cannot be written is passed over: "#1 View Test log" then opens
  // the old one, or nothing.
  platform::writeFileAtomic(AppFolder + kLogFileName,
                            LogPage(LogBody, LogStamp(), corvane::HomePageAddress()));
}

bool frmTovrtest::pauseOneSecond() { return platform::pauseUnlessEnding(1000); }

// TestsDone makes this a two-phase button. The first click runs the tests, and each later click
// swaps the report page for the last page and enables Finish.
void frmTovrtest::cmdNext_Click() {
  if (!TestsDone) {
    frmFirst->setEnabled(false);
    frmFirst->hide();
    Text1->clear();
    // Next stays disabled while RunTests runs. RunTests re-enables it at its end, or earlier when
    // it shows a repair report.
    cmdNext->setEnabled(false);
    // Pumping here lets the intro page disappear before the tests start.
    pumpMessages();
    RunTests();
    // TestsDone is set even when RunTests returned early because the ending began.
    TestsDone = true;
    return;
  }
  frmFixReport->setEnabled(false);
  frmFixReport->hide();
  cmdNext->setEnabled(false);
  frmLast->setEnabled(true);
  frmLast->show();
  frmLast->raise();
  pumpMessages();
  cmdNext->setEnabled(false);
  Command1->setEnabled(true);
  pumpMessages();
}

void frmTovrtest::cmdShowLog_Click() { platform::openDocument(AppFolder + kLogFileName); }

void frmTovrtest::Command2_Click() { corvane::OpenHomePage(); }

void frmTovrtest::Command1_Click() {
  // The lookup-settings prompt is skipped after an install problem (Close) and while a repair
  // awaits a restart.
  if (Command1->text() != "Close" && !FixPending) {
    const std::string autoFreedb = corvane::ReadIniValue("options", "auto_freedb", SettingsFile);
    const std::string server =
        corvane::ReadIniValue("SavedSettings", "server", AppFolder + "tovrlook.ini");
    // The prompt appears only when automatic lookup is on and no server has been saved. The lookup
    // program is then started with "/setup" if it can be found.
    if (autoFreedb == "1" && server.empty()) {
      platform::prompter().messageBox(
          std::string("Set freedb online CD info lookups.\r\n"
                      "FREEDB provides CD information automatically from the internet from ") +
              kFreedbDomain +
              " for automated mp3 / ogg tagging and file naming.\r\n\r\n"
              "Select server and settings or just press OK to use default.",
          "freedb initial settings", platform::Icon::Information, platform::Buttons::OK);
      const std::string lookup = platform::ProgramPath("tovrlook");
      if (!lookup.empty()) platform::startProgram(lookup, {"/setup"});
    }
  }
  pumpMessages();
  // The close goes through the ending, which reaches unload by way of closingSteps' finish step.
  ending_.request();
}

void frmTovrtest::PromptRestart() {
  const platform::Answer answer = platform::prompter().messageBox(
      joinLines({"A restart of Windows is required to initialize ASPI after the driver install / "
                 "repair.",
                 "",
                 "After the computer restarts, this ASPI tester will run once more and complete "
                 "the ASPI tests.",
                 "When the second ASPI test is complete and CD ripper settings done you are ready "
                 "to use Corvane.",
                 "", "Press OK to Re-Start Windows now."}),
      "Restart Windows", platform::Icon::Information, platform::Buttons::OKCancel);
  // Any answer but OK leaves the session running, and the user is told how to rerun the tester
  // later.
  if (answer != platform::Answer::OK) {
    platform::prompter().messageBox(
        "Restart cancelled, when you do restart windows and initialize ASPI, to use Corvane you "
        "will need to run the tester again manually from within Corvane program options.",
        kProgramTitle, platform::Icon::Information, platform::Buttons::OK);
    return;
  }
  // The tester runs once more at the next logon: the RunOnce key is made
  // when the user has none yet.
  const std::string self = platform::ProgramPath("tovrtest");
  // When the tester's own path cannot be found, no rerun is registered, but the session still
  // ends.
  if (!self.empty()) {
    platform::regCreateKey(HKEY_CURRENT_USER, corvane::kRunOnceKey);
    corvane::writeRunOnce(kRerunValue, self, true);
  }
  corvane::EndWindowsSession(6);
}

void frmTovrtest::unload() {
  // unloading_ guards against re-entry, since PromptRestart's box pumps messages while a second
  // close request may arrive.
  if (unloading_) return;
  unloading_ = true;
  if (FixPending) PromptRestart();
  // The pointer is cleared before deletion, so a frmTovrtest() call made meanwhile builds a fresh
  // window.
  if (loaded == this) loaded = nullptr;
  hide();
  // Deletion is deferred until control returns to the event loop. The destroyed signal then quits
  // the application, as main connects it.
  deleteLater();
}

void frmTovrtest::closeEvent(QCloseEvent* event) {
  // ending_ decides whether this close is refused. Otherwise the event is accepted.
  if (ending_.refuse(event)) return;
  event->accept();
}

// This runs while ending_ is initialised. ending_ is the last member declared, so the flags these
// lambdas touch already exist.
platform::Closing::Steps frmTovrtest::closingSteps() {
  platform::Closing::Steps steps;
  // A download under way stops; the window closes once the work has
  // returned, asking for the restart that a repair needs.
  steps.interrupt = [this] {
    // Outside a download nothing needs stopping. During one, the atomic stopDownload_ tells the
    // worker thread to stop, and closeAsked_ lets the window close once the download returns.
    if (!downloading_) return;
    closeAsked_ = true;
    stopDownload_ = true;
  };
  steps.finish = [this] { unload(); };
  return steps;
}

class frmTovrtest& frmTovrtest() {
  // The window is built hidden on the first call or after an unload. Every other call returns the
  // same window.
  if (!loaded) loaded = new class frmTovrtest();
  return *loaded;
}

bool frmTovrtestLoaded() { return !loaded.isNull(); }

}  // namespace tovrtest
