// Where the suite finds its folders, its programs and its shipped files.
#pragma once

#include <string>

namespace platform {

// The folder in which the suite keeps everything it writes, ending with "/".
// $CORVANE_HOME when set, else DataHome() + "/corvane/" (created on first use,
// as MakeFolders makes it).
std::string AppFolder();

// The stand-in for the Windows folder, ending with "/": $CORVANE_WINDOWS when
// set, else AppFolder() + "windows/". Holds cdplayer.ini, the registry hives and
// the system folders.
std::string WindowsFolder();

// Makes `folder` and whatever folders above it are missing. The settings
// folder (AppFolder) and the Windows folder, when this makes them, are the
// user's own alone (mode 700): nothing in them is for other users, and so
// none can open them to hold the lock of their files (see FileLock). False
// when `folder` is not a folder afterwards.
bool MakeFolders(const std::string& folder);

// True when `path` is a regular file (after links) that this process may run.
bool IsExecutableFile(const std::string& path);

// The full path of one of the suite's programs or of an encoder: a trailing
// ".exe" is dropped, then AppFolder, the running executable's folder and PATH
// are searched. Empty when it is nowhere.
std::string ProgramPath(const std::string& name);

// A shipped data file: the user's own copy in AppFolder first, then the
// install's share/corvane/, then the build tree's resources/. Empty when none.
std::string ShippedFile(const std::string& name);

// The entry of `folder` whose name equals `name` without regard to case, as a
// full path; folder + name when there is none. Used for names inside the
// Windows folder, which Windows matched without regard to case.
std::string FindNoCase(const std::string& folder, const std::string& name);

// The user's home folder ($HOME), without a trailing "/".
std::string HomeFolder();

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// HomeFolder() + "/.local/share"; without a trailing "/".
std::string DataHome();

// The folder of the running executable, ending with "/".
std::string ExecutableFolder();

}  // namespace platform
