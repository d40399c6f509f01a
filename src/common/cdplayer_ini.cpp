#include "common/cdplayer_ini.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "common/shell.h"
#include "platform/atomic_file.h"
#include "platform/ending.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"

namespace corvane {
namespace {

constexpr const char* kCRLF = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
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

// Calls visit(piece, line) for each line of the bytes of a cdplayer.ini:
// `piece` its bytes with their line end, `line` its text without the line
// end (the bytes when they are UTF-8, else read as Windows-1252). A
// byte-order mark at the start belongs to no line. Stops when visit gives
// false.
template <typename Visit>
void forEachLine(std::string_view bytes, Visit visit) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  // Text that is UTF-8 as a whole is UTF-8 in each of its lines.
  const bool utf8 = platform::isValidUtf8(bytes);
  std::string decoded;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t lf = bytes.find('\n', start);
    const size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
    const std::string_view piece = bytes.substr(start, end - start);
    std::string_view line = platform::withoutLineEnd(piece);
    if (!utf8 && !platform::isValidUtf8(line)) {
      decoded = platform::fromWindows1252(line);
      line = decoded;
    }
    if (!visit(piece, line)) return;
    start = end;
  }
}

// Reads the sections of the bytes of a cdplayer.ini into `entries` (the
// empty table to begin with) or, without `entries`, only reads through them
// to find a fault. False at the first fault.
bool readSections(std::string_view bytes, std::vector<CDEntry>* entries) {
  bool inSection = false;
  bool fault = false;
  forEachLine(bytes, [&](std::string_view, std::string_view line) {
    if (line.empty() || line[0] == ';' || line[0] == '/') return true;
    if (const std::optional<std::string_view> id = sectionName(line)) {
      if (entries) {
        if (inSection) entries->emplace_back();
        entries->back() = CDEntry{};
        entries->back().ID = *id;
      }
      inSection = true;
      return true;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return true;
    const std::string_view value = line.substr(eq + 1);
    if (!isDigit(line[0])) {
      const KeyField* k = keyField(line.substr(0, eq));
      if (k && !inSection) return !(fault = true);
      if (k && entries) entries->back().*k->field = value;
      return true;
    }
    const std::optional<int> key = trackKey(line.substr(0, eq));
    if (!key || !inSection) return !(fault = true);
    if (!entries || *key > kLastTrackKey) return true;
    std::vector<std::string>& tracks = entries->back().Tracks;
    if (tracks.size() <= static_cast<size_t>(*key)) tracks.resize(*key + 1);
    tracks[*key] = value;
    return true;
  });
  return !fault;
}

// The bytes of a cdplayer.ini cut where its sections begin: what stands
// before the first header (a byte-order mark, comments), then each section
// from its header line up to the next header line.
struct SectionCut {
  std::string_view lead;
  std::vector<std::string_view> sections;
};

SectionCut cutSections(std::string_view bytes) {
  SectionCut cut;
  size_t sectionStart = std::string_view::npos;
  const char* const begin = bytes.data();
  // '[' and ']' are the same byte in both encodings and never part of a
  // longer UTF-8 character, so a header is found in the bytes themselves.
  forEachLine(bytes, [&](std::string_view piece, std::string_view) {
    if (!sectionName(platform::withoutLineEnd(piece))) return true;
    const size_t at = static_cast<size_t>(piece.data() - begin);
    if (sectionStart == std::string_view::npos)
      cut.lead = bytes.substr(0, at);
    else
      cut.sections.push_back(bytes.substr(sectionStart, at - sectionStart));
    sectionStart = at;
    return true;
  });
  if (sectionStart == std::string_view::npos)
    cut.lead = bytes;
  else
    cut.sections.push_back(bytes.substr(sectionStart));
  return cut;
}

// The header line of a section, without its line end: its first line (the
// last one of a file may have no line end).
std::string_view headerOf(std::string_view section) {
  const size_t lf = section.find('\n');
  return platform::withoutLineEnd(lf == std::string_view::npos ? section
                                                              : section.substr(0, lf + 1));
}

// The disc a section's bytes read as; nothing when they hold a fault.
std::optional<CDEntry> readSection(std::string_view section) {
  std::vector<CDEntry> one = EmptyCdTable();
  if (!readSections(section, &one) || one.size() != 1) return std::nullopt;
  return std::move(one[0]);
}

// Two entries that a file holds alike.
bool sameEntry(const CDEntry& a, const CDEntry& b) {
  if (a.ID != b.ID || a.Tracks != b.Tracks) return false;
  for (const KeyField& k : kKeys)
    if (a.*k.field != b.*k.field) return false;
  return true;
}

// The section of one entry as the editor writes it.
void appendSection(std::string& out, const CDEntry& e) {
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

// The bytes of a section with its track count set to `count`: each line
// that sets numtracks gets the count as its value, or, with none, a line
// "numtracks=" and the count follows the header. Every other line keeps its
// bytes, and so its encoding.
std::string withTrackCount(std::string_view section, int count) {
  const std::string value = std::to_string(count);
  std::string out;
  out.reserve(section.size() + 16);
  bool set = false;
  size_t start = 0;
  while (start < section.size()) {
    const size_t lf = section.find('\n', start);
    const size_t end = lf == std::string_view::npos ? section.size() : lf + 1;
    const std::string_view piece = section.substr(start, end - start);
    const std::string_view line = platform::withoutLineEnd(piece);
    start = end;
    // Key names and "=" are the same bytes in both encodings.
    const size_t eq = line.find('=');
    const bool countLine = !line.empty() && line[0] != ';' && line[0] != '/' &&
                           !isDigit(line[0]) && eq != std::string_view::npos &&
                           !sectionName(line) && keyField(line.substr(0, eq)) == &kKeys[0];
    if (!countLine) {
      out += piece;
      continue;
    }
    out += line.substr(0, eq + 1);
    out += value;
    out += platform::lineEnd(piece);
    set = true;
  }
  if (set) return out;
  // The count goes right after the header, the first line, with its line end.
  const size_t lf = out.find('\n');
  const size_t afterHeader = lf == std::string::npos ? out.size() : lf + 1;
  std::string end(platform::lineEnd(std::string_view(out).substr(0, afterHeader)));
  std::string line = "numtracks=" + value;
  if (end.empty()) {  // a header that ends the file
    end = kCRLF;
    line.insert(0, end);
  }
  return out.substr(0, afterHeader) + line + end + out.substr(afterHeader);
}

// Bytes kept from a file, ended by a line end so that what follows starts a
// line of its own.
void appendKept(std::string& out, std::string_view kept) {
  out += kept;
  if (!kept.empty() && kept.back() != '\n') out += kCRLF;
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
  platform::MakeFolders(std::filesystem::path(path).parent_path().string());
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

CdIniRead ReadCdPlayerIni(const std::string& path, std::vector<CDEntry>& entries,
                          std::string* bytesRead) {
  entries = EmptyCdTable();
  if (bytesRead) bytesRead->clear();
  bool missing = false;
  std::optional<std::string> bytes = platform::readFileBytes(path, &missing);
  if (!bytes) return missing ? CdIniRead::Missing : CdIniRead::Fault;
  const bool loaded = ParseCdPlayerIni(*bytes, entries);
  if (bytesRead) *bytesRead = std::move(*bytes);
  return loaded ? CdIniRead::Loaded : CdIniRead::Fault;
}

namespace {

std::string cdPlayerIniPath() {
  const DiscState& d = disc();
  return d.CdPlayerIniPath.empty() ? CdPlayerIniFile() : d.CdPlayerIniPath;
}

// The file's state when it was last loaded into cdEntries.
FileStamp& loadedStamp() {
  static FileStamp stamp;
  return stamp;
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  FileStamp stamp;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return stamp;
}

bool CdPlayerIniCurrent() {
  return disc().CdPlayerIniLoaded && StampOf(cdPlayerIniPath()) == loadedStamp();
}

void LoadCdPlayerIni(bool adviseEditor, std::string* bytesRead) {
  DiscState& d = disc();
  d.CdPlayerIniLoaded = false;
  d.CdPlayerIniPresent = false;
  const std::string path = cdPlayerIniPath();
  // Taken before the read: a change while it reads shows at the next use.
  loadedStamp() = StampOf(path);
  const CdIniRead result = ReadCdPlayerIni(path, tables().cdEntries, bytesRead);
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
  for (const CDEntry& e : entries) appendSection(out, e);
  return out;
}

std::string FormatCdPlayerIni(const std::vector<CDEntry>& entries, std::string_view old) {
  std::string out;
  if (entries.size() == 1 && clean(entries[0].ID).empty()) return out;
  const SectionCut cut = cutSections(old);
  std::vector<bool> used(cut.sections.size(), false);
  // The sections of the file by their disc's ID, made when first needed.
  std::unordered_map<std::string, std::vector<size_t>> byId;
  auto sectionsOf = [&](const std::string& id) -> const std::vector<size_t>& {
    if (byId.empty()) {
      byId.reserve(cut.sections.size());
      for (size_t i = 0; i < cut.sections.size(); ++i) {
        byId[platform::decodeLine(*sectionName(headerOf(cut.sections[i])))].push_back(i);
      }
    }
    static const std::vector<size_t> none;
    const auto found = byId.find(id);
    return found == byId.end() ? none : found->second;
  };

  out.reserve(old.size() + textRoom(entries));
  // A byte-order mark alone stands before the first line, not as a line.
  if (cut.lead == kByteOrderMark)
    out += cut.lead;
  else
    appendKept(out, cut.lead);
  std::string written;
  size_t next = 0;  // the section after the last one kept: most tables keep the file's order
  for (const CDEntry& e : entries) {
    written.clear();
    appendSection(written, e);
    // A section holds the entry when it is in the bytes the editor writes
    // for it, or reads as it does (another layout, Windows-1252 text).
    auto holds = [&](size_t i) {
      if (used[i]) return false;
      if (cut.sections[i] == written) return true;
      const std::optional<CDEntry> read = readSection(cut.sections[i]);
      return read && sameEntry(*read, e);
    };
    // A section that reads as the entry but for its track count (which the
    // load-time check fixes) keeps its other lines.
    auto holdsButCount = [&](size_t i) {
      if (used[i]) return false;
      std::optional<CDEntry> read = readSection(cut.sections[i]);
      if (!read) return false;
      read->NumTracks = e.NumTracks;
      return sameEntry(*read, e);
    };
    // The file's own order first, so that an unchanged table keeps it even
    // where several sections share an ID; else the first of the disc's ID.
    std::optional<size_t> kept;
    bool countOnly = false;
    if (next < cut.sections.size() && holds(next)) {
      kept = next;
    } else {
      for (size_t i : sectionsOf(e.ID)) {
        if (holds(i)) {
          kept = i;
          break;
        }
      }
      if (!kept) {
        for (size_t i : sectionsOf(e.ID)) {
          if (holdsButCount(i)) {
            kept = i;
            countOnly = true;
            break;
          }
        }
      }
    }
    if (kept) {
      used[*kept] = true;
      next = *kept + 1;
      if (countOnly)
        appendKept(out, withTrackCount(cut.sections[*kept], TitleCount(e)));
      else
        appendKept(out, cut.sections[*kept]);
    } else {
      out += written;
    }
  }
  return out;
}

std::vector<CdIniSection> ReadCdIniSections(std::string_view bytes) {
  std::vector<CdIniSection> sections;
  for (std::string_view section : cutSections(bytes).sections)
    sections.push_back({platform::decodeLine(*sectionName(headerOf(section))),
                        readSection(section)});
  return sections;
}

CdIniSave SaveCdPlayerIni(const std::string& path, const std::vector<CDEntry>& entries,
                          const std::function<bool()>& unchanged,
                          const std::function<void(const std::string&)>& written) {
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
    if (!before || !readSections(*before, nullptr)) {
      if (ask().messageBox("cdplayer.ini could not be read, so its entries are not in the "
                           "list.\r\nDo you want to replace it with the entries shown ?",
                           kEditorTitle, Icon::Exclamation, Buttons::YesNo, 2) != Answer::Yes)
        return CdIniSave::NotSaved;
    }
  }

  // A signal that came at one of the questions, which nobody answered then,
  // writes nothing: the program ends with the changes not saved.
  if (platform::Ending::begun()) return CdIniSave::NotSaved;

  bool saved = false;
  makeFolderOf(path);
  {
    platform::FileLock lock(path);
    if (lock.locked()) {
      if (unchanged && !unchanged()) return CdIniSave::Changed;
      // The file as it is now: the sections that still say what the table
      // says keep their bytes.
      const std::string text = FormatCdPlayerIni(
          entries, platform::readFileBytes(path).value_or(std::string()));
      saved = keepBackup(path) && platform::writeFileAtomic(path, text);
      if (saved && written) written(text);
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
  const std::string name = clean(id);
  if (name.empty()) return false;
  std::string section = FormatLookupSection(id, info);
  makeFolderOf(path);
  {
    platform::FileLock lock(path);
    if (!lock.locked()) return false;
    bool missing = false;
    std::optional<std::string> bytes = platform::readFileBytes(path, &missing);
    if (!bytes && !missing) return false;
    // The file as it is now decides: another program may have written the
    // disc since it was looked up, and a disc gets no second section.
    const std::vector<CdIniSection> held = ReadCdIniSections(bytes.value_or(std::string()));
    const bool there = std::any_of(held.begin(), held.end(),
                                   [&](const CdIniSection& s) { return s.id == name; });
    // The new section is UTF-8, which reads back exactly beside lines of
    // another encoding; the old lines keep their bytes.
    if (!there && !platform::writeFileAtomic(path, bytes.value_or(std::string()) + section))
      return false;
  }
  disc().CdPlayerIniLoaded = false;
  return true;
}

}  // namespace corvane
