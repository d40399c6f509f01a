// Whole blocks to and from open files: each call goes on after interruptions
// and short transfers until the block is done, the file ends or an error
// stops it. Large blocks go in pieces of at most 1 GiB per system call.
// And the one way of opening a file: what the suite reads is opened only when
// it is a regular file, and what it writes, appends to or makes a folder for
// is reached through links and folders of the user's own only; no open ever
// waits for a writer, a reader or a device.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Writes all `count` bytes at the file's position; false when it takes no more.
bool writeAll(int fd, const void* data, size_t count);

// Writes all `count` bytes at `offset`, leaving the file's position alone.
bool writeAt(int fd, const void* data, size_t count, uint64_t offset);

// Reads `count` bytes from `offset`, leaving the file's position alone. The
// number of bytes read: fewer than `count` only at the end of the file or on
// an error.
size_t readAt(int fd, void* buffer, size_t count, uint64_t offset);

// Opens `path` (for reading, or with `access` O_RDWR for reading and writing)
// only when it is a regular file, and never waits for a writer to come (a
// FIFO) or for a device: every source and sound file is opened so. -1
// otherwise, with errno telling why (EINVAL for a file that is no regular
// file) and `fault` telling it in words. A file that is not there is ENOENT,
// told only when `missing`.
int openRegularFile(const std::string& path, std::string* fault = nullptr, bool missing = true,
                    int access = O_RDONLY);

// --- What the suite writes -------------------------------------------------
//
// Every file the suite writes, appends to or makes a folder for is reached in
// one way. A symbolic link at the name is followed only when it is the user's
// own (or root's): a link that another user put in a folder that both may
// write (a shared output folder) is never a way to a file of the user's, as
// the kernel's protected links have it in a sticky folder. The user's own
// links (an output folder on another disk, a play list kept elsewhere) are
// followed as ever. A folder gone into or made on the way is the user's own,
// a file opened is a regular file, and no open waits (a FIFO, a device). A
// name that another user holds is told as that:
// "<path> belongs to another user (<name>)". A failure gives errno (EACCES
// for another user's, EINVAL for what is no regular file) and, in `fault`, a
// text that names the entry and the reason.

// The path that writing `path` reaches: `path` itself, or, while the entry
// under the name is a link of the user's own, where it leads (a relative
// link read from the link's folder). Another user's link ends the chain: it
// is what has the name, never a way on. "" when the chain does not end or a
// link cannot be read.
std::string ownTarget(const std::string& path, std::string* fault = nullptr);

// Opens the file that writing `path` reaches (see ownTarget), with `flags`
// (O_WRONLY or O_RDWR, and O_APPEND, O_CREAT, O_EXCL, O_TRUNC as wanted;
// `mode` for a new file), only when it is a regular file of the user's own
// or, with O_CREAT, when nothing is there and it is made now. The open never
// follows a link at the name it opens and never waits; what it returns is a
// descriptor that blocks as usual, closed on exec. -1 otherwise: another
// user's link or file (EACCES), a folder (EISDIR), any other kind of file
// (EINVAL), nothing there without O_CREAT (ENOENT), or the system's reason.
int openOwnFile(const std::string& path, int flags, mode_t mode = 0666,
                std::string* fault = nullptr);

// Goes into the folder that `path` names, links of the user's own followed
// (see ownTarget), making it (with the bits of a new folder less the umask)
// when nothing is there; `made`, when given, tells whether it was made now.
// The folder must be the user's own. Its path, links followed; "" otherwise:
// another user's link or folder (EACCES), a file (ENOTDIR), or the system's
// reason.
std::string ownFolder(const std::string& path, std::string* fault = nullptr,
                      bool* made = nullptr);

// "<path> belongs to another user (<name>)": the text that tells that a name
// the suite would write is held by the user `owner`.
std::string othersEntryText(const std::string& path, uid_t owner);

// --- Folders worked in by their path ----------------------------------------
//
// A folder that the process goes on working in by its path, in a folder that
// others may write (an extra instance's own folder in a shared output
// folder), is held: its identity (device and inode) is kept, with the folder
// open, from the moment it was found the user's own. Another user may rename
// it and put a link or a folder of theirs under its name afterwards; every
// write, placing, rename and removal that reaches the folder by its path
// (openOwnFile, ownFolder, the temporaries and placings of atomic_file.h, the
// renames of fileops.h) looks first whether the name still names the held
// folder, and does nothing through any other.

// Holds the folder `path` when it is a folder of the user's own itself (not
// a link to one), in place of one held before under that name; false,
// holding nothing new, otherwise.
bool holdOwnFolder(const std::string& path);

// Why nothing may be written through `path`: "" when it lies in no held
// folder, or the held folder is still under its name; else, with errno
// (EACCES for another user's entry, ENOENT for none, ESTALE for another of
// the user's own), the text naming the folder and what is there now: another
// user's link or folder ("<path> belongs to another user (<name>)"), or
// "<path> is not the folder that was worked in any more".
std::string heldFolderFault(const std::string& path);

// Where the held folder that `path` lies in is now, by its own descriptor,
// whatever was done to its name; "" when `path` lies in no held folder or the
// folder is gone.
std::string heldFolderNow(const std::string& path);

// Lets go of every held folder.
void releaseHeldFolders();

}  // namespace platform
