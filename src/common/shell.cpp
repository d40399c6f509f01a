/*
 * Puts the suite's shell functions on top of the platform layer. Rename, move and delete pass
 * straight to the platform file operations. The open and save dialogs get their filter rewritten
 * by dialogFilter first. The special folders are worked out from the XDG user folders by
 * userFolder, and command lines start through platform::runCommandLine, with the "Shell error" box
 * when they cannot start. Folder paths handed back to callers go through RemoveBackslash; nothing
 * here keeps state between calls.
 */
#include "common/shell.h"

#include <cstdlib>

#include "common/helpers.h"
#include "platform/ending.h"
#include "platform/fileops.h"
#include "platform/launcher.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "platform/waits.h"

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
    // An empty part ends the list: "Text|*.txt||Wave|*.wav" gives "Text|*.txt", and "Text|*.txt|"
    // gives the same because the loop ends once start reaches the end.
    if (bar == start) break;
    if (!out.empty()) out += '|';
    out += filter.substr(start, bar - start);
    start = bar + 1;
  }
  return out;
}

// An XDG user folder, as bytes: $XDG_<NAME>_DIR when set, else what the
// desktop's user-dirs settings say (XDG_<NAME>_DIR="$HOME/Desktop" or an
// absolute path), else `fallback` in the home folder.
std::string userFolder(const std::string& envName, const std::string& fallback) {
  const char* set = std::getenv(envName.c_str());
  // A variable that is set but empty counts as unset.
  if (set && *set) return set;
  const std::string home = platform::HomeFolder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is used only when it is an absolute path; otherwise the file is looked for
  // under $HOME/.config.
  const std::string dirs =
      (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  const std::string key = envName + "=";
  std::string found;
  // A missing or unreadable user-dirs file reads as no bytes, so the fallback is used.
  const std::string bytes = platform::readFileBytes(dirs).value_or("");
  // Every matching line overwrites found, so the last valid line for the name wins.
  for (size_t start = 0, end; start < bytes.size(); start = end + 1) {
    end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line =
        platform::trimChars(std::string_view(bytes).substr(start, end - start), " \t\r");
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
      line = line.substr(1, line.size() - 2);
    // "$HOME/Docs" becomes the home folder followed by "/Docs"; a value that is neither
    // $HOME-based nor absolute is skipped and leaves found unchanged.
    if (line.starts_with("$HOME")) found = home + std::string(line.substr(5));
    else if (line.starts_with("/")) found = std::string(line);
  }
  // With nothing found, "Documents" under home "/home/u" gives "/home/u/Documents".
  return found.empty() ? home + "/" + fallback : found;
}

}  // namespace

void ShellRenameFile(const std::string& source, const std::string& target) {
  platform::renameFile(source, target);
}

bool ShellMoveFile(const std::string& source, const std::string& target, int* error) {
  return platform::moveFiles(source, target, error);
}

void ShellDeleteFile(const std::string& path) { platform::deleteFile(path); }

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
  // Any other folder number leaves path empty.
  if (folderId == kFolderPersonal)
    path = userFolder("XDG_DOCUMENTS_DIR", "Documents");
  else if (folderId == kFolderDesktopDirectory)
    path = userFolder("XDG_DESKTOP_DIR", "Desktop");
  return RemoveBackslash(path);
}

std::string BrowseForFolder(const std::string& startFolder, const std::string& title) {
  const std::string chosen =
      platform::prompter().folderDialog(title, RemoveBackslash(startFolder));
  // The folder dialog gives "" on cancel, and the start folder is then handed back untouched, not
  // trimmed.
  if (chosen.empty()) return startFolder;
  return RemoveBackslash(chosen);
}

const char kOpticalOutputWarning[] =
    "CD-ROM Cannot be used as a destination drive\r\n"
    "To send CD tracks to CDR use the CDR's program to go direct CD to CD\r\n"
    "To send MP3 tracks to CDR use the CDR's program to burn MP3 Data files";

void RunShell(const std::string& commandLine, [[maybe_unused]] bool focus) {
  if (!platform::runCommandLine(commandLine)) ShowShellError(commandLine);
  // Pending events run once whether or not the command started.
  platform::pumpMessages();
}

void ShowShellError(const std::string& commandLine) {
  // Once the program has begun to end nothing starts, and that is no error.
  if (platform::Ending::begun()) return;
  platform::prompter().messageBox("Shell error opening " + platform::shownPath(commandLine),
                                  "Shell error", platform::Icon::Critical, platform::Buttons::OK);
}

void OpenExplorer(const std::string& folder) { RunShell("Explorer " + folder, false); }

std::string HomePageAddress() { return CORVANE_HOME_PAGE; }

void OpenHomePage() { platform::openWebPage(HomePageAddress()); }

}  // namespace corvane
