// The space of the file system that holds a folder, from statvfs.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct VolumeSpace {
  bool measured = false;         // false: no existing folder on the path could be measured
  std::string folder;            // the folder actually measured
  uint64_t availableBytes = 0;   // free bytes the calling user may use (f_bavail)
  uint64_t freeBytes = 0;        // all free bytes (f_bfree)
  uint64_t totalBytes = 0;       // size of the file system (f_blocks)
  uint64_t fragmentSize = 0;     // the unit of the block counts (f_frsize)
  uint64_t freeFragments = 0;    // f_bfree
  uint64_t totalFragments = 0;   // f_blocks
};

// Measures the file system of `path`, or of its nearest existing parent when
// the path does not exist yet (an output folder that is still to be made).
// An empty path, or a relative path whose first part is missing, is not
// measured.
VolumeSpace volumeSpace(const std::string& path);

// Tests measure through a function of their own (a drive that is nearly full
// or cannot be measured); nullptr restores statvfs.
using VolumeSpaceFunction = VolumeSpace (*)(const std::string& path);
void setVolumeSpaceFunction(VolumeSpaceFunction measure);

}  // namespace platform
