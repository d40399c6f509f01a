// The online CD lookup control: reads a disc's table of contents, asks a CDDB
// server over HTTP (our own client on libcurl), lets the user choose among
// several matches in a window of its own, and returns the match read.
//
// A host sets the members, then calls GetDiscToc and LookupToc. LookupToc
// waits for the server in a local event loop, so the interface goes on
// meanwhile; Abort ends it at once. Failures are told by the LookupError
// signal: the server's code with its text, the HTTP status, or 0 with the
// transfer's own text. Nothing is ever submitted to the server: AllowSubmit
// and SubmitEmail are only kept.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/lookup_http.h"
#include "platform/lookup_protocol.h"

class QEventLoop;
class QLabel;
class QListWidget;
class QPushButton;

namespace platform {

// The control's choice window: one row "category / artist / album" per
// match, OK and Cancel.
class MatchChoice : public QDialog {
  Q_OBJECT

 public:
  MatchChoice();

  // Fills the rows and selects row `selected`.
  void offer(const std::vector<std::string>& rows, int selected);
  // The row chosen with OK; -1 after Cancel, Esc or the close box.
  int chosen() const { return chosen_; }

  QLabel* lblInfo;
  QListWidget* lstMatches;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;

 protected:
  void reject() override;

 private:
  void choose();
  int chosen_ = -1;
};

class qmrFREEDB : public QObject {
  Q_OBJECT

 public:
  explicit qmrFREEDB(QObject* parent = nullptr);
  // Stops a lookup under way.
  ~qmrFREEDB() override;

  // Set by the hosts.
  std::string SubmitEmail;
  int32_t LookupMode = 0;
  int32_t LookupInterface = 0;
  std::string ServerHost;  // host[:port] of the CDDB server
  std::string ClientVersion;
  std::string ClientName;
  std::string ProxyPassword;
  std::string ProxyUser;
  std::string ProxyPort;
  std::string ProxyHost;  // "" for the environment's proxy settings
  float DialogLeft = 0;   // where the choice window opens, in twips
  float DialogTop = 0;
  bool AllowSubmit = false;
  bool LookupFlag = false;
  // The limits of each request; tests make them shorter.
  int ConnectTimeoutMs = 10000;
  int TimeoutMs = 30000;

  // The match of the last LookupToc that returned 1 or 2.
  LookupResult CurrentMatch;

  // The table-of-contents text of the disc in the drive of `letter` ("E"),
  // "" without a disc or an audio track. `windowsCdId`, when given, gets the
  // Windows CD ID of the very disc read.
  std::string GetDiscToc(const std::string& letter, std::string* windowsCdId = nullptr);

  // Looks `toc` up: 2 for a single match, 1 for a match the user chose among
  // several, 0 for none, for a Cancel, a failure or Abort. After a 1, the
  // same toc again offers the same matches once more (the next one
  // selected) without asking the server. A call during a lookup returns 0.
  int32_t LookupToc(std::string& toc);

  // Ends a lookup under way: its transfer stops, its choice window closes,
  // and LookupToc returns 0 without a LookupError.
  void Abort();
  bool Busy() const { return busy_; }
  // True when the last LookupToc returned 0 because the user cancelled the
  // choice among several matches: an answer, not a failed lookup.
  bool ChoiceCancelled() const { return choiceCancelled_; }

 signals:
  void LookupError(int number, const std::string& text);

 private:
  int32_t lookUp(const std::string& toc);
  // The body of a GET with status 200; nothing after a failure (told) or a stop.
  std::optional<std::string> get(const std::string& url);
  // The row the user chose, or -1.
  int chooseMatch(const std::vector<CddbMatch>& matches, int selected);
  void fail(int number, const std::string& text);

  bool busy_ = false;
  bool stopped_ = false;
  bool choiceCancelled_ = false;
  HttpTransfer* transfer_ = nullptr;
  QEventLoop* wait_ = nullptr;
  QPointer<MatchChoice> choice_;
  // The matches offered by the last lookup, while it returned 1.
  std::string offeredToc_;
  std::vector<CddbMatch> offered_;
  int lastChosen_ = -1;
};

}  // namespace platform
