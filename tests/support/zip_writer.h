// Zip archives for tests, written by libzip: plain, stored or encrypted
// entries, folders and symbolic links, under any name.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace testsupport {

struct ZipEntrySpec {
  std::string name;
  std::string bytes;      // the content; for a symbolic link, where it leads
  bool folder = false;    // a folder entry ("name/")
  bool symlink = false;   // a symbolic link made on a Unix system
  std::string password = {};  // encrypted (traditional PKWARE) when not empty
  std::time_t modified = 0;  // 0: now
};

// Writes the archive at `path`; fails the test when libzip cannot.
void WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries);

}  // namespace testsupport
