// The suite on the desktop: a launcher on the desktop, and the "Rip" and
// "Encode" items that file managers offer on the right-click menu of audio
// CDs, CD tracks and WAV files.
//
// The launcher is a freedesktop.org desktop entry file. The menu items are the
// file managers' own context-menu actions, which no desktop ever takes as
// what opens a file on a double-click: a Dolphin service menu and a Nemo
// action for each file class of a verb, and a Nautilus script for each verb,
// in a folder of the suite's own among the user's scripts (a submenu, so
// that no script of the user's can share its name). Folders made for them
// carry the suite's mark, and only such folders go with them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/prompter.h"

namespace corvane {

// The desktop launcher's file name.
constexpr const char* kShortcutFileName = "Corvane.desktop";

// Quotes `args` for the Exec key of a desktop entry file: every argument in
// double quotes with '"', '`', '$' and '\' escaped, '%' doubled, and the
// string escapes of the file format applied. `fieldCode` ("%f"), when given,
// follows unquoted. A program whose path holds a '%' is started through
// /bin/sh, since desktops look for the program before the "%%" become "%".
std::string DesktopExec(const std::vector<std::string>& args, const std::string& fieldCode = {});

// The arguments of an Exec value as DesktopExec wrote them (field codes and
// the start through /bin/sh are left out).
std::vector<std::string> ParseDesktopExec(const std::string& exec);

// A launcher file: the program it starts and the folder it starts in. It keeps
// what it loaded of a file and writes a launcher of type Application named
// after the file, marked as the suite's.
class CShellLink {
 public:
  // Forgets everything, the file name included.
  void Reset();
  // Reads a launcher file. False when it cannot be read or is no launcher.
  bool Load(const std::string& file);
  // Writes the launcher to `file`, executable by its owner, replacing the file
  // through a temporary one; then, with `release`, forgets everything. False
  // when there is no program, a path a launcher cannot hold (one that is not
  // UTF-8 or holds a line break), or the file cannot be written.
  bool Save(const std::string& file, bool release);

  // The file last loaded or saved.
  const std::string& FileName() const { return fileName_; }

  std::string Path() const { return path_; }
  void Path(const std::string& target) { path_ = target; }
  std::string WorkingDirectory() const { return workingDirectory_; }
  void WorkingDirectory(const std::string& folder) { workingDirectory_ = folder; }

 private:
  std::string fileName_;
  std::string path_;
  std::string workingDirectory_;
};

// True when `file` is a launcher that starts the program `program`.
bool IsLauncherOf(const std::string& file, const std::string& program);

// True when `file` is the suite's own launcher: one that carries the suite's
// mark, wherever its program is, or (as older versions wrote it, without the
// mark) one that starts `program`.
bool IsSuiteLauncher(const std::string& file, const std::string& program);

// Writes the launcher `linkFile` that starts `target` in `workingFolder`. A
// file of that name that is not the suite's launcher is the user's own and
// stays as it is. On failure shows "Create Shortcut Error" with `icon`, which
// names a path that a launcher cannot hold, and returns false.
bool CreateShortcut(const std::string& linkFile, const std::string& workingFolder,
                    const std::string& target, platform::Icon icon);

// Deletes the file when it exists; true when it existed.
bool DeleteFileIfExists(const std::string& path);

// The files of the suite's menu item for `verb` on the file class
// `fileClass`: its Dolphin service menu and its Nemo action, in the user's
// data folder.
std::vector<std::string> ShellVerbFiles(const std::string& fileClass, const std::string& verb);

// The suite's folder among the user's Nautilus scripts, which Nautilus shows
// as the submenu "Corvane" of its "Scripts" menu.
std::string NautilusScriptFolder();

// The suite's Nautilus script of `verb` in that folder, which Nautilus offers
// on every file.
std::string NautilusScriptFile(const std::string& verb);

// Adds the menu item that offers `verb` ("Rip", "Encode") to start the main
// program on the files of `fileClass`: "cdafile" (CD tracks), "AudioCD"
// (audio CDs) or "soundrec" (WAV files), or a MIME type. With an extension
// ("cda", "wav") the item covers the file type the desktop knows for it. A
// file of an item's name that the suite did not write is left alone. An
// entry that an older version wrote in the applications folder goes once the
// item is in place. True when every file of the item is in place; otherwise
// the files this call added are taken away again and, given `unwritten`,
// the files that could not be written are added to it. False as well for a
// program whose path a menu item cannot hold.
bool AddShellVerb(const std::string& fileClass, const std::string& extension,
                  const std::string& verb, std::vector<std::string>* unwritten = nullptr);

// Removes the files that AddShellVerb wrote for `fileClass` and `verb`, and
// an older version's entry with the default it wrote down, and nothing else;
// folders that the suite made for them go too once empty. True when nothing of
// the suite's item is left; otherwise, given `left`, the files still there
// are added to it.
bool RemoveShellVerb(const std::string& fileClass, const std::string& verb,
                     std::vector<std::string>* left = nullptr);

// The suite's menu items of a verb of the main program: "Rip" on CD tracks
// ("cdafile", extension "cda") and audio CDs ("AudioCD"), "Encode" on WAV
// files ("soundrec", extension "wav"), each with the verb's Nautilus script.
//
// Adds every item of `verb` (and removes the script an older version put
// among the user's own scripts). True when all are in place; otherwise what this
// call added is removed again, and a box titled "Create Menu Item Error",
// with `icon`, names each file that could not be written (or the program's
// path, when a menu item cannot hold it).
bool AddSuiteVerb(const std::string& verb, platform::Icon icon);

// Removes every item of `verb` that the suite wrote, wherever a version of it
// put its script. True when none is left;
// otherwise, with a `boxIcon`, a box titled "Remove Menu Item Error" names
// each file that could not be removed.
bool RemoveSuiteVerb(const std::string& verb, std::optional<platform::Icon> boxIcon = std::nullopt);

}  // namespace corvane
