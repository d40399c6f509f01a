// The two downloads of the last page: the LAME encoder and the ASPI drivers,
// each fetched from the address its settings give, checked against its
// SHA-256 sum, unpacked and put in place.

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "common/helpers.h"
#include "common/settings.h"
#include "common/shell.h"
#include "platform/admin.h"
#include "platform/atomic_file.h"
#include "platform/ending.h"
#include "platform/fileops.h"
#include "platform/launcher.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "platform/unzip.h"
#include "platform/waits.h"
#include "tester/aspi_layer.h"
#include "tester/frmTovrtest.h"
#include "tester/install_note.h"
#include "tester/texts.h"
#include "tester/unzip_wrapper.h"

namespace tovrtest {

using platform::pumpMessages;
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

constexpr char kEncoderZip[] = "enc_mp3.zip";
constexpr char kAspiZip[] = "forceASPI17.zip";
// The folder of the suite's folder that holds the drivers an install put aside.
constexpr char kOldDriversFolder[] = "OLDASPI/";
// The note of an ASPI driver install under way.
constexpr char kAspiInstallNote[] = "aspi_install.note";

// The hourglass pointer while it lives, unless released earlier.
class BusyPointer {
 public:
  BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyPointer() { release(); }
  void release() {
    if (on_) QApplication::restoreOverrideCursor();
    on_ = false;
  }

 private:
  bool on_ = true;
};

const std::string kFirewallNote =
    "FIREWALL NOTE: if you have a Firewall program you may need to allow this program, named "
    "TOVRTEST, access to the Internet.";

// Moves every entry of the folder `from` into the folder `to` (ending with
// "/") as one: each under its own name, never in the place of a file there;
// when one cannot be moved, those already moved go back, and none is in `to`.
// True when all are in.
bool moveAllIn(const std::string& from, const std::string& to) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(from, ec))
    names.push_back(entry.path().filename().string());
  if (ec) return false;
  const std::string back = corvane::AddBackslash(from);
  for (size_t moved = 0; moved < names.size(); ++moved) {
    if (platform::renameWithoutReplacing(back + names[moved], to + names[moved]) == 0) continue;
    while (moved-- > 0) platform::renameWithoutReplacing(to + names[moved], back + names[moved]);
    return false;
  }
  return true;
}

}  // namespace

class frmTovrtest::Work {
 public:
  explicit Work(frmTovrtest& window) : window_(window) { window_.busy_ = true; }
  ~Work() { window_.busy_ = false; }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

 private:
  frmTovrtest& window_;
};

bool frmTovrtest::download(const std::string& address, const std::string& target,
                           const std::string& sha256) {
  platform::DownloadResult result;
  stopDownload_ = false;
  downloading_ = true;
  QEventLoop wait;
  std::thread worker([&] {
    result = platform::DownloadFile(address, target, sha256, &stopDownload_);
    QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
  });
  wait.exec();
  worker.join();
  downloading_ = false;
  if (result.outcome == platform::DownloadOutcome::ChecksumMismatch)
    box("The downloaded file did not match its SHA-256 checksum and was deleted.", kProgramTitle,
        Icon::Exclamation);
  return result.outcome == platform::DownloadOutcome::Saved;
}

bool frmTovrtest::DownloadEncoderZip() {
  return download(corvane::ReadIniValue("tester", "encoder_zip_url", SettingsFile),
                  AppFolder + kEncoderZip,
                  corvane::ReadIniValue("tester", "encoder_zip_sha256", SettingsFile));
}

bool frmTovrtest::DownloadAspiZip() {
  return download(corvane::ReadIniValue("tester", "aspi_zip_url", SettingsFile),
                  AppFolder + kAspiZip,
                  corvane::ReadIniValue("tester", "aspi_zip_sha256", SettingsFile));
}

std::string frmTovrtest::unpackSelectedFiles(const std::string& zipPath,
                                             const std::vector<std::string>& names,
                                             const std::string& folder) {
  m_cUnzip->setZipFile(zipPath);
  m_cUnzip->Directory();
  if (m_cUnzip->FileCount() < 2) return {};
  std::vector<bool> found(names.size(), false);
  for (int32_t i = 1; i <= m_cUnzip->FileCount(); ++i) {
    bool selected = false;
    if (platform::equalsNoCase(m_cUnzip->FileDirectory(i), folder)) {
      for (size_t n = 0; n < names.size(); ++n) {
        if (names[n].empty() || !platform::equalsNoCase(m_cUnzip->Filename(i), names[n])) continue;
        selected = true;
        found[n] = true;
      }
    }
    m_cUnzip->setFileSelected(i, selected);
  }
  // An archive that lacks a file asked for installs none of them.
  for (size_t n = 0; n < names.size(); ++n)
    if (!names[n].empty() && !found[n]) return {};
  if (AppFolder.empty()) return {};
  // The entries go to a folder of this process's own: an archive refused on
  // the way (an entry that is a link, or cannot be read) leaves nothing
  // behind, and should the tester be killed before they are put in place,
  // the sweep of its next start removes the folder with them.
  const std::string unpacked = platform::makeScratchFolder(AppFolder);
  if (unpacked.empty()) return {};
  m_cUnzip->setUnzipFolder(unpacked);
  if (m_cUnzip->Unzip() == platform::kUnzipOk) return unpacked;
  platform::removeScratchFolder(unpacked);
  return {};
}

bool frmTovrtest::UnzipSelectedFiles(const std::string& zipPath,
                                     const std::vector<std::string>& names,
                                     const std::string& folder) {
  // Into the suite's folder only once every entry was written.
  const std::string unpacked = unpackSelectedFiles(zipPath, names, folder);
  if (unpacked.empty()) return false;
  const bool whole = moveAllIn(unpacked, AppFolder);
  platform::removeScratchFolder(unpacked);
  return whole;
}

void frmTovrtest::openManualPage(const std::string& page) {
  const std::string path = platform::ShippedFile(page);
  if (!path.empty()) platform::openDocument(path);
}

void frmTovrtest::cmdGogetenc_Click() {
  const auto refused = [this] {
    box("LAME exe collection cancelled, the page shown next will give you a link to get LAME exe "
        "manually.",
        kProgramTitle, Icon::None);
    openManualPage("enclink.htm");
  };
  const auto usable = [this] {
    Command1->setEnabled(true);
    if (!AspiDone) cmdGoFixit->setEnabled(true);
  };
  // Without an address there is nothing to fetch: the manual page at once.
  if (corvane::ReadIniValue("tester", "encoder_zip_url", SettingsFile).empty()) {
    refused();
    return;
  }
  if (box(joinLines({"Program will now connect to the Internet to get the LAME encoder and "
                     "install it.",
                     "",
                     "Press OK to continue and wait for a minute till lame.exe is downloaded and "
                     "installed.",
                     "", kFirewallNote}),
          "Get LAME Encoder", Icon::Information, Buttons::OKCancel) != Answer::OK) {
    refused();
    return;
  }
  Work work(*this);
  cmdGogetenc->setEnabled(false);
  Command1->setEnabled(false);
  cmdGoFixit->setEnabled(false);
  BusyPointer pointer;
  if (!DownloadEncoderZip()) {
    pointer.release();
    usable();
    if (!closeAsked_) refused();
    return;
  }
  pumpMessages();
  // The archive's root holds the encoder as "lame.exe" or "lame"; it becomes
  // the program "lame" of the suite's folder.
  const std::string zip = AppFolder + kEncoderZip;
  const bool fromExe = UnzipSelectedFiles(zip, {"lame.exe"}, "");
  bool installed = fromExe || UnzipSelectedFiles(zip, {"lame"}, "");
  if (installed) {
    const std::string lame = AppFolder + "lame";
    const std::string got = platform::FindNoCase(AppFolder, fromExe ? "lame.exe" : "lame");
    installed = (got == lame || std::rename(got.c_str(), lame.c_str()) == 0) &&
                ::chmod(lame.c_str(), 0755) == 0;
  }
  if (!installed) {
    pointer.release();
    usable();
    box("Error unzipping file, go to Corvane program folder and unzip manually to get lame.exe to "
        "the same folder.",
        kProgramTitle, Icon::None);
    return;
  }
  pumpMessages();
  if (!pauseOneSecond()) return;
  corvane::ShellDeleteFile(zip);
  pointer.release();
  box("Lame.exe is installed for Corvane to use.", "LAME Encoder found", Icon::Information);
  LamePresent = true;
  usable();
}

std::string frmTovrtest::driverTarget(const std::string& name) const {
  const auto in = [&name](const std::string& folder, const std::string& sub) {
    const std::string where = sub.empty() ? corvane::RemoveBackslash(folder)
                                          : platform::FindNoCase(folder, sub);
    return where + "/" + name;
  };
  if (IsNT) {
    if (platform::equalsNoCase(name, "Aspi32.sys")) return in(SystemFolder, "drivers");
    if (platform::equalsNoCase(name, "Wnaspi32.dll")) return in(SystemFolder, "");
    return in(WindowsFolder, "system");
  }
  if (platform::equalsNoCase(name, "Apix.vxd")) return in(SystemFolder, "iosubsys");
  return in(SystemFolder, "");
}

std::string frmTovrtest::driverTaken(const std::string& name) const {
  const std::string target = driverTarget(name);
  const std::string found = platform::FindNoCase(target.substr(0, target.rfind('/')), name);
  // Whatever has the name is there, a link that leads nowhere too.
  struct stat entry {};
  return ::lstat(found.c_str(), &entry) == 0 ? found : std::string();
}

std::vector<std::string> frmTovrtest::aspiDriverNames() const {
  return IsNT ? std::vector<std::string>{"Aspi32.sys", "Wowpost.exe", "Winaspi.dll", "Wnaspi32.dll"}
              : std::vector<std::string>{"Apix.vxd", "Aspienum.vxd", "Winaspi.dll", "Wnaspi32.dll"};
}

int frmTovrtest::settleAspiInstall() {
  const std::string note = AppFolder + kAspiInstallNote;
  struct stat entry {};
  if (::lstat(note.c_str(), &entry) != 0) return -1;
  // Only a plain name inside OLDASPI goes back, under a name of its driver
  // in that driver's folder, and only where the driver's place is empty.
  int back = 0;
  const auto bytes = platform::readFileBytes(note);
  for (const AsideDriver& d : readInstallNote(bytes ? *bytes : "", aspiDriverNames())) {
    const std::string old = AppFolder + kOldDriversFolder + d.aside;
    if (::lstat(old.c_str(), &entry) != 0 || S_ISDIR(entry.st_mode) || !driverTaken(d.name).empty())
      continue;
    const std::string target = driverTarget(d.name);
    if (corvane::ShellMoveFile(old, target.substr(0, target.rfind('/') + 1) + d.was)) ++back;
  }
  platform::deleteFile(note);
  return back;
}

bool frmTovrtest::installAspiDrivers(const std::vector<std::string>& names,
                                     const std::string& unpacked) {
  // Each move that fails is named in one box, with the system's reason; the
  // install goes on without it.
  std::vector<std::string> unmoved;
  const auto move = [&unmoved](const std::string& from, const std::string& shown,
                               const std::string& to, int error) {
    if (error == 0 && corvane::ShellMoveFile(from, to, &error)) return;
    unmoved.push_back(shown + " to " + platform::shownPath(to) + ": " +
                      std::generic_category().message(error));
  };
  // The names in OLDASPI of what goes aside are chosen first, and the note
  // that names them is written before the first file goes: a tester killed
  // on the way leaves what the next start needs to put them back.
  const std::string oldFolder = AppFolder + kOldDriversFolder;
  std::vector<std::pair<std::string, std::string>> aside;  // what goes aside, and where
  std::vector<AsideDriver> noted;
  for (const std::string& name : names) {
    const std::string old = driverTaken(name);
    if (old.empty()) continue;
    const std::filesystem::path plain(name);
    for (int n = 1;; ++n) {
      const std::string chosen =
          n == 1 ? name
                 : plain.stem().string() + " (" + std::to_string(n) + ")" +
                       plain.extension().string();
      struct stat entry {};
      const bool taken = ::lstat((oldFolder + chosen).c_str(), &entry) == 0 ||
                         std::any_of(aside.begin(), aside.end(), [&](const auto& a) {
                           return platform::equalsNoCase(a.second, oldFolder + chosen);
                         });
      if (taken) continue;
      aside.emplace_back(old, oldFolder + chosen);
      noted.push_back({name, chosen, old.substr(old.rfind('/') + 1)});
      break;
    }
  }
  const std::string note = AppFolder + kAspiInstallNote;
  if (!platform::writeFileAtomic(note, installNoteText(noted))) {
    box("Cannot write " + platform::shownPath(note) + ", ASPI driver install failed",
        "ASPI driver install", Icon::Critical);
    return false;
  }
  for (const auto& [old, to] : aside) move(old, platform::shownPath(old), to, 0);
  // Once the ending has begun, what went aside goes back and nothing more is
  // written.
  const auto ending = [this] {
    if (!platform::Ending::begun()) return false;
    settleAspiInstall();
    return true;
  };
  if (!pauseOneSecond()) {
    settleAspiInstall();
    return false;
  }
  for (const std::string& name : names) {
    // A driver goes in only under its own name: never beside a file of that
    // name in another case, which stands for the same file there.
    const std::string taken = driverTaken(name);
    move(platform::FindNoCase(unpacked, name), name, taken.empty() ? driverTarget(name) : taken,
         taken.empty() ? 0 : EEXIST);
  }
  pumpMessages();
  if (ending()) return false;
  if (!unmoved.empty()) {
    std::string text = "Cannot move ASPI driver files, ASPI driver install failed\r\n";
    for (const std::string& line : unmoved) text += "\r\n" + line;
    box(text, "ASPI driver install", Icon::Critical);
    if (ending()) return false;
  }
  const bool registered = IsNT ? InstallAspiRegistryNT() : InstallAspiRegistry9x();
  // The install has done what it could: the drivers stay as they are now.
  platform::deleteFile(note);
  FixPending = true;
  if (!registered)
    box("Cannot add ASPI driver registry settings, ASPI driver install failed",
        "ASPI driver install", Icon::Critical);
  if (!pauseOneSecond()) return false;
  corvane::ShellDeleteFile(AppFolder + kAspiZip);
  pumpMessages();
  return unmoved.empty() && registered;
}

void frmTovrtest::cmdGoFixit_Click() {
  const auto refused = [this] {
    box("ASPI driver collection canceled, the page shown next will give you a link to get ASPI "
        "drivers manually.",
        kProgramTitle, Icon::None);
    openManualPage("aspilink.htm");
  };
  const auto usable = [this] {
    Command1->setEnabled(true);
    if (!LamePresent) cmdGogetenc->setEnabled(true);
  };
  if (corvane::ReadIniValue("tester", "aspi_zip_url", SettingsFile).empty()) {
    refused();
    return;
  }
  if (box(joinLines({"Program will now connect to the Internet to get the ASPI drivers and "
                     "install them.",
                     "",
                     "Press OK to continue and wait for a minute while the files download and "
                     "install.",
                     "", kFirewallNote}),
          "Get ASPI drivers", Icon::Information, Buttons::OKCancel) != Answer::OK) {
    refused();
    return;
  }
  if (IsNT && !platform::IsAdmin()) {
    box(joinLines({"You are not logged into this computer as Administrator (Original user with "
                   "full access)",
                   "",
                   "You may need to be logged as Admin or you may not have rights to fix ASPI "
                   "drivers.",
                   "It ASPI fix fails than log in as Admin and try installer again."}),
        kProgramTitle, Icon::Exclamation);
    pumpMessages();
  }
  Work work(*this);
  BusyPointer pointer;
  cmdGogetenc->setEnabled(false);
  Command1->setEnabled(false);
  cmdGoFixit->setEnabled(false);
  if (!DownloadAspiZip()) {
    pointer.release();
    usable();
    if (!closeAsked_) refused();
    return;
  }
  pumpMessages();
  const std::vector<std::string> names = aspiDriverNames();
  // The drivers are put in place from the folder they were unpacked into.
  const std::string unpacked =
      unpackSelectedFiles(AppFolder + kAspiZip, names, IsNT ? "WinNT" : "Win9x");
  if (unpacked.empty()) {
    pointer.release();
    usable();
    box("Cannot open forceASPI17.zip, ASPI driver install failed", "ASPI driver install",
        Icon::Critical);
    return;
  }
  const bool installed = installAspiDrivers(names, unpacked);
  platform::removeScratchFolder(unpacked);
  usable();
  pointer.release();
  // Success is told only when it was one: an install that failed in part has
  // told what failed.
  if (installed)
    box("ASPI drivers are installed, Press OK to continue", "ASPI driver install",
        Icon::Information);
}

}  // namespace tovrtest
