#include "platform/pe_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/fileio.h"

namespace platform {
namespace {

constexpr uint32_t kVersionResource = 16;          // RT_VERSION
constexpr uint32_t kSubdirectoryBit = 0x80000000;  // of a resource entry's offset
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;
constexpr uint32_t kResourceDirectory = 2;  // index among the data directories

// Reads little-endian numbers at absolute offsets of an open file; any read
// that the file cannot give whole fails.
class PeFile {
 public:
  PeFile(int fd, uint64_t size) : fd_(fd), size_(size) {}

  bool read(uint64_t offset, void* buffer, size_t count) const {
    if (offset > size_ || count > size_ - offset) return false;
    return readAt(fd_, buffer, count, offset) == count;
  }
  std::optional<uint16_t> u16(uint64_t offset) const {
    std::array<unsigned char, 2> b{};
    if (!read(offset, b.data(), b.size())) return std::nullopt;
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  std::optional<uint32_t> u32(uint64_t offset) const {
    std::array<unsigned char, 4> b{};
    if (!read(offset, b.data(), b.size())) return std::nullopt;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  }

 private:
  int fd_;
  uint64_t size_;
};

// The sections of the image: where each one's bytes lie in memory and in the file.
class Sections {
 public:
  Sections(const PeFile& file, uint64_t table, uint16_t count)
      : file_(file), table_(table), count_(count) {}

  // The file offset of the image address `rva`, when a section's bytes in the
  // file hold it.
  std::optional<uint64_t> offsetOf(uint32_t rva) const {
    for (uint16_t i = 0; i < count_; ++i) {
      const uint64_t header = table_ + 40ULL * i;
      auto address = file_.u32(header + 12);
      auto rawSize = file_.u32(header + 16);
      auto rawOffset = file_.u32(header + 20);
      if (!address || !rawSize || !rawOffset) return std::nullopt;
      if (rva >= *address && rva - *address < *rawSize)
        return static_cast<uint64_t>(*rawOffset) + (rva - *address);
    }
    return std::nullopt;
  }

 private:
  const PeFile& file_;
  uint64_t table_;
  uint16_t count_;
};

// One step down the resource tree: the offset field of the entry of the
// directory at `directory` (relative to the resource section) whose id is
// `id`, or of its first entry when `id` is empty.
std::optional<uint32_t> entryOffset(const PeFile& file, const Sections& sections,
                                    uint32_t resources, uint32_t directory,
                                    std::optional<uint32_t> id) {
  if (directory > UINT32_MAX - resources) return std::nullopt;
  auto at = sections.offsetOf(resources + directory);
  if (!at) return std::nullopt;
  auto named = file.u16(*at + 12);
  auto ids = file.u16(*at + 14);
  if (!named || !ids) return std::nullopt;
  const uint32_t entries = static_cast<uint32_t>(*named) + *ids;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t entry = *at + 16 + 8ULL * i;
    auto name = file.u32(entry);
    auto offset = file.u32(entry + 4);
    if (!name || !offset) return std::nullopt;
    if (!id || *name == *id) return offset;
  }
  return std::nullopt;
}

std::optional<FileVersion> versionOf(const PeFile& file) {
  std::array<char, 2> mz{};
  if (!file.read(0, mz.data(), mz.size()) || mz[0] != 'M' || mz[1] != 'Z') return std::nullopt;
  auto peHeader = file.u32(0x3C);
  if (!peHeader) return std::nullopt;
  std::array<char, 4> signature{};
  if (!file.read(*peHeader, signature.data(), signature.size()) ||
      signature != std::array<char, 4>{'P', 'E', '\0', '\0'})
    return std::nullopt;
  const uint64_t coff = *peHeader + 4ULL;
  auto sectionCount = file.u16(coff + 2);
  auto optionalSize = file.u16(coff + 16);
  if (!sectionCount || !optionalSize) return std::nullopt;
  const uint64_t optional = coff + 20;
  auto magic = file.u16(optional);
  if (!magic || (*magic != kPe32 && *magic != kPe32Plus)) return std::nullopt;
  const uint64_t countAt = *magic == kPe32 ? 92 : 108;
  const uint64_t directoriesAt = countAt + 4;
  auto directoryCount = file.u32(optional + countAt);
  const uint64_t resourceEntryEnd = directoriesAt + 8ULL * (kResourceDirectory + 1);
  if (!directoryCount || *directoryCount <= kResourceDirectory || resourceEntryEnd > *optionalSize)
    return std::nullopt;
  auto resources = file.u32(optional + directoriesAt + 8ULL * kResourceDirectory);
  if (!resources || *resources == 0) return std::nullopt;
  const Sections sections(file, optional + *optionalSize, *sectionCount);

  // Type, name, language: two directories, then the data entry.
  auto byType = entryOffset(file, sections, *resources, 0, kVersionResource);
  if (!byType || !(*byType & kSubdirectoryBit)) return std::nullopt;
  auto byName = entryOffset(file, sections, *resources, *byType & ~kSubdirectoryBit, {});
  if (!byName || !(*byName & kSubdirectoryBit)) return std::nullopt;
  auto byLanguage = entryOffset(file, sections, *resources, *byName & ~kSubdirectoryBit, {});
  if (!byLanguage || (*byLanguage & kSubdirectoryBit)) return std::nullopt;
  if (*byLanguage > UINT32_MAX - *resources) return std::nullopt;
  auto dataEntry = sections.offsetOf(*resources + *byLanguage);
  if (!dataEntry) return std::nullopt;
  auto dataRva = file.u32(*dataEntry);
  auto dataSize = file.u32(*dataEntry + 4);
  if (!dataRva || !dataSize) return std::nullopt;
  auto data = sections.offsetOf(*dataRva);
  if (!data) return std::nullopt;

  // VS_VERSIONINFO: its length, the length of its value, its type and the
  // key "VS_VERSION_INFO" in UTF-16, padded to 32 bits; the fixed block after.
  constexpr uint64_t kFixedAt = 40;
  constexpr uint64_t kFixedSize = 52;
  auto length = file.u16(*data);
  auto valueLength = file.u16(*data + 2);
  if (!length || !valueLength || *valueLength < kFixedSize) return std::nullopt;
  if (*length < kFixedAt + kFixedSize || *dataSize < kFixedAt + kFixedSize) return std::nullopt;
  // The whole record must be there, as a reader of the whole resource needs it.
  const uint64_t recordEnd = *data + std::min<uint64_t>(*length, *dataSize);
  if (!file.u16(recordEnd - 2)) return std::nullopt;
  auto fixedSignature = file.u32(*data + kFixedAt);
  auto mostSignificant = file.u32(*data + kFixedAt + 8);
  auto leastSignificant = file.u32(*data + kFixedAt + 12);
  if (!fixedSignature || *fixedSignature != kFixedInfoSignature || !mostSignificant ||
      !leastSignificant)
    return std::nullopt;
  return FileVersion{*mostSignificant, *leastSignificant};
}

}  // namespace

std::optional<FileVersion> ReadFileVersion(const std::string& path) {
  // Not blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<FileVersion> version;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    version = versionOf(PeFile(fd, static_cast<uint64_t>(st.st_size)));
  ::close(fd);
  return version;
}

}  // namespace platform
