/*
 * Installs a measuring function that reports the chosen space for any path, from one file-level
 * value that the latest constructed FakeDiskSpace sets.
 */
#include "support/fake_diskspace.h"

#include "platform/diskspace.h"

namespace testsupport {
namespace {

std::optional<uint64_t> reported;

platform::VolumeSpace measure(const std::string& path) {
  platform::VolumeSpace space;
  if (!reported) return space;
  constexpr uint64_t kUnit = 4096;
  space.measured = true;
  space.folder = path;
  space.fragmentSize = kUnit;
  space.availableBytes = *reported;
  space.freeBytes = *reported;
  // Total is the free space plus 1000 units of 4096 bytes, so it always exceeds free space; for
  // example, 0 free gives 4096000 total.
  space.totalBytes = *reported + 1000 * kUnit;
  space.freeFragments = space.freeBytes / kUnit;
  space.totalFragments = space.totalBytes / kUnit;
  return space;
}

}  // namespace

FakeDiskSpace::FakeDiskSpace(std::optional<uint64_t> availableBytes) {
  reported = availableBytes;
  platform::setVolumeSpaceFunction(&measure);
}

FakeDiskSpace::~FakeDiskSpace() { platform::setVolumeSpaceFunction(nullptr); }

}  // namespace testsupport
