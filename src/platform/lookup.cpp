/*
 * Implements the lookup control and its choice window on top of the protocol text helpers and
 * HttpTransfer. LookupToc marks the control busy and runs lookUp, which checks the toc and server,
 * sends a query through get, lets chooseMatch ask the user when several matches come back, then
 * reads the chosen entry into CurrentMatch. get and chooseMatch each wait inside a nested event
 * loop or modal window. While they wait, Abort reaches the running transfer, loop and window
 * through transfer_, wait_ and choice_. The self guards catch a control destroyed during a wait,
 * and then no member is touched.
 */
#include "platform/lookup.h"

#include "platform/ending.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "platform/drives.h"
#include "platform/ending.h"
#include "platform/prompter.h"

namespace platform {
namespace {

// DialogLeft and DialogTop are divided by this, so 1500 twips place the window at 100 pixels.
constexpr int kTwipsPerPixel = 15;

// The hello names no one: the user is always "anonymous" on "localhost".
constexpr char kHelloUser[] = "anonymous";
constexpr char kHelloHost[] = "localhost";

// Only reached with an id that IsReadableMatch accepted, eight hex digits, which always fit in 32
// bits.
uint32_t hexValue(const std::string& text) {
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

}  // namespace

// --- The choice window -------------------------------------------------------

MatchChoice::MatchChoice() {
  setObjectName("frmMatches");
  setWindowTitle("Several matches found");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  lblInfo = new QLabel("More than one entry matches this CD. Choose one:", this);
  lblInfo->setObjectName("lblInfo");
  lstMatches = new QListWidget(this);
  lstMatches->setObjectName("lstMatches");
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblInfo);
  layout->addWidget(lstMatches, 1);
  layout->addLayout(buttons);
  resize(460, 260);
  connect(cmdOK, &QPushButton::clicked, this, &MatchChoice::choose);
  connect(cmdCancel, &QPushButton::clicked, this, &MatchChoice::reject);
  connect(lstMatches, &QListWidget::itemDoubleClicked, this, &MatchChoice::choose);
  connect(lstMatches, &QListWidget::currentRowChanged, this,
          [this](int row) { cmdOK->setEnabled(row >= 0); });
}

// chosen_ goes back to -1 first, so a window closed without OK reads as a cancel.
void MatchChoice::offer(const std::vector<std::string>& rows, int selected) {
  chosen_ = -1;
  lstMatches->clear();
  for (const std::string& row : rows) lstMatches->addItem(QString::fromStdString(row));
  lstMatches->setCurrentRow(selected);
  cmdOK->setEnabled(lstMatches->currentRow() >= 0);
}

// The window is hidden rather than accepted; chooseMatch reads chosen() once the modal show has
// returned.
void MatchChoice::choose() {
  chosen_ = lstMatches->currentRow();
  hide();
}

// Esc and the close box come here through QDialog, so both count as a cancel.
void MatchChoice::reject() {
  chosen_ = -1;
  hide();
}

// --- The control -------------------------------------------------------------

qmrFREEDB::qmrFREEDB(QObject* parent) : QObject(parent) {}

// The choice window has no parent, so it is deleted here; a window already destroyed reads as null
// through the QPointer.
qmrFREEDB::~qmrFREEDB() {
  Abort();
  delete choice_.data();
}

// Only the first character of `letter` is used, so "E" becomes drive "E:". The Windows id is
// filled in only when a toc text was produced.
std::string qmrFREEDB::GetDiscToc(const std::string& letter, std::string* windowsCdId) {
  if (windowsCdId) windowsCdId->clear();
  if (letter.empty()) return std::string();
  const std::optional<Toc> toc = ReadDriveToc(letter.substr(0, 1) + ":");
  if (!toc) return std::string();
  std::string text = CddbTocText(*toc);
  if (windowsCdId && !text.empty()) *windowsCdId = WindowsCdId(*toc);
  return text;
}

int32_t qmrFREEDB::LookupToc(std::string& toc) {
  // Once the program has begun to end, no lookup starts: it returns as one
  // stopped by Abort would, whatever question was answered unseen before it.
  if (busy_ || Ending::begun()) return 0;
  // choiceCancelled_ is reset on each lookup, so ChoiceCancelled describes only the latest call.
  busy_ = true;
  stopped_ = false;
  choiceCancelled_ = false;
  // The lookup waits, and the interface runs meanwhile: the control may be
  // gone when it returns.
  const QPointer<qmrFREEDB> self(this);
  const int32_t r = lookUp(toc);
  // If the control was destroyed during the wait, no member may be touched, so 0 is returned
  // straight away.
  if (!self) return 0;
  // Any result other than 1 drops the remembered matches, so the next lookup of the same toc asks
  // the server again.
  if (r != 1) {
    offeredToc_.clear();
    offered_.clear();
    lastChosen_ = -1;
  }
  busy_ = false;
  return r;
}

int32_t qmrFREEDB::lookUp(const std::string& toc) {
  const CddbToc disc = ParseCddbToc(toc);
  if (!disc.valid) {
    fail(0, "The table of contents of the CD cannot be looked up");
    return 0;
  }
  if (!IsHostPort(ServerHost)) {
    fail(0, "The lookup server is not a host name with an optional port");
    return 0;
  }
  const std::string hello = CddbHello(kHelloUser, kHelloHost, ClientName, ClientVersion);

  std::vector<CddbMatch> matches;
  bool choice = false;
  // Reuses the matches from a previous 1 for the same toc, with no request, and still offers them
  // as a choice.
  if (!offered_.empty() && toc == offeredToc_) {
    matches = offered_;
    choice = true;
  } else {
    offeredToc_.clear();
    offered_.clear();
    lastChosen_ = -1;
    const std::optional<std::string> body = get(CddbQueryUrl(ServerHost, toc, hello));
    if (!body) return 0;
    QueryReply reply = ParseQueryReply(*body);
    switch (reply.kind) {
      case QueryReply::Kind::Single: break;
      case QueryReply::Kind::Choice: choice = true; break;
      case QueryReply::Kind::NoMatch: return 0;
      // NoMatch returns 0 without a signal; a server error is reported with the server's own code.
      case QueryReply::Kind::Error: fail(reply.code, reply.text); return 0;
    }
    matches = std::move(reply.matches);
  }

  int row = 0;
  if (choice) {
    // Selects the row after the last one chosen, wrapping round: with 3 matches, -1 gives 0, and 2
    // gives 0 again.
    row = chooseMatch(matches, (lastChosen_ + 1) % static_cast<int>(matches.size()));
    if (row < 0) return 0;
    offeredToc_ = toc;
    offered_ = matches;
    lastChosen_ = row;
  }
  const CddbMatch& match = matches[static_cast<size_t>(row)];
  // A single 200 match is not checked by ParseQueryReply, so it is checked here before a read URL
  // is built from it.
  if (!IsReadableMatch(match.category, match.discId)) {
    fail(0, "The server named an entry that cannot be read");
    return 0;
  }
  const std::optional<std::string> body =
      get(CddbReadUrl(ServerHost, match.category, match.discId, hello));
  if (!body) return 0;
  ReadReply read = ParseReadReply(*body, disc.tracks, match.category);
  if (!read.ok) {
    fail(read.code, read.text);
    return 0;
  }
  CurrentMatch = std::move(read.result);
  // DiscId is taken from the matched entry's id, which may differ from the id in the toc.
  CurrentMatch.DiscId = hexValue(match.discId);
  return choice ? 1 : 2;
}

std::optional<std::string> qmrFREEDB::get(const std::string& url) {
  if (stopped_) return std::nullopt;
  HttpLimits limits;
  limits.connectTimeoutMs = ConnectTimeoutMs;
  limits.totalTimeoutMs = TimeoutMs;
  const HttpProxy proxy{ProxyHost, ProxyPort, ProxyUser, ProxyPassword};
  QEventLoop loop;
  // The callback runs on the worker thread, so the flag is atomic and the quit is queued to the
  // loop's thread. Because `transfer` is declared after `loop`, it is destroyed first, joining the
  // worker before the loop goes away.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  HttpTransfer transfer(url, proxy, limits, [&loop, ended] {
    *ended = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // These let Abort stop the transfer and leave the loop while exec runs.
  transfer_ = &transfer;
  wait_ = &loop;
  const QPointer<qmrFREEDB> self(this);
  // The transfer may already have ended, even inside its constructor when setup fails, so the loop
  // is entered only while it is still running.
  if (!*ended && !stopped_) loop.exec();
  if (!self) {
    transfer.abort();
    return std::nullopt;
  }
  transfer_ = nullptr;
  wait_ = nullptr;
  // The loop also ends when the program quits: that stops the lookup too.
  if (!*ended) stopped_ = true;
  if (stopped_) {
    transfer.abort();
    return std::nullopt;
  }
  const HttpResult result = transfer.result();
  switch (result.outcome) {
    // An aborted transfer counts as a stop, so nothing is reported.
    case HttpResult::Outcome::Aborted: stopped_ = true; return std::nullopt;
    case HttpResult::Outcome::Failed: fail(0, result.error); return std::nullopt;
    case HttpResult::Outcome::Done: break;
  }
  if (result.status != 200) {
    fail(static_cast<int>(result.status),
         "The server answered with HTTP status " + std::to_string(result.status));
    return std::nullopt;
  }
  return result.body;
}

int qmrFREEDB::chooseMatch(const std::vector<CddbMatch>& matches, int selected) {
  if (stopped_) return -1;
  // The window is created on first use and reused by later lookups.
  if (!choice_) choice_ = new MatchChoice();
  std::vector<std::string> rows;
  for (const CddbMatch& m : matches) rows.push_back(m.category + " / " + m.title);
  choice_->offer(rows, selected);
  choice_->move(static_cast<int>(DialogLeft) / kTwipsPerPixel,
                static_cast<int>(DialogTop) / kTwipsPerPixel);
  const QPointer<qmrFREEDB> self(this);
  prompter().showModal(*choice_);
  // While the window was shown, the control may have been destroyed, stopped by Abort, or lost its
  // window.
  if (!self || stopped_ || !choice_) return -1;
  const int row = choice_->chosen();
  // A row outside the matches counts as a cancel, which is an answer rather than a failure, so no
  // signal is emitted.
  if (row >= 0 && row < static_cast<int>(matches.size())) return row;
  choiceCancelled_ = true;
  return -1;
}

void qmrFREEDB::Abort() {
  // Does nothing when no lookup is running. Otherwise stopped_ makes get and chooseMatch return
  // nothing from then on.
  if (!busy_) return;
  stopped_ = true;
  if (transfer_) transfer_->abort();
  if (wait_) wait_->quit();
  if (choice_ && choice_->isVisible()) choice_->hide();
}

void qmrFREEDB::fail(int number, const std::string& text) { emit LookupError(number, text); }

}  // namespace platform
