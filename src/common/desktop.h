// The suite on the desktop: a launcher on the desktop, and the "Rip" and
// "Encode" entries that file managers offer on audio CDs, CD tracks and WAV
// files. Both are freedesktop.org desktop entry files.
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
// after the file.
class CShellLink {
 public:
  // Forgets everything, the file name included.
  void Reset();
  // Reads a launcher file. False when it cannot be read or is no launcher.
  bool Load(const std::string& file);
  // Writes the launcher to `file`, executable by its owner, replacing the file
  // through a temporary one; then, with `release`, forgets everything. False
  // when there is no program or the file cannot be written.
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

// Writes the launcher `linkFile` that starts `target` in `workingFolder`. A
// file of that name that is not a launcher of `target` is the user's own and
// stays as it is. On failure shows "Create Shortcut Error" with `icon`, which
// names a path whose name is not UTF-8 (a launcher cannot hold it), and
// returns false.
bool CreateShortcut(const std::string& linkFile, const std::string& workingFolder,
                    const std::string& target, platform::Icon icon);

// Deletes the file when it exists; true when it existed.
bool DeleteFileIfExists(const std::string& path);

// The file of the suite's entry for `verb` on the file class `fileClass`, in
// $XDG_DATA_HOME/applications.
std::string ShellVerbFile(const std::string& fileClass, const std::string& verb);

// Adds the entry that offers `verb` ("Rip", "Encode") to start the main
// program on the files of `fileClass`: "cdafile" (CD tracks), "AudioCD"
// (audio CDs) or "soundrec" (WAV files), or a MIME type. With an extension
// ("cda", "wav") the entry covers the file type the desktop knows for it. An
// entry of the same name that the suite did not write is left alone. The
// entry never changes what opens such a file on a double-click: where no
// default is chosen, the application that opened it is written down as the
// default in the folder's mimeapps.list, and the entry records it. True when
// the suite's entry is in place; the folder's index of entries by file type
// (mimeinfo.cache) is then brought up to date. False for a program whose path
// is not UTF-8.
bool AddShellVerb(const std::string& fileClass, const std::string& extension,
                  const std::string& verb);

// Removes the entry that AddShellVerb wrote for `fileClass` and `verb`, and
// the default it wrote down, and nothing else, and updates the folder's
// index; the index and the folder go when nothing else is left in them. True
// when no such entry of the suite is left.
bool RemoveShellVerb(const std::string& fileClass, const std::string& verb);

// The suite's entries of a verb of the main program: "Rip" on CD tracks
// ("cdafile", extension "cda") and audio CDs ("AudioCD"), "Encode" on WAV
// files ("soundrec", extension "wav").
//
// Adds every entry of `verb`. True when all are in place; otherwise the
// entries this call added are removed again, and a box titled "Create Menu
// Item Error", with `icon`, names each entry file that could not be written
// (or the program's path, when it is not UTF-8).
bool AddSuiteVerb(const std::string& verb, platform::Icon icon);

// Removes every entry of `verb` that the suite wrote. True when none is left;
// otherwise, with a `boxIcon`, a box titled "Remove Menu Item Error" names
// each entry file that could not be removed.
bool RemoveSuiteVerb(const std::string& verb, std::optional<platform::Icon> boxIcon = std::nullopt);

}  // namespace corvane
