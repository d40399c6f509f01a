// Replacing a file whole: the new bytes go to a temporary file beside the
// target, which is flushed to disk and only then renamed over the target, so
// that neither a crash nor a full disk ever leaves half a file under the
// target's name. A symbolic link of the user's own is followed, never
// replaced: the file it leads to is the target; what another user has under
// the name is neither followed nor replaced (see ownTarget in fileio.h).
// Failures show in the results; nothing here throws.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The name a new file tries next when the one it was to have is taken: asked
// again after each taken name, it looks afresh at what is free then.
using NextName = std::function<std::string()>;

// Writes a file in blocks and puts it in the place of `target` on commit().
// The file takes the permission bits of a file already at `target`, else those
// of a new file (0666 less the umask), unless setMode() says otherwise.
// The first failing step makes ok() false and removes the temporary file;
// every later step then fails at once.
class AtomicFileWriter {
 public:
  // Creates the temporary file beside the file that `target` names (see
  // replaceableFile). Fails (ok() is false) when `target` is empty or
  // relative, when what is there may not be replaced (see replaceableFile),
  // or when the temporary file cannot be created.
  explicit AtomicFileWriter(const std::string& target);
  // A writer of a new output, which never replaces a file: commit() gives it
  // the name `target` when that is free at that moment, else the first free
  // name that `next` gives (see placeNewFile; without `next` a taken name
  // fails the commit). The temporary file goes beside `target` itself: a
  // link there is a taken name, not a way to another file. Fails as above,
  // except that a file already at `target` is no reason.
  AtomicFileWriter(const std::string& target, NextName next);
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  // Removes the temporary file unless commit() put it in place.
  ~AtomicFileWriter();

  // True while the file is open for writing: no step has failed, and it has
  // not been committed yet.
  bool ok() const { return fd_ >= 0; }

  // The open temporary file, for a writer that must seek in what it writes
  // (-1 when not ok()). What goes through it counts as written.
  int fd() const { return fd_; }

  // Appends bytes.
  bool write(const void* data, size_t count);
  bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }

  // Appends `count` bytes of the open file `fromFd`, starting at `offset`.
  bool copyFrom(int fromFd, uint64_t offset, uint64_t count);

  // The permission bits (of 07777) the file is to have.
  bool setMode(mode_t mode);

  // Flushes the file to disk and renames it over the target (a new output:
  // puts it in its place). True when the target now holds what was written;
  // on false the target is as it was.
  bool commit();

  // The path the committed file has: the target, or for a new output the
  // name it was given; "" before a successful commit.
  const std::string& placed() const { return placed_; }

  // Why the target may not be replaced, or its held folder (see
  // holdOwnFolder) is no longer under its name, in words naming what is
  // there (such as "<path> belongs to another user (<name>)"); "" when it
  // may, or when another step failed (errno tells that).
  const std::string& fault() const { return fault_; }

 private:
  void createTemporary();
  bool fail();

  std::string fault_;
  std::string target_;
  std::string temp_;
  std::string placed_;
  bool newOutput_ = false;
  NextName next_;
  int fd_ = -1;
};

// Gives the file or folder `source` the path `target` only when nothing is
// there, in one step: a rename that the file system refuses to let replace
// anything (renameat2 with RENAME_NOREPLACE). Where the file system cannot
// refuse by itself, see renameByLinking. 0 on success, EEXIST when `target` is
// taken, else the error (an errno value) of the attempt.
int renameWithoutReplacing(const std::string& source, const std::string& target);

// The way renameWithoutReplacing takes on a file system that cannot refuse to
// replace by itself: a file gets a second name at `target` (a hard link, which
// fails when the name is taken) and loses its old one; where hard links are
// not to be had either, and for a folder, the name is claimed first by a new
// empty file or folder, which the rename then replaces. Never "look, then
// rename". While a claim waits for its rename, a note in the target's folder
// tells it; should the process be killed meanwhile, the next sweep of that
// folder (see forStaleTemporaries) finishes the rename of a temporary of
// this process's own, in that folder (a name of ownName's) or in a private
// folder of its own there (makeScratchFolder), and takes any other claim
// away again: the name is never left to an empty file, and the source is
// where it was. Results as renameWithoutReplacing.
int renameByLinking(const std::string& source, const std::string& target);

// For the tests of file systems without hard links: with `on`, every rename
// that must not replace claims its name first (see renameByLinking), and
// `beforeRename`, when given, is called with the name just before each
// rename that puts a file in its place (once the name is claimed, where it
// must be; a commit of AtomicFileWriter's too); `afterClaim`, when given,
// just after the name is claimed, before the note tells the claim.
void setPlacingWithoutLinks(bool on, std::function<void(const std::string& target)> beforeRename = {},
                            std::function<void(const std::string& target)> afterClaim = {});

// Puts the finished new file `source` in its place without ever replacing a
// file: at `target` when that is free at that moment, else at the first name
// that `next` gives that is free at its moment (at most 1000 names are
// tried; without `next` only `target`). Returns the path used; "" when it
// cannot be placed, with errno telling why (`source` is then still there).
std::string placeNewFile(const std::string& source, const std::string& target,
                         const NextName& next);

// For the tests of the race that placing without replacing guards against:
// `hook` is called with the name, just before each attempt to place a file
// there without replacing (on whatever thread places it). An empty hook ends
// it.
void setBeforePlacing(std::function<void(const std::string& target)> hook);

// Gives the file that `source` names a second name, `target`, replacing what
// is there as an AtomicFileWriter would: for keeping a file whole under another
// name just before a new file is renamed into its place, without writing its
// bytes again. The file's bytes are flushed to disk, then the link is made
// under a temporary name beside the file `target` names and renamed over it.
// False, changing nothing, when either path is empty or relative, `source` is
// no regular file or already has another name (through which it could still
// change in place), a file is at `target` that this process may not write,
// or the link cannot be made (another file system, one without links).
bool linkOver(const std::string& source, const std::string& target);

// The file that `path` names: `path` itself, or, when it is a symbolic link,
// the path the chain of links leads to (whether or not that exists yet),
// whoever's the links are: for finding a file, never for writing one (see
// ownTarget). A relative link is taken from the folder of the link. "" when
// `path` is empty or the chain does not end (a loop).
std::string realTarget(const std::string& path);

// The file that replacing `path` whole replaces: where the user's own links
// lead (see ownTarget), when nothing is there yet or what is there is a
// regular file that this process may write and replace; "" otherwise
// (another user's link, FIFO or folder, another user's file in a sticky
// folder of someone else's, a folder, any other kind of file, a file this
// process may not write, a chain of links that does not end), with errno
// and, when given, `fault` telling why in words.
std::string replaceableFile(const std::string& path, std::string* fault = nullptr);

// A hidden name in the folder of `path` for a file of the given kind ("tmp"
// for the temporaries of AtomicFileWriter), which no other process can
// foretell. The name does not grow with `path`: it is
// ".corvane-<kind>-<machine>-<boot>-<process>-<start>-<random>", which tells
// the machine (and process namespace) that writes it, the boot it runs in,
// the process's number and its start time, all in hexadecimal, and ends in
// 16 hexadecimal digits from the kernel's random source; so it fits wherever
// a file's own name fits, and another user who reads the rest from /proc
// cannot put anything under it beforehand. A writer that finds the name
// taken all the same tries another.
// The first time a process asks for a name in a folder, the folder goes into
// the record of TemporaryFolders() (unless it is the settings folder, which
// every start sweeps), and what writers that are gone left there is removed
// (removeStaleTemporaries), so a killed writer's temporary is found wherever
// it lies.
std::string scratchName(const std::string& path, std::string_view kind);

// The same name without a folder.
std::string ownName(std::string_view kind);

// Makes a new empty file of this process's own beside the file `path`
// names, under a name that scratchName gives for the kind "tmp", for a writer
// that is given only a name to write (an encoder, a converter): the file is
// created here, where nothing was (a link or any other entry already under a
// name makes another name be tried), so that what the writer writes goes
// into this file and through no link another user put in a shared folder.
// Its bits are those of a new file (0666 less the umask). Its path; "" when
// it cannot be made, with errno telling why (EEXIST: every name tried was
// taken by another's file).
std::string makeScratchFile(const std::string& path);

// Makes a private folder (mode 0700) in the folder `parent`, named as
// scratchName names a file of the kind "dir", for files that a process needs
// for a while; the process removes it when done (removeScratchFolder), and
// should it be killed, the sweep of `parent` removes it with what it holds,
// unless it holds a file whose rename the sweep must finish first. Its path;
// "" when it cannot be made, with errno telling why, as makeScratchFile.
std::string makeScratchFolder(const std::string& parent);

// Removes the private folder `folder` that makeScratchFolder made for this
// process, with whatever its writers left in it (files of other names,
// folders, links, which are never followed). False, removing nothing, for
// any other path.
bool removeScratchFolder(const std::string& folder);

// The reason to tell the user for the error `error` (an errno value) of
// making a file or folder of makeScratchFile's or makeScratchFolder's: for
// EEXIST, that the name was taken by another user's file (every name tried
// was); else the system's text.
std::string scratchFailure(int error);

// True when `path` names a folder itself, not a link to one, that belongs to
// the user this process runs as: in a folder that others may write, a name
// that another user took (a link to a folder of theirs, a file) is not one.
bool isOwnFolder(const std::string& path);

// Removes from `folder` the files of the given kind that writers of the suite
// left when they were killed before they finished (for the kind "tmp", the
// private folders of makeScratchFolder as well, never following a link in
// them): regular files of this user's named as ownName names them whose
// writer ran on this machine, in this process namespace, and no longer runs: no process of its number and start time is
// left in this boot, or it ran in another boot and the file was last changed
// before this boot began (a clone of this machine, with another boot, may be
// writing it now). Files of other machines stay, and so does every file when
// this process cannot tell its own machine or start time. A folder that is
// not an absolute path is left alone. Returns how many went.
int removeStaleTemporaries(const std::string& folder, std::string_view kind = "tmp");

// Calls `each` with the path of every file of the given kind in `folder` that
// removeStaleTemporaries would remove, for a caller that must take something
// from it first. A rename that a killed writer left half done in the folder
// (see renameByLinking) is finished or undone first; a source whose name has
// been taken by another file since stays, with the private folder that holds
// it, and is no stale file. What is left in a folder is a hint, never an
// instruction: a note is acted on only when it is a regular file of this
// user's and asks for what its writer did (a temporary of that writer's, in
// that same folder or in a private folder of that writer's there, takes a
// plain name in that folder, replacing nothing but the empty claim that the
// note tells by its device and inode, or, where the writer was killed before
// it could tell it, that was made no earlier than the note; or that claim
// goes); any other note
// goes, and nothing is done for it.
void forStaleTemporaries(const std::string& folder, std::string_view kind,
                         const std::function<void(const std::string& path)>& each);

// The record of the folders in which programs of the suite write
// temporaries: AppFolder() + "tmpdirs.dat", one line for each folder and
// process, the folder followed by a name of that process (as scratchName
// gives), so that the start-up sweep can tell whether the writer is gone.
std::string TemporaryFolders();

// The start-up sweep of the record: every folder recorded by a writer that
// is gone is swept (removeStaleTemporaries), and its line leaves the record;
// lines of writers that run, or of other machines, stay. Returns how many
// temporaries went.
int removeRecordedTemporaries();

}  // namespace platform
