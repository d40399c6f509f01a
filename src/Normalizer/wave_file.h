// One PCM WAV file: its format record, its sample data in one memory block,
// loading it (setting Filename) and saving a copy with changed samples
// (setting NewFilename).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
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
  uint8_t* Data() { return length_ ? block_.data() : nullptr; }
  const uint8_t* Data() const { return length_ ? block_.data() : nullptr; }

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

  // The token that stops a load or a save part-way (see stopping.h): a
  // stopped load leaves no samples, a stopped save raises NormStopped.
  void setStop(std::stop_token stop) { stop_ = std::move(stop); }

  // Description of the last load failure; "" after a successful load.
  const std::string& ErrorMsg() const { return errorMsg_; }

  // "" closes the source file and returns false. Otherwise writes the loaded
  // file under `newName` with the sample block in place of its sample data,
  // every other byte unchanged, replacing a file of that name only once the
  // copy is complete; closes the source and returns true. Raises a NormError.
  // With `fresh`, the copy takes a name that nothing has, and fails when
  // anything (a link among them) is there at that moment.
  bool WaveSave(const std::string& newName, bool fresh = false);

 private:
  // The memory that holds the sample data. It is kept from one file to the
  // next and only grows, so that a run of files does not pay for fresh memory
  // each time; large blocks ask for huge pages.
  class SampleBlock {
   public:
    SampleBlock() = default;
    SampleBlock(const SampleBlock&) = delete;
    SampleBlock& operator=(const SampleBlock&) = delete;
    ~SampleBlock();
    // Room for `size` bytes (contents not kept); false when it cannot be had.
    bool Reserve(size_t size);
    uint8_t* data() const { return data_; }

   private:
    void* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
  };

  void WaveLoad();
  void ReleaseSamples();

  std::string filename_;
  std::string newFilename_;
  WaveFormat format_;
  SampleBlock block_;
  uint32_t length_ = 0;
  uint64_t dataOffset_ = 0;  // where the sample data lies in the source file
  std::string errorMsg_;
  std::unique_ptr<CMmioFile> source_;
  std::stop_token stop_;
};

}  // namespace tovrnorm
