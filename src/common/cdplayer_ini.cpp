#include "common/cdplayer_ini.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "common/shell.h"
#include "platform/atomic_file.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"

namespace corvane {
namespace {

constexpr const char* kCRLF = "\r\n";
// A key above this is a fault of the file.
constexpr int kHighestTrackKey = 32767;
// A CD holds at most 99 tracks: a track line with a higher key is ignored.
constexpr int kLastTrackKey = 98;
constexpr const char* kEditorTitle = "Discledger";

// The key names in the order they are looked for, and the field each sets.
struct KeyField {
  const char* name;
  std::string CDEntry::*field;
};
const std::array<KeyField, 8> kKeys{{{"numtracks", &CDEntry::NumTracks},
                                     {"artist", &CDEntry::Artist},
                                     {"title", &CDEntry::Title},
                                     {"year", &CDEntry::Year},
                                     {"genre", &CDEntry::Genre},
                                     {"entrytype", &CDEntry::EntryType},
                                     {"order", &CDEntry::Order},
                                     {"numplay", &CDEntry::NumPlay}}};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "[ID]" with blanks around it: the ID, else nothing.
std::optional<std::string_view> sectionName(std::string_view line) {
  std::string_view t = platform::trimChars(line);
  if (t.size() < 2 || t.front() != '[' || t.find(']') != t.size() - 1) return std::nullopt;
  return t.substr(1, t.size() - 2);
}

// The field a key line sets: the first key name found in the text before its
// "=", without regard to case. Nothing when it names none.
const KeyField* keyField(std::string_view beforeEquals) {
  const std::string name = platform::asciiLower(beforeEquals);
  for (const KeyField& k : kKeys)
    if (name.find(k.name) != std::string::npos) return &k;
  return nullptr;
}

// The track key written before a track line's "=": its leading digits.
// Nothing when it is above the highest key.
std::optional<int> trackKey(std::string_view beforeEquals) {
  long key = 0;
  for (char c : beforeEquals) {
    if (!isDigit(c)) break;
    key = key * 10 + (c - '0');
    if (key > kHighestTrackKey) return std::nullopt;
  }
  return static_cast<int>(key);
}

std::string clean(const std::string& value) { return platform::stripLineBreaks(value); }

// Appends clean(value) to `out`; most values hold nothing to take out.
void appendClean(std::string& out, const std::string& value) {
  const bool whole = std::none_of(value.begin(), value.end(),
                                  [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  if (whole) out += value;
  else out += clean(value);
}

void keyLine(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += '=';
  appendClean(out, value);
  out += kCRLF;
}

// A key that is written only when it has a value, as the file will hold it.
void optionalKeyLine(std::string& out, const char* key, const std::string& value) {
  if (!clean(value).empty()) keyLine(out, key, value);
}

// Room enough for the text of `entries`, so that it is not moved as it grows:
// their values, and for each line a key and a line end.
size_t textRoom(const std::vector<CDEntry>& entries) {
  constexpr size_t kLineRoom = 16;  // more than "entrytype=" and CR LF
  size_t room = 0;
  for (const CDEntry& e : entries) {
    room += e.ID.size() + (2 + kKeys.size() + e.Tracks.size()) * kLineRoom;
    for (const KeyField& k : kKeys) room += (e.*k.field).size();
    for (const std::string& title : e.Tracks) room += title.size();
  }
  return room;
}

// cdplayer.ini beside cdplayer.BAC: the last four characters become ".BAC".
std::string backupPath(const std::string& path) {
  const size_t dot = path.size() >= 4 ? path.size() - 4 : std::string::npos;
  if (dot != std::string::npos && path[dot] == '.' && path.find('/', dot) == std::string::npos)
    return path.substr(0, dot) + ".BAC";
  return path + ".BAC";
}

// Reads the sections of `text` into `entries` (the empty table to begin
// with) or, without `entries`, only reads through them to find a fault.
// False at the first fault.
bool readSections(std::string_view text, std::vector<CDEntry>* entries) {
  bool inSection = false;
  for (std::string_view piece : platform::splitLinesKeepEnds(text)) {
    const std::string_view line = platform::withoutLineEnd(piece);
    if (line.empty() || line[0] == ';' || line[0] == '/') continue;
    if (const std::optional<std::string_view> id = sectionName(line)) {
      if (entries) {
        if (inSection) entries->emplace_back();
        entries->back() = CDEntry{};
        entries->back().ID = *id;
      }
      inSection = true;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view value = line.substr(eq + 1);
    if (!isDigit(line[0])) {
      const KeyField* k = keyField(line.substr(0, eq));
      if (k && !inSection) return false;
      if (k && entries) entries->back().*k->field = value;
      continue;
    }
    const std::optional<int> key = trackKey(line.substr(0, eq));
    if (!key || !inSection) return false;
    if (!entries || *key > kLastTrackKey) continue;
    std::vector<std::string>& tracks = entries->back().Tracks;
    if (tracks.size() <= static_cast<size_t>(*key)) tracks.resize(*key + 1);
    tracks[*key] = value;
  }
  return true;
}

// Keeps the file at `path`, when there is one that can be read, whole as
// cdplayer.BAC beside it (replacing an older one): as a second name of the
// same file where one can be made, since the new text takes the file's place
// by a rename and leaves its bytes as they are; else as a copy.
bool keepBackup(const std::string& path) {
  const std::string backup = backupPath(path);
  if (platform::linkOver(path, backup)) return true;
  const std::optional<std::string> old = platform::readFileBytes(path);
  return !old || platform::writeFileAtomic(backup, *old);
}

platform::Prompter& ask() { return platform::prompter(); }

// On a new account the folder that holds cdplayer.ini does not exist yet: the
// first write makes it.
void makeFolderOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
}

}  // namespace

std::string CdPlayerIniFile() {
  return platform::FindNoCase(platform::WindowsFolder(), "cdplayer.ini");
}

int TitleCount(const CDEntry& entry) { return static_cast<int>(entry.Tracks.size()); }

std::vector<CDEntry> EmptyCdTable() { return {CDEntry{}}; }

bool ParseCdPlayerIni(std::string_view text, std::vector<CDEntry>& entries) {
  entries = EmptyCdTable();
  if (readSections(text, &entries)) return true;
  entries = EmptyCdTable();
  return false;
}

CdIniRead ReadCdPlayerIni(const std::string& path, std::vector<CDEntry>& entries) {
  entries = EmptyCdTable();
  bool missing = false;
  std::optional<std::string> bytes = platform::readFileBytes(path, &missing);
  if (!bytes) return missing ? CdIniRead::Missing : CdIniRead::Fault;
  return ParseCdPlayerIni(platform::decodeText(*bytes), entries) ? CdIniRead::Loaded
                                                                  : CdIniRead::Fault;
}

void LoadCdPlayerIni(bool adviseEditor) {
  DiscState& d = disc();
  d.CdPlayerIniLoaded = false;
  d.CdPlayerIniPresent = false;
  const std::string path = d.CdPlayerIniPath.empty() ? CdPlayerIniFile() : d.CdPlayerIniPath;
  const CdIniRead result = ReadCdPlayerIni(path, tables().cdEntries);
  d.CdPlayerIniLoaded = true;
  d.CdPlayerIniPresent = result == CdIniRead::Loaded;
  if (result == CdIniRead::Fault) {
    std::string text = "Fault in cdplayer.ini file cannot load it";
    if (adviseEditor) text += std::string(kCRLF) + kCRLF + "Use the Discledger provided to fix the file.";
    ask().messageBox(text, "CDplayer.ini load fail", platform::Icon::Exclamation,
                     platform::Buttons::OK);
  }
}

bool LoadMergeIni(const std::string& path, std::vector<CDEntry>& mergeEntries) {
  switch (ReadCdPlayerIni(path, mergeEntries)) {
    case CdIniRead::Loaded: return true;
    case CdIniRead::Missing: return false;
    case CdIniRead::Fault: break;
  }
  ask().messageBox("Fault in ini file selected, cannot load it.", "CDplayer.ini merge load fail",
                   platform::Icon::Exclamation, platform::Buttons::OK);
  return false;
}

std::optional<size_t> FindEntryID(const std::vector<CDEntry>& entries, const std::string& id) {
  if (id.empty()) return std::nullopt;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].ID == id) return i;
  return std::nullopt;
}

void FindCdEntry(const std::string& discId) {
  DiscState& d = disc();
  const std::optional<size_t> found =
      d.CdPlayerIniPresent ? FindEntryID(tables().cdEntries, discId) : std::nullopt;
  d.CDFound = found.has_value();
  if (found) d.CDEntryIndex = static_cast<int>(*found);
}

std::string FormatCdPlayerIni(const std::vector<CDEntry>& entries) {
  std::string out;
  if (entries.size() == 1 && clean(entries[0].ID).empty()) return out;
  out.reserve(textRoom(entries));
  for (const CDEntry& e : entries) {
    out += '[';
    appendClean(out, e.ID);
    out += ']';
    out += kCRLF;
    const int titles = TitleCount(e);
    keyLine(out, "numtracks", std::to_string(titles));
    keyLine(out, "artist", e.Artist);
    keyLine(out, "title", e.Title);
    optionalKeyLine(out, "genre", e.Genre);
    optionalKeyLine(out, "year", e.Year);
    optionalKeyLine(out, "entrytype", e.EntryType);
    optionalKeyLine(out, "order", e.Order);
    optionalKeyLine(out, "numplay", e.NumPlay);
    for (int i = 0; i < titles; ++i) keyLine(out, std::to_string(i).c_str(), e.Tracks[i]);
    out += kCRLF;
  }
  return out;
}

CdIniSave SaveCdPlayerIni(const std::string& path, const std::vector<CDEntry>& entries,
                          const std::function<bool()>& unchanged,
                          const std::function<void()>& written) {
  using platform::Answer;
  using platform::Buttons;
  using platform::Icon;
  bool missing = false;
  const std::optional<std::string> before = platform::readFileBytes(path, &missing);
  if (!missing) {
    if (ask().messageBox("Do you want to save a backup copy of cdplayer.ini ?", kEditorTitle,
                         Icon::Question, Buttons::YesNo) == Answer::Yes) {
      std::error_code ec;
      std::string copy = ShowSaveDialog("cdplayer ini (*.ini)|*.ini", "Save backup copy",
                                        std::filesystem::current_path(ec).string(), "cdplayer.ini");
      if (!copy.empty() && (copy.size() < 4 || copy.compare(copy.size() - 4, 4, ".ini") != 0))
        copy += ".ini";
      // The dialog confirmed the name, so a file there is replaced; a copy
      // that cannot be made stops the save.
      if (copy.empty() || !before || !platform::writeFileAtomic(copy, *before)) {
        ask().messageBox("No Backup Created, changes not saved to file.", kEditorTitle,
                         Icon::Exclamation, Buttons::OK);
        return CdIniSave::NotSaved;
      }
    }
    // A file that did not load is not in the table: replacing it loses it.
    if (!before || !readSections(platform::decodeText(*before), nullptr)) {
      if (ask().messageBox("cdplayer.ini could not be read, so its entries are not in the "
                           "list.\r\nDo you want to replace it with the entries shown ?",
                           kEditorTitle, Icon::Exclamation, Buttons::YesNo, 2) != Answer::Yes)
        return CdIniSave::NotSaved;
    }
  }

  bool saved = false;
  makeFolderOf(path);
  {
    platform::FileLock lock(path);
    if (lock.locked()) {
      if (unchanged && !unchanged()) return CdIniSave::Changed;
      saved = keepBackup(path) && platform::writeFileAtomic(path, FormatCdPlayerIni(entries));
      if (saved && written) written();
    }
  }
  if (saved) return CdIniSave::Saved;
  ask().messageBox("cdplayer.ini could not be written, the changes are not saved.\r\n"
                   "The file is left as it was.",
                   kEditorTitle, Icon::Exclamation, Buttons::OK);
  return CdIniSave::Failed;
}

std::string FormatLookupSection(const std::string& id, const FreedbInfo& info) {
  const size_t titles = info.Tracks.empty() ? 0 : info.Tracks.size() - 1;
  std::string out = kCRLF;
  out += "[" + clean(id) + "]";
  out += std::string(kCRLF) + "numtracks=" + std::to_string(titles);
  out += std::string(kCRLF) + "artist=" + clean(info.Artist);
  out += std::string(kCRLF) + "title=" + clean(info.Album);
  if (!clean(info.Year).empty()) out += std::string(kCRLF) + "year=" + clean(info.Year);
  if (!clean(info.Genre).empty()) out += std::string(kCRLF) + "genre=" + clean(info.Genre);
  out += kCRLF;
  for (size_t k = 0; k < titles; ++k) keyLine(out, std::to_string(k).c_str(), info.Tracks[k + 1]);
  out += kCRLF;
  return out;
}

bool AppendCdPlayerIni(const std::string& path, const std::string& id, const FreedbInfo& info) {
  if (clean(id).empty()) return false;
  std::string section = FormatLookupSection(id, info);
  makeFolderOf(path);
  {
    platform::FileLock lock(path);
    if (!lock.locked()) return false;
    bool missing = false;
    std::optional<std::string> bytes = platform::readFileBytes(path, &missing);
    if (!bytes && !missing) return false;
    // The new section is UTF-8, which reads back exactly beside lines of
    // another encoding; the old lines keep their bytes.
    if (!platform::writeFileAtomic(path, bytes.value_or(std::string()) + section)) return false;
  }
  disc().CdPlayerIniLoaded = false;
  return true;
}

}  // namespace corvane
