/*
 * Keeps an archive's entry list and drives the platform unzip library in two passes. Directory
 * lists the archive and feeds each name through AddDirectoryEntry; Unzip then rebuilds the archive
 * names of the selected entries and extracts them. The library's callbacks become the four event
 * handlers through raise, which swallows anything a handler throws. Callers number entries from 1,
 * and at checks every index. setZipFile empties the list, so Directory has to run again before
 * entries exist.
 */
#include "tester/unzip_wrapper.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/textfile.h"
#include "platform/unzip.h"

namespace tovrtest {
namespace {

// The most a password may hold, as the library's buffer took it.
constexpr size_t kPasswordMost = 254;

// Runs an event handler; whatever it throws stays here, away from the library.
template <class Handler, class... Args>
void raise(const Handler& handler, Args&&... args) {
  // An unset handler is skipped, so the callback's default answer stands.
  if (!handler) return;
  try {
    handler(std::forward<Args>(args)...);
  } catch (...) {
  }
}

}  // namespace

std::string SlashToBackslash(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// Maps the 1-based index to the vector's 0-based slot. An index of 0, a negative one or
// FileCount()+1 throws.
const cUnzip::Entry& cUnzip::at(int32_t lIndex) const {
  if (lIndex < 1 || lIndex > FileCount()) throw std::out_of_range("cUnzip: no such entry");
  return entries_[static_cast<size_t>(lIndex - 1)];
}

std::string cUnzip::Filename(int32_t lIndex) const { return at(lIndex).fileName; }

std::string cUnzip::FileDirectory(int32_t lIndex) const { return at(lIndex).folder; }

bool cUnzip::FileSelected(int32_t lIndex) const { return at(lIndex).selected; }

void cUnzip::setFileSelected(int32_t lIndex, bool bState) {
  // Called only for its range check, so a bad index throws before any entry is touched.
  at(lIndex);
  entries_[static_cast<size_t>(lIndex - 1)].selected = bState;
}

void cUnzip::setZipFile(const std::string& path) {
  zipFile_ = path;
  entries_.clear();
}

void cUnzip::AddDirectoryEntry(const std::string& name) {
  // Cuts the name at its first NUL and then splits it at the last backslash, so "a/b.txt" gives
  // folder "a" and file "b.txt". A folder's name ends in a separator, gives an empty file name and
  // is dropped.
  const std::string path = SlashToBackslash(name.substr(0, name.find('\0')));
  const size_t cut = path.rfind('\\');
  Entry entry;
  entry.fileName = cut == std::string::npos ? path : path.substr(cut + 1);
  entry.folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
  if (!entry.fileName.empty()) entries_.push_back(std::move(entry));
}

std::string cUnzip::EntryPath(const Entry& entry) const {
  // Folder "a\b" and file "c" give "a/b/c", the form the include list is matched against.
  std::string path = entry.folder.empty() ? entry.fileName : entry.folder + "/" + entry.fileName;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

int cUnzip::Directory() {
  platform::UnzipOptions options;
  options.listOnly = true;
  options.archive = zipFile_;
  platform::UnzipCallbacks callbacks;
  // Entries are appended to whatever the list already holds.
  callbacks.message = [this](const platform::UnzipEntry& entry) { AddDirectoryEntry(entry.name); };
  return platform::Unzip(options, {}, {}, callbacks);
}

int cUnzip::Unzip() {
  if (zipFile_.empty()) return platform::kUnzipNoArchive;
  std::vector<std::string> include;
  for (const Entry& entry : entries_)
    if (entry.selected) include.push_back(EntryPath(entry));
  if (include.empty()) return platform::kUnzipNothingFound;
  // An empty include list asks the library for every entry, so selecting all entries sends no
  // names.
  if (include.size() == entries_.size()) include.clear();  // all of them

  platform::UnzipOptions options;
  options.extractOnlyNewer = extractOnlyNewer_;
  options.spaceToUnderscore = spaceToUnderscore_;
  options.archive = zipFile_;
  options.folder = unzipFolder_;
  bool passwordRefused = false;
  platform::UnzipCallbacks callbacks;
  callbacks.print = [this](const std::string& text) {
    // Only texts of 2 to 1023 characters become Progress events, and each one carries the count 1.
    if (text.size() >= 2 && text.size() <= 1023) raise(Progress, 1, SlashToBackslash(text));
  };
  callbacks.replace = [this](const std::string& path) {
    int answer = platform::kUnzipKeep;
    // The answer starts at kUnzipKeep, so with no handler, or a handler that throws, the existing
    // file stays.
    raise(OverwritePrompt, SlashToBackslash(path), answer);
    return answer;
  };
  callbacks.password = [this, &passwordRefused](const std::string&, std::string& password) {
    // After one refusal, every later password question in this call returns false without raising
    // the event.
    if (passwordRefused) return false;
    std::string given;
    bool cancel = false;
    raise(PasswordRequest, given, cancel);
    // A whitespace-only answer trims to empty and counts as a refusal, just like bCancel.
    given = std::string(platform::trimChars(given));
    if (given.empty() || cancel) {
      passwordRefused = true;
      return false;
    }
    password = given.substr(0, kPasswordMost);
    return true;
  };
  callbacks.service = [this](const std::string& entry, uint64_t) {
    bool cancel = false;
    raise(Cancel, SlashToBackslash(entry), cancel);
    return cancel;
  };
  return platform::Unzip(options, include, {}, callbacks);
}

void cUnzip::GetVersion(int32_t& lMajor, int32_t& lMinor, int32_t& lRevision, double&,
                        std::string& sExtraInfo) const {
  int32_t parts[3] = {0, 0, 0};
  const std::string version = platform::UnzipLibraryVersion();
  size_t start = 0;
  // Reads up to three dot-separated fields and takes each field's leading digits, so "6.0b" gives
  // 6, 0, 0. Fields that are missing stay 0.
  for (int32_t& part : parts) {
    // When start is past the size, the previous field ended the string.
    if (start > version.size()) break;
    size_t end = version.find('.', start);
    if (end == std::string::npos) end = version.size();
    for (size_t i = start; i < end && std::isdigit(static_cast<unsigned char>(version[i])); ++i)
      part = part * 10 + (version[i] - '0');
    start = end + 1;
  }
  lMajor = parts[0];
  lMinor = parts[1];
  lRevision = parts[2];
  sExtraInfo.clear();
}

}  // namespace tovrtest
