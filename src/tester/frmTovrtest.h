// tovrtest: a wizard of one window that tests the machine's CD access layer and
// CD drives, repairs the layer's registry entries, records the CD drives in
// the main program's settings file, writes an HTML test log, and fetches the
// LAME encoder and the ASPI drivers.
#pragma once

#include <QIcon>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/download.h"
#include "platform/ending.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace tovrtest {

class CdControl;
class cUnzip;

// The program's title, which boxes without a title of their own carry.
inline constexpr char kProgramTitle[] = "tovrtest";

// The window's caption, by which a second start finds the window to raise.
inline constexpr char kCaption[] = "ASPI and CD Extraction support test";

// The RunOnce value that starts the tester once more after the restart that
// a repair needs.
inline constexpr char kRerunValue[] = "DIZUdivuzu";

class frmTovrtest : public QWidget {
  Q_OBJECT

 public:
  frmTovrtest();
  ~frmTovrtest() override;

  // --- Window variables -----------------------------------------------------
  std::string AppFolder;      // the suite's folder, ending with "/"
  std::string SettingsFile;   // AppFolder + "corvane.ini"
  std::string SystemFolder;   // the Windows folder's system32, ending with "/"
  std::string WindowsFolder;  // ending with "/"
  bool IsNT = true;
  bool TestsDone = false;
  bool FixPending = false;  // a repair was made; the session must restart
  bool DriversOk = false;
  bool RegistryOk = false;
  bool Adaptec47Found = false;
  bool AspiDone = false;    // no ASPI driver download is to be offered
  bool LamePresent = false;
  std::string LogBody;  // the list items of the test log
  std::vector<std::string> cdLetters;
  std::unique_ptr<cUnzip> m_cUnzip;

  // --- Controls ---------------------------------------------------------------
  QFrame* frmFirst;
  QPlainTextEdit* Text1;
  QFrame* Frame2;
  QTreeWidget* ListView1;
  QLabel* Label1;
  QFrame* frmFixReport;
  QPlainTextEdit* txtFixReport;
  QFrame* frmLast;
  QPushButton* cmdShowLog;
  QPushButton* cmdGogetenc;
  QPushButton* cmdGoFixit;
  std::array<QLabel*, 3> Label4;
  std::array<QLabel*, 2> Label2;
  QPushButton* cmdNext;
  QPushButton* Command1;  // "Finish", or "Close" after an install problem
  QPushButton* Command2;
  std::array<QIcon, 4> ImageList1;  // note, test heading, OK, failure
  CdControl* ACD1;  // the CD extraction control; tests may put another in its place

  // The date and time that the test log gives, in the locale's short formats.
  std::function<std::string()> LogStamp;

  // --- Handlers -----------------------------------------------------------------
  void cmdNext_Click();
  void Command1_Click();
  void Command2_Click();
  void cmdShowLog_Click();
  void cmdGogetenc_Click();
  void cmdGoFixit_Click();

  // --- Routines -----------------------------------------------------------------
  // The text before the first NUL character (all of it when there is none).
  std::string StringFromBuffer(const std::string& text) const;
  // Reads the Windows version from the registry, sets IsNT and logs it.
  bool CheckWindowsVersion();
  // Adds a line to the results list and to the log body.
  void AddLog(const std::string& text, int16_t level);
  // Writes the test log file from LogBody.
  void WriteLogFile();
  // The test sequence of the first "Next".
  void RunTests();
  void TestAspiDrivers();
  void DetectDrives();
  bool CheckIdeDriversNT();
  bool CheckIdeDrivers9x();
  bool DownloadEncoderZip();
  bool DownloadAspiZip();
  // Lists the archive and extracts into AppFolder the entries of the archive
  // folder `folder` whose file names are among `names` (both compared without
  // regard to case; empty names ask for nothing). True only when every name
  // asked for was extracted; otherwise none of them is put in AppFolder.
  bool UnzipSelectedFiles(const std::string& zipPath, const std::vector<std::string>& names,
                          const std::string& folder);
  // Asks for the restart after a repair, and restarts.
  void PromptRestart();
  // Hides and destroys the window (asking for the restart when a repair is
  // pending); the next frmTovrtest() builds it again.
  void unload();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  // Lets window messages run for one second of the monotonic clock, unless
  // the ending begins meanwhile: then it returns at once, false, and the
  // caller goes no further.
  bool pauseOneSecond();
  // The steps of the window's close, which ends the program.
  platform::Closing::Steps closingSteps();

  // TestAspiDrivers in parts.
  bool builtInCdLayer() const;
  void testDriversNT();
  void testDrivers9x();
  void testRegistryNT();
  void testRegistry9x();
  // The ExcludeMiniports value of `key`: logged, offered for clearing when
  // filled. Sets `present` and `filled` (filled and not cleared).
  void checkExcludeMiniports(const std::string& key, bool nt, bool& present, bool& filled);
  // The add question of a missing ExcludeMiniports; true when it was added.
  bool offerAddExcludeMiniports(bool nt);
  void adminWarningUnlessAdmin();

  // Fetches `address` into `target` on a worker thread, letting window
  // messages run meanwhile; a body whose sum does not match is told in a box.
  // The close box stops it.
  bool download(const std::string& address, const std::string& target, const std::string& sha256);
  // The work of a download button: busy_ while it lives.
  class Work;
  // Lists the archive and extracts the entries that UnzipSelectedFiles
  // selects into a private folder made for them in AppFolder: its path; ""
  // when not every name asked for was extracted (the folder is gone then).
  std::string unpackSelectedFiles(const std::string& zipPath, const std::vector<std::string>& names,
                                  const std::string& folder);
  // A driver file of the platform's set: the path where it belongs.
  std::string driverTarget(const std::string& name) const;
  // What has a driver's name where it belongs, matched without regard to
  // case as every name in the Windows folder is: its path; "" when nothing.
  std::string driverTaken(const std::string& name) const;
  // The driver files of the platform's set, as the archive names them.
  std::vector<std::string> aspiDriverNames() const;
  // Moves what has each driver's name aside into OLDASPI and the drivers of
  // the folder `unpacked` in, and writes their registry entries, telling
  // each failure in its box. True when every driver went in and the entries
  // were written. While it runs, a note in the suite's folder names what went
  // aside; once the ending has begun, it goes no further and puts back what
  // went aside (settleAspiInstall).
  bool installAspiDrivers(const std::vector<std::string>& names, const std::string& unpacked);
  // An install that did not finish (a kill, or an ending under way) left its
  // note: each old driver that went aside goes back where its place is empty,
  // and the note goes. The test that follows sees what is there, and offers
  // the install again where the drivers are not whole. How many went back;
  // -1 when there was no note.
  int settleAspiInstall();
  void openManualPage(const std::string& page);
  void restoreButtonsAfterDownload(QPushButton* other, bool otherStaysOff);

  std::unique_ptr<CdControl> ownControl_;
  // A test, a download, an extraction or its pause runs. A close asked for
  // meanwhile stops a download and closes the window once the work has
  // returned.
  bool busy_ = false;
  bool downloading_ = false;
  bool closeAsked_ = false;
  std::atomic<bool> stopDownload_{false};
  bool unloading_ = false;
  platform::Closing ending_{*this, closingSteps(), true};
};

// The window, built (hidden) and loaded on first use.
class frmTovrtest& frmTovrtest();
bool frmTovrtestLoaded();

}  // namespace tovrtest
