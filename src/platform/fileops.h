// File operations with the meanings the suite's Windows shell calls had:
// missing folders of a target are created without a question (and removed
// again when nothing could be put in them), a name already taken at the
// target makes the moved or copied entry take a new name ("name (2).ext"), so
// both survive, and a delete is silent and permanent, and takes one file.
//
// The last component of a source may hold the wild cards "*" and "?", matched
// without regard to case; "*.*" matches every name, also names without a dot.
// A source that exists under its literal name is taken literally, so a file
// whose name holds "?" or "*" never drags others with it.
//
// Every operation refuses (does nothing and returns false) an empty or relative
// source or target, and any wild card or recursive operation on "/", on the
// home folder or on a folder that holds the home folder.
#pragma once

#include <string>

#include "platform/atomic_file.h"

namespace platform {

// Gives one file or folder the new path `target` (which may lie in another
// folder, even on another file system), or its collision name when `target` is
// taken: the first name that `next` gives that is free, or (without `next`,
// or once it gives "") "name (2).ext", "name (3).ext" ... A name is taken or
// free at the moment of the rename itself: nothing is ever replaced. True
// when it now has a new path; `used`, when given, then receives that path.
// False otherwise; `error`, when given, then receives the system's reason
// (an errno value, such as ENAMETOOLONG for a name too long).
bool renameFile(const std::string& source, const std::string& target,
                std::string* used = nullptr, int* error = nullptr, const NextName& next = {});

// Moves the entries `source` names into `target` when that is an existing
// folder, ends with "/" or the source holds wild cards (the folder is created
// when missing); otherwise `target` is the new path of the one entry. Folders
// move with their contents. True when every entry moved; false when none
// matched or one failed, with `error`, when given, telling why (an errno
// value).
bool moveFiles(const std::string& source, const std::string& target, int* error = nullptr);

// The same as moveFiles, but the sources stay where they are.
bool copyFiles(const std::string& source, const std::string& target);

// Flushes the bytes of the file at `path` to disk; false when it cannot.
bool syncFile(const std::string& path);

// Deletes the one regular file or link at `path`, for good: never a folder
// (nor what it holds) or any other kind of file, and a link goes, not what it
// leads to. The path is a name, never a pattern: "Who?.wav" that is gone
// deletes nothing, whatever "Whox.wav" or "Who1.wav" lie beside it. True when
// the entry was there and is gone; false when there was none or it could not
// be deleted. `error`, when given, then receives the reason (an errno value:
// ENOENT when there was none, EISDIR for a folder, EPERM when the path is
// refused or names another kind of file).
bool deleteFile(const std::string& path, int* error = nullptr);

}  // namespace platform
