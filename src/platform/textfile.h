// The suite's text files: how they are decoded, split into lines, written and
// shared between processes.
//
// Each line is read as UTF-8, or as Windows-1252 when its bytes are not valid
// UTF-8 (files written by older versions of the suite); one such line never
// changes how the others read. A byte-order mark at the start of a file is
// skipped. A line ends at LF, with an optional CR right before it; a lone CR is
// part of the line, and the last line may have no end. Text is written as
// UTF-8 with CR LF line ends, always to a temporary file beside the file that
// is then renamed over it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// --- Encodings -------------------------------------------------------------

// True when `bytes` are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

// Windows-1252 bytes as UTF-8 text. The five bytes that Windows-1252 leaves
// undefined become the C1 characters of the same number, as Windows does.
std::string fromWindows1252(std::string_view bytes);

// UTF-8 text as Windows-1252 bytes; a character Windows-1252 cannot hold, and
// any byte that is not part of well-formed UTF-8, becomes '?'.
std::string toWindows1252(std::string_view text);

// One line's bytes as UTF-8 text: as they are when they are valid UTF-8, else
// read as Windows-1252.
std::string decodeLine(std::string_view bytes);

// The bytes of a text file as UTF-8 text: a UTF-8 byte-order mark at the start
// is dropped, then each line is decoded by itself (decodeLine).
std::string decodeText(std::string_view bytes);

// `bytes` without the UTF-8 byte-order mark that may begin them.
std::string_view withoutByteOrderMark(std::string_view bytes);

// --- Lines -----------------------------------------------------------------

// The line end that closes `line` (one piece of splitLinesKeepEnds): "\r\n",
// "\n", or "" for a last line without one. A CR not followed by LF ends no
// line.
std::string_view lineEnd(std::string_view line);

// `line` without its line end.
std::string_view withoutLineEnd(std::string_view line);

// The lines of `text`, without their line ends (see lineEnd). A last line
// without a line end counts; text that ends with a line end has no empty line
// after it.
std::vector<std::string> splitLines(std::string_view text);

// The same cut, each line keeping its own line end ("\r\n", "\n" or none for a
// last line without one), so that joining the pieces gives `text` back.
std::vector<std::string_view> splitLinesKeepEnds(std::string_view text);

// `text` without CR, LF and NUL, fit to be one line of a line-based file.
std::string stripLineBreaks(std::string_view text);

// `text` without the leading and trailing characters found in `chars`.
std::string_view trimChars(std::string_view text, std::string_view chars = " \t");

// Comparison and lower case of names that match without regard to case:
// ASCII letters only, as the Windows file formats of the suite compare them.
bool equalsNoCase(std::string_view a, std::string_view b);
std::string asciiLower(std::string_view text);

// --- Files -----------------------------------------------------------------

// The bytes of a file. std::nullopt when it does not exist or cannot be read
// (it is no regular file: a FIFO is never waited for); `missing`, when given,
// tells which of the two it was.
std::optional<std::string> readFileBytes(const std::string& path, bool* missing = nullptr);

// The decoded text of a file (see decodeText); std::nullopt as above.
std::optional<std::string> readTextFile(const std::string& path);

// The decoded lines of a file; empty when it does not exist or cannot be read.
std::vector<std::string> readTextLines(const std::string& path);

// Replaces the file at `path` with `bytes` through an AtomicFileWriter: they
// go to a temporary file beside it, which is flushed to disk and renamed over
// the old file. A symbolic link at `path` stays, and the file it leads to gets
// the bytes. An old file keeps its permissions. Returns false, leaving the old
// file as it was, when any step fails, the old file may not be written, or
// `path` is relative.
bool writeFileAtomic(const std::string& path, std::string_view bytes);

// Writes `lines` as UTF-8, each followed by CR LF, with writeFileAtomic. A
// first line that begins with U+FEFF gets a byte-order mark before it, so that
// it reads back whole.
bool writeTextFile(const std::string& path, const std::vector<std::string>& lines);

// An exclusive lock on a file shared by the programs of the suite, held from
// construction to destruction. It is an flock(2) on the descriptor of the
// folder the file really lies in (lockFolderOf), so it needs no lock file,
// renaming the file itself does not defeat it, and every program finds the
// same lock whatever its environment. All the files of one folder share it.
// In one process the folder is opened once and the lock is shared: a thread
// that holds it may take it again (for another file of the folder), and
// other threads wait for it. Every read-modify-write of a shared file happens
// while holding it.
// Another program (of another user too, who may open the folder) can hold it
// for as long as it likes, so the wait for it is never without end: it is
// tried again every few hundredths of a second, and
//  - on the interface thread, after a second a box of its own says that the
//    folder is in use by another program and which file waits, and offers
//    to try again or give up;
//  - once the program ends (a signal that ends it, or endLockWaits), another
//    program's hold is not waited for at all, on any thread, asking nothing
//    (a hold of another thread of this process, half a second at most), so
//    that however many writes the ending makes, none holds it back.
// Given up, the lock is not held: the caller writes nothing, and its write
// fails as any failed write does.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // False when the folder could not be opened (it is missing, or the file
  // system keeps no such locks), or when the wait for another program's hold
  // was given up (errno EWOULDBLOCK); the caller then must not write the
  // file.
  bool locked() const { return held_; }

 private:
  std::string folder_;
  bool held_ = false;
};

// The program ends: from now on no FileLock waits for another program's
// hold, on any thread, asking nothing. `false` takes it back (an ending that is over).
void endLockWaits(bool on = true);

// Calls `watcher`, on the waiting thread, each time a FileLock finds its
// folder held by another program and begins to wait; an empty function
// stops the calls. For tests, which cannot see such a wait otherwise.
void setLockWaitWatcher(std::function<void()> watcher);

// The folder whose lock guards the file at `path`: the folder it really lies
// in, links followed (the file's own as a write follows them, see ownTarget,
// then its folder's), so two paths of one file share one lock. "" for a
// relative path.
std::string lockFolderOf(const std::string& path);

// True when `text` can be one line of a line-based file: it holds no CR, LF
// or NUL, each of which would end the line or make another text of it.
bool lineHolds(std::string_view text);

// Appends `line` and CR LF to the file at `path`, under its lock, creating
// the file when it is missing. The file is opened as every file the suite
// writes (openOwnFile): only the user's own links are followed, and only a
// regular file of the user's is written, never waiting. With
// `replaceOthersLink` (a name the user chose to replace), another user's link
// under the name is replaced, where the folder lets it go, by the new file;
// never is what it leads to written. A line that begins with U+FEFF and goes
// first into the file gets a byte-order mark before it, so that it reads back
// whole. The line is in the file whole or not at all: a write that stops
// part-way (a full disk) is taken back. False when it fails, with errno
// telling why, and `fault`, when given, in words (see openOwnFile); EINVAL for
// a line that a line cannot hold (see lineHolds), which is never written.
bool appendLineLocked(const std::string& path, std::string_view line, std::string* fault = nullptr,
                      bool replaceOthersLink = false);

// Takes the file at `path` away whole: under its lock it is renamed to a new
// name in the same folder, then read and deleted (a symbolic link of the
// user's own at `path` stays; the file it leads to is taken). Only a regular
// file of the user's own is taken: another user's link or file, a FIFO or a
// folder under the name gives std::nullopt at once. A line appended meanwhile by
// appendLineLocked goes to a new file at `path`, so none is lost. Returns the
// lines read as their bytes (a byte-order mark at the start of the file
// dropped; decodeLine reads one as text), or std::nullopt when there was no
// file (or it could not be taken or read; it then stays where it was).
std::optional<std::vector<std::string>> takeFile(const std::string& path);

// Gives the lines of every take of takeFile that a process killed before it
// had read and deleted its file (a file of the kind "taken" beside the file
// that `path` leads to, whose writer is gone; see removeStaleTemporaries)
// back to the file at `path`: under its lock, a file taken whole becomes the
// file again when there is none, else its lines are appended, and the taken
// file goes. Returns how many taken files were given back.
int giveBackTakes(const std::string& path);

}  // namespace platform
