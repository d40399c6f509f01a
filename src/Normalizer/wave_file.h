// One PCM WAV file: its format record, its sample data in one memory block,
// loading it (setting Filename) and saving a copy with changed samples
// (setting NewFilename).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Normalizer/mmio_file.h"

namespace tovrnorm {

// The first 16 bytes of the "fmt " chunk.
struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t avgBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

class CWaveFile {
 public:
  CWaveFile() = default;
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  // Bytes of sample data (0 when none is loaded) and where they lie.
  uint32_t Length() const { return length_; }
  uint8_t* Data() { return block_.get(); }
  const uint8_t* Data() const { return block_.get(); }

  uint16_t FormatTag() const { return format_.formatTag; }
  uint16_t Channels() const { return format_.channels; }
  uint32_t SamplesPerSecond() const { return format_.samplesPerSecond; }
  uint32_t AvgBytesPerSecond() const { return format_.avgBytesPerSecond; }
  uint16_t BlockAlign() const { return format_.blockAlign; }
  uint16_t BitsPerSample() const { return format_.bitsPerSample; }

  const std::string& Filename() const { return filename_; }
  // Stores the name and loads the file. Never fails towards the caller: a
  // failed load leaves no samples and its description in ErrorMsg. The file
  // stays open until the next save or load.
  void setFilename(const std::string& name);

  // Stores the name and saves through WaveSave; never fails towards the caller.
  void setNewFilename(const std::string& name);

  // Description of the last load failure; "" after a successful load.
  const std::string& ErrorMsg() const { return errorMsg_; }

  // "" closes the source file and returns false. Otherwise writes the loaded
  // file under `newName` with the sample block in place of its sample data,
  // every other byte unchanged, replacing a file of that name only once the
  // copy is complete; closes the source and returns true. Raises a NormError.
  bool WaveSave(const std::string& newName);

 private:
  struct FreeBlock {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  void WaveLoad();
  void ReleaseSamples();

  std::string filename_;
  std::string newFilename_;
  WaveFormat format_;
  std::unique_ptr<uint8_t, FreeBlock> block_;
  uint32_t length_ = 0;
  uint64_t dataOffset_ = 0;  // where the sample data lies in the source file
  std::string errorMsg_;
  std::unique_ptr<CMmioFile> source_;
};

}  // namespace tovrnorm
