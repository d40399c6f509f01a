// Tagging and naming one finished file of a run: the engine calls TagFile for
// each file it has made. The choices come from tagChoices() and the records
// from tables().trackTags.
#pragma once

#include <string>

#include "common/state.h"

namespace corvane {

// Tags and renames `name`, a finished file (no folder) in OutputFolder, from
// trackTags[record], the record its job was given, as the tag action says (a
// file whose job has none (-1), or whose record is not the file's, takes the
// record of its own name, or of its own name less collision marks "Tmp01"
// ..., and never another file's): Ogg files get Vorbis comments, all others
// the ID3 blocks; the new name comes from the rename template, with "Tmp01"
// to "Tmp99" before the extension when the name is taken, and folders of the
// template are created (a rename that fails leaves none of them behind); a
// template that gives no name (or a hidden one) leaves the name as it is.
// After a rename that succeeded OutputPath holds the path actually used. A
// run without any named record tags nothing. A failure stops its step: the
// comment writer shows what vorbiscomment printed, and any other failure of
// this file comes back as a failure for the failure line, a failed rename
// with the system's reason, a file that no record names as such ("" when this
// file's tagging and naming did not fail, or its failure was shown).
std::string TagFile(const std::string& name, int record);

// Writes `tag` as the Vorbis comments of the Ogg file at `path` with
// vorbiscomment, into a temporary file in the same folder that then replaces
// the original. When vorbiscomment fails, what it printed is shown and the
// file is left as it was. True when the file was replaced.
bool WriteOggTag(const std::string& path, const TrackTag& tag);

}  // namespace corvane
