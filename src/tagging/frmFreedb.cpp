#include "tagging/frmFreedb.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "common/cdplayer_ini.h"
#include "common/dialup.h"
#include "common/helpers.h"
#include "common/lookup_settings.h"
#include "common/shell.h"
#include "common/state.h"
#include "platform/path_text.h"
#include "platform/ending.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "platform/waits.h"
#include "common/placed.h"

namespace corvane {
namespace {

constexpr int kTwipsPerPixel = 15;
constexpr char kLookupTitle[] = "freedb lookup";

QPointer<class frmFreedb>& loaded() {
  static QPointer<class frmFreedb> window;
  return window;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

void box(const std::string& text, const std::string& title, platform::Icon icon) {
  platform::prompter().messageBox(text, title, icon, platform::Buttons::OK);
}

// Where the window's choice panel sits and how much room the window gives it
// (100 and 380 twips more than the panel).
const QRect kChoicePanel(4, 4, 420, 330);
constexpr int kChoiceExtraWidth = 100 / kTwipsPerPixel;
constexpr int kChoiceExtraHeight = 380 / kTwipsPerPixel;

}  // namespace

frmFreedb::frmFreedb() {
  loaded() = this;
  setObjectName("frmFreedb");
  setWindowTitle("freedb online CD info lookup");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  buildControls();
  resize(372, 108);
  // Centred on the screen from the start, so that the choice window of the
  // control, placed from this window's position, opens beside it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

frmFreedb::~frmFreedb() {
  // A lookup under way ends with its window.
  stopLookup();
}

void frmFreedb::buildControls() {
  // The waiting panel.
  Frame2 = placed<QGroupBox>(this, "Frame2", QRect(4, 4, 364, 100), "");
  lblWait = placed<QLabel>(Frame2, "lblWait", QRect(10, 14, 344, 20),
                           "Now looking up CD info, Please wait !");
  QFont bold = lblWait->font();
  bold.setBold(true);
  lblWait->setFont(bold);
  lblProvided = placed<QLabel>(Frame2, "lblProvided", QRect(10, 50, 190, 20),
                               "Information provided by - - - ->");
  Image1 = placed<QLabel>(Frame2, "Image1", QRect(204, 44, 150, 32), "");
  Image1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Image1->setAlignment(Qt::AlignCenter);

  // The choice panel, over the waiting panel while it shows.
  Frame1 = placed<QGroupBox>(this, "Frame1", kChoicePanel, "Accept or Retry");
  Frame1->setAutoFillBackground(true);  // it covers the waiting panel
  const char* captions[] = {"Album", "Artist", "Genre", "Year"};
  std::array<QLineEdit**, 4> boxes = {&txtAlbum, &txtArtist, &txtGenre, &txtYear};
  const char* names[] = {"txtAlbum", "txtArtist", "txtGenre", "txtYear"};
  for (int i = 0; i < 4; ++i) {
    const int y = 24 + 28 * i;
    placed<QLabel>(Frame1, QString("lblField(%1)").arg(i), QRect(10, y + 3, 50, 18), captions[i]);
    *boxes[i] = placed<QLineEdit>(Frame1, names[i], QRect(62, y, 348, 24));
  }
  List1 = placed<QListWidget>(Frame1, "List1", QRect(10, 138, 400, 122));
  lblWarn = placed<QLabel>(Frame1, "lblWarn", QRect(10, 266, 400, 20), "");
  lblWarn->setFont(bold);
  const char* decide[] = {"Accept entry", "Retry", "Stop"};
  const char* tips[] = {"Accept and save the entry shown.",
                        "Retry another entry from multiple choice.", "Abort any more lookups."};
  for (int i = 0; i < 3; ++i) {
    cmdDecide[i] = placed<QPushButton>(Frame1, QString("cmdDecide(%1)").arg(i),
                                       QRect(10 + 136 * i, 292, 128, 28), decide[i]);
    cmdDecide[i]->setToolTip(tips[i]);
    cmdDecide[i]->setAutoDefault(false);
    connect(cmdDecide[i], &QPushButton::clicked, this, [this, i] { cmdDecide_Click(i); });
  }
  Frame1->setEnabled(false);
  Frame1->hide();

  qmrFREEDB1 = new platform::qmrFREEDB(this);
  qmrFREEDB1->setObjectName("qmrFREEDB1");
  connect(qmrFREEDB1, &platform::qmrFREEDB::LookupError, this,
          [this](int, const std::string& text) { lastError_ = text; });
}

void frmFreedb::InitFreedbINI() {
  const LookupSettings s = ReadLookupSettings(LookupSettingsFile());
  LookupState& l = lookup();
  SetRunProxy(s);
  l.DetectConnection = s.detectConnection;

  platform::qmrFREEDB& c = *qmrFREEDB1;
  SetUpLookupControl(c, "Quillmoor Corvane");

  if (!IsValidLookupServer(s.server)) {
    box("Settings for freedb online lookups need to be created, select server and settings and "
        "try again",
        "freedb settings incomplete", platform::Icon::Exclamation);
    RunShell("tovrlook /setup", true);
    return;
  }
  c.ServerHost = s.server;
  Image1->setText(q(s.server));
  c.AllowSubmit = s.allowSubmit;
  if (IsValidSubmitEmail(s.submitEmail)) {
    c.SubmitEmail = s.submitEmail;
  } else {
    c.SubmitEmail = AnonymousSubmitEmail();
    c.AllowSubmit = false;
  }
  l.FreedbReady = true;
  if (!l.DetectConnection) {
    l.DialledByUs = false;
  } else if (!IsNetConnected()) {
    l.DialledByUs = false;
    box("Ensure you are currently connected to the internet\r\nso the CD online lookup can be "
        "done\r\n\r\nPress OK when connected",
        "Online CD lookup", platform::Icon::Information);
  }
}

void frmFreedb::setProxy() { GiveLookupProxy(*qmrFREEDB1, "Corvane"); }

bool frmFreedb::lookupFreedb(const std::string& drive, bool modalChoice) {
  // Once the program has begun to end, no lookup starts, whatever notice was
  // answered unseen before it (the one that asks for a connection): it asks
  // nothing.
  if (platform::Ending::begun()) return false;
  // One lookup at a time: a second one, asked for from inside the first's
  // wait, cannot wait for it (the first returns only after the second), so
  // it says why it asks nothing.
  if (running_) {
    box("Another CD lookup is under way.\r\nTry again when it has ended.", kLookupTitle,
        platform::Icon::Information);
    return false;
  }
  running_ = true;
  stopped_ = false;
  declined_ = false;
  // The lookup waits, and the interface runs meanwhile: after each wait it
  // goes on only while the window lives and was not stopped.
  const QPointer<class frmFreedb> self(this);
  struct Done {
    const QPointer<class frmFreedb>& window;
    ~Done() {
      if (window) window->running_ = false;
    }
  } done{self};

  if (FindWindowByTitle("CD Player"))
    box("Detected Windows CD Player running, cannot scan CD TOC with it running.\r\n"
        "Close Windows CD Player program, then press OK to continue",
        "Cd Player open", platform::Icon::Exclamation);
  // The CD ID of the very disc looked up: another disc put in meanwhile must
  // not get its titles.
  std::string cdId;
  std::string toc = qmrFREEDB1->GetDiscToc(drive.substr(0, 1), &cdId);
  if (toc.empty()) {
    box("Must have an Audio CD inserted in drive " + drive +
            "\r\n\r\nIf there is an Audio CD in the drive ensure\r\n"
            "no other programs are accessing the CDrom\r\nincluding system CD player.",
        kLookupTitle, platform::Icon::Exclamation);
    return true;
  }
  setProxy();
  qmrFREEDB1->DialogTop = static_cast<float>(y() * kTwipsPerPixel + 100);
  qmrFREEDB1->DialogLeft = static_cast<float>(x() * kTwipsPerPixel + 100);

  LookupState& l = lookup();
  for (;;) {
    if (!modalChoice) show();
    platform::pumpMessages();
    if (!self || stopped_) return true;
    lastError_.clear();
    const int32_t r = qmrFREEDB1->LookupToc(toc);
    if (!self || stopped_) return true;
    if (r != 0) {
      CopyLookupResult();
      // The titles are those of the disc whose table of contents was looked
      // up, whatever disc the drive holds when they come.
      l.freedbInfo.CdId = cdId;
    }
    if (r == 2) {
      l.FreedbValid = true;
      if (!modalChoice) hide();
      break;
    }
    if (r != 1) {
      l.FreedbValid = false;
      if (!modalChoice) hide();
      // Cancel in the choice among several matches is the user's answer, as
      // Stop is: nothing was found missing.
      if (qmrFREEDB1->ChoiceCancelled()) {
        declined_ = true;
        return true;
      }
      box("No CD info found at freedb for this CD in the drive" +
              (lastError_.empty() ? std::string() : "\r\n" + lastError_),
          kLookupTitle, platform::Icon::Information);
      return true;
    }
    const Decision decision = choose(modalChoice);
    if (!self) return true;
    if (decision == kStop) {
      declined_ = true;
      return true;
    }
    if (decision == kAccept) {
      l.FreedbValid = true;
      lblWarn->clear();
      lblWarn->hide();
      break;
    }
  }
  appendToCdPlayerIni(cdId);
  return true;
}

frmFreedb::Decision frmFreedb::choose(bool modalChoice) {
  const FreedbInfo& info = lookup().freedbInfo;
  List1->clear();
  for (QLineEdit* edit : {txtAlbum, txtArtist, txtGenre, txtYear}) edit->clear();
  txtAlbum->setText(q(info.Album));
  txtArtist->setText(q(info.Artist));
  txtGenre->setText(q(info.Genre));
  txtYear->setText(q(info.Year));
  for (size_t k = 1; k < info.Tracks.size(); ++k) List1->addItem(q(info.Tracks[k]));
  for (QPushButton* button : cmdDecide) button->setEnabled(true);
  lblWarn->setText("Accept or Retry");
  lblWarn->show();
  const QPointer<class frmFreedb> self(this);
  platform::pumpMessages();
  if (!self) return kStop;
  Frame1->setEnabled(true);
  Frame1->show();
  Frame1->raise();
  const QSize before = size();
  resize(Frame1->width() + kChoiceExtraWidth, Frame1->height() + kChoiceExtraHeight);

  LookupState& l = lookup();
  decision_ = kStop;
  l.FreedbDecided = false;
  if (!stopped_) {
    if (modalChoice) {
      platform::prompter().showModal(*this);
    } else {
      show();
      QEventLoop wait;
      decisionWait_ = &wait;
      if (!l.FreedbDecided && !stopped_) wait.exec();
      if (!self) return kStop;
      decisionWait_ = nullptr;
    }
  }
  if (!self) return kStop;
  // Closed instead of decided: Stop.
  if (!l.FreedbDecided || stopped_) decision_ = kStop;

  resize(before);
  Frame1->setEnabled(false);
  Frame1->hide();
  return decision_;
}

void frmFreedb::cmdDecide_Click(int index) {
  decision_ = static_cast<Decision>(index);
  lookup().FreedbDecided = true;
  hide();
  if (decisionWait_) decisionWait_->quit();
}

void frmFreedb::stopLookup() {
  if (!running_) return;
  stopped_ = true;
  qmrFREEDB1->Abort();
  if (decisionWait_) decisionWait_->quit();
  hide();
}

void frmFreedb::closeEvent(QCloseEvent* event) {
  stopLookup();
  event->accept();
}

void frmFreedb::reject() { close(); }

void frmFreedb::CopyLookupResult() {
  const platform::LookupResult& match = qmrFREEDB1->CurrentMatch;
  FreedbInfo& info = lookup().freedbInfo;
  info.Artist = match.Artist;
  info.Album = match.Title;
  info.Genre = match.Genre;
  info.Year = match.Year;
  const size_t count = match.TrackCount > 0 ? static_cast<size_t>(match.TrackCount) : 0;
  info.Tracks.assign(count + 1, std::string());
  for (size_t k = 1; k <= count && k < match.TrackTitles.size(); ++k)
    info.Tracks[k] = match.TrackTitles[k];
}

void frmFreedb::appendToCdPlayerIni(const std::string& cdId) {
  // Whether the disc is new is decided by the append, from the file as it is
  // then: the lookup may have waited while another program wrote the disc.
  if (!settings().SaveToCdPlayerIni) return;
  const std::string path =
      disc().CdPlayerIniPath.empty() ? CdPlayerIniFile() : disc().CdPlayerIniPath;
  if (!AppendCdPlayerIni(path, cdId, lookup().freedbInfo))
    box("Could not add the CD to cdplayer.ini\r\n" + platform::shownPath(path), kLookupTitle,
        platform::Icon::Exclamation);
}

class frmFreedb& frmFreedb() {
  if (!loaded()) new class frmFreedb();
  return *loaded();
}

bool frmFreedbLoaded() { return !loaded().isNull(); }

}  // namespace corvane
