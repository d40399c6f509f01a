// The unzip library: lists the entries of a zip archive and extracts them
// flat into one folder, asking its caller through callbacks, as the unzip
// library of the Windows suite did (answer codes 100 and 102 included).
//
// Archive entries are outside input. An entry is written into the folder by
// its base name only (the text after its last "/" or "\"), never anywhere
// else: to a temporary file beside the target that is renamed into place when
// whole, so a symbolic link already at the target is replaced, never written
// through. Entries are passed over (with a "skipping" message) when they are
// symbolic links, when their base name is empty, "." or "..", or holds a
// control character, and when they are larger than kUnzipMostBytes.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Answers of the replace callback.
constexpr int kUnzipKeep = 100;       // keep the file that is there
constexpr int kUnzipOverwrite = 102;  // replace it

// Statuses of Unzip, numbered as the Info-ZIP library numbers them.
constexpr int kUnzipOk = 0;            // every entry asked for was written (or listed)
constexpr int kUnzipWarning = 1;       // some entries were passed over or kept
constexpr int kUnzipNoArchive = 9;     // the archive cannot be opened or is no zip archive
constexpr int kUnzipNothingFound = 11;  // an include list matched no entry
constexpr int kUnzipCancelled = 80;    // the service callback asked to stop

// The largest entry that is extracted, in bytes.
constexpr uint64_t kUnzipMostBytes = 64ULL << 20;

struct UnzipOptions {
  bool listOnly = false;           // report the entries, extract nothing
  bool extractOnlyNewer = false;   // write an entry only over an older file (or none)
  bool spaceToUnderscore = false;  // blanks of a base name become "_"
  std::string archive;
  std::string folder;  // where entries are extracted; made when missing
};

// One entry of the archive as the listing reports it. `name` is the entry's
// name as the archive holds it ("/" between folders), as UTF-8.
struct UnzipEntry {
  std::string name;
  uint64_t size = 0;
  uint64_t packedSize = 0;
  int ratio = 0;  // permille saved by compression
  std::time_t modified = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  bool encrypted = false;
};

// Every callback may be left empty.
struct UnzipCallbacks {
  // A line of progress, such as "  inflating: /path/of/file".
  std::function<void(const std::string& text)> print = {};
  // A file to be written is already there: kUnzipOverwrite replaces it, any
  // other answer keeps it. Without this callback the file is kept.
  std::function<int(const std::string& path)> replace = {};
  // An encrypted entry needs a password (the last one given is tried first):
  // true with `password` set, or false to pass the entry over.
  std::function<bool(const std::string& entry, std::string& password)> password = {};
  // Listing: one entry.
  std::function<void(const UnzipEntry& entry)> message = {};
  // Before each entry is extracted: true stops the extraction there.
  std::function<bool(const std::string& entry, uint64_t size)> service = {};
};

// Lists (options.listOnly) or extracts the entries of `options.archive`. An
// entry is extracted when `include` is empty or names it, and `exclude` does
// not; names compare with "\" taken as "/" and leading "/" dropped. Returns
// one of the statuses above.
int Unzip(const UnzipOptions& options, const std::vector<std::string>& include,
          const std::vector<std::string>& exclude, const UnzipCallbacks& callbacks);

// The version of the library that reads the archives, such as "1.7.3".
std::string UnzipLibraryVersion();

}  // namespace platform
