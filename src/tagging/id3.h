// The tag at the end of MP3 files (and of the WAV files of a run that only
// rips): a 128-byte extension block marked "EXT" followed by an ID3 version 1.1
// block marked "TAG". The extension carries what does not fit in the TAG
// block: characters 31 to 60 of title, artist and album, the rest of the
// comment, and the free genre text. Text is Windows-1252, "?" standing for a
// character the code page cannot hold.
#pragma once

#include <string>

#include "common/state.h"

namespace corvane {

// Writes the two blocks of `tag` at the end of the file at `path`: over both
// blocks when it has them, over a plain TAG block (the file grows by 128), or
// after the last byte (the file grows by 256). Bytes before the tag area are
// never touched, and a missing file is not created. Like the tag editor's
// records, `tag` keeps what could be stored: with a track number its Comment
// is cut to 28 characters, and its SubGenre to 20. False, and the file left
// as it was, when genre or track number do not fit in a byte or the file
// cannot be written.
bool WriteTag(const std::string& path, TrackTag& tag);

// Reads the blocks at the end of the file at `path` into tables().id3Tag.
// Fields the file does not hold keep their values, so callers clear the tag
// first with ClearId3Tag(). Text keeps the padding spaces it was written with.
// True when the file ends in a tag; false, with nothing read, when it holds
// none or cannot be read.
bool ReadID3v1Tag(const std::string& path);

// Every text of tables().id3Tag empty, Genre and TrackPos 0.
void ClearId3Tag();

}  // namespace corvane
