/*
 * Reads RIFF-structured files through a descriptor with its own position pos_, which SeekFile,
 * ReadFile, Descend and Ascend all move. Reads go to platform::readAt at pos_, so the descriptor's
 * own offset plays no part. OpenFile must come first; with no file open, each method returns 0, -1
 * or false. Descend scans chunk headers from pos_ up to the end of a parent chunk or of the file.
 * Ascend steps past a chunk's data and its pad byte.
 */
#include "Normalizer/mmio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "Normalizer/norm_error.h"
#include "platform/fileio.h"

namespace tovrnorm {
namespace {

// Error number raised when the open fails.
constexpr int64_t kOpenFailed = 0x80040001;

uint32_t le32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Only these ids carry a four-byte form type after the size.
bool hasFormType(const std::string& id) { return id == "RIFF" || id == "LIST"; }

}  // namespace

CMmioFile::~CMmioFile() { CloseFile(); }

void CMmioFile::OpenFile(const std::string& name, uint32_t mode) {
  CloseFile();
  // A regular file only, opened without waiting: a pipe or a device under
  // the name fails the open.
  fd_ = platform::openRegularFile(name, nullptr, true, mode == kModeRead ? O_RDONLY : O_RDWR);
  if (fd_ < 0) throw NormError(kOpenFailed, "Could not open " + name + ".", "ZIRE.CMmioFile");
  // A new file always starts at position 0.
  pos_ = 0;
}

int16_t CMmioFile::CloseFile() {
  if (fd_ < 0) return -1;
  int rc = ::close(fd_);
  fd_ = -1;
  pos_ = 0;
  return rc == 0 ? 0 : -1;
}

uint64_t CMmioFile::FileSize() const {
  struct stat st {};
  // Returns 0 both when no file is open and when fstat fails.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

int64_t CMmioFile::SeekFile(int64_t offset, int16_t origin) {
  if (fd_ < 0) return -1;
  // Origin 0 is the start, 1 the current position, 2 the end. Example: at 100, SeekFile(-20, 1)
  // gives 80, and SeekFile(-200, 1) gives -1 with pos_ unchanged.
  int64_t base = origin == 0   ? 0
                 : origin == 1 ? static_cast<int64_t>(pos_)
                 : origin == 2 ? static_cast<int64_t>(FileSize())
                               : -1;
  if (base < 0 || base + offset < 0) return -1;
  pos_ = static_cast<uint64_t>(base + offset);
  return static_cast<int64_t>(pos_);
}

uint64_t CMmioFile::ReadFile(void* buffer, uint64_t count) {
  if (fd_ < 0) return 0;
  const uint64_t done = platform::readAt(fd_, buffer, count, pos_);
  // pos_ advances only by the bytes actually read.
  pos_ += done;
  return done;
}

bool CMmioFile::Descend(CMMChunkInfo& chunk, uint32_t flags, const CMMChunkInfo* parent) {
  if (fd_ < 0) return false;
  const uint64_t end = parent ? parent->DataOffset() + parent->Size() : FileSize();
  const std::string wantId = chunk.id();
  const std::string wantType = chunk.fccType();
  // The scan starts at the current position, so the caller must place pos_ at a chunk header
  // first.
  uint64_t at = pos_;
  while (at + 8 <= end) {
    unsigned char header[12];
    pos_ = at;
    if (ReadFile(header, 8) != 8) return false;
    const std::string id(reinterpret_cast<const char*>(header), 4);
    const uint32_t size = le32(header + 4);
    std::string type;
    // The form type is read only when the chunk's size covers it and its 12 bytes fit before
    // `end`.
    if (hasFormType(id) && size >= 4 && at + 12 <= end) {
      if (ReadFile(header + 8, 4) != 4) return false;
      type.assign(reinterpret_cast<const char*>(header + 8), 4);
    }
    const bool found = (flags & kFindRiff)    ? id == "RIFF" && type == wantType
                       : (flags & kFindChunk) ? id == wantId
                                              : true;
    if (found) {
      chunk.setId(id);
      chunk.setSize(size);
      chunk.setFccType(type);
      chunk.setDataOffset(at + 8);
      // DataOffset points at the form type if there is one, but pos_ is left just past it.
      pos_ = at + 8 + (type.empty() ? 0 : 4);
      return true;
    }
    // Chunks are padded to even sizes. Example: a chunk at 12 with size 5 puts the next header at
    // 12 + 8 + 5 + 1 = 26.
    at += 8 + uint64_t{size} + (size & 1);
  }
  pos_ = at;
  return false;
}

bool CMmioFile::Ascend(const CMMChunkInfo& chunk) {
  if (fd_ < 0) return false;
  const uint64_t end = chunk.DataOffset() + chunk.Size();
  // Fails when the chunk claims to end past the file.
  if (end > FileSize()) return false;
  pos_ = end + (chunk.Size() & 1);
  return true;
}

}  // namespace tovrnorm
