/*
 * Builds the about dialog from a copy of a ProgramInfo in one of two looks, chosen by lookupAbout:
 * a coloured site link with a "Powered by" row, or a plain link underlined on hover. Moves over
 * the link, OK and the icon reach their handlers through the event filter, and moves over the bare
 * window through mouseMoveEvent, all ending in hoverSite. One window exists at a time, held by a
 * guarded pointer that unload clears.
 */
#include "common/about.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "common/helpers.h"
#include "common/settings.h"
#include "common/shell.h"
#include "common/tips.h"
#include "platform/paths.h"
#include "platform/prompter.h"

namespace corvane {
namespace {

// A QPointer reads null once its window is deleted, so frmAbout() builds a fresh one after unload.
QPointer<class frmAbout> loaded;

// The home page address as the link shows it: without its scheme and its
// closing "/".
QString siteText() {
  QString site = QString::fromStdString(HomePageAddress());
  const int scheme = site.indexOf("://");
  if (scheme >= 0) site = site.mid(scheme + 3);
  if (site.endsWith('/')) site.chop(1);
  return site;
}

// The colours of the CD database editor's site link: light blue, and light
// red while the mouse is on it.
const QColor kLinkBlue(0x40, 0x80, 0xFF);
const QColor kLinkRed(0xFF, 0x60, 0x60);

// "major.minor.revision" of the program's own version.
QString versionText() {
  // Pads or cuts to three parts, with empty ones as "0": "2.1" gives "2.1.0", "1..5.9" gives
  // "1.0.5", and an empty version gives "0.0.0".
  QStringList parts = QCoreApplication::applicationVersion().split('.');
  while (parts.size() < 3) parts << "0";
  for (QString& p : parts)
    if (p.isEmpty()) p = "0";
  return parts.mid(0, 3).join('.');
}

}  // namespace

// program_ is a copy, so later changes to programInfo() do not reach a window already built.
frmAbout::frmAbout(const ProgramInfo& program) : program_(program) {
  setObjectName("frmAbout");
  const QString site = siteText();
  picIcon = new QLabel(this);
  picIcon->setObjectName("picIcon");
  QIcon icon = QApplication::windowIcon();
  // Without an application icon, the style's CD drive icon is shown.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DriveCDIcon);
  picIcon->setPixmap(icon.pixmap(48, 48));
  picIcon->setToolTip("Double Click HERE To go to " + site);

  QFont comic("Comic Sans MS");
  lblTitle = new QLabel(this);
  lblTitle->setObjectName("lblTitle");
  lblTitle->setFont(comic);
  lblTitle->setWordWrap(true);
  lblVersion = new QLabel(this);
  lblVersion->setObjectName("lblVersion");
  lblVersion->setFont(comic);
  Label1 = new QLabel(QString::fromStdString(program_.note), this);
  Label1->setObjectName("Label1");

  lblSite = new QLabel(site, this);
  lblSite->setObjectName("lblSite");
  QFont arial("Arial", 12);
  arial.setBold(true);
  // The coloured look is underlined throughout; the plain one is underlined only while hovered, by
  // hoverSite.
  arial.setUnderline(program_.lookupAbout);
  lblSite->setFont(arial);
  lblSite->setToolTip("Click HERE To go to " + site);
  if (program_.lookupAbout) {
    lblSite->setAutoFillBackground(false);
    hoverSite(false);
    lblPowered = new QLabel("Powered by", this);
    lblPowered->setObjectName("lblPowered");
    picPowered = new QLabel(this);
    picPowered->setObjectName("picPowered");
    picPowered->setPixmap(
        QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
  }

  cmdGoHome = new QPushButton(QString::fromStdString(program_.homeButton), this);
  cmdGoHome->setObjectName("cmdGoHome");
  cmdGoHome->setToolTip(
      "Click here to go to Quillmoor Software web site and check out the latest MP3 Tools");
  cmdStartTips = new QPushButton("Getting started Tips", this);
  cmdStartTips->setObjectName("cmdStartTips");
  cmdSysInfo = new QPushButton("&System Info...", this);
  cmdSysInfo->setObjectName("cmdSysInfo");
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);

  auto* line = new QFrame(this);
  line->setObjectName("Line1");
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* grid = new QGridLayout(this);
  // The icon spans rows 0–1 of column 0, the texts span columns 1–2, and the separator spans all
  // three.
  grid->addWidget(picIcon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(lblTitle, 0, 1, 1, 2);
  grid->addWidget(lblVersion, 1, 1, 1, 2);
  grid->addWidget(Label1, 2, 1, 1, 2);
  grid->addWidget(lblSite, 3, 1, 1, 2);
  grid->addWidget(line, 4, 0, 1, 3);
  int row = 5;
  // lblPowered stays null in the plain look, so the button rows then start one row higher.
  if (lblPowered) {
    grid->addWidget(lblPowered, row, 0, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(picPowered, row, 2, Qt::AlignLeft);
    ++row;
  }
  grid->addWidget(cmdGoHome, row, 0, 1, 2);
  grid->addWidget(cmdOK, row, 2);
  grid->addWidget(cmdStartTips, row + 1, 0, 1, 2);
  grid->addWidget(cmdSysInfo, row + 1, 2);
  setFixedWidth(420);

  connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
  connect(cmdGoHome, &QPushButton::clicked, this, &frmAbout::cmdGoHome_Click);
  connect(cmdStartTips, &QPushButton::clicked, this, &frmAbout::cmdStartTips_Click);
  connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
  // Tracking delivers move events with no button pressed, which the hover look needs.
  setMouseTracking(true);
  // These three widgets' moves and clicks reach eventFilter.
  for (QWidget* w : {static_cast<QWidget*>(lblSite), static_cast<QWidget*>(cmdOK),
                     static_cast<QWidget*>(picIcon)}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
  Form_Load();
}

void frmAbout::Form_Load() {
  setWindowTitle(QString::fromStdString("About " + program_.title));
  lblVersion->setText("Version " + versionText());
  lblTitle->setText(QString::fromStdString(program_.titleLine));
}

void frmAbout::cmdOK_Click() { unload(); }

void frmAbout::cmdGoHome_Click() { OpenHomePage(); }

void frmAbout::cmdStartTips_Click() { platform::prompter().showModal(frmTip()); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(program_.title); }

// The coloured look switches the text between blue and red; the plain look toggles the underline.
void frmAbout::hoverSite(bool on) {
  if (program_.lookupAbout) {
    QPalette p = lblSite->palette();
    p.setColor(QPalette::WindowText, on ? kLinkRed : kLinkBlue);
    lblSite->setPalette(p);
    return;
  }
  QFont f = lblSite->font();
  f.setUnderline(on);
  lblSite->setFont(f);
}

void frmAbout::lblSite_MouseMove(int x, int y) {
  // x and y are in the label's own coordinates, so this tests the point against its size.
  if (x < lblSite->width() && y < lblSite->height()) {
    hoverSite(true);
    setCursor(Qt::PointingHandCursor);
  }
}

void frmAbout::Form_MouseMove(int x, int y) {
  // Compares window coordinates with the label's size, so the hover ends only once the point is
  // past that width or height from the window's corner.
  if (x > lblSite->width() || y > lblSite->height()) {
    hoverSite(false);
    unsetCursor();
  }
}

void frmAbout::cmdOK_MouseMove(int x, int y) {
  // The main program's link is underlined also while the mouse is on OK.
  if (!program_.lookupAbout && x < cmdOK->width() && y < cmdOK->height()) hoverSite(true);
}

// Acts on the event, then hands it to QDialog's filter rather than deciding itself.
bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched == lblSite) lblSite_MouseMove(p.x(), p.y());
    if (watched == cmdOK) cmdOK_MouseMove(p.x(), p.y());
  } else if (event->type() == QEvent::MouseButtonRelease && watched == lblSite) {
    // A release on the link opens the home page, as does a double click on the icon.
    OpenHomePage();
  } else if (event->type() == QEvent::MouseButtonDblClick && watched == picIcon) {
    OpenHomePage();
  }
  return QDialog::eventFilter(watched, event);
}

void frmAbout::mouseMoveEvent(QMouseEvent* event) {
  // Only a move over the window itself: one over the link that the link
  // passed on to the window is the link's.
  const QPoint p = event->position().toPoint();
  if (!childAt(p)) Form_MouseMove(p.x(), p.y());
  QDialog::mouseMoveEvent(event);
}

// Clears loaded only when it points here; deleteLater lets a handler that called this, such as
// cmdOK_Click, return before the window is freed.
void frmAbout::unload() {
  if (loaded == this) loaded = nullptr;
  hide();
  deleteLater();
}

class frmAbout& frmAbout() {
  // A first call builds the window with programInfo() as it is at that moment.
  if (!loaded) loaded = new class frmAbout();
  return *loaded;
}

bool frmAboutLoaded() { return !loaded.isNull(); }

void StartSysInfo(const std::string& programTitle) {
  std::string path;
  if (!GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", path)) {
    // Drops whatever the failed lookup may have left in path.
    path.clear();
    std::string folder;
    // The program as RunShell will start it: the suite's programs carry no ".exe".
    if (GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO",
                    folder) &&
        !platform::ProgramPath(AddBackslash(folder) + "MSINFO32.EXE").empty())
      path = AddBackslash(folder) + "MSINFO32.EXE";
  }
  // Empty when neither registry key led to a program.
  if (path.empty()) {
    platform::prompter().messageBox("System Information Is Unavailable At This Time",
                                    programTitle, platform::Icon::None, platform::Buttons::OK);
    return;
  }
  RunShell("\"" + path + "\"", true);
}

}  // namespace corvane
