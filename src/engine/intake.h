// How the job intake sorts a handed-over path.
#pragma once

#include <string>

namespace corvane {

enum class PathKind {
  CdTrack,  // ends in ".cda", any letter case: one CD track
  Wave,     // ends in ".wav", any letter case: one file to encode
  Drive,    // any other text with ":" as its second character: a drive's tracks
  Other,    // anything else is ignored
};

// The kind of a path, blanks around it ignored.
PathKind KindOfPath(const std::string& path);

}  // namespace corvane
