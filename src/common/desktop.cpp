#include "common/desktop.h"

#include <QMimeDatabase>
#include <filesystem>
#include <map>
#include <optional>

#include "common/helpers.h"
#include "common/shell.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"

namespace fs = std::filesystem;

namespace corvane {
namespace {

constexpr const char* kGroup = "[Desktop Entry]";
constexpr const char* kNemoGroup = "[Nemo Action]";
// The suite's marks: on its launcher, and on the files of its menu items.
constexpr const char* kLauncherKey = "X-Corvane-Launcher";
constexpr const char* kVerbKey = "X-Corvane-Verb";
constexpr const char* kClassKey = "X-Corvane-Class";
// The default an older version's entry wrote down for its file type,
// "type=entry.desktop;".
constexpr const char* kDefaultKey = "X-Corvane-Default";
constexpr const char* kDefaultsGroup = "[Default Applications]";

// GLib looks for the program of an Exec line under its name before each "%%"
// in it becomes "%", so it finds no program whose path holds a "%". Such a
// program starts through the shell, which gets its path as an argument.
const std::vector<std::string> kPercentProgramStart = {"/bin/sh", "-c", "exec \"$0\" \"$@\""};

// The string escapes of the desktop entry format. A blank at either end is
// written as "\s", since readers drop blanks around a value.
std::string escapeString(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case ' ': out += (i == 0 || i + 1 == text.size()) ? "\\s" : " "; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescapeString(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += text[i];
    }
  }
  return out;
}

// The keys of a group ("[Desktop Entry]") of a desktop entry file or of
// another file of its format, in their written form; empty when the file
// holds no such group.
std::map<std::string, std::string> readGroup(const std::string& file, const std::string& group) {
  std::map<std::string, std::string> keys;
  bool inGroup = false;
  for (const std::string& line : platform::readTextLines(file)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == group;
      continue;
    }
    const size_t eq = line.find('=');
    if (!inGroup || eq == std::string::npos) continue;
    std::string key(platform::trimChars(std::string_view(line).substr(0, eq)));
    keys.emplace(key, std::string(platform::trimChars(std::string_view(line).substr(eq + 1))));
  }
  return keys;
}

// The keys of a desktop entry file's main group.
std::map<std::string, std::string> readEntry(const std::string& file) {
  return readGroup(file, kGroup);
}

// The name of a launcher: its file name without the extension.
std::string launcherName(const std::string& file) {
  return fs::path(file).stem().string();
}

// The MIME types an entry covers: those of the extension when the desktop
// knows it, else those of the file class.
std::vector<std::string> mimeTypes(const std::string& fileClass, const std::string& extension) {
  if (!extension.empty()) {
    QMimeType type = QMimeDatabase().mimeTypeForFile(
        QString::fromStdString("file." + extension), QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault()) {
      std::vector<std::string> out{type.name().toStdString()};
      for (const QString& alias : type.aliases()) out.push_back(alias.toStdString());
      return out;
    }
  }
  static const std::map<std::string, std::string> classes{
      {"cdafile", "application/x-cda"},
      {"AudioCD", "x-content/audio-cdda"},
      {"soundrec", "audio/x-wav"}};
  std::string type = fileClass;
  if (auto it = classes.find(fileClass); it != classes.end()) type = it->second;
  if (type.find('/') == std::string::npos) return {};
  QMimeType known = QMimeDatabase().mimeTypeForName(QString::fromStdString(type));
  if (!known.isValid()) return {type};
  std::vector<std::string> out{known.name().toStdString()};
  for (const QString& alias : known.aliases()) out.push_back(alias.toStdString());
  return out;
}

// The parts of a list such as "a;b".
std::vector<std::string> parts(const std::string& list, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(separator, start);
    if (end == std::string::npos) end = list.size();
    if (end > start) out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The lines of a file, each with its line end.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string keyOf(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos || line[0] == '#' || line[0] == '[') return std::string();
  return std::string(platform::trimChars(std::string_view(line).substr(0, eq)));
}

std::string valueOf(const std::string& line) {
  return std::string(platform::trimChars(std::string_view(line).substr(line.find('=') + 1), " \t\r\n"));
}

bool isGroupLine(const std::string& line) { return !line.empty() && line[0] == '['; }

bool isGroup(const std::string& line, const std::string& group) {
  return platform::trimChars(line, " \t\r\n") == group;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// A folder's path without a trailing "/".
fs::path folderPath(const std::string& folder) {
  fs::path path = fs::path(folder).lexically_normal();
  return path.has_filename() ? path : path.parent_path();
}

// True when `inner` lies below `outer`.
bool isBelow(const fs::path& inner, const fs::path& outer) {
  const fs::path relative = inner.lexically_relative(outer);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// The mark that the suite leaves in each folder it makes for its menu items
// (a hidden file, which no file manager reads as an item), so that taking
// the items away takes those folders with them and never one of the user's.
constexpr const char* kMadeMark = ".corvane-folder";

bool markAsMade(const fs::path& folder) {
  return platform::writeFileAtomic(
      (folder / kMadeMark).string(),
      "Corvane made this folder for its file manager items, and takes it away with them.\n");
}

// Makes `folder` and those above it that are missing, each marked as the
// suite's. False when it cannot; a folder made that cannot take its mark goes
// again.
bool makeFolders(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (folder.parent_path() == folder || !makeFolders(folder.parent_path())) return false;
  if (!fs::create_directory(folder, ec)) return fs::is_directory(folder, ec);
  if (markAsMade(folder)) return true;
  fs::remove(folder, ec);
  return false;
}

// The top of the folders that taking the suite's files away may remove: the
// home folder, or the user's data folder where that is not in the home.
fs::path removalTop() {
  const fs::path home = folderPath(platform::HomeFolder());
  const fs::path data = folderPath(platform::DataHome());
  return isBelow(data, home) ? home : data;
}

// Removes `folder` and the folders above it, up to removalTop(), while each is
// one the suite made (it holds the suite's mark) and holds nothing else.
void removeMadeFolders(const fs::path& folder) {
  const fs::path top = removalTop();
  std::error_code ec;
  for (fs::path f = folderPath(folder.string()); isBelow(f, top); f = f.parent_path()) {
    if (!fs::is_directory(fs::symlink_status(f, ec))) return;
    size_t entries = 0;
    for (auto it = fs::directory_iterator(f, ec); !ec && it != fs::directory_iterator() && entries < 2;
         it.increment(ec))
      ++entries;
    if (ec || entries != 1 || !fs::is_regular_file(fs::symlink_status(f / kMadeMark, ec))) return;
    if (!fs::remove(f / kMadeMark, ec)) return;
    if (!fs::remove(f, ec)) {
      // Something came in meanwhile: the folder stays, still the suite's.
      markAsMade(f);
      return;
    }
  }
}

// Removes a file of the suite and the folders made for it that it leaves
// empty; true when it is gone.
bool removeSuiteFile(const std::string& file) {
  std::error_code ec;
  if (!fs::remove(file, ec) || ec) return false;
  removeMadeFolders(fs::path(file).parent_path());
  return true;
}

// Why a desktop entry cannot hold `path` ("" when it can): its values are
// UTF-8, each on one line.
std::string unholdable(const std::string& path) {
  if (!platform::isValidUtf8(path)) return "whose name is not UTF-8";
  if (path.find_first_of("\r\n") != std::string::npos) return "whose name holds a line break";
  return std::string();
}

// The line of a box that names a path a desktop entry cannot hold.
std::string cannotHold(const std::string& what, const std::string& path) {
  return "\r\n\r\n" + what + " cannot hold this path, " + unholdable(path) + ":\r\n" + path;
}

// --- The menu items -------------------------------------------------------
//
// Each file class of a verb gets a Dolphin service menu and a Nemo action,
// each verb a Nautilus script. None of them is an application of the
// desktop, so none is ever a candidate for what opens a file.

// "corvane-rip-cdafile": the name of the files of a verb on a file class.
std::string itemName(const std::string& fileClass, const std::string& verb) {
  std::string name = "corvane-" + verb + "-" + fileClass;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '-';
  }
  return name;
}

// The program as a Nemo action's Exec names it. Nemo puts the selected paths
// in place of "%F", makes "%%" a "%", and splits the line as a shell would
// (without running one), so the path goes in single quotes.
std::string nemoProgram(const std::string& program) {
  std::string quoted = "'";
  for (char c : program) {
    if (c == '\'') quoted += "'\\''";
    else if (c == '%') quoted += "%%";
    else quoted += c;
  }
  return quoted + "'";
}

// One file of a menu item: where it goes, the group that carries the suite's
// mark, what it holds, and whether the file manager wants it executable.
struct ItemFile {
  std::string file;
  std::string group;
  std::string text;
  bool executable;
};

// The files of the item of `verb` on `fileClass` that starts `program` on
// files of the MIME types `types`.
std::vector<ItemFile> itemFiles(const std::string& fileClass, const std::string& verb,
                                const std::string& program = {},
                                const std::vector<std::string>& types = {}) {
  const std::string name = itemName(fileClass, verb);
  std::string mime;
  for (const std::string& t : types) mime += t + ";";
  const std::string mark = std::string(kVerbKey) + "=" + escapeString(verb) + "\n" + kClassKey +
                           "=" + escapeString(fileClass) + "\n";
  // Dolphin (KDE) reads service menus of the user only when they are
  // executable; TopLevel puts the item on the menu itself.
  const std::string dolphin = std::string(kGroup) + "\nType=Service\n" +
                              "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\nMimeType=" + mime +
                              "\nActions=corvane;\nX-KDE-Priority=TopLevel\n" + mark +
                              "\n[Desktop Action corvane]\nName=" + escapeString(verb) +
                              "\nExec=" + DesktopExec({program}, "%F") + "\n";
  // Nemo (Cinnamon) quotes each path in double quotes with Quote=double.
  const std::string nemo = std::string(kNemoGroup) + "\nName=" + escapeString(verb) +
                           "\nComment=Corvane\nExec=" + escapeString(nemoProgram(program) + " %F") +
                           "\nSelection=notnone\nMimetypes=" + mime + "\nQuote=double\n" + mark;
  const std::string data = platform::DataHome();
  return {{data + "/kio/servicemenus/" + name + ".desktop", kGroup, dolphin, true},
          {data + "/nemo/actions/" + name + ".nemo_action", kNemoGroup, nemo, false}};
}

// True when `file` is the suite's file of the item of `verb` on `fileClass`.
bool isSuiteItem(const std::string& file, const std::string& group, const std::string& fileClass,
                 const std::string& verb) {
  std::map<std::string, std::string> keys = readGroup(file, group);
  return keys[kVerbKey] == escapeString(verb) && keys[kClassKey] == escapeString(fileClass);
}

// Puts one file of an item in place, unless a file of its name is not the
// suite's. `added` tells whether the suite had none there before.
bool writeItemFile(const ItemFile& item, bool& added) {
  bool missing = false;
  std::optional<std::string> old = platform::readFileBytes(item.file, &missing);
  if (!missing && (!old || !readGroup(item.file, item.group).count(kVerbKey))) return false;
  const fs::path folder = fs::path(item.file).parent_path();
  if (!makeFolders(folder)) return false;
  if (old != item.text && !platform::writeFileAtomic(item.file, item.text)) {
    removeMadeFolders(folder);
    return false;
  }
  std::error_code ec;
  if (item.executable) {
    fs::permissions(item.file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    if (ec) return false;
  }
  added = missing;
  return true;
}

// A Nautilus script is a link to the main program, which takes the files
// that Nautilus lists for it (see common/script_selection.h). The suite's own
// is known by the program it leads to.
bool isSuiteScript(const std::string& file) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(file, ec)) &&
         fs::read_symlink(file, ec).filename() == "corvane";
}

// The folder of the user's Nautilus scripts, where older versions put the
// suite's own scripts.
std::string nautilusScripts() { return platform::DataHome() + "/nautilus/scripts"; }

// Where an older version put the script of `verb`.
std::string oldScriptFile(const std::string& verb) { return nautilusScripts() + "/" + verb; }

// Puts the script of `verb` in place, leading to `program`, unless a file of
// its name is not the suite's. `added` tells whether there was none before.
bool writeScript(const std::string& verb, const std::string& program, bool& added) {
  const std::string file = NautilusScriptFile(verb);
  std::error_code ec;
  const bool there = fs::symlink_status(file, ec).type() != fs::file_type::not_found;
  if (there && !isSuiteScript(file)) return false;
  if (there && fs::read_symlink(file, ec) == program) return true;
  const fs::path folder = fs::path(file).parent_path();
  if (!makeFolders(folder)) return false;
  if (there && !fs::remove(file, ec)) return false;
  fs::create_symlink(program, file, ec);
  if (ec) {
    removeMadeFolders(folder);
    return false;
  }
  added = !there;
  return true;
}

// Removes the suite's script of `verb`, and the one an older version left in
// the old place; each that stays is added to `left`. A file of the user's
// stays and is not named.
void removeScripts(const std::string& verb, std::vector<std::string>& left) {
  for (const std::string& file : {NautilusScriptFile(verb), oldScriptFile(verb)})
    if (isSuiteScript(file) && !removeSuiteFile(file)) left.push_back(file);
}

// --- The entries of older versions ----------------------------------------
//
// Older versions offered the verbs as hidden applications in the user's
// applications folder ("corvane-rip-cdafile.desktop"), which desktops could
// take as what opens a file, and wrote down in the folder's mimeapps.list
// the application that opened each type before ("X-Corvane-Default"). Such
// an entry, its default and its line of the folder's index go when its verb
// is added or removed.

std::string applicationsFolder() { return platform::DataHome() + "/applications"; }

std::string oldEntryFile(const std::string& fileClass, const std::string& verb) {
  return applicationsFolder() + "/" + itemName(fileClass, verb) + ".desktop";
}

// A default an old entry wrote down: the application `id` for the type `type`.
struct Pin {
  std::string type;
  std::string id;
};

// The default an entry records, "type=id;".
std::optional<Pin> pinOf(const std::string& recorded) {
  const size_t eq = recorded.find('=');
  if (eq == std::string::npos || !recorded.ends_with(';') || recorded.size() < eq + 3)
    return std::nullopt;
  return Pin{recorded.substr(0, eq), recorded.substr(eq + 1, recorded.size() - eq - 2)};
}

// Takes back a default that an old entry wrote down: the line "type=id;" of
// the applications folder's mimeapps.list; the file goes when nothing but
// the group is left in it.
void removeDefault(const Pin& pin) {
  const std::string file = applicationsFolder() + "/mimeapps.list";
  std::optional<std::string> bytes = platform::readFileBytes(file);
  if (!bytes) return;
  std::vector<std::string> lines = linesOf(*bytes);
  bool inGroup = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (isGroupLine(lines[i])) inGroup = isGroup(lines[i], kDefaultsGroup);
    else if (inGroup && keyOf(lines[i]) == pin.type && valueOf(lines[i]) == pin.id + ";") {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  const std::string text = joined(lines);
  if (text == *bytes) return;
  const std::string_view left = platform::trimChars(text, " \t\r\n");
  std::error_code ec;
  if (left.empty() || left == kDefaultsGroup) fs::remove(file, ec);
  else platform::writeFileAtomic(file, text);
}

// Takes the entry `id` out of the applications folder's index of entries by
// file type (mimeinfo.cache), as its indexer does when the entry goes; an
// index that lists nothing more goes too.
void dropFromIndex(const std::string& id) {
  const std::string file = applicationsFolder() + "/mimeinfo.cache";
  std::optional<std::string> bytes = platform::readFileBytes(file);
  if (!bytes) return;
  std::vector<std::string> lines;
  bool listsAny = false;
  for (const std::string& line : linesOf(*bytes)) {
    const std::string key = keyOf(line);
    std::vector<std::string> ids = parts(key.empty() ? std::string() : valueOf(line), ';');
    const size_t before = ids.size();
    std::erase(ids, id);
    if (!ids.empty()) listsAny = true;
    if (ids.size() == before) {
      lines.push_back(line);
    } else if (!ids.empty()) {
      std::string list;
      for (const std::string& each : ids) list += each + ";";
      lines.push_back(key + "=" + list + "\n");
    }
  }
  std::error_code ec;
  if (!listsAny) fs::remove(file, ec);
  else if (joined(lines) != *bytes) platform::writeFileAtomic(file, joined(lines));
}

// Removes the old entry of `verb` on `fileClass`, with its default and its
// index line; true when none is left.
bool removeOldEntry(const std::string& fileClass, const std::string& verb) {
  const std::string file = oldEntryFile(fileClass, verb);
  std::map<std::string, std::string> keys = readEntry(file);
  if (keys[kVerbKey] != escapeString(verb) || keys[kClassKey] != escapeString(fileClass))
    return true;
  std::error_code ec;
  if (!fs::remove(file, ec) || ec) return false;
  if (std::optional<Pin> pin = pinOf(keys[kDefaultKey])) removeDefault(*pin);
  dropFromIndex(fs::path(file).filename().string());
  // The applications folder, which an older version made for its entries,
  // goes once they leave it empty; the folders above it only when the suite
  // made them.
  const fs::path folder = applicationsFolder();
  if (fs::is_directory(fs::symlink_status(folder, ec)) && fs::is_empty(folder, ec) && !ec)
    fs::remove(folder, ec);
  removeMadeFolders(folder.parent_path());
  return true;
}

// The file classes on which a verb's items are offered, with the extension
// whose file type an item covers.
struct VerbTarget {
  const char* fileClass;
  const char* extension;
};

std::vector<VerbTarget> verbTargets(const std::string& verb) {
  if (verb == "Rip") return {{"cdafile", "cda"}, {"AudioCD", ""}};
  if (verb == "Encode") return {{"soundrec", "wav"}};
  return {};
}

// True when the suite has a file of the item of `verb` on `fileClass`.
bool anySuiteItem(const std::string& fileClass, const std::string& verb) {
  for (const ItemFile& f : itemFiles(fileClass, verb))
    if (isSuiteItem(f.file, f.group, fileClass, verb)) return true;
  return false;
}

// The box that names the files (`files`) of `verb` that could not be written
// ("creating", "write") or removed.
void showVerbFailure(const std::string& doing, const std::string& verb, const std::string& action,
                     const std::vector<std::string>& files, const std::string& title,
                     platform::Icon icon) {
  std::string named;
  for (const std::string& file : files) named += "\r\n" + file;
  platform::prompter().messageBox(
      "Error " + doing + " the \"" + verb + "\" menu item,\r\n\r\nCould not " + action + named,
      title, icon, platform::Buttons::OK);
}

}  // namespace

std::string DesktopExec(const std::vector<std::string>& args, const std::string& fieldCode) {
  // Arguments that begin as that start does start through it as well, so
  // that ParseDesktopExec, which takes away one such start, gives them back.
  std::vector<std::string> words = args;
  if ((!words.empty() && words.front().find('%') != std::string::npos) ||
      (words.size() > kPercentProgramStart.size() &&
       std::equal(kPercentProgramStart.begin(), kPercentProgramStart.end(), words.begin())))
    words.insert(words.begin(), kPercentProgramStart.begin(), kPercentProgramStart.end());
  std::string exec;
  for (const std::string& arg : words) {
    std::string quoted = "\"";
    for (char c : arg) {
      if (c == '\r' || c == '\n' || c == '\0') continue;
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      if (c == '%') quoted += '%';
      quoted += c;
    }
    quoted += '"';
    if (!exec.empty()) exec += ' ';
    exec += quoted;
  }
  exec = escapeString(exec);
  if (!fieldCode.empty()) exec += (exec.empty() ? "" : " ") + fieldCode;
  return exec;
}

std::vector<std::string> ParseDesktopExec(const std::string& exec) {
  const std::string text = unescapeString(exec);
  std::vector<std::string> args;
  std::string word;
  bool inWord = false;
  bool fieldCode = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t') {
      if (inWord && !fieldCode) args.push_back(word);
      word.clear();
      inWord = fieldCode = false;
    } else if (c == '"') {
      inWord = true;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
        word += text[i];
      }
    } else if (c == '%') {
      inWord = true;
      if (i + 1 < text.size() && text[i + 1] == '%') {
        word += text[++i];
      } else {
        fieldCode = true;
        ++i;
      }
    } else {
      inWord = true;
      word += c;
    }
  }
  if (inWord && !fieldCode) args.push_back(word);
  if (args.size() > kPercentProgramStart.size() &&
      std::equal(kPercentProgramStart.begin(), kPercentProgramStart.end(), args.begin()))
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(kPercentProgramStart.size()));
  return args;
}

void CShellLink::Reset() {
  fileName_.clear();
  path_.clear();
  workingDirectory_.clear();
}

bool CShellLink::Load(const std::string& file) {
  Reset();
  std::map<std::string, std::string> keys = readEntry(file);
  auto exec = keys.find("Exec");
  if (keys["Type"] != "Application" || exec == keys.end()) return false;
  std::vector<std::string> args = ParseDesktopExec(exec->second);
  if (args.empty()) return false;
  fileName_ = file;
  path_ = args.front();
  workingDirectory_ = unescapeString(keys["Path"]);
  return true;
}

bool CShellLink::Save(const std::string& file, bool release) {
  if (file.empty() || path_.empty() || !unholdable(path_).empty() ||
      !unholdable(workingDirectory_).empty())
    return false;
  std::string text = std::string(kGroup) + "\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=" + escapeString(launcherName(file)) + "\n";
  text += "Exec=" + DesktopExec({path_}) + "\n";
  if (!workingDirectory_.empty()) text += "Path=" + escapeString(workingDirectory_) + "\n";
  text += "Terminal=false\n";
  text += std::string(kLauncherKey) + "=true\n";
  if (!platform::writeFileAtomic(file, text)) return false;
  std::error_code ec;
  fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, ec);
  if (ec) return false;
  fileName_ = file;
  if (release) Reset();
  return true;
}

bool IsLauncherOf(const std::string& file, const std::string& program) {
  CShellLink link;
  return !program.empty() && link.Load(file) && link.Path() == program;
}

bool IsSuiteLauncher(const std::string& file, const std::string& program) {
  CShellLink link;
  if (!link.Load(file)) return false;
  return readEntry(file)[kLauncherKey] == "true" || (!program.empty() && link.Path() == program);
}

bool CreateShortcut(const std::string& linkFile, const std::string& workingFolder,
                    const std::string& target, platform::Icon icon) {
  CShellLink link;
  link.Path(target);
  link.WorkingDirectory(workingFolder);
  std::string why;
  for (const std::string& path : {target, workingFolder})
    if (why.empty() && !unholdable(path).empty()) why = cannotHold("A launcher", path);
  std::error_code ec;
  const bool taken = fs::symlink_status(linkFile, ec).type() != fs::file_type::not_found;
  if (why.empty() && (!taken || IsSuiteLauncher(linkFile, target)) && link.Save(linkFile, true))
    return true;
  platform::prompter().messageBox(
      "Error creating Icon,\r\n\r\nYou will have to create a shortcut manually on Desktop" + why,
      "Create Shortcut Error", icon, platform::Buttons::OK);
  return false;
}

bool DeleteFileIfExists(const std::string& path) {
  if (!FileExists(path)) return false;
  ShellDeleteFile(path);
  return true;
}

std::vector<std::string> ShellVerbFiles(const std::string& fileClass, const std::string& verb) {
  std::vector<std::string> files;
  for (const ItemFile& f : itemFiles(fileClass, verb)) files.push_back(f.file);
  return files;
}

std::string NautilusScriptFolder() { return nautilusScripts() + "/Corvane"; }

std::string NautilusScriptFile(const std::string& verb) {
  return NautilusScriptFolder() + "/" + verb;
}

bool AddShellVerb(const std::string& fileClass, const std::string& extension,
                  const std::string& verb, std::vector<std::string>* unwritten) {
  const std::string program = platform::ProgramPath("corvane");
  const std::vector<std::string> types = mimeTypes(fileClass, extension);
  const std::vector<ItemFile> files = itemFiles(fileClass, verb, program, types);
  std::vector<std::string> failed, added;
  if (program.empty() || !unholdable(program).empty() || types.empty() || verb.empty()) {
    for (const ItemFile& f : files) failed.push_back(f.file);
  } else {
    for (const ItemFile& f : files) {
      bool fresh = false;
      if (!writeItemFile(f, fresh)) failed.push_back(f.file);
      else if (fresh) added.push_back(f.file);
    }
  }
  if (failed.empty()) {
    removeOldEntry(fileClass, verb);
    return true;
  }
  // Nothing of an item that is not whole stays behind.
  for (const std::string& file : added) removeSuiteFile(file);
  if (unwritten) unwritten->insert(unwritten->end(), failed.begin(), failed.end());
  return false;
}

bool RemoveShellVerb(const std::string& fileClass, const std::string& verb,
                     std::vector<std::string>* left) {
  std::vector<std::string> kept;
  for (const ItemFile& f : itemFiles(fileClass, verb))
    if (isSuiteItem(f.file, f.group, fileClass, verb) && !removeSuiteFile(f.file))
      kept.push_back(f.file);
  if (!removeOldEntry(fileClass, verb)) kept.push_back(oldEntryFile(fileClass, verb));
  if (left) left->insert(left->end(), kept.begin(), kept.end());
  return kept.empty();
}

bool AddSuiteVerb(const std::string& verb, platform::Icon icon) {
  const std::string program = platform::ProgramPath("corvane");
  if (!program.empty() && !unholdable(program).empty()) {
    platform::prompter().messageBox(
        "Error creating the \"" + verb + "\" menu item," + cannotHold("A menu item", program),
        "Create Menu Item Error", icon, platform::Buttons::OK);
    return false;
  }
  std::vector<std::string> unwritten;
  bool scriptAdded = false;
  if (program.empty() || !writeScript(verb, program, scriptAdded))
    unwritten.push_back(NautilusScriptFile(verb));
  std::vector<VerbTarget> added;  // items of the suite this call added
  for (const VerbTarget& t : verbTargets(verb)) {
    const bool there = anySuiteItem(t.fileClass, verb);
    if (AddShellVerb(t.fileClass, t.extension, verb, &unwritten) && !there) added.push_back(t);
  }
  if (unwritten.empty()) {
    // The script an older version put among the user's own goes, once the
    // suite's own folder holds it.
    const std::string old = oldScriptFile(verb);
    if (isSuiteScript(old)) removeSuiteFile(old);
    return true;
  }
  // The option is not recorded as done, so nothing of it may stay behind.
  for (const VerbTarget& t : added) RemoveShellVerb(t.fileClass, verb);
  if (scriptAdded) removeSuiteFile(NautilusScriptFile(verb));
  showVerbFailure("creating", verb, "write", unwritten, "Create Menu Item Error", icon);
  return false;
}

bool RemoveSuiteVerb(const std::string& verb, std::optional<platform::Icon> boxIcon) {
  std::vector<std::string> left;
  for (const VerbTarget& t : verbTargets(verb)) RemoveShellVerb(t.fileClass, verb, &left);
  removeScripts(verb, left);
  if (left.empty()) return true;
  if (boxIcon) showVerbFailure("removing", verb, "remove", left, "Remove Menu Item Error", *boxIcon);
  return false;
}

}  // namespace corvane
