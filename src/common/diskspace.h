// Free and total space of the drive that holds a folder, and the short text
// in which the program shows a byte count.
#pragma once

#include <cstdint>
#include <string>

class QLocale;

namespace corvane {

// Measures one drive. The extended members give exact 64-bit byte counts; the
// cluster members keep the older 32-bit view, in which a cluster is one
// fragment of the file system and every value is capped at 2,147,483,647.
class clsDiskSpace {
 public:
  // The extended measurement is always available.
  bool ExistGetDiskFreeSpaceEx() const { return true; }

  // Measure the drive of `rootPath` (or of its nearest existing parent). When
  // it cannot be measured, every value of that measurement becomes 0.
  void DiskSpaceInfoEx(const std::string& rootPath);
  void DiskSpaceInfo(const std::string& rootPath);

  int32_t SectorsPerCluster() const { return sectorsPerCluster_; }
  int32_t BytesPerSector() const { return bytesPerSector_; }
  int32_t numFreeClusters() const { return freeClusters_; }
  int32_t TotalNumClusters() const { return totalClusters_; }
  std::string freeSpace() const { return std::to_string(freeBytes_); }
  std::string UsedSpace() const { return std::to_string(usedBytes_); }
  std::string TotalSpace() const { return std::to_string(totalBytes_); }

  uint64_t FreeSpaceEx() const { return freeBytesEx_; }
  uint64_t UsedSpaceEx() const { return usedBytesEx_; }
  uint64_t TotalSpaceEx() const { return totalBytesEx_; }
  uint64_t BytesFreeToCaller() const { return bytesFreeToCaller_; }

 private:
  int32_t sectorsPerCluster_ = 0;
  int32_t bytesPerSector_ = 0;
  int32_t freeClusters_ = 0;
  int32_t totalClusters_ = 0;
  int32_t freeBytes_ = 0;
  int32_t totalBytes_ = 0;
  int32_t usedBytes_ = 0;
  uint64_t bytesFreeToCaller_ = 0;
  uint64_t freeBytesEx_ = 0;
  uint64_t usedBytesEx_ = 0;
  uint64_t totalBytesEx_ = 0;
};

// The bytes the user may still write on the drive of `folder` (or of its
// nearest existing parent); 0 when it cannot be measured.
uint64_t GetFreeSpace(const std::string& folder);

// Why no new file can be written in `folder` now: the system's reason
// ("Read-only file system", "No space left on device"), or "" when a file of
// one block could be made and written there (it is removed again at once),
// or when only the names it tried were taken by another user's files.
std::string FolderWriteProblem(const std::string& folder);

// The bytes of the WAV file that ripping a CD track of `milliseconds` writes:
// the 44-byte header, then 2,352 bytes for each sector of the track (a
// track's length counts 1000 / 75 ms a sector, the fraction dropped).
uint64_t RippedTrackBytes(int64_t milliseconds);

// A byte count as short text: "1,023 bytes", "1.00KB", "10.0KB", "0.98MB",
// "20.00GB", with the decimal and thousands separators of the user's locale.
std::string FormatBytes(uint64_t bytes);
// The same with the separators of `locale`.
std::string FormatBytes(uint64_t bytes, const QLocale& locale);

}  // namespace corvane
