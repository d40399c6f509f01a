// Chunk-by-chunk reading of RIFF files.
//
// A chunk is a 4-character id, a 32-bit little-endian size and that many bytes
// of data, padded to an even length. "RIFF" and "LIST" chunks begin their data
// with a 4-character form type. Descending into a chunk leaves the position at
// its data (past the form type for "RIFF" and "LIST"); ascending moves it past
// the chunk's end and pad byte.
#pragma once

#include <cstdint>
#include <string>

namespace tovrnorm {

// One chunk as Descend finds it, or the id and form type to look for.
class CMMChunkInfo {
 public:
  const std::string& id() const { return id_; }
  void setId(const std::string& id) { id_ = id; }
  uint32_t Size() const { return size_; }
  void setSize(uint32_t size) { size_ = size; }
  const std::string& fccType() const { return fccType_; }
  void setFccType(const std::string& type) { fccType_ = type; }
  // File offset of the chunk's data; for "RIFF" and "LIST" that of the form type.
  uint64_t DataOffset() const { return dataOffset_; }
  void setDataOffset(uint64_t offset) { dataOffset_ = offset; }

 private:
  std::string id_;
  uint32_t size_ = 0;
  std::string fccType_;
  uint64_t dataOffset_ = 0;
};

// One open file, read chunk by chunk. Every operation but OpenFile does nothing
// when no file is open.
class CMmioFile {
 public:
  static constexpr uint32_t kModeRead = 0;
  // Descend's search flags: a chunk of the given id, or a "RIFF" chunk of the
  // given form type.
  static constexpr uint32_t kFindChunk = 0x10;
  static constexpr uint32_t kFindRiff = 0x20;

  CMmioFile() = default;
  CMmioFile(const CMmioFile&) = delete;
  CMmioFile& operator=(const CMmioFile&) = delete;
  ~CMmioFile();

  // Opens the file for reading; raises error 0x80040001 "Could not open NAME."
  void OpenFile(const std::string& name, uint32_t mode = kModeRead);
  // Closes the file; 0 on success, -1 when none was open or the close failed.
  int16_t CloseFile();
  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor of the open file (-1 when none), for copying ranges of it.
  int Handle() const { return fd_; }
  // Size of the open file in bytes (0 when none is open).
  uint64_t FileSize() const;

  // Moves the position (origin 0 from the start, 1 from the current position,
  // 2 from the end); the new position, or -1.
  int64_t SeekFile(int64_t offset, int16_t origin);
  // Reads up to `count` bytes at the position into `buffer`, in large pieces;
  // the number of bytes read, fewer at the end of the file.
  uint64_t ReadFile(void* buffer, uint64_t count);

  // Finds a chunk from the position on, within `parent` when given (else
  // within the file). Without search flags it takes the chunk at the position.
  // On success fills `chunk`, leaves the position at its data and returns true.
  bool Descend(CMMChunkInfo& chunk, uint32_t flags, const CMMChunkInfo* parent = nullptr);
  // Moves past the end of `chunk` and its pad byte; false when the chunk's
  // data does not lie within the file.
  bool Ascend(const CMMChunkInfo& chunk);

 private:
  int fd_ = -1;
  uint64_t pos_ = 0;
};

}  // namespace tovrnorm
