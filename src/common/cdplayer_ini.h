// The CD title database cdplayer.ini: its reader, its writer and the append of
// one looked-up disc, shared by the main program, the CD database editor and
// the online lookup.
//
// One section per disc, named by the disc's CD ID:
//
//   [A0D]
//   numtracks=2
//   artist=...
//   title=...
//   genre=...           (only when known; also year, entrytype, order, numplay)
//   0=first track title
//   1=second track title
//   (empty line)
//
// Key names match without regard to case, and a name is looked for anywhere
// in the text before the line's first "=" ("subtitle=" sets the title). Values
// are taken exactly as they stand after the first "=". Lines starting with ";"
// or "/" are comments; lines that match nothing are ignored. Lines end with
// CR LF or LF; a last line without a line end counts.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/state.h"

namespace corvane {

// The path of cdplayer.ini in the Windows folder (its name matched without
// regard to case).
std::string CdPlayerIniFile();

// The number of track titles an entry holds: the elements of Tracks. A new
// entry holds none; one empty title read from a file is one title.
int TitleCount(const CDEntry& entry);

// The empty table: one entry with an empty ID and no titles.
std::vector<CDEntry> EmptyCdTable();

// How reading a file went.
enum class CdIniRead { Loaded, Missing, Fault };

// Reads the bytes of a cdplayer.ini into `entries` (which start as the empty
// table; the first section fills entry 0). Each line is read as UTF-8, or as
// Windows-1252 when it is not; a byte-order mark at the start is skipped. A
// track line whose key is above 98 is ignored, since a CD holds at most 99
// tracks. False, leaving the empty table, on a fault: a key or track line
// before the first section header, or a track key above 32767.
bool ParseCdPlayerIni(std::string_view bytes, std::vector<CDEntry>& entries);

// Reads the file at `path` into `entries` (always the empty table unless
// Loaded); `bytesRead`, when given, gets the bytes read ("" when none were).
CdIniRead ReadCdPlayerIni(const std::string& path, std::vector<CDEntry>& entries,
                          std::string* bytesRead = nullptr);

// What identifies one state of a file on disk: whether it exists, its inode
// (a file put in place by a rename is a new one), its size and its
// modification time.
struct FileStamp {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

// Loads CdPlayerIniPath (CdPlayerIniFile() when it is empty) into cdEntries
// and sets CdPlayerIniLoaded, and CdPlayerIniPresent when the file was read.
// A fault shows "CDplayer.ini load fail" and leaves the empty table; with
// `adviseEditor` the box also points to the CD database editor. `bytesRead`,
// when given, gets the bytes that were read.
void LoadCdPlayerIni(bool adviseEditor = true, std::string* bytesRead = nullptr);

// Whether cdEntries holds the file as it is now: a load was done, and the
// file has not changed, appeared or gone since. Another program (the CD
// database editor among them) may write it at any time.
bool CdPlayerIniCurrent();

// Reads a file chosen for merging into `mergeEntries`. False when it is
// missing or faulty; a fault shows "CDplayer.ini merge load fail".
bool LoadMergeIni(const std::string& path, std::vector<CDEntry>& mergeEntries);

// The index of the first entry whose ID is `id` exactly; none for an empty id.
std::optional<size_t> FindEntryID(const std::vector<CDEntry>& entries, const std::string& id);

// Looks a disc up in cdEntries: when cdplayer.ini was read and `discId` is not
// empty, the first entry whose ID is `discId` exactly sets CDFound and
// CDEntryIndex; otherwise CDFound is false and CDEntryIndex stays as it was.
void FindCdEntry(const std::string& discId);

// The text of the whole file for `entries`: empty for the empty table, else
// one section per entry. CR, LF and NUL are taken out of every value.
std::string FormatCdPlayerIni(const std::vector<CDEntry>& entries);

// The same text written over `old`, the bytes of the file as it is, keeping
// what of them still says the same: what stands before the first section (a
// byte-order mark, comments), and each section that reads as an entry of
// `entries` does, as that entry's section. A section that differs from its
// entry in the track count alone keeps its other lines, its numtracks line
// getting the number of titles. Every other entry's section is written as
// above, in UTF-8.
std::string FormatCdPlayerIni(const std::vector<CDEntry>& entries, std::string_view old);

// One section of a cdplayer.ini: the disc's ID as its header names it, and
// the disc the section reads as by itself (none when it holds a fault).
struct CdIniSection {
  std::string id;
  std::optional<CDEntry> disc;
};

// The sections of the bytes of a cdplayer.ini, in file order, each read by
// itself, so that a fault in one leaves the others readable.
std::vector<CdIniSection> ReadCdIniSections(std::string_view bytes);

// How the save command of the CD database editor ended.
enum class CdIniSave { Saved, NotSaved, Failed, Changed };

// The editor's save command: writes `entries` over the file at `path`.
//  - When the file exists, offers a backup copy ("Save backup copy"); a
//    cancelled choice saves nothing (NotSaved).
//  - A file that cannot be read as cdplayer.ini is replaced only when the
//    user agrees (else NotSaved).
//  - Once the program has begun to end (a signal at one of the questions),
//    nothing is written (NotSaved).
//  - The old file is kept beside it as cdplayer.BAC (replacing an older one),
//    then the new text goes to a temporary file renamed over the old one.
//  - The sections the table does not change keep their bytes (see the
//    second FormatCdPlayerIni).
//  - When writing fails, the old file stays as it was, a box says so, Failed.
//  - Under the file's lock, which other writers of the file take too,
//    `unchanged` (when given) is asked just before the write: false leaves the
//    file as it is (Changed), for another program wrote it meanwhile. After a
//    write, `written` gets the bytes written, still under the lock.
CdIniSave SaveCdPlayerIni(const std::string& path, const std::vector<CDEntry>& entries,
                          const std::function<bool()>& unchanged = {},
                          const std::function<void(const std::string&)>& written = {});

// The section that the online lookup appends for an accepted disc.
std::string FormatLookupSection(const std::string& id, const FreedbInfo& info);

// Appends the section of `info` under `id` at the end of the file at `path`
// (creating the file when missing), keeping every byte already there and the
// file's encoding, and clears CdPlayerIniLoaded so the next use reloads it.
// Whether the disc is new is decided under the file's lock from the file as
// it is then: when a section of the file is named `id` already (another
// program wrote the disc meanwhile), nothing is written and the file keeps
// that disc as it is. False, writing nothing, for an empty id or when the
// file cannot be written.
bool AppendCdPlayerIni(const std::string& path, const std::string& id, const FreedbInfo& info);

}  // namespace corvane
