#include "platform/fileops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/fileio.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

enum class Mode { Rename, Move, Copy };

// How many collision names ("name (2).ext" ... ) are tried before giving up.
constexpr int kMaxCollisionNumber = 10000;

// The path without "." parts, doubled "/" and a trailing "/" (except "/").
// A ".." stays: it leaves the folder a link leads to, as the system reads
// the path, and taking it away with the name before it would name another
// file.
fs::path clean(const std::string& p) {
  fs::path out;
  for (const fs::path& part : fs::path(p))
    if (!part.empty() && part != ".") out /= part;
  return out;
}

bool isAncestorOrSame(const fs::path& folder, const fs::path& p) {
  const std::string f = folder.string(), s = p.string();
  if (f == "/" || f == s) return true;
  return s.size() > f.size() && s.compare(0, f.size(), f) == 0 && s[f.size()] == '/';
}

// True for "/", the home folder and every folder that holds the home folder:
// no wild card or recursive operation may touch them. A folder is also
// compared by its resolved path, so a way round through links is caught too;
// a link that is itself the entry (not a way through) is not resolved.
bool isProtected(const fs::path& p, bool throughLinks) {
  const std::string homeText = HomeFolder();
  const fs::path home = homeText.empty() ? fs::path() : clean(homeText);
  auto covers = [](const fs::path& x, const fs::path& h) {
    return x == "/" || (!h.empty() && isAncestorOrSame(x, h));
  };
  if (covers(p, home)) return true;
  std::error_code ec;
  const fs::file_status st = throughLinks ? fs::status(p, ec) : fs::symlink_status(p, ec);
  if (!fs::is_directory(st)) return false;
  const fs::path real = fs::weakly_canonical(p, ec);
  if (ec) return true;  // cannot tell where it leads: better refuse
  const fs::path realHome = home.empty() ? fs::path() : fs::weakly_canonical(home, ec);
  return covers(real, ec ? home : realHome);
}

bool hasWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// "*" and "?" matching without regard to case, as the Windows shell matched.
bool globMatch(const char* pat, const char* name) {
  const char* starPat = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pat == '*') {
      starPat = ++pat;
      starName = name;
    } else if (*pat == '?' || (*pat && lowerAscii(*pat) == lowerAscii(*name))) {
      ++pat;
      ++name;
    } else if (starPat) {
      pat = starPat;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == '\0';
}

// A pattern ending in ".*" also matches names without any extension, so "*.*"
// matches every name and "track*.*" matches "track01".
bool nameMatches(const std::string& pattern, const std::string& name) {
  if (globMatch(pattern.c_str(), name.c_str())) return true;
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos)
    return globMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
  return false;
}

// The entries a source names. `refused` is set when the source may not be
// touched; `wildcard` when its last component was taken as a pattern, which
// only a source that may be a pattern is. The folder part is always taken
// literally.
struct Expansion {
  std::vector<fs::path> entries;
  bool refused = false;
  bool wildcard = false;
};

Expansion expand(const std::string& source, bool mayBePattern = true) {
  Expansion out;
  if (source.empty() || source.front() != '/') {
    out.refused = true;
    return out;
  }
  const fs::path src = clean(source);
  std::error_code ec;
  if (fs::symlink_status(src, ec).type() != fs::file_type::not_found && !ec) {
    out.refused = isProtected(src, false);
    if (!out.refused) out.entries.push_back(src);
    return out;
  }
  const std::string pattern = src.filename().string();
  const fs::path folder = src.parent_path();
  if (!mayBePattern || !hasWildcard(pattern)) return out;
  out.wildcard = true;
  if (isProtected(folder, true)) {
    out.refused = true;
    return out;
  }
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    if (!nameMatches(pattern, entry.filename().string())) continue;
    if (isProtected(entry, false)) {
      out.refused = true;
      out.entries.clear();
      return out;
    }
    out.entries.push_back(entry);
  }
  return out;
}

// "name (n).ext" beside `p`; a folder or a name without a dot gets "name (n)".
fs::path collisionName(const fs::path& p, int n, bool folder) {
  const std::string stem = folder ? p.filename().string() : p.stem().string();
  const std::string ext = folder ? std::string() : p.extension().string();
  return p.parent_path() / (stem + " (" + std::to_string(n) + ")" + ext);
}

// Copies `from` to the new name `to`; false (and nothing left at `to`) when
// `to` was taken or the copy failed. `taken` tells the two apart. A file is
// copied to a temporary beside `to` and put in its place whole, without
// replacing what may have come there meanwhile.
bool copyNew(const fs::path& from, const fs::path& to, bool& taken) {
  std::error_code ec;
  taken = fs::symlink_status(to, ec).type() != fs::file_type::not_found;
  if (taken) return false;
  const fs::file_status st = fs::symlink_status(from, ec);
  if (ec) return false;
  if (fs::is_directory(st)) {
    // A folder that someone made meanwhile is theirs: never copied into.
    if (!fs::create_directory(to, ec) && !ec) {
      taken = true;
      return false;
    }
    if (!ec) fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  } else if (fs::is_symlink(st)) {
    fs::copy_symlink(from, to, ec);
    if (ec == std::errc::file_exists) {
      taken = true;
      return false;
    }
  } else {
    const std::string temp = scratchName(to.string(), "tmp");
    fs::copy_file(from, temp, fs::copy_options::none, ec);
    if (!ec) {
      auto when = fs::last_write_time(from, ec);
      if (!ec) fs::last_write_time(temp, when, ec);
      ec.clear();  // the times are a nicety; the bytes are what counts
    }
    const int placed = ec ? ec.value() : syncFile(temp) ? renameWithoutReplacing(temp, to) : EIO;
    if (placed != 0) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      taken = placed == EEXIST;
      errno = placed;
      return false;
    }
    return true;
  }
  if (ec) {
    std::error_code ignored;
    fs::remove_all(to, ignored);
    return false;
  }
  return true;
}

// The outermost folder of `folder` that is not there yet (a name too long to
// look up is not there either); "" when `folder` is there.
fs::path firstMissing(const fs::path& folder) {
  fs::path missing;
  std::error_code ec;
  for (fs::path p = folder; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
    const fs::file_type type = fs::symlink_status(p, ec).type();
    if (type != fs::file_type::not_found && type != fs::file_type::none) break;
    missing = p;
  }
  return missing;
}

// Removes the folders from `folder` up to `outermost` again where they are
// empty: the ones made for an entry that could not be placed. A folder that
// someone filled meanwhile stays, and so do those that hold it.
void removeMadeFolders(const fs::path& folder, const fs::path& outermost) {
  if (outermost.empty()) return;
  std::error_code ignored;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    fs::remove(p, ignored);
    if (p == outermost || p == p.parent_path()) return;
  }
}

// Moves or copies one entry to `to`, or to its first free collision name,
// which goes to `placed`. On failure `error` is the system's reason (an errno
// value), and the folders made on the way are gone again.
bool place(const fs::path& from, const fs::path& to, bool keepSource, const NextName& next,
           fs::path& placed, int& error) {
  std::error_code ec;
  const bool folder = fs::is_directory(fs::symlink_status(from, ec));
  if (folder && isAncestorOrSame(from, to.parent_path())) {  // not inside itself
    error = EINVAL;
    return false;
  }
  const fs::path made = firstMissing(to.parent_path());
  placed = to;
  auto failed = [&](int why) {
    error = why != 0 ? why : EIO;
    removeMadeFolders(to.parent_path(), made);
    return false;
  };
  if (fs::create_directories(to.parent_path(), ec); ec) return failed(ec.value());
  if (!keepSource && fs::equivalent(from, to, ec)) return true;  // already there
  for (int n = 1; n <= kMaxCollisionNumber; ++n) {
    placed = n == 1 ? to : fs::path(next ? next() : std::string());
    if (placed.empty()) placed = collisionName(to, n, folder);
    const fs::path& target = placed;
    bool taken = false;
    if (!keepSource) {
      const int err = renameWithoutReplacing(from, target);
      if (err == 0) return true;
      if (err == EEXIST || err == ENOTEMPTY) continue;
      if (err != EXDEV) return failed(err);
      // Another file system: copy, then remove the source once the copy is whole.
      errno = 0;
      if (copyNew(from, target, taken)) {
        fs::remove_all(from, ec);
        return !ec || failed(ec.value());
      }
    } else {
      errno = 0;
      if (copyNew(from, target, taken)) return true;
    }
    if (!taken) return failed(errno);
  }
  return failed(EEXIST);
}

bool transfer(const std::string& source, const std::string& target, Mode mode,
              std::string* used = nullptr, int* error = nullptr, const NextName& next = {}) {
  int why = EINVAL;
  if (error) *error = 0;
  auto refuse = [&] {
    if (error) *error = why;
    return false;
  };
  if (target.empty() || target.front() != '/') return refuse();
  // Nothing goes into or out of a held folder through what has taken its name.
  for (const std::string& path : {source, target})
    if (!heldFolderFault(path).empty()) {
      why = errno;
      return refuse();
    }
  const fs::path to = clean(target);
  std::error_code resolved;
  if (to == "/" || fs::weakly_canonical(to, resolved) == "/" ||
      (mode == Mode::Rename && isProtected(to, false)))
    return refuse();
  const Expansion src = expand(source);
  if (src.refused) return refuse();
  why = ENOENT;
  if (src.entries.empty()) return refuse();

  std::error_code ec;
  const bool intoFolder = mode != Mode::Rename &&
                          (src.wildcard || target.back() == '/' || fs::is_directory(to, ec));
  bool ok = true;
  for (const fs::path& from : src.entries) {
    fs::path placed;
    if (!place(from, intoFolder ? to / from.filename() : to, mode == Mode::Copy, next, placed,
               why)) {
      if (ok && error) *error = why;
      ok = false;
    } else if (used) {
      *used = placed.string();
    }
  }
  return ok;
}

}  // namespace

bool renameFile(const std::string& source, const std::string& target, std::string* used,
                int* error, const NextName& next) {
  return transfer(source, target, Mode::Rename, used, error, next);
}

bool moveFiles(const std::string& source, const std::string& target, int* error) {
  return transfer(source, target, Mode::Move, nullptr, error);
}

bool copyFiles(const std::string& source, const std::string& target) {
  return transfer(source, target, Mode::Copy);
}

bool syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

bool deleteFile(const std::string& path, int* error) {
  const Expansion named = expand(path, false);
  int why = 0;
  struct stat entry {};
  if (named.refused)
    why = EPERM;
  else if (named.entries.empty())
    why = ENOENT;
  // The path as given: "link/" is the folder the link leads to.
  else if (::lstat(path.c_str(), &entry) != 0)
    why = errno;
  else if (S_ISDIR(entry.st_mode))
    why = EISDIR;
  else if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode))
    why = EPERM;
  // unlink never takes a folder, whatever came to the name meanwhile.
  else if (::unlink(path.c_str()) != 0)
    why = errno;
  if (why && error) *error = why;
  return why == 0;
}

}  // namespace platform
