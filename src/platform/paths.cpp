/*
 * Finds the suite's folders from environment variables with fallbacks, makes them on demand, and
 * locates programs and shipped files by searching fixed folders and then PATH. appFolderPath and
 * windowsFolderPath only compute paths, while AppFolder makes its folder through MakeFolders,
 * which compares against both computed paths to choose owner-only mode. Returned folders end with
 * "/", but HomeFolder and DataHome do not.
 */
#include "platform/paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "platform/textfile.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// An unset variable and an empty one both give "", so callers treat them alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// An empty path stays empty rather than becoming "/".
std::string withSlash(std::string p) {
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

std::string appFolderPath() {
  std::string folder = env("CORVANE_HOME");
  // DataHome has no trailing slash, so "/home/u/.local/share" becomes
  // "/home/u/.local/share/corvane", then "/home/u/.local/share/corvane/".
  if (folder.empty()) folder = withSlash(DataHome()) + "corvane";
  return withSlash(folder);
}

std::string windowsFolderPath() {
  std::string folder = env("CORVANE_WINDOWS");
  if (folder.empty()) folder = appFolderPath() + "windows";
  return withSlash(folder);
}

// `path` without the slashes that end it ("/" stays).
std::string withoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
  std::error_code ec;
  // The error_code keeps filesystem errors from throwing, so a missing or unreadable path gives
  // false.
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::string HomeFolder() {
  std::string h = env("HOME");
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return h;
}

std::string DataHome() {
  std::string data = env("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME such as "data" is ignored and the HOME fallback is used.
  if (data.empty() || data.front() != '/') return HomeFolder() + "/.local/share";
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return data;
}

std::string AppFolder() {
  const std::string folder = appFolderPath();
  MakeFolders(folder);
  return folder;
}

std::string WindowsFolder() {
  // The default Windows folder lies inside AppFolder, so AppFolder is made first.
  if (env("CORVANE_WINDOWS").empty()) AppFolder();
  return windowsFolderPath();
}

bool MakeFolders(const std::string& folder) {
  std::error_code ec;
  // An empty name gives false, and an existing folder gives true with no work.
  if (folder.empty() || fs::is_directory(folder, ec)) return !folder.empty();
  const std::string own[] = {withoutSlash(appFolderPath()), withoutSlash(windowsFolderPath())};
  // Each missing folder from the top down; one that another start makes
  // meanwhile is there all the same.
  const std::string path = withoutSlash(folder);
  // Searching from index 1 skips a leading slash, so "/a/b" makes "/a" and then "/a/b"; npos takes
  // the whole path last.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string step = path.substr(0, end);
    if (!step.empty() && !fs::is_directory(step, ec)) {
      // mkdir's result is not checked; the final is_directory decides the answer.
      const bool ours = step == own[0] || step == own[1];
      ::mkdir(step.c_str(), ours ? 0700 : 0777);
    }
    if (end == std::string::npos) break;
  }
  return fs::is_directory(folder, ec);
}

std::string ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string();
  return withSlash(exe.parent_path().string());
}

std::string ProgramPath(const std::string& name) {
  std::string base = name;
  // "lame.EXE" becomes "lame", but ".exe" alone is kept whole.
  if (base.size() > 4 && equalsNoCase(base.substr(base.size() - 4), ".exe"))
    base.resize(base.size() - 4);
  if (base.empty()) return std::string();
  // A name holding a slash is taken as a path and is not searched for.
  if (base.find('/') != std::string::npos)
    return IsExecutableFile(base) ? base : std::string();

  for (const std::string& folder : {AppFolder(), ExecutableFolder()}) {
    if (!folder.empty() && IsExecutableFile(folder + base)) return folder + base;
  }
  std::string path = env("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // Empty PATH elements are skipped, so "a::b" checks only a and b.
    if (!dir.empty() && IsExecutableFile(withSlash(dir) + base)) return withSlash(dir) + base;
    start = end + 1;
  }
  return std::string();
}

std::string ShippedFile(const std::string& name) {
  std::error_code ec;
  for (const std::string& folder :
       {AppFolder(), withSlash(CORVANE_SHARE_DIR), withSlash(CORVANE_RESOURCES_DIR)}) {
    std::string p = folder + name;
    if (fs::is_regular_file(p, ec)) return p;
  }
  return std::string();
}

std::string FindNoCase(const std::string& folder, const std::string& name) {
  std::string dir = withSlash(folder);
  std::error_code ec;
  // An exact match wins; otherwise the first entry matching without regard to case, in directory
  // order.
  if (fs::exists(dir + name, ec)) return dir + name;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (equalsNoCase(entry, name)) return dir + entry;
  }
  return dir + name;
}

}  // namespace platform
