// The Windows CD ID of the disc in a CD drive, as the CD title database and
// the online lookup key their entries, and its number of tracks.
#pragma once

#include <string>

namespace corvane {

// The CD ID of the disc in `drive` ("E:", also "E:\" or "E:/") in upper-case
// hexadecimal without leading zeros; "" when the drive has no disc, is no CD
// drive or its table of contents cannot be read.
std::string GetCDID(const std::string& drive);

// The number of tracks of the disc in the drive of `letter` ("E"), as the
// multimedia command interface's "cdaudio" device reports it; 0 when the
// device cannot be opened or asked.
int GetCDTrackCount(const std::string& letter);

}  // namespace corvane
