// cvtag.dat in the program folder: the tag entries of the last set of files,
// kept so that the tag editor can take them up again. One line per record,
// eight fields each followed by "%": album, artist, comment, genre number,
// sub-genre, title, track number, year. A "%" or "\" inside a value is written
// "\%" or "\\"; those two are the only escapes, so files written before
// escaping existed read as they always did, and a line of such a file that
// does not read as eight fields with escapes is read without them.
#pragma once

#include <string>
#include <vector>

#include "common/state.h"

namespace corvane {

// The path of the entries file.
std::string TagEntriesPath();

// The file's text for `records`: UTF-8, CR LF line ends. Line breaks and NUL
// characters inside a value are left out, so every record stays one line.
std::string TagEntriesText(const std::vector<TrackTag>& records);

// The records of an entries file's text. FileName stays empty; numbers read
// as the tag editor's boxes take them: a genre outside 0 to 255 is none
// (255), a track number is the number its field begins with, and one that
// does not fit in a tag is none (0); a genre or track that is not a number
// reads as 0; missing fields read as empty; empty lines are skipped.
std::vector<TrackTag> ParseTagEntries(const std::string& text);

// Replaces the entries file with `records`; false when it could not be written
// (the old file is then left as it was).
bool SaveTagEntries(const std::vector<TrackTag>& records);

// The records of the entries file; none when it is missing or holds no line.
std::vector<TrackTag> ReadTagEntries();

}  // namespace corvane
