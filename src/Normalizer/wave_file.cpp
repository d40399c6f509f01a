/*
 * Loads the data chunk of a PCM WAV file into a huge-page-aligned anonymous mapping, and saves a
 * copy in which only those bytes are replaced. Everything before and after the chunk is copied
 * from the source, which stays open from load to save. WaveLoad must therefore run before
 * WaveSave, which needs the open source and the recorded data offset and length. Both move the
 * samples in pieces, checking the stop token before each. setFilename and setNewFilename wrap them
 * and absorb NormError instead of raising it.
 */
#include "Normalizer/wave_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <optional>

#include "Normalizer/norm_error.h"
#include "Normalizer/stopping.h"
#include "platform/atomic_file.h"

namespace tovrnorm {
namespace {

const char* const kSource = "MMIOTEST.CWaveFile";

[[noreturn]] void Raise(int64_t number, const char* description) {
  throw NormError(number, description, kSource);
}

// Assembled byte by byte, so the file's little-endian order holds on any host: bytes 0x34 0x12
// give 0x1234.
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) { return uint32_t{le16(p)} | uint32_t{le16(p + 2)} << 16; }

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

CWaveFile::SampleBlock::~SampleBlock() {
  if (mapping_) ::munmap(mapping_, mappingSize_);
}

// A block that is already large enough is reused as is; a larger request drops the old mapping and
// its contents. Example: 3 MiB rounds to a 4 MiB capacity in a 6 MiB mapping, whose aligned start
// lies at most 2 MiB in, leaving at least 4 MiB.
bool CWaveFile::SampleBlock::Reserve(size_t size) {
  if (size <= capacity_) return true;
  if (mapping_) ::munmap(mapping_, mappingSize_);
  mapping_ = nullptr;
  data_ = nullptr;
  capacity_ = 0;
  // One huge page more than needed, so that the block can start on a huge
  // page boundary.
  const size_t capacity = (size + kHugePage - 1) / kHugePage * kHugePage;
  const size_t mappingSize = capacity + kHugePage;
  void* p =
      ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  mapping_ = p;
  mappingSize_ = mappingSize;
  const auto start = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  data_ = reinterpret_cast<uint8_t*>(start);
  capacity_ = capacity;
  ::madvise(data_, capacity_, MADV_HUGEPAGE);
  return true;
}

void CWaveFile::setFilename(const std::string& name) {
  filename_ = name;
  // Load errors become the stored message and an empty wave instead of an exception. NormStopped
  // is a NormError, so a stop during loading is absorbed here too.
  try {
    WaveLoad();
    errorMsg_.clear();
  } catch (const NormError& e) {
    ReleaseSamples();
    errorMsg_ = e.what();
  }
}

void CWaveFile::setNewFilename(const std::string& name) {
  newFilename_ = name;
  try {
    WaveSave(name);
  } catch (const NormError&) {
    // The copy was never renamed into place; all that is left is to close.
    if (source_) source_->CloseFile();
  }
}

// The mapping is kept for the next Reserve; only the length and offset are cleared.
void CWaveFile::ReleaseSamples() {
  length_ = 0;
  dataOffset_ = 0;
}

void CWaveFile::WaveLoad() {
  ReleaseSamples();
  // The format record describes this file only: a file whose format cannot
  // be read leaves it empty rather than showing an earlier file's.
  format_ = WaveFormat{};
  source_ = std::make_unique<CMmioFile>();
  source_->OpenFile(filename_, CMmioFile::kModeRead);

  CMMChunkInfo riff;
  riff.setFccType("WAVE");
  if (!source_->Descend(riff, CMmioFile::kFindRiff)) Raise(1, "Wave file is not a RIFF WAVE file");

  CMMChunkInfo fmt;
  fmt.setId("fmt ");
  if (!source_->Descend(fmt, CMmioFile::kFindChunk, &riff)) Raise(1, "Could not find Format Chunk");
  if (fmt.Size() < 16) Raise(1, "Format Chunk is too short");
  unsigned char rec[16];
  // Only the first 16 bytes of the format are read; Ascend skips any longer remainder.
  if (source_->ReadFile(rec, 16) != 16) Raise(8, "Could not read file");
  format_ = WaveFormat{le16(rec),     le16(rec + 2),  le32(rec + 4),
                       le32(rec + 8), le16(rec + 12), le16(rec + 14)};
  if (format_.formatTag != 1) Raise(2, "Wave file is not PCM");
  if (!source_->Ascend(fmt)) Raise(3, "Could not Ascend from Format Chunk");

  // The sample data is looked for after the format chunk.
  CMMChunkInfo data;
  data.setId("data");
  if (!source_->Descend(data, CMmioFile::kFindChunk, &riff)) Raise(4, "Could not find Data Chunk");
  if (data.Size() == 0) Raise(5, "Wave file has no wave data");
  // A size beyond the end of the file is refused before anything is allocated.
  if (data.Size() > source_->FileSize() - data.DataOffset()) Raise(8, "Could not read file");
  if (!block_.Reserve(data.Size())) Raise(6, "GlobalAlloc failed");
  length_ = data.Size();
  dataOffset_ = data.DataOffset();
  // With 40 MiB of data the reads are 16, 16 and 8 MiB, with a stop check before each.
  for (uint32_t done = 0; done < length_;) {
    BeforePiece(stop_);
    const uint32_t piece = length_ - done < kStopPiece ? length_ - done : uint32_t{kStopPiece};
    if (source_->ReadFile(block_.data() + done, piece) != piece) Raise(8, "Could not read file");
    done += piece;
  }
  if (!source_->Ascend(data)) Raise(3, "Could not Ascend from Chunk");
}

bool CWaveFile::WaveSave(const std::string& newName, bool fresh) {
  if (newName.empty()) {
    if (source_) source_->CloseFile();
    return false;
  }
  if (!source_ || !source_->IsOpen())
    throw NormError(0x80040001, "Could not open " + filename_ + ".", "ZIRE.CMmioFile");
  const int in = source_->Handle();
  struct stat st {};
  if (::fstat(in, &st) != 0) Raise(8, "Could not read file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // Whatever follows the data chunk, such as the pad byte and later chunks, is copied unchanged
  // after the new samples.
  const uint64_t dataEnd = dataOffset_ + length_;

  std::optional<platform::AtomicFileWriter> file;
  if (fresh) file.emplace(newName, platform::NextName());
  else file.emplace(newName);
  platform::AtomicFileWriter& out = *file;
  if (!out.setMode(st.st_mode & 0777) || !out.copyFrom(in, 0, dataOffset_))
    RaiseWriteFailed(newName);
  for (uint32_t done = 0; done < length_;) {
    BeforePiece(stop_);
    const uint32_t piece = length_ - done < kStopPiece ? length_ - done : uint32_t{kStopPiece};
    if (!out.write(Data() + done, piece)) RaiseWriteFailed(newName);
    done += piece;
  }
  if (!out.copyFrom(in, dataEnd, size - dataEnd)) RaiseWriteFailed(newName);
  // The source is closed before the commit, so it is closed even when the commit fails.
  source_->CloseFile();
  if (!out.commit()) RaiseWriteFailed(newName);
  return true;
}

}  // namespace tovrnorm
