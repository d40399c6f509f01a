// The online CD lookup "freedb online CD info lookup": reads the lookup
// settings of tovrlook.ini, looks the disc in a drive up at the CDDB server
// through its lookup control, lets the user accept, retry or stop when
// several matches exist, leaves the accepted match in freedbInfo with
// FreedbValid set, and appends it to cdplayer.ini when the options ask so.
//
// Three callers use it: the collector and the source dialog (through the
// main program's OnlineLookup), and the tag editor's "freedb" button.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "platform/lookup.h"

class QEventLoop;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace corvane {

class frmFreedb : public QDialog {
  Q_OBJECT

 public:
  frmFreedb();
  ~frmFreedb() override;

  // Reads tovrlook.ini into the lookup state, sets the control up and, for a
  // valid server, sets FreedbReady (and checks the connection when asked
  // to); otherwise tells the user and opens the lookup options.
  void InitFreedbINI();

  // One lookup of the disc in `drive` ("E:"). `modalChoice` keeps the window
  // hidden but for a choice, shown modally; otherwise the window shows
  // without blocking for the whole lookup. FreedbValid is set only for an
  // accepted or single match. A call while a lookup runs asks nothing: a box
  // says so, and it returns false; otherwise true.
  bool lookupFreedb(const std::string& drive, bool modalChoice);

  // Ends a lookup under way as Stop does: nothing more is asked, shown or
  // appended. Closing the window does the same.
  void stopLookup();
  bool lookupRunning() const { return running_; }
  // True when the last lookup was ended by an answer, not by its outcome:
  // Cancel in the choice among several matches, Stop, or stopLookup (its
  // window closed). Nothing was found missing, and nothing more is to be
  // told of it.
  bool lookupStopped() const { return stopped_ || declined_; }

  void cmdDecide_Click(int index);

  // The waiting panel.
  QGroupBox* Frame2;
  QLabel* Image1;  // the service looked up
  QLabel* lblWait;
  QLabel* lblProvided;
  // The choice panel "Accept or Retry".
  QGroupBox* Frame1;
  QLineEdit* txtAlbum;
  QLineEdit* txtArtist;
  QLineEdit* txtGenre;
  QLineEdit* txtYear;
  QListWidget* List1;
  QLabel* lblWarn;
  std::array<QPushButton*, 3> cmdDecide{};  // "Accept entry", "Retry", "Stop"
  platform::qmrFREEDB* qmrFREEDB1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Esc closes the window, which stops a lookup.
  void reject() override;

 private:
  enum Decision { kAccept = 0, kRetry = 1, kStop = 2 };

  void buildControls();
  // Gives the control the proxy of the settings; asks once per run for a
  // password the settings do not give.
  void setProxy();
  void CopyLookupResult();
  // Shows the choice panel and waits for a decision; Stop when the window
  // was closed instead.
  Decision choose(bool modalChoice);
  void appendToCdPlayerIni(const std::string& cdId);

  bool running_ = false;
  bool stopped_ = false;
  bool declined_ = false;  // the user cancelled the choice of matches or pressed Stop
  Decision decision_ = kStop;
  QEventLoop* decisionWait_ = nullptr;
  std::string lastError_;  // the text of the lookup's last LookupError
};

// The lookup window, built hidden the first time it is asked for.
class frmFreedb& frmFreedb();
bool frmFreedbLoaded();

}  // namespace corvane
