/*
 * Parses the header of a RIFF WAVE file by walking its chunks from the start of the file. It
 * checks the 12-byte RIFF/WAVE header, reads the fmt chunk into the RiffWave fields and skips
 * every other chunk. It stops at the first data chunk, leaving the file at that chunk's first
 * byte. Small helpers read little-endian fields and report each failure through the optional
 * reason string.
 */
#include "platform/riff.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

uint32_t Le32(const unsigned char* p) {
  // The top byte is widened before its shift so that a byte of 0x80 or more does not shift into
  // the sign bit of int; bytes 10 00 00 00 give 16.
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool ReadRiffWave(std::FILE* file, RiffWave& wave, std::string* why) {
  wave = RiffWave{};
  struct stat info{};
  if (std::fseek(file, 0, SEEK_SET) != 0 || fstat(fileno(file), &info) != 0)
    return Fail(why, "It cannot be read.");
  // Used only to clip dataPresent when the data chunk claims more bytes than the file has.
  const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
  unsigned char head[12];
  if (std::fread(head, 1, sizeof head, file) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return Fail(why, "It is not a RIFF WAVE file.");
  bool haveFmt = false;
  unsigned char chunk[8];
  while (std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk) {
    const uint32_t size = Le32(chunk + 4);
    // Chunks are padded to an even length, so a chunk of size 17 is followed by one pad byte and
    // 18 bytes are skipped.
    const uint64_t skip = uint64_t{size} + (size & 1);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) return Fail(why, "Its fmt chunk is shorter than 16 bytes.");
      unsigned char fmt[40] = {};
      // At most 40 bytes are read; the seek below passes over the rest, e.g. size 50, take 40, a
      // further 10 plus padding.
      const uint32_t take = std::min<uint32_t>(size, sizeof fmt);
      if (std::fread(fmt, 1, take, file) != take) return Fail(why, "It ends inside its fmt chunk.");
      wave.formatTag = wave.encoding = Le16(fmt);
      wave.channels = Le16(fmt + 2);
      wave.samplesPerSec = Le32(fmt + 4);
      wave.avgBytesPerSec = Le32(fmt + 8);
      wave.blockAlign = Le16(fmt + 12);
      wave.bitsPerSample = Le16(fmt + 14);
      // An extensible header names its real format in the first two bytes of its sub-format.
      if (wave.formatTag == kWaveFormatExtensible && size >= 26) wave.encoding = Le16(fmt + 24);
      haveFmt = true;
      if (fseeko(file, static_cast<off_t>(skip - take), SEEK_CUR) != 0)
        return Fail(why, "It cannot be read.");
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFmt) return Fail(why, "Its data chunk comes before its fmt chunk.");
      const off_t at = ftello(file);
      if (at < 0) return Fail(why, "It cannot be read.");
      wave.dataOffset = static_cast<uint64_t>(at);
      wave.dataBytes = size;
      // The bytes actually present after the data offset, capped at the declared size: file 1000,
      // offset 44, size 4000 gives 956. The inner min keeps the subtraction from wrapping when the
      // offset lies past the end.
      wave.dataPresent = std::min<uint64_t>(size, fileSize - std::min(fileSize, wave.dataOffset));
      return true;
    } else if (fseeko(file, static_cast<off_t>(skip), SEEK_CUR) != 0) {
      return Fail(why, "It cannot be read.");
    }
  }
  // The loop ends once fewer than eight bytes remain for a chunk header, so a truncated trailing
  // header counts as the end of the chunks.
  return Fail(why, haveFmt ? "It has no data chunk." : "It has no fmt chunk.");
}

}  // namespace platform
