#include "common/desktop.h"

#include <QMimeDatabase>
#include <filesystem>
#include <map>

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

// The keys of a desktop entry file's main group, in their written form; empty
// when the file holds no such group.
std::map<std::string, std::string> readEntry(const std::string& file) {
  std::map<std::string, std::string> keys;
  bool inGroup = false;
  for (const std::string& line : platform::readTextLines(file)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == kGroup;
      continue;
    }
    const size_t eq = line.find('=');
    if (!inGroup || eq == std::string::npos) continue;
    std::string key(platform::trimChars(std::string_view(line).substr(0, eq)));
    keys.emplace(key, std::string(platform::trimChars(std::string_view(line).substr(eq + 1))));
  }
  return keys;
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
  if (auto it = classes.find(fileClass); it != classes.end()) return {it->second};
  if (fileClass.find('/') != std::string::npos) return {fileClass};
  return {};
}

// Brings the index of the entries in the folder of `entryFile` up to date:
// file managers built on GIO find an entry for a file type only through the
// folder's mimeinfo.cache. Without update-desktop-database the entries stay
// in place for the desktops that read them directly.
void refreshEntryIndex(const std::string& entryFile) {
  platform::runAndCapture("update-desktop-database",
                          {fs::path(entryFile).parent_path().string()});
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
  std::vector<std::string> words = args;
  if (!words.empty() && words.front().find('%') != std::string::npos)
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

  bool missing = false;
  std::optional<std::string> old = platform::readFileBytes(file, &missing);
  if (!missing && (!old || !readEntry(file).count(kVerbKey))) return false;  // not the suite's
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);
  if (old != text && !platform::writeFileAtomic(file, text)) return false;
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
  refreshEntryIndex(file);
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
  for (const VerbTarget& t : verbTargets(verb))
    if (!AddShellVerb(t.fileClass, t.extension, verb))
      failed += "\r\n" + ShellVerbFile(t.fileClass, verb);
  if (failed.empty()) return true;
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
