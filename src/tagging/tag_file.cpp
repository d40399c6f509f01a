#include "tagging/tag_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/helpers.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/fileops.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "tagging/id3.h"
#include "tagging/naming.h"
#include "tagging/tag_choices.h"

namespace corvane {
namespace {

std::string genreName(int genre) {
  return genre >= 0 && genre < static_cast<int>(genreNames.size()) ? genreNames[genre] : "";
}

// Whether `stem` is `base` followed by the suite's collision marks only
// ("Tmp01", "Tmp02" ... "Tmp100", one or more): the name an output of
// `base` takes when its own was taken.
bool baseWithMarks(const std::string& stem, const std::string& base) {
  if (stem.compare(0, base.size(), base) != 0) return false;
  size_t at = base.size();
  while (at < stem.size()) {
    if (stem.compare(at, 3, "Tmp") != 0) return false;
    at += 3;
    const size_t digits = stem.find_first_not_of("0123456789", at);
    const size_t end = digits == std::string::npos ? stem.size() : digits;
    if (end - at < 2) return false;
    at = end;
  }
  return true;
}

// The record belongs to the file `name`: its base name (its source's name
// less its extension, as the output was named after it) is the file's, or
// the file's less its collision marks. The record of "Track05.cda" belongs
// to "Track05.mp3" and to "Track05Tmp01.wav", the one of "a.wav" to
// "aTmp01.mp3", and the one of "x.wav  " to "x.mp3"; the one of "Tr.wav" to
// no "Track01.wav".
bool belongsTo(const TrackTag& record, const std::string& name) {
  if (record.FileName.empty()) return false;
  return baseWithMarks(NameLessExtension(name), NameLessExtension(record.FileName));
}

// The record of the file `name`, whose job was given record `index`: that
// record, so that files of one name from two folders each get theirs. When
// it is not the file's (or the job has none), the one whose base name is the
// file's base name, else the first that belongs to the file with collision
// marks. A file takes no other file's record.
TrackTag* recordOf(std::vector<TrackTag>& records, const std::string& name, int index) {
  if (index >= 0 && static_cast<size_t>(index) < records.size() &&
      belongsTo(records[index], name))
    return &records[index];
  const std::string nameBase = NameLessExtension(name);
  for (TrackTag& r : records)
    if (!r.FileName.empty() && NameLessExtension(r.FileName) == nameBase) return &r;
  for (TrackTag& r : records)
    if (belongsTo(r, name)) return &r;
  return nullptr;
}

// `stem` + `ext` when it is free, else the first free of "<stem>Tmp01<ext>"
// to "<stem>Tmp99<ext>" (the last one when all are taken).
std::string freeName(const std::string& stem, const std::string& ext) {
  if (!FileExists(stem + ext)) return stem + ext;
  std::string candidate;
  for (int n = 1; n <= 99; ++n) {
    candidate = stem + "Tmp" + (n < 10 ? "0" : "") + std::to_string(n) + ext;
    if (!FileExists(candidate)) break;
  }
  return candidate;
}

// How writing a tag ended.
enum class TagEnd { Written, Failed, FailureShown };

// Removes again, innermost first, the folders in `made` that are still empty.
void removeMadeFolders(const std::vector<std::string>& made) {
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) ::rmdir(folder->c_str());
}

// Goes into the folders of the relative name `name` (folders joined by "/")
// below `base`, making those that are missing: each is reached as every
// folder the suite writes into is (platform::ownFolder), so a folder or link
// that another user put under a folder's name takes nothing of the user's.
// The folders made now go to `made`. False, with `fault` telling why and the
// folders made removed again, when one cannot be had.
bool intoTemplateFolders(const std::string& base, const std::string& name,
                         std::vector<std::string>& made, std::string& fault) {
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    const std::string folder = RemoveBackslash(base) + "/" + name.substr(0, slash);
    bool madeNow = false;
    if (platform::ownFolder(folder, &fault, &madeNow).empty()) {
      removeMadeFolders(made);
      made.clear();
      return false;
    }
    if (madeNow) made.push_back(folder);
  }
  return true;
}

// The relative path (folders joined by "/") that an expanded template gives,
// made safe: "\" separates folders, and empty, "." and ".." folders are
// dropped, so the path stays below the output folder. "" when the name itself
// would be empty or dots only (a hidden file, or no name at all).
std::string relativeName(const std::string& expanded) {
  std::vector<std::string> parts{""};
  for (char c : expanded) {
    if (c == '\\' || c == '/') parts.emplace_back();
    else parts.back() += c;
  }
  if (parts.back().find_first_not_of('.') == std::string::npos) return {};
  std::string name;
  for (const std::string& part : parts) {
    if (part.empty() || part == "." || part == "..") continue;
    if (!name.empty()) name += '/';
    name += part;
  }
  return name;
}

TagEnd writeOggComments(const std::string& path, const TrackTag& tag) {
  std::vector<std::string> args{"-w", "-R"};
  auto comment = [&](const char* field, const std::string& value) {
    if (value.empty()) return;
    args.push_back("-t");
    args.push_back(field + value);
  };
  comment("TITLE=", tag.Title);
  comment("ARTIST=", tag.Artist);
  comment("ALBUM=", tag.Album);
  comment("DATE=", tag.Year);
  comment("COMMENT=", tag.Comment);
  comment("SUBGENRE=", tag.SubGenre);
  if (tag.Genre != kGenreNone) comment("GENRE=", genreName(tag.Genre));
  if (tag.TrackPos != 0) comment("TRACKNUMBER=", std::to_string(tag.TrackPos));

  // A hidden file of our own beside the file, so that no file of the user's
  // is overwritten or removed on the way; made before vorbiscomment is given
  // its name, so that it writes into it, never through a link that another
  // user put under that name.
  const std::string program = platform::ProgramPath("vorbiscomment");
  if (program.empty()) return TagEnd::Failed;
  const std::string temp = platform::makeScratchFile(path);
  if (temp.empty()) return TagEnd::Failed;
  args.push_back(path);
  args.push_back(temp);

  const platform::ConsoleResult r = platform::runAndCapture(program, args);
  std::error_code ec;
  if (!r.started) {
    std::filesystem::remove(temp, ec);
    return TagEnd::Failed;
  }
  if (!r.succeeded() || !r.output.empty()) {
    std::filesystem::remove(temp, ec);
    std::string text = platform::decodeText(r.output);
    if (text.empty())
      text = r.crashed ? "vorbiscomment was ended before it finished"
                       : "vorbiscomment ended with exit code " + std::to_string(r.exitCode);
    platform::prompter().messageBox(text, "Corvane", platform::Icon::None, platform::Buttons::OK);
    return TagEnd::FailureShown;
  }
  // The comments are written when it left the whole file; an empty one never
  // takes the file's place.
  if (!platform::holdsOutput(temp)) {
    std::filesystem::remove(temp, ec);
    return TagEnd::Failed;
  }
  std::filesystem::permissions(temp, std::filesystem::status(path, ec).permissions(), ec);
  // On disk before it takes the file's place, so a crash never leaves a
  // file cut short under the file's name.
  if (!ec && platform::syncFile(temp)) {
    std::filesystem::rename(temp, path, ec);
    if (!ec) return TagEnd::Written;
  }
  std::filesystem::remove(temp, ec);
  return TagEnd::Failed;
}

}  // namespace

bool WriteOggTag(const std::string& path, const TrackTag& tag) {
  return writeOggComments(path, tag) == TagEnd::Written;
}

// Tags and names the file `name` from `record`: the failure line, "" when
// none is to be told.
static std::string tagAndName(const std::string& name, TrackTag* record);

std::string TagFile(const std::string& name, int record) {
  std::vector<TrackTag>& records = tables().trackTags;
  // A run without entries (none was made for it) tags nothing. A record
  // without a name (a track not on the disc) is only that job's: the others
  // are tagged from their own, wherever it stands.
  if (std::none_of(records.begin(), records.end(),
                   [](const TrackTag& r) { return !r.FileName.empty(); }))
    return {};
  TrackTag* own = recordOf(records, name, record);
  // A finished file that no record names is told as a failure too.
  if (!own) return "Cannot tag " + platform::shownPath(name) + ": no entries for it";
  return tagAndName(name, own);
}

static std::string tagAndName(const std::string& name, TrackTag* record) {
  Settings& s = settings();
  // Only a file in a real output folder is ever touched, never one that a
  // relative path would find wherever the program happens to run.
  if (s.OutputFolder.empty() || s.OutputFolder.front() != '/') return {};
  const std::string working = AddBackslash(s.OutputFolder) + name;
  lookup().TaggedFilePath = working;
  const TagAction action = tagChoices().Action;

  std::string failure;
  if (action != TagAction::RenameOnly) {
    const bool ogg = platform::asciiLower(name).ends_with(".ogg");
    const TagEnd end = ogg ? writeOggComments(working, *record)
                          : WriteTag(working, *record) ? TagEnd::Written
                                                       : TagEnd::Failed;
    // A failure whose words a box has shown is still one of the run's: the
    // failure line tells it too, so the run never ends in a bare FINISHED.
    if (end != TagEnd::Written) failure = "Cannot write the tag of " + platform::shownPath(name);
  }
  if (action == TagAction::TagOnly) return failure;

  NameFields f;
  f.Title = ApplyCase(record->Title);
  f.Artist = ApplyCase(record->Artist);
  f.Album = ApplyCase(record->Album);
  f.Comment = ApplyCase(record->Comment);
  f.GenreName = ApplyCase(genreName(record->Genre));
  f.Year = record->Year;
  f.SubGenre = record->SubGenre;
  f.TrackPos = record->TrackPos;
  const std::string newName = relativeName(ExpandTemplate(currentTemplate(), f));
  // A template that gives no name leaves the file under the name it has.
  if (newName.empty()) return failure;

  s.OutputFolder = AddBackslash(s.OutputFolder);
  const std::string stem = s.OutputFolder + newName, ext = encoder().OutputExt;
  // A template that gives the file the name it has already leaves it there:
  // the file itself does not take the name from itself.
  if (stem + ext == working) return failure;
  // The file is moved by its own name only: a name holding "*" or "?" must
  // never be taken as a pattern for other files. A name taken between the
  // choice and the rename gives way to the next free one, as the rename
  // itself never replaces a file.
  // Past the last collision name, the rename's own collision names follow.
  const platform::NextName next = [&] {
    const std::string name = freeName(stem, ext);
    return FileExists(name) ? std::string() : name;
  };
  std::string used;
  int error = ENOENT;
  std::vector<std::string> made;
  std::string fault;
  bool renamed = false;
  if (FileExists(working)) {
    if (!intoTemplateFolders(s.OutputFolder, newName, made, fault))
      return failure.empty() ? "Cannot rename " + platform::shownPath(name) + ": " + fault
                             : failure;
    renamed = platform::renameFile(working, freeName(stem, ext), &used, &error, next);
  }
  if (renamed) {
    run().OutputPath = used;
    lookup().TaggedFilePath = used;
    NoteFinishedFile(used);  // the run's own file under its new name
    return failure;
  }
  removeMadeFolders(made);
  if (failure.empty())
    failure = "Cannot rename " + platform::shownPath(name) + ": " +
              std::generic_category().message(error);
  return failure;
}

}  // namespace corvane
