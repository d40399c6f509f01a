#include "common/desktop.h"

#include <QMimeDatabase>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "common/helpers.h"
#include "common/shell.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"

namespace fs = std::filesystem;

namespace corvane {
namespace {

constexpr const char* kGroup = "[Desktop Entry]";
constexpr const char* kVerbKey = "X-Corvane-Verb";
constexpr const char* kClassKey = "X-Corvane-Class";
// The default an entry wrote down for its file type, "type=entry.desktop;".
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

// --- What opens a file on a double-click ----------------------------------
//
// Desktops built on GLib open a file whose type has no chosen default with
// the first application that handles the type, looking through the folders
// of applications in order; the user's own folder, which holds the suite's
// entries, comes first. So that adding an entry never changes what opens a
// file, the application that would open it without the entry is written down
// as the type's default in the mimeapps.list of the suite's applications
// folder, whose choices rank below every choice of the user's.

std::string environmentOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value == '/' ? std::string(value) : fallback;
}

// The parts of a list such as "a:b".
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

// The absolute folders of a list in the environment, or of `fallback`.
std::vector<std::string> folderList(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  std::vector<std::string> folders;
  for (std::string folder : parts(value && *value ? value : fallback, ':')) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.front() == '/') folders.push_back(folder);
  }
  return folders;
}

// A folder of association files (mimeapps.list), and whether it is a folder
// of applications too (with mimeinfo.cache, their index by file type).
struct AssociationFolder {
  std::string path;
  bool applications;
};

// The folders in the order of their rank, the most important first.
std::vector<AssociationFolder> associationFolders() {
  std::vector<AssociationFolder> folders{
      {environmentOr("XDG_CONFIG_HOME", platform::HomeFolder() + "/.config"), false},
      {platform::DataHome() + "/applications", true}};
  for (const std::string& f : folderList("XDG_CONFIG_DIRS", "/etc/xdg")) folders.push_back({f, false});
  for (const std::string& f : folderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    folders.push_back({f + "/applications", true});
  return folders;
}

// The association files of a folder: those of the desktops in use, then the
// common one.
std::vector<std::string> associationFiles(const AssociationFolder& folder) {
  std::vector<std::string> files;
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  for (std::string name : parts(desktops ? desktops : "", ':')) {
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    files.push_back(folder.path + "/" + name + "-mimeapps.list");
  }
  files.push_back(folder.path + "/mimeapps.list");
  return files;
}

// The file of the application `id` below `folder`: "a-b.desktop" is also
// "a/b.desktop".
std::string applicationIn(const std::string& folder, const std::string& id) {
  std::error_code ec;
  if (fs::is_regular_file(folder + "/" + id, ec)) return folder + "/" + id;
  for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
    const std::string sub = folder + "/" + id.substr(0, dash);
    if (!fs::is_directory(sub, ec)) continue;
    std::string file = applicationIn(sub, id.substr(dash + 1));
    if (!file.empty()) return file;
  }
  return std::string();
}

// True when the application `id` is installed: the first folder that has it
// does not hide it.
bool installed(const std::string& id, const std::vector<AssociationFolder>& folders) {
  for (const AssociationFolder& folder : folders) {
    if (!folder.applications) continue;
    const std::string file = applicationIn(folder.path, id);
    if (!file.empty()) return readEntry(file)["Hidden"] != "true";
  }
  return false;
}

bool isSuiteEntry(const std::string& id) {
  return readEntry(platform::DataHome() + "/applications/" + id).count(kVerbKey) > 0;
}

// What opens a file of the type `names` (the type and its aliases), leaving
// the suite's entries out.
struct Opener {
  std::string id;
  bool chosen;  // a default that a user or the system chose
};

std::optional<Opener> openerOf(const std::vector<std::string>& names) {
  const std::vector<AssociationFolder> folders = associationFolders();
  const auto listed = [&names](const std::string& file, const std::string& group) {
    std::vector<std::string> ids;
    const std::map<std::string, std::string> keys = readGroup(file, group);
    for (const std::string& name : names)
      if (auto it = keys.find(name); it != keys.end())
        for (const std::string& id : parts(it->second, ';')) ids.push_back(id);
    return ids;
  };
  for (const AssociationFolder& folder : folders)
    for (const std::string& file : associationFiles(folder))
      for (const std::string& id : listed(file, kDefaultsGroup))
        if (installed(id, folders)) return Opener{id, true};
  std::set<std::string> removed;
  for (const AssociationFolder& folder : folders) {
    const std::string file = folder.path + "/mimeapps.list";
    for (const std::string& id : listed(file, "[Removed Associations]")) removed.insert(id);
    std::vector<std::string> ids = listed(file, "[Added Associations]");
    if (folder.applications)
      for (const std::string& id : listed(folder.path + "/mimeinfo.cache", "[MIME Cache]"))
        ids.push_back(id);
    for (const std::string& id : ids)
      if (!removed.count(id) && !isSuiteEntry(id) && installed(id, folders)) return Opener{id, false};
  }
  return std::nullopt;
}

// A default the suite wrote down: the application `id` for the type `type`.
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

// The suite's choices of defaults.
std::string defaultsFile() { return platform::DataHome() + "/applications/mimeapps.list"; }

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

// Writes down `id` as the default of `type` in the suite's choices (first in
// their first group of defaults), unless they name one already. True when it was
// written down, false when they named one; nullopt when the file cannot be
// written.
std::optional<bool> writeDefault(const std::string& type, const std::string& id) {
  const std::string file = defaultsFile();
  std::vector<std::string> lines = linesOf(platform::readFileBytes(file).value_or(""));
  size_t group = std::string::npos;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!isGroup(lines[i], kDefaultsGroup)) continue;
    if (group == std::string::npos) group = i;
    for (size_t j = i + 1; j < lines.size() && !isGroupLine(lines[j]); ++j)
      if (keyOf(lines[j]) == type) return false;
  }
  if (group == std::string::npos) {
    if (!lines.empty() && !lines.back().ends_with('\n')) lines.back() += '\n';
    group = lines.size();
    lines.push_back(std::string(kDefaultsGroup) + "\n");
  }
  if (!lines[group].ends_with('\n')) lines[group] += '\n';
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(group) + 1, type + "=" + id + ";\n");
  std::string text;
  for (const std::string& l : lines) text += l;
  if (!platform::writeFileAtomic(file, text)) return std::nullopt;
  return true;
}

// Takes back a default that the suite wrote down: the line "type=id;" of the
// suite's choices; the file goes when nothing but the group is left in it.
void removeDefault(const Pin& pin) {
  const std::string file = defaultsFile();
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
  std::string text;
  for (const std::string& line : lines) text += line;
  if (text == *bytes) return;
  const std::string_view left = platform::trimChars(text, " \t\r\n");
  std::error_code ec;
  if (left.empty() || left == kDefaultsGroup) fs::remove(file, ec);
  else platform::writeFileAtomic(file, text);
}

// Brings the index of the entries in the folder of `entryFile` up to date:
// file managers built on GIO find an entry for a file type only through the
// folder's mimeinfo.cache. Without update-desktop-database the entries stay
// in place for the desktops that read them directly.
void refreshEntryIndex(const std::string& entryFile) {
  platform::runAndCapture("update-desktop-database",
                          {fs::path(entryFile).parent_path().string()});
}

// After a removal: the index, and the folder, when they hold nothing else of
// anyone's (an index that lists no entry).
void removeEmptyIndex(const std::string& entryFile) {
  const fs::path folder = fs::path(entryFile).parent_path();
  const fs::path index = folder / "mimeinfo.cache";
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.path() != index) return;
  if (ec || !readGroup(index.string(), "[MIME Cache]").empty()) return;
  fs::remove(index, ec);
  fs::remove(folder, ec);  // only when empty
}

// A text that a desktop entry can hold: its values are UTF-8.
bool entryCanHold(const std::string& text) { return platform::isValidUtf8(text); }

// The line of a box that names a path a desktop entry cannot hold.
std::string cannotHold(const std::string& what, const std::string& path) {
  return "\r\n\r\n" + what + " cannot hold this path, whose name is not UTF-8:\r\n" + path;
}

// The file classes on which a verb's entries are offered, with the extension
// whose file type an entry covers.
struct VerbTarget {
  const char* fileClass;
  const char* extension;
};

std::vector<VerbTarget> verbTargets(const std::string& verb) {
  if (verb == "Rip") return {{"cdafile", "cda"}, {"AudioCD", ""}};
  if (verb == "Encode") return {{"soundrec", "wav"}};
  return {};
}

// The box that names the entry files (`files`, each after a line break) of
// `verb` that could not be written ("creating", "write") or removed.
void showVerbFailure(const std::string& doing, const std::string& verb, const std::string& action,
                     const std::string& files, const std::string& title, platform::Icon icon) {
  platform::prompter().messageBox(
      "Error " + doing + " the \"" + verb + "\" menu item,\r\n\r\nCould not " + action + files,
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
  if (file.empty() || path_.empty() || !entryCanHold(path_) || !entryCanHold(workingDirectory_))
    return false;
  std::string text = std::string(kGroup) + "\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=" + escapeString(launcherName(file)) + "\n";
  text += "Exec=" + DesktopExec({path_}) + "\n";
  if (!workingDirectory_.empty()) text += "Path=" + escapeString(workingDirectory_) + "\n";
  text += "Terminal=false\n";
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

bool CreateShortcut(const std::string& linkFile, const std::string& workingFolder,
                    const std::string& target, platform::Icon icon) {
  CShellLink link;
  link.Path(target);
  link.WorkingDirectory(workingFolder);
  std::string why;
  for (const std::string& path : {target, workingFolder})
    if (why.empty() && !entryCanHold(path)) why = cannotHold("A launcher", path);
  std::error_code ec;
  const bool taken = fs::symlink_status(linkFile, ec).type() != fs::file_type::not_found;
  if (why.empty() && (!taken || IsLauncherOf(linkFile, target)) && link.Save(linkFile, true))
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

std::string ShellVerbFile(const std::string& fileClass, const std::string& verb) {
  std::string name = "corvane-" + verb + "-" + fileClass;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '-';
  }
  return platform::DataHome() + "/applications/" + name + ".desktop";
}

bool AddShellVerb(const std::string& fileClass, const std::string& extension,
                  const std::string& verb) {
  const std::string program = platform::ProgramPath("corvane");
  const std::vector<std::string> types = mimeTypes(fileClass, extension);
  if (program.empty() || !entryCanHold(program) || types.empty() || verb.empty()) return false;
  const std::string file = ShellVerbFile(fileClass, verb);
  bool missing = false;
  std::optional<std::string> old = platform::readFileBytes(file, &missing);
  std::map<std::string, std::string> keys = readEntry(file);
  if (!missing && (!old || !keys.count(kVerbKey))) return false;  // not the suite's
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);

  // What opens such files without the entry goes on opening them, unless the
  // user or the system chose a default. An entry in place keeps the default
  // it wrote down.
  std::optional<Pin> pin = pinOf(keys[kDefaultKey]);
  bool pinnedNow = false;
  if (!pin) {
    if (std::optional<Opener> opener = openerOf(types); opener && !opener->chosen) {
      std::optional<bool> written = writeDefault(types.front(), opener->id);
      if (!written) return false;
      pinnedNow = *written;
      if (pinnedNow) pin = Pin{types.front(), opener->id};
    }
  }

  std::string mime;
  for (const std::string& t : types) mime += t + ";";
  std::string text = std::string(kGroup) + "\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=" + escapeString(verb) + "\n";
  text += "Comment=Corvane\n";
  text += "Exec=" + DesktopExec({program}, "%f") + "\n";
  text += "MimeType=" + mime + "\n";
  text += "NoDisplay=true\n";
  text += "Terminal=false\n";
  text += std::string(kVerbKey) + "=" + escapeString(verb) + "\n";
  text += std::string(kClassKey) + "=" + escapeString(fileClass) + "\n";
  if (pin) text += std::string(kDefaultKey) + "=" + pin->type + "=" + pin->id + ";\n";
  if (old != text && !platform::writeFileAtomic(file, text)) {
    if (pinnedNow) removeDefault(*pin);
    return false;
  }
  refreshEntryIndex(file);
  return true;
}

bool RemoveShellVerb(const std::string& fileClass, const std::string& verb) {
  const std::string file = ShellVerbFile(fileClass, verb);
  std::map<std::string, std::string> keys = readEntry(file);
  if (keys[kVerbKey] != escapeString(verb) || keys[kClassKey] != escapeString(fileClass))
    return true;  // no entry of the suite there
  std::error_code ec;
  if (!fs::remove(file, ec) || ec) return false;
  if (std::optional<Pin> pin = pinOf(keys[kDefaultKey])) removeDefault(*pin);
  refreshEntryIndex(file);
  removeEmptyIndex(file);
  return true;
}

bool AddSuiteVerb(const std::string& verb, platform::Icon icon) {
  const std::string program = platform::ProgramPath("corvane");
  if (!program.empty() && !entryCanHold(program)) {
    platform::prompter().messageBox(
        "Error creating the \"" + verb + "\" menu item," + cannotHold("A menu item", program),
        "Create Menu Item Error", icon, platform::Buttons::OK);
    return false;
  }
  std::string failed;
  std::vector<VerbTarget> written;  // entries of the suite this call added
  for (const VerbTarget& t : verbTargets(verb)) {
    const bool there = readEntry(ShellVerbFile(t.fileClass, verb)).count(kVerbKey) > 0;
    if (!AddShellVerb(t.fileClass, t.extension, verb))
      failed += "\r\n" + ShellVerbFile(t.fileClass, verb);
    else if (!there)
      written.push_back(t);
  }
  if (failed.empty()) return true;
  // The option is not recorded as done, so nothing of it may stay behind.
  for (const VerbTarget& t : written) RemoveShellVerb(t.fileClass, verb);
  showVerbFailure("creating", verb, "write", failed, "Create Menu Item Error", icon);
  return false;
}

bool RemoveSuiteVerb(const std::string& verb, std::optional<platform::Icon> boxIcon) {
  std::string failed;
  for (const VerbTarget& t : verbTargets(verb))
    if (!RemoveShellVerb(t.fileClass, verb)) failed += "\r\n" + ShellVerbFile(t.fileClass, verb);
  if (failed.empty()) return true;
  if (boxIcon) showVerbFailure("removing", verb, "remove", failed, "Remove Menu Item Error", *boxIcon);
  return false;
}

}  // namespace corvane
