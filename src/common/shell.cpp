#include "common/shell.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdlib>

#include "common/helpers.h"
#include "platform/fileops.h"
#include "platform/launcher.h"
#include "platform/prompter.h"

namespace corvane {
namespace {

// The filter in the dialog's form: the parts up to the first empty one (the
// end of the list; a closing "|" gives just that), joined by "|".
std::string dialogFilter(const std::string& filter) {
  std::string out;
  size_t start = 0;
  while (start < filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    if (bar == start) break;
    if (!out.empty()) out += '|';
    out += filter.substr(start, bar - start);
    start = bar + 1;
  }
  return out;
}

// An XDG user folder: $XDG_<NAME>_DIR when set, else what the desktop's
// user-dirs settings say.
std::string userFolder(const char* envName, QStandardPaths::StandardLocation location) {
  const char* set = std::getenv(envName);
  if (set && *set) return set;
  return QStandardPaths::writableLocation(location).toStdString();
}

}  // namespace

void ShellRenameFile(const std::string& source, const std::string& target) {
  platform::renameFile(source, target);
}

void ShellMoveFile(const std::string& source, const std::string& target) {
  platform::moveFiles(source, target);
}

void ShellDeleteFile(const std::string& path) { platform::deleteFiles(path); }

std::string ShowSaveDialog(const std::string& filter, const std::string& title,
                           const std::string& initialFolder, const std::string& defaultName) {
  return platform::prompter().saveFileDialog(title, dialogFilter(filter), initialFolder,
                                             defaultName);
}

std::string ShowOpenDialog(const std::string& filter, const std::string& title,
                           const std::string& initialFolder) {
  return platform::prompter().openFileDialog(title, dialogFilter(filter), initialFolder);
}

std::string GetSpecialFolderPath(int folderId) {
  std::string path;
  if (folderId == kFolderPersonal)
    path = userFolder("XDG_DOCUMENTS_DIR", QStandardPaths::DocumentsLocation);
  else if (folderId == kFolderDesktopDirectory)
    path = userFolder("XDG_DESKTOP_DIR", QStandardPaths::DesktopLocation);
  return RemoveBackslash(path);
}

std::string BrowseForFolder(const std::string& startFolder, const std::string& title) {
  const std::string chosen =
      platform::prompter().folderDialog(title, RemoveBackslash(startFolder));
  if (chosen.empty()) return startFolder;
  return RemoveBackslash(chosen);
}

const char kOpticalOutputWarning[] =
    "CD-ROM Cannot be used as a destination drive\r\n"
    "To send CD tracks to CDR use the CDR's program to go direct CD to CD\r\n"
    "To send MP3 tracks to CDR use the CDR's program to burn MP3 Data files";

void RunShell(const std::string& commandLine, [[maybe_unused]] bool focus) {
  if (!platform::runCommandLine(commandLine))
    platform::prompter().messageBox("Shell error opening " + commandLine, "Shell error",
                                    platform::Icon::Critical, platform::Buttons::OK);
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void OpenExplorer(const std::string& folder) { RunShell("Explorer " + folder, false); }

std::string HomePageAddress() { return CORVANE_HOME_PAGE; }

void OpenHomePage() { platform::openWebPage(HomePageAddress()); }

}  // namespace corvane
