// Starting programs and opening documents, folders and web pages. A child
// always gets an argument vector; no shell ever sees a command text.
//
// When $CORVANE_SESSION is "dry-run" (tests and CI), nothing reaches the
// desktop: opening a document, a folder or a page, and starting a desktop
// program that stands in for a Windows one, are only recorded in
// launchRecords(). A program started by its path still really starts.
//
// Once the program has begun to end (platform::Ending::begun()), nothing
// starts and nothing is recorded: each of these returns false, and tells
// nobody.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Splits a whole command line (program first) into words by the Windows
// rules: blanks and tabs separate words; double quotes group; 2n backslashes
// before a quote give n backslashes and the quote groups, 2n+1 give n and a
// literal quote; other backslashes are literal; within a quoted stretch, two
// quotes give a literal quote and end the stretch. The program word ends at
// the next blank, or when quoted at the next quote, with no backslash rules.
std::vector<std::string> splitCommandLine(const std::string& text);

// The same rules for a text of arguments only (such as encoder switches).
std::vector<std::string> splitArguments(const std::string& text);

// Starts `program` (a full path, or a name found on PATH) with `args`, without
// waiting for it. False when it cannot be started. `ended`, when given, runs
// once the program has ended, from the event loop of the application's thread.
bool startProgram(const std::string& program, const std::vector<std::string>& args,
                  std::function<void()> ended = {});

// Starts a desktop program (a file manager, a mixer, the print command): as
// startProgram, but only recorded in a dry run.
bool startDesktopProgram(const std::string& program, const std::vector<std::string>& args);

// Opens an existing file or folder with the desktop's default handler
// (xdg-open). False when the path does not exist or the handler cannot start.
bool openDocument(const std::string& path);

// Opens a web address (with a scheme, such as "https://...") in the default
// browser. False when the address is not one or the browser cannot start.
bool openWebPage(const std::string& address);

// Starts a command line as Windows did: the program word goes through
// ProgramPath (a trailing ".exe" dropped), the other words are its arguments.
// The Windows programs the suite names get their desktop counterparts:
//   "Explorer <folder>"      opens the folder in the file manager,
//   "Notepad.exe <file>"     opens the file in the desktop's handler for it,
//   "Notepad.exe /p<file>"   prints the file as printFile does, where lp
//                            exists (its later failure goes untold here),
//   "Sndvol32.exe [/r]"      starts pavucontrol (its input devices for /r),
//                            where that is installed.
// For Explorer and Notepad the rest of the line after the program word is
// the path, blanks included, as those programs read it. False when nothing
// could be started.
bool runCommandLine(const std::string& commandLine);

// Prints a text file with lp without waiting for it: lp may take its time (a
// slow print server), and the caller's window goes on meanwhile. False at
// once when there is no lp or `path` is no regular file. Otherwise `done`
// runs exactly once, from the event loop, when lp has ended: true when it
// took the file (exit status 0), false when it could not (no default
// printer, or it could not start). In a dry run lp is only recorded, and
// `done` gets true.
bool printFile(const std::string& path, std::function<void(bool printed)> done);

// What a dry run would have opened or started, oldest first. `kind` is
// "document", "page" or "program"; `argv` holds the path or address, or the
// program followed by its arguments.
struct LaunchRecord {
  std::string kind;
  std::vector<std::string> argv;
  bool operator==(const LaunchRecord&) const = default;
};
std::vector<LaunchRecord>& launchRecords();

}  // namespace platform
