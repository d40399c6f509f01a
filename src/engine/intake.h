// How the job intake sorts a handed-over path, and the steps of filling a
// run that the collector shares with the source dialog.
#pragma once

#include <cstddef>
#include <string>

#include "common/state.h"

namespace corvane {

enum class PathKind {
  CdTrack,  // a drive path ending in ".cda", any letter case: one CD track
  TrackFile,  // any other path ending in ".cda": a file, not a track of a drive
  Wave,     // ends in ".wav", any letter case: one file to encode
  Drive,    // any other drive path ("E:", "E:\"): a drive's tracks
  Other,    // anything else is ignored
};

// The kind of a path, blanks around it ignored.
PathKind KindOfPath(const std::string& path);

// Fills the disc's fields of the tag record of a CD track: from the disc's
// cdplayer.ini entry when CDFound, else from the accepted online lookup when
// it is that of the disc CurrentCDID (LookedUpTitles). `index` is the track's index on the disc (from 0) and
// `trackFile` its file name ("Track05.cda"). The title is the entry's title
// of the track when it has one that is not empty (the lookup's title when the
// lookup has one for it), else the track file's stem ("Track05"); it goes
// into the record and the tag editor's title list.
void fillDiscFields(TrackTag& tag, size_t index, const std::string& trackFile);

// Fills the tag record of a file job: `fileName`, the file's name without
// its folder, and the title that name gives (the name less its extension),
// which the record, the tag editor's file list (the row's data `row`) and its
// title list take. Both doors give a file the same record.
void fillFileFields(TrackTag& tag, const std::string& fileName, int row);

// Readies the tag editor for a run and shows it modally: clears TagCancelled,
// chooses the run's tag action (0 "Tag files only", 1 "Rename files only",
// 2 "Tag and rename files"), which holds whether or not an editor is
// installed, and has the editor show it and the output folder. Afterwards
// TagCancelled tells whether the editor's Cancel Run ended the run.
void prepareTagEditor(int action);

}  // namespace corvane
