/*
 * Measures the file system of a path with statvfs, climbing to each parent while the path does not
 * exist yet. When a test has installed its own function, that function answers every call instead.
 */
#include "platform/diskspace.h"

#include <cerrno>
#include <filesystem>
#include <sys/statvfs.h>

namespace platform {
namespace {

VolumeSpaceFunction installed = nullptr;

}  // namespace

void setVolumeSpaceFunction(VolumeSpaceFunction measure) { installed = measure; }

VolumeSpace volumeSpace(const std::string& path) {
  if (installed) return installed(path);
  VolumeSpace space;
  std::filesystem::path p(path);
  while (!p.empty()) {
    struct statvfs st {};
    if (::statvfs(p.c_str(), &st) == 0) {
      // A zero fragment size falls back to the block size as the unit.
      const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
      space.measured = true;
      space.folder = p.string();
      space.fragmentSize = unit;
      space.freeFragments = st.f_bfree;
      space.totalFragments = st.f_blocks;
      space.availableBytes = uint64_t{st.f_bavail} * unit;
      space.freeBytes = uint64_t{st.f_bfree} * unit;
      space.totalBytes = uint64_t{st.f_blocks} * unit;
      return space;
    }
    // Any other error, such as a denied search, ends the climb and leaves measured false.
    if (errno != ENOENT && errno != ENOTDIR) break;
    std::filesystem::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  return space;
}

}  // namespace platform
