/*
 * Moves, replaces, reads and writes files for the tagger, and stores one setting in an INI file.
 * moveFileMakingFolders creates the target's folders, then tries numbered candidate names with a
 * rename that never overwrites, and copies then removes the source when the rename would cross
 * file systems. writeSetting reads the settings file through readBytes, edits its lines in memory
 * and writes them back through writeBytesAtomic, which fills a temporary file, syncs it and
 * renames it over the old one.
 */
#include "tagging/file_steps.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/state.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace corvane::detail {
namespace {

// Renames without ever replacing an existing file.
bool renameNoReplace(const std::string& from, const std::string& to, int& err) {
  // RENAME_NOREPLACE makes the existence check and the rename one step; errno is kept so the
  // caller can tell EEXIST from EXDEV.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  err = errno;
  return false;
}

// Across file systems a rename cannot work: copy, then remove the original.
bool copyThenRemove(const std::string& from, const std::string& to) {
  std::error_code ec;
  // copy_options::none makes copy_file fail, not overwrite, when `to` exists.
  if (!fs::copy_file(from, to, fs::copy_options::none, ec)) return false;
  // Only the copy's result decides the return value; the error code of remove is not looked at.
  fs::remove(from, ec);
  return true;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string trimBlanks(const std::string& s) {
  // Leading spaces and tabs go, and trailing ones plus '\r': "  a=b \r" gives "a=b"; an all-blank
  // string gives "".
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

std::string withSlash(const std::string& path) {
  // An empty path stays empty rather than becoming "/".
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

bool pathExists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing; a status error
  // counts as not existing.
  return fs::exists(fs::symlink_status(path, ec));
}

std::optional<std::string> moveFileMakingFolders(const std::string& from, const std::string& to) {
  // Nothing is created when either path is relative or the source is missing.
  if (from.empty() || from.front() != '/' || to.empty() || to.front() != '/' || !pathExists(from))
    return std::nullopt;
  std::error_code ec;
  fs::path target(to);
  if (target.has_parent_path()) {
    // Folders that already exist are no error; only ec decides.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::nullopt;
  }
  // For "/a/song.mp3", stem is "/a/song" and ext ".mp3", so try 2 is "/a/song (2).mp3"; try 1 is
  // `to` itself.
  std::string stem = (target.parent_path() / target.stem()).string();
  std::string ext = target.extension().string();
  for (int n = 1; n < 10000; ++n) {
    std::string candidate = n == 1 ? to : stem + " (" + std::to_string(n) + ")" + ext;
    int err = 0;
    if (renameNoReplace(from, candidate, err)) return candidate;
    if (err == EEXIST) continue;
    // A cross-file-system move copies only to a free name; any other rename error ends the move
    // with the source in place.
    if (err == EXDEV && !pathExists(candidate) && copyThenRemove(from, candidate))
      return candidate;
    return std::nullopt;
  }
  return std::nullopt;
}

bool replaceFile(const std::string& from, const std::string& to) {
  // On one file system rename replaces an existing `to` in one step.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::string> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool writeBytesAtomic(const std::string& path, const std::string& bytes) {
  // mkstemp creates the file exclusively in the target's folder, so the final rename never crosses
  // file systems.
  std::string tmpl = path + ".XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  const char* p = bytes.data();
  size_t left = bytes.size();
  bool ok = true;
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    // An interrupted write is retried; a write of 0 bytes counts as failure, so the loop cannot
    // spin.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  // The data reaches the disk before the rename makes it visible under `path`.
  ok = ok && ::fsync(fd) == 0;
  // close runs even after a failure, and its own failure also fails the write.
  ok = (::close(fd) == 0) && ok;
  if (ok) {
    std::error_code ec;
    // mkstemp creates the file readable only by its owner; this widens it to 0644, ignoring
    // errors.
    fs::permissions(tmpl, fs::perms::owner_read | fs::perms::owner_write |
                              fs::perms::group_read | fs::perms::others_read, ec);
    ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
  }
  // On any failure the temporary file is removed and the old file stays untouched.
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
}

void writeSetting(const std::string& section, const std::string& key, const std::string& value) {
  std::string file = app().SettingsFile.empty() ? platform::AppFolder() + "corvane.ini"
                                                : app().SettingsFile;
  std::vector<std::string> lines;
  // A missing or unreadable file starts with no lines, so the write creates it.
  if (auto text = readBytes(file)) {
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  std::string clean;
  // Removing CR, LF and NUL keeps the value on one line.
  for (char c : trimBlanks(value))
    if (c != '\r' && c != '\n' && c != '\0') clean += c;
  const std::string entry = key + "=" + clean;
  const std::string header = "[" + lowerAscii(section) + "]";

  bool inSection = false;
  bool found = false;
  size_t insertAt = std::string::npos;  // after the last line of the section
  for (size_t i = 0; i < lines.size() && !found; ++i) {
    std::string t = trimBlanks(lines[i]);
    if (!t.empty() && t.front() == '[') {
      if (inSection) break;
      // Section names match case-insensitively; a second header ends the search once inside ours.
      inSection = lowerAscii(t) == header;
      if (inSection) insertAt = i + 1;
      continue;
    }
    if (!inSection) continue;
    size_t eq = t.find('=');
    // Only the first matching key line is replaced.
    if (eq != std::string::npos && lowerAscii(trimBlanks(t.substr(0, eq))) == lowerAscii(key)) {
      lines[i] = entry;
      found = true;
    } else if (!t.empty()) {
      insertAt = i + 1;
    }
  }
  if (!found && insertAt != std::string::npos) {
    lines.insert(lines.begin() + static_cast<long>(insertAt), entry);
  } else if (!found) {
    // With no matching section, one is appended at the end, spelled as given.
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  writeBytesAtomic(file, out);
}

}  // namespace corvane::detail
