// The shell services every window of the suite shares: file operations with
// fixed behaviour, the open and save dialogs, special folders, the folder
// browser, and starting programs, folders and the home page.
#pragma once

#include <string>

namespace corvane {

// Renames (or moves) one file; missing folders of the new path are created,
// and a taken new path makes the file take a collision name ("name (2).ext").
// Reports nothing: a caller that needs to know looks for the file afterwards.
void ShellRenameFile(const std::string& source, const std::string& target);

// Moves the file or files `source` names (its last part may hold "*" and "?";
// "*.*" is every file) into the folder `target`, or to the path `target`
// for one file; same folder creation and collision naming; shows nothing.
// True when every file moved; else `error`, when given, tells why (an errno
// value).
bool ShellMoveFile(const std::string& source, const std::string& target, int* error = nullptr);

// Deletes the one file or link at `path` (never a folder), for good, silently. The path is a
// name, never a pattern: when nothing is there, nothing is deleted.
void ShellDeleteFile(const std::string& path);

// The save dialog. `filter` is "description|pattern|description|pattern",
// with or without a closing "|"; an empty part ends the list. Returns the
// path chosen, exactly as typed (no extension is added), or "" on cancel.
std::string ShowSaveDialog(const std::string& filter, const std::string& title,
                           const std::string& initialFolder, const std::string& defaultName);

// The open dialog for one existing file, with the same filter rules.
std::string ShowOpenDialog(const std::string& filter, const std::string& title,
                           const std::string& initialFolder);

// Windows shell folder numbers the suite asks for.
constexpr int kFolderPersonal = 5;           // the user's documents folder
constexpr int kFolderDesktopDirectory = 16;  // the desktop folder

// The folder's path without a trailing "/", or "" for a number it does not know.
std::string GetSpecialFolderPath(int folderId);

// Lets the user pick a folder, starting at `startFolder` (one trailing "/" is
// dropped for the dialog). Returns the folder chosen, without a trailing "/"
// (except "/"), or, when the user cancels, `startFolder` exactly as passed.
std::string BrowseForFolder(const std::string& startFolder, const std::string& title);

// The warning shown when a folder chosen for the output lies on a CD.
extern const char kOpticalOutputWarning[];

// Starts a command line (split by the Windows rules, never through a shell;
// see platform::runCommandLine) without waiting, then lets pending events
// run once. When it cannot start, shows the "Shell error" box. The focus
// flag is kept for the callers' sake: the window manager gives a new window
// the focus.
void RunShell(const std::string& commandLine, bool focus);

// The "Shell error" box that says a command line could not be started.
void ShowShellError(const std::string& commandLine);

// Opens the folder in the desktop's file manager ("Explorer <folder>").
void OpenExplorer(const std::string& folder);

// The maker's home page address, a setting of the build.
std::string HomePageAddress();

// Opens the maker's home page in the default browser; the outcome is ignored.
void OpenHomePage();

}  // namespace corvane
