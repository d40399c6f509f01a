#include "common/diskspace.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLocale>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "common/helpers.h"
#include "platform/atomic_file.h"
#include "platform/diskspace.h"
#include "platform/fileio.h"

namespace corvane {
namespace {

int32_t clamp32(uint64_t v) {
  return static_cast<int32_t>(std::min<uint64_t>(v, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void clsDiskSpace::DiskSpaceInfoEx(const std::string& rootPath) {
  const platform::VolumeSpace v = platform::volumeSpace(rootPath);
  bytesFreeToCaller_ = v.availableBytes;
  freeBytesEx_ = v.freeBytes;
  totalBytesEx_ = v.totalBytes;
  usedBytesEx_ = v.totalBytes - v.freeBytes;
}

void clsDiskSpace::DiskSpaceInfo(const std::string& rootPath) {
  const platform::VolumeSpace v = platform::volumeSpace(rootPath);
  sectorsPerCluster_ = v.measured ? 1 : 0;
  bytesPerSector_ = clamp32(v.fragmentSize);
  freeClusters_ = clamp32(v.freeFragments);
  totalClusters_ = clamp32(v.totalFragments);
  freeBytes_ = clamp32(v.freeBytes);
  totalBytes_ = clamp32(v.totalBytes);
  usedBytes_ = clamp32(v.totalBytes - v.freeBytes);
}

uint64_t RippedTrackBytes(int64_t milliseconds) {
  const uint64_t ms = static_cast<uint64_t>(std::max<int64_t>(0, milliseconds));
  const uint64_t sectors = (ms * 75 + 999) / 1000;
  return 44 + sectors * 2352;
}

uint64_t GetFreeSpace(const std::string& folder) {
  clsDiskSpace disk;
  disk.DiskSpaceInfoEx(folder);
  return disk.BytesFreeToCaller();
}

std::string FolderWriteProblem(const std::string& folder) {
  // A block of its own, so that a disk with no whole block left counts as
  // full, which it is for every file an encoder or a rip writes.
  constexpr size_t kBlock = 4096;
  const std::string probe = platform::makeScratchFile(AddBackslash(folder) + "probe");
  const int fd = probe.empty() ? -1 : platform::openOwnFile(probe, O_WRONLY);
  if (fd < 0) {
    const int error = errno;
    if (!probe.empty()) ::unlink(probe.c_str());
    // Names taken by another user's files are no reason the folder takes no
    // file: the writer that meets them tells that itself.
    return error == EEXIST ? std::string() : std::strerror(error);
  }
  const std::string block(kBlock, '\0');
  int error = 0;
  // A write cut short is tried on, which tells the reason it stopped.
  for (size_t done = 0; done < block.size() && error == 0;) {
    const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n == 0)
      error = ENOSPC;
    else if (errno != EINTR)
      error = errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  ::unlink(probe.c_str());
  return error != 0 ? std::strerror(error) : std::string();
}

std::string FormatBytes(uint64_t bytes) { return FormatBytes(bytes, QLocale::system()); }

std::string FormatBytes(uint64_t bytes, const QLocale& locale) {
  QLocale grouped(locale);
  grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  if (bytes < 1024) return (grouped.toString(qulonglong(bytes)) + " bytes").toStdString();

  // Only the byte count is grouped; the scaled figures never are.
  QLocale plain(locale);
  plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  auto fixed = [&](double value, int decimals, const char* unit) {
    return (plain.toString(value, 'f', decimals) + unit).toStdString();
  };
  const double k = static_cast<double>(bytes) / 1024.0;
  const double m = static_cast<double>(bytes) / 1048576.0;
  if (k < 10) return fixed(k, 2, "KB");
  if (k < 100) return fixed(k, 1, "KB");
  if (k < 1000) return fixed(k, 0, "KB");
  if (k < 10000) return fixed(m, 2, "MB");
  if (k < 100000) return fixed(m, 1, "MB");
  if (k < 1000000) return fixed(m, 0, "MB");
  return fixed(m / 1024.0, 2, "GB");
}

}  // namespace corvane
