/*
 * Lists the entries of a zip archive, or extracts them into one folder, using libzip. Unzip opens
 * the archive read-only and walks its entries in order. Each entry is filtered by the include and
 * exclude lists, checked by refusal, weighed against any file already at its target through the
 * callbacks, opened by openEntry and copied by writeEntry into a temporary file that is renamed
 * into place. Entries are flattened to their base names, so the archive's folders are not
 * recreated. A password that opened one entry is tried first on every later encrypted entry.
 */
#include "platform/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/fileio.h"

namespace platform {
namespace {

// zip_discard closes the archive without writing any changes back, which suits the read-only open.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, EntryCloser>;

// An entry name as the include and exclude lists are compared with it.
std::string comparable(std::string name) {
  // Backslashes become slashes and leading slashes are dropped, so "\dir\a.txt" and "/dir/a.txt"
  // compare equal; a name made only of slashes becomes "".
  std::replace(name.begin(), name.end(), '\\', '/');
  const size_t start = name.find_first_not_of('/');
  return start == std::string::npos ? std::string() : name.substr(start);
}

// Matching is exact on the whole path, with no wildcards and case kept. Every equal list item is
// marked in `matched`, not just the first, so duplicates in the include list all count as found.
bool listed(const std::string& name, const std::vector<std::string>& list,
            std::vector<bool>* matched = nullptr) {
  const std::string wanted = comparable(name);
  bool found = false;
  for (size_t i = 0; i < list.size(); ++i) {
    if (comparable(list[i]) != wanted) continue;
    found = true;
    if (matched) (*matched)[i] = true;
  }
  return found;
}

// The part after the last slash or backslash; "a/b/" gives "", which refusal rejects.
std::string baseName(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool holdsControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Only C0 controls and DEL count; bytes 0x80 and above pass.
    return b < 0x20 || b == 0x7F;
  });
}

bool isSymbolicLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  // Archives made on Unix keep the file mode in the upper 16 bits of the external attributes.
  // Entries from other systems, or without attributes, are never taken for links.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Why an entry is not written, or "" when it may be.
std::string refusal(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                    const std::string& base) {
  // A base of "", "." or ".." would name the folder itself or its parent.
  if (base.empty() || base == "." || base == "..") return "no file name";
  // The name as the archive holds it: its control bytes may read as other
  // characters once taken as code page 437.
  const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  // Both the raw bytes and the decoded name are checked, since either may carry the control
  // character.
  if (!raw || holdsControlCharacter(raw) || holdsControlCharacter(stat.name))
    return "control character in name";
  if (isSymbolicLink(archive, index)) return "symbolic link";
  // Only a known size is checked here; an entry of unknown size is capped while writeEntry copies
  // it.
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > kUnzipMostBytes) return "too large";
  // Asked to open an entry it cannot read, the library loses memory; it is
  // not asked.
  if (!(stat.valid & ZIP_STAT_COMP_METHOD) ||
      !zip_compression_method_supported(static_cast<zip_int32_t>(stat.comp_method), 0))
    return "unknown compression";
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE &&
      !zip_encryption_method_supported(stat.encryption_method, 0))
    return "unknown encryption";
  return {};
}

// Opens an entry, asking for a password when it is encrypted.
EntryFile openEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                    const std::string& name, std::string& password,
                    const UnzipCallbacks& callbacks) {
  // The remembered password is tried first, then the callback. A declined callback or an empty
  // answer gives nullptr, and an answer is kept only when the entry opens with it.
  const bool encrypted =
      (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
  if (!encrypted) return EntryFile(zip_fopen_index(archive, index, 0));
  if (!password.empty())
    if (EntryFile file{zip_fopen_index_encrypted(archive, index, 0, password.c_str())}) return file;
  std::string given;
  if (!callbacks.password || !callbacks.password(name, given) || given.empty()) return nullptr;
  EntryFile file{zip_fopen_index_encrypted(archive, index, 0, given.c_str())};
  if (file) password = given;
  return file;
}

// Copies the entry into a new temporary file beside `target` and renames it
// over `target`. False, leaving no temporary file, when any step fails.
bool writeEntry(zip_file_t* entry, const std::string& target, std::time_t modified) {
  std::string temp;
  int fd = -1;
  // Up to 100 names from scratchName are tried. O_EXCL and O_NOFOLLOW mean an existing file or
  // link under a name is never opened, and any error except EEXIST ends the loop at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = scratchName(target, "tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  std::vector<char> buffer(1 << 16);
  uint64_t total = 0;
  bool ok = true;
  for (;;) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got == 0) break;
    // The total is checked after each read, so an entry that grows past kUnzipMostBytes stops even
    // when its stated size was smaller or unknown.
    total += static_cast<uint64_t>(got);
    if (got < 0 || total > kUnzipMostBytes ||
        !writeAll(fd, buffer.data(), static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  // Access and modification times are both set from the entry's time; a failure is ignored. With
  // time 0 the file keeps the time it was written.
  if (ok && modified > 0) {
    const struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ::futimens(fd, times);
  }
  // fsync comes before the rename, so the target is never swapped for a file whose data is not yet
  // on disk. close runs even after a failure, so the descriptor is always released.
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void list(zip_t* archive, const UnzipCallbacks& callbacks) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !stat.name)
      continue;
    UnzipEntry entry;
    entry.name = stat.name;
    entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    entry.packedSize = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
    // Ratio is in tenths of a percent saved: size 2000 packed to 500 gives 1000 - 250 = 750, that
    // is 75.0%. Empty entries, and entries that grew, leave ratio unset.
    if (entry.size > 0 && entry.packedSize <= entry.size)
      entry.ratio = static_cast<int>(1000 - entry.packedSize * 1000 / entry.size);
    entry.modified = (stat.valid & ZIP_STAT_MTIME) ? stat.mtime : 0;
    entry.method = (stat.valid & ZIP_STAT_COMP_METHOD) ? stat.comp_method : 0;
    entry.crc = (stat.valid & ZIP_STAT_CRC) ? stat.crc : 0;
    entry.encrypted =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    if (callbacks.message) callbacks.message(entry);
  }
}

}  // namespace

int Unzip(const UnzipOptions& options, const std::vector<std::string>& include,
          const std::vector<std::string>& exclude, const UnzipCallbacks& callbacks) {
  int error = 0;
  // The libzip error code is not passed on; every failure to open gives kUnzipNoArchive.
  Archive archive{zip_open(options.archive.c_str(), ZIP_RDONLY, &error)};
  if (!archive) return kUnzipNoArchive;
  if (options.listOnly) {
    list(archive.get(), callbacks);
    return kUnzipOk;
  }
  const auto say = [&callbacks](const std::string& text) {
    if (callbacks.print) callbacks.print(text);
  };
  std::string folder = options.folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ec;
  if (folder.empty() || folder.front() != '/') return kUnzipNoArchive;
  std::filesystem::create_directories(folder, ec);

  int status = kUnzipOk;
  std::vector<bool> matched(include.size(), false);
  std::string password;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !stat.name) continue;
    const std::string name = stat.name;
    // With an empty include list every entry is a candidate; an exclude match wins over an include
    // match.
    if (!include.empty() && !listed(name, include, &matched)) continue;
    if (listed(name, exclude)) continue;
    // Folder entries are skipped without a warning.
    if (!name.empty() && name.back() == '/') continue;  // a folder: nothing to write
    const uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    // The service callback sees each entry before any check; returning true stops at once, keeping
    // files already written.
    if (callbacks.service && callbacks.service(name, size)) return kUnzipCancelled;

    std::string base = baseName(name);
    if (std::string why = refusal(archive.get(), index, stat, base); !why.empty()) {
      say("  skipping: " + name + " (" + why + ")");
      status = kUnzipWarning;
      continue;
    }
    // Spaces are replaced after refusal, so its checks apply to the original base name.
    if (options.spaceToUnderscore) std::replace(base.begin(), base.end(), ' ', '_');
    const std::string target = folder + "/" + base;
    struct stat there {};
    // lstat makes a link at the target count as an existing file. With extractOnlyNewer, a file at
    // least as new is skipped silently. Otherwise the replace callback decides; without one the
    // file is kept, and keeping counts as a warning.
    if (::lstat(target.c_str(), &there) == 0) {
      if (options.extractOnlyNewer && (stat.valid & ZIP_STAT_MTIME) &&
          there.st_mtime >= stat.mtime)
        continue;
      const int answer = callbacks.replace ? callbacks.replace(target) : kUnzipKeep;
      if (answer != kUnzipOverwrite) {
        status = kUnzipWarning;
        continue;
      }
    }
    EntryFile entry = openEntry(archive.get(), index, stat, name, password, callbacks);
    if (!entry) {
      say("  skipping: " + name + " (cannot be read or no password)");
      status = kUnzipWarning;
      continue;
    }
    if (!writeEntry(entry.get(), target, (stat.valid & ZIP_STAT_MTIME) ? stat.mtime : 0)) {
      say("  error: " + name + " (cannot be written)");
      status = kUnzipWarning;
      continue;
    }
    say("  inflating: " + target);
  }
  // An include name that matched no entry overrides the warning status, even when other entries
  // were written.
  if (std::find(matched.begin(), matched.end(), false) != matched.end()) return kUnzipNothingFound;
  return status;
}

std::string UnzipLibraryVersion() { return zip_libzip_version(); }

}  // namespace platform
