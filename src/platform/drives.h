// Drive letters, drive types and the tables of contents of the discs behind
// them. Drive letters survive only as names of CD drives: "C:" stands for "/",
// and the CD drives get letters from "D:" in the order libcdio lists them, or
// the letters that $CORVANE_DRIVES gives (such as "E:=/tmp/disc.cue;F:=/dev/sr1").
#pragma once

#include <cdio/cdio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The values that Windows gives to drive types; only these three occur here.
enum class DriveType { NoRootDir = 1, Fixed = 3, CdRom = 5 };

// The letter and colon of a drive root ("e:", "E:", "E:\" or "E:/"), upper
// case; "" when the text is no drive root.
std::string DriveLetterOf(const std::string& root);

// True when the text is a drive path: a letter A to Z (of either case), ":"
// and then "\" or nothing ("E:", "E:\", "E:\Track05.cda"). Any other text,
// such as the file name "5:00 am.wav", is a path of the file system.
bool IsDrivePath(const std::string& text);

// Every drive: "C:" first, then the CD drives in letter order.
std::vector<std::string> DriveLetters();

// The CD drives only, in letter order.
std::vector<std::string> CdDriveLetters();

// True when the CD drives can be listed: $CORVANE_DRIVES gives them, or
// libcdio can ask the system for its drives.
bool CanListCdDrives();

// Fixed for "C:", CdRom for a CD drive, NoRootDir for anything else.
DriveType GetDriveType(const std::string& root);

// What stands behind a CD drive: a CUE sheet of a disc image or a device such
// as /dev/sr0. "" when the root is no CD drive.
std::string DriveDevice(const std::string& root);

// True when the text is an address of an audio CD as the desktop writes it:
// "cdda:" (in any case) and what follows.
bool IsCdAddress(std::string_view text);

// True when the text names an audio CD, or a file on one, as the desktop
// names them: a "cdda:" address ("cdda://sr0/Track%205.wav"), or the folder in
// which the desktop mounts such a disc (".../gvfs/cdda:host=sr0") and a file
// in that folder.
bool IsDesktopDiscPath(const std::string& text);

// The drive path that a device argument names: the drive's root ("E:\") for
// its device ("/dev/sr0", a link to it such as "/dev/cdrom") or for a whole
// disc as the desktop names it ("cdda://sr0", "cdda:///dev/sr0/",
// ".../gvfs/cdda:host=sr0"), and the track ("E:\Track05.cda") for a track as
// the desktop names it ("cdda://sr0/Track%205.wav", ".../gvfs/cdda:host=sr0/
// Track 5.wav"). "" when no CD drive stands for the device, and for any other
// file of a disc.
std::string DrivePathForDevice(const std::string& argument);

// True when the device is a disc image's CUE sheet.
bool IsDiscImage(const std::string& device);

// Where the sound of a disc image lies in the file that its sheet names, as
// the FILE line's type says: a BINARY file holds the sectors from its first
// byte, a MOTOROLA file too with the bytes of each sample swapped (big-endian),
// and a WAVE file in its data chunk. The file stays open while the disc does.
struct ImageSound {
  ImageSound(int fd, int64_t offset, int64_t bytes, bool bigEndian)
      : fd(fd), offset(offset), bytes(bytes), bigEndian(bigEndian) {}
  ImageSound(const ImageSound&) = delete;
  ImageSound& operator=(const ImageSound&) = delete;
  ~ImageSound();

  const int fd;
  const int64_t offset;  // where the first sector starts in the file
  const int64_t bytes;   // the bytes of sound from there on
  const bool bigEndian;
};

// An open disc, closed when the handle goes; with it goes the folder that
// was made to open it (see OpenDisc), when there is one. A disc image's sound
// is read from the file its sheet names (`sound`), never through libcdio,
// which reads every file as a BINARY one.
struct CdioCloser {
  std::string folder;
  std::shared_ptr<const ImageSound> sound;
  void operator()(CdIo_t* cdio) const;
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioCloser>;

// The files that a disc image's CUE sheet names, each once, in the order of
// its FILE lines (FILE "image data.bin" BINARY, or in any case and with tabs:
// file<TAB>"image data.bin"): an absolute name as it stands, a relative one
// taken from the sheet's folder; a sheet may begin with a UTF-8 byte-order
// mark. The image's sectors are read from the first; a sheet that names
// another file too (one for each track) is not read. None when the sheet
// cannot be read or has no FILE line; the folder itself, ending with "/", for
// a FILE line that names nothing.
std::vector<std::string> ImageDataFiles(const std::string& cue);

// Opens a CUE sheet with libcdio's BIN/CUE driver, which reads its tracks,
// with the sound of the file that the sheet names read as the first FILE
// line's type says (see ImageSound); anything else is opened as a device
// with the default driver. Null when it cannot be opened, and for an image
// whose tray is open. The sheet and the file it names are opened only when
// they are regular files, and never in a way that waits (a FIFO is refused
// at once); libcdio is given only what was read and checked of them, in a
// private folder in the temporary folder. `fault`, when given,
// gets the reason when the sheet or the file that it names cannot be read
// ("/discs/image data.bin: No such file or directory", "...: not a regular
// file"), when the sheet's FILE line names nothing, when it gives no type
// or one other than the three, when a WAVE file is no WAV file of CD sound
// (16-bit stereo PCM at 44.1 kHz), or when the image's private folder in
// the temporary folder cannot be made; "" in every other case (a
// missing sheet is an empty drive).
CdioHandle OpenDisc(const std::string& device, std::string* fault = nullptr);

// For the tests of what a disc image's paths may become while it is opened:
// `hook` is called with the sheet's path once the sheet and the file it
// names have been read and checked, before libcdio is given them. An empty
// hook ends it.
void setAfterCheckingImage(std::function<void(const std::string& cue)> hook);

// Reads `count` sectors of sound from sector `lsn` on into `into` (2352
// bytes a sector), as a drive gives them: 16-bit little-endian stereo
// samples. A disc image's are read from the file its sheet names, as its
// type says: the number of sectors read whole before the first that could
// not be read (past the end of its sound, or a read error). A drive's are
// read through libcdio: `count`, or 0 when the block could not be read.
int32_t ReadAudioSectors(const CdioHandle& disc, char* into, int32_t lsn, int32_t count);

// Opens and closes the tray of a drive's device; true when done. A disc
// image has a tray of its own for this process: while it is open, the image
// reads as an empty drive.
bool EjectDevice(const std::string& device);
bool LoadDevice(const std::string& device);
// True when the drive says its tray is open (a disc image: opened by
// EjectDevice and not loaded since).
bool TrayOpen(const std::string& device);

// One track of a table of contents. Addresses are logical block addresses:
// the first sector of the program area is 0 (it lies at 00:02:00).
struct TocTrack {
  int number = 0;
  int32_t start = 0;
  bool audio = true;
};

struct Toc {
  int firstTrack = 1;
  std::vector<TocTrack> tracks;  // in disc order
  int32_t leadOut = 0;           // first sector after the last track

  int trackCount() const { return static_cast<int>(tracks.size()); }
  // The length of track index i (from 0) in sectors.
  int32_t sectors(int i) const;
};

// The table of contents of an open disc; nothing when it has no tracks, or
// when it is not one a disc can have: tracks out of order, an address before
// the program area, or a lead-out at or before the last track's start or past
// the longest disc (a crafted CUE sheet, a BIN file shorter than its sheet).
// `refused`, when given, tells the second case from the first. A disc image
// ends where the sound of its file does (the last whole sector of it).
std::optional<Toc> ReadToc(const CdioHandle& disc, bool* refused = nullptr);
// The table of contents of the disc behind a device or CUE sheet.
std::optional<Toc> ReadDeviceToc(const std::string& device);
// The table of contents of the disc in a CD drive.
std::optional<Toc> ReadDriveToc(const std::string& root);

// The name under which a CD drive's root lists the track `track`:
// "Track05.cda".
std::string TrackFileName(int track);

// The audio tracks that a CD drive's root lists: "Track01.cda", ... named by
// track number; empty without a disc.
std::vector<std::string> AudioTrackFiles(const std::string& root);

// The Windows CD ID of a disc: the sum over the tracks of (M << 16) +
// (S << 8) + F of each start address (LBA + 150); a disc of fewer than three
// tracks also adds the disc's length in frames, and one of exactly two tracks
// track 1's F as well. Upper-case hexadecimal without leading zeros.
std::string WindowsCdId(const Toc& toc);

}  // namespace platform
