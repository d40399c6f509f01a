/*
 * Writes a zip archive from entry specs with libzip. The archive is opened truncated, and each
 * entry is added as a folder or a file. Each entry is then given symlink attributes, a traditional
 * PKWARE password or a modification time, as its spec asks. zip_close writes everything out.
 */
#include "support/zip_writer.h"

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace testsupport {

void WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "libzip cannot create " << path;
  for (const ZipEntrySpec& entry : entries) {
    zip_int64_t index = -1;
    // Names go in as their bytes, so that a test can give any.
    if (entry.folder) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* source =
          zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
      // A failed add leaves the source with the caller, so it is freed here.
      if (index < 0) zip_source_free(source);
    }
    ASSERT_GE(index, 0) << "libzip cannot add " << entry.name << ": " << zip_strerror(archive);
    const auto i = static_cast<zip_uint64_t>(index);
    if (entry.symlink)
      zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    if (!entry.password.empty()) {
      ASSERT_EQ(zip_file_set_encryption(archive, i, ZIP_EM_TRAD_PKWARE, entry.password.c_str()), 0)
          << zip_strerror(archive);
    }
    // A modified value of 0 keeps libzip's own time for the entry.
    if (entry.modified != 0) zip_file_set_mtime(archive, i, entry.modified, 0);
  }
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

}  // namespace testsupport
