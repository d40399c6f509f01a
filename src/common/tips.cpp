/*
 * Builds the getting-started tips dialog in code and loads the program's tips file while it is
 * constructed. The dialog then shows one piece of the file at a time and wraps around at either
 * end. At most one tracked window lives in `loaded`, a QPointer that frmTip() fills on demand and
 * that becomes null once the dialog is destroyed. unload hides the window and schedules its
 * deletion, so the next frmTip() builds a fresh one. OK stores the show-at-start choice; Print
 * hands the file to platform::printFile and reports a failure whenever it becomes known.
 */
#include "common/tips.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "common/helpers.h"
#include "common/settings.h"
#include "common/shell.h"
#include "common/state.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"

namespace corvane {
namespace {

// The QPointer nulls itself when the deferred deletion runs, so frmTipLoaded stays correct after
// deleteLater.
QPointer<class frmTip> loaded;

}  // namespace

// The default program description, used by frmTip's default constructor argument.
ProgramInfo& programInfo() {
  static ProgramInfo info;
  return info;
}

std::vector<std::string> SplitTips(const std::string& text) {
  std::vector<std::string> tips;
  if (text.empty()) return tips;
  size_t start = 0;
  for (;;) {
    const size_t star = text.find('*', start);
    // With no further "*", substr from start with npos takes the rest. "a*b*" gives "a", "b" and
    // an empty last tip, and "*" gives two empty tips.
    tips.push_back(text.substr(start, star == std::string::npos ? star : star - start));
    if (star == std::string::npos) return tips;
    start = star + 1;
  }
}

frmTip::frmTip(const ProgramInfo& program) : program_(program) {
  setObjectName("frmTip");
  setWindowTitle("Getting Started Tips");
  Picture1 = new QLabel(this);
  Picture1->setObjectName("Picture1");
  Picture1->setPixmap(
      QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  Label1 = new QLabel("Scroll through Getting Started Tips > >", this);
  Label1->setObjectName("Label1");
  txtTipText = new QPlainTextEdit(this);
  txtTipText->setObjectName("txtTipText");
  txtTipText->setReadOnly(true);
  // Button 0 steps forward and button 1 back; the lambda captures i by value so each button keeps
  // its own index.
  const char* captions[2] = {"&Next Tip", "&Previous Tip"};
  for (int i = 0; i < 2; ++i) {
    cmdNextTip[i] = new QPushButton(captions[i], this);
    cmdNextTip[i]->setObjectName(QString("cmdNextTip(%1)").arg(i));
    connect(cmdNextTip[i], &QPushButton::clicked, this, [this, i] { cmdNextTip_Click(i); });
  }
  chkLoadTipsAtStartup = new QCheckBox("&Show Tips at Startup", this);
  chkLoadTipsAtStartup->setObjectName("chkLoadTipsAtStartup");
  cmdPrint = new QPushButton("Print Tips", this);
  cmdPrint->setObjectName("cmdPrint");
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  connect(cmdPrint, &QPushButton::clicked, this, &frmTip::cmdPrint_Click);
  connect(cmdOK, &QPushButton::clicked, this, &frmTip::cmdOK_Click);

  // Previous sits left of Next on row 2.
  auto* grid = new QGridLayout(this);
  grid->addWidget(Picture1, 0, 0, Qt::AlignTop);
  grid->addWidget(Label1, 0, 1, 1, 2);
  grid->addWidget(txtTipText, 1, 1, 1, 2);
  grid->addWidget(cmdNextTip[1], 2, 1);
  grid->addWidget(cmdNextTip[0], 2, 2);
  grid->addWidget(chkLoadTipsAtStartup, 3, 0, 1, 2);
  grid->addWidget(cmdPrint, 4, 1);
  grid->addWidget(cmdOK, 4, 2);
  resize(460, 300);
  // Runs last, because it uses the check box, the text box and the buttons built above.
  Form_Load();
}

void frmTip::Form_Load() {
  // The box starts ticked on every load, whatever is stored.
  chkLoadTipsAtStartup->setChecked(true);
  const std::string& name = program_.tipsFile;
  tipsPath_ = platform::ShippedFile(name);
  // A tips file not found among the shipped files is looked for in the program folder.
  if (tipsPath_.empty()) tipsPath_ = platform::AppFolder() + name;
  if (!LoadTips(tipsPath_)) {
    txtTipText->setPlainText(QString("The %1 file was not found ?").arg(QString::fromStdString(name)));
    // With no tips file, both step buttons are disabled, and the text box keeps the message in
    // place of a tip.
    for (QPushButton* b : cmdNextTip) b->setEnabled(false);
  }
}

bool frmTip::LoadTips(const std::string& path) {
  if (path.empty() || !FileExists(path)) return false;
  // An unreadable file reads as empty text, which gives no tips; LoadTips still succeeds and the
  // text box stays blank.
  TipList = SplitTips(platform::readTextFile(path).value_or(std::string()));
  TipIndex = 0;
  DisplayCurrentTip();
  return true;
}

void frmTip::DisplayCurrentTip() {
  if (TipList.empty()) return;
  // Line ends as the file has them; the text box wants plain line feeds.
  QString tip = QString::fromStdString(TipList[TipIndex]);
  tip.replace("\r\n", "\n");
  txtTipText->setPlainText(tip);
}

void frmTip::ShowNextTip() {
  const int last = static_cast<int>(TipList.size()) - 1;
  // With three tips, index 2 wraps to 0.
  TipIndex = TipIndex >= last ? 0 : TipIndex + 1;
  DisplayCurrentTip();
}

void frmTip::ShowPreviousTip() {
  const int last = static_cast<int>(TipList.size()) - 1;
  // From index 0 it goes to the last tip; with no tips, last is -1 and the index stays 0.
  TipIndex = TipIndex < 1 ? std::max(last, 0) : TipIndex - 1;
  DisplayCurrentTip();
}

void frmTip::cmdNextTip_Click(int index) {
  if (index == 0)
    ShowNextTip();
  else
    ShowPreviousTip();
}

void frmTip::cmdOK_Click() {
  // The key stores the opposite of the box: ticked writes "0" and unticked writes "1".
  WriteIniValue(program_.settingsSection, "no_start_tips", chkLoadTipsAtStartup->isChecked() ? "0" : "1",
                app().SettingsFile);
  // Cleared whatever the choice, so the tips do not show again in this run.
  settings().ShowStartTips = false;
  unload();
}

void frmTip::cmdPrint_Click() {
  // lp may take its time: the window goes on meanwhile, and a print that
  // fails is told when lp has ended, whether or not the window is still open.
  auto failed = [program = program_, path = tipsPath_] {
    if (!program.ownPrintFailure) {
      ShowShellError("Notepad.exe /p" + path);
      return;
    }
    platform::prompter().messageBox(
        "Can't Print " + program.tipsFile + "\r\nPrint it from your Text (*.txt) Editor",
        program.title, platform::Icon::None, platform::Buttons::OK);
  };
  // The failure is told right away when printing cannot start, or later from the callback when lp
  // reports that it failed.
  if (!platform::printFile(tipsPath_, [failed](bool printed) {
        if (!printed) failed();
      }))
    failed();
}

void frmTip::unload() {
  // Guards against a second pass when a close and a reject both reach unload, so deletion is
  // scheduled only once.
  if (unloading_) return;
  unloading_ = true;
  // Only the window frmTip() tracks is forgotten; a dialog built directly leaves `loaded` alone.
  if (loaded == this) loaded = nullptr;
  hide();
  deleteLater();
}

// The close box, and Esc, close the window without storing anything.
void frmTip::reject() { unload(); }

void frmTip::closeEvent(QCloseEvent* event) {
  unload();
  event->accept();
}

class frmTip& frmTip() {
  // Built with the default programInfo() description.
  if (!loaded) loaded = new class frmTip();
  return *loaded;
}

bool frmTipLoaded() { return !loaded.isNull(); }

}  // namespace corvane
