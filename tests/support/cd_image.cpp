/*
 * Builds CUE/BIN disc images whose audio bytes come from a pure function of track number and byte
 * offset, so any byte can be recomputed without reading the file. WriteCdImage lays the tracks
 * back to back from LBA 0. It writes the audio pattern or raw MODE1 data sectors into the BIN
 * file, and writes a sheet with one TRACK and INDEX 01 line per track. It also records each
 * track's start and the lead-out. RenameImageData and the ImageAs helpers work on an image already
 * written, and SetDrives maps drive letters to sheets through an environment variable.
 */
#include "support/cd_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "support/wav_writer.h"

namespace testsupport {
namespace {

// Scrambles a 64-bit value so that neighbouring inputs give unrelated outputs; it keeps no state,
// so the same input always yields the same word.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Eight pattern bytes at once: one mixed word per 8-byte block of a track.
uint64_t PatternWord(int track, int64_t block) {
  // The track sits in the top 16 bits and the block in the low bits, so two tracks' words differ
  // while block numbers stay below 2^48.
  return Mix((static_cast<uint64_t>(track) << 48) ^ static_cast<uint64_t>(block));
}

void FillAudio(char* out, int track, int64_t offset, size_t count) {
  // Going through AudioByte byte by byte means a fill that starts at any offset matches what
  // AudioByte predicts for that offset.
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(AudioByte(track, offset + static_cast<int64_t>(i)));
}

// A MODE1 sector as a drive would read it raw: sync, header, then data.
void FillDataSector(char* out, int32_t lba) {
  std::memset(out, 0, kSectorBytes);
  // Bytes 1 to 10 become 0xFF while bytes 0 and 11 stay zero from the memset, giving the 12-byte
  // sync pattern.
  std::memset(out + 1, 0xFF, 10);
  // The header address counts from 150 sectors ahead of LBA 0, so LBA 0 is written as 00 02 00 in
  // BCD.
  int32_t a = lba + 150;
  // Packs two decimal digits into one byte: 42 becomes 0x42.
  auto bcd = [](int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
  out[12] = bcd(a / 4500);
  out[13] = bcd((a / 75) % 60);
  out[14] = bcd(a % 75);
  out[15] = 1;
  // At most 31 characters and a NUL are written, labelling the data area with the sector's own
  // LBA.
  std::snprintf(out + 16, 32, "data sector %d", lba);
}

std::string Msf(int32_t lba) {
  char text[16];
  // The sheet's times use 75 sectors a second and 4500 a minute, without the 150 offset, because
  // they count from the start of the file: LBA 4500 gives "01:00:00".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", lba / 4500, (lba / 75) % 60, lba % 75);
  return text;
}

}  // namespace

uint8_t AudioByte(int track, int64_t offset) {
  // Takes byte offset&7 of block offset>>3's word, lowest byte first: offset 10 is byte 2 of block
  // 1's word.
  return static_cast<uint8_t>(PatternWord(track, offset >> 3) >> (8 * (offset & 7)));
}

std::string AudioBytes(int track, int32_t sectors) {
  std::string bytes(static_cast<size_t>(sectors) * kSectorBytes, '\0');
  FillAudio(bytes.data(), track, 0, bytes.size());
  return bytes;
}

CdImage WriteCdImage(const std::string& folder, const std::string& name,
                     const std::vector<int32_t>& sectors, DataTrack data) {
  std::filesystem::create_directories(folder);
  CdImage image;
  image.binPath = folder + "/" + name + ".bin";
  image.cuePath = folder + "/" + name + ".cue";
  std::ofstream bin(image.binPath, std::ios::binary | std::ios::trunc);
  std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
  const int last = static_cast<int>(sectors.size());
  std::vector<char> chunk;
  int32_t lba = 0;
  for (int t = 1; t <= last; ++t) {
    // With a single track, either First or Last makes that one track the data track.
    bool isData = (data == DataTrack::First && t == 1) || (data == DataTrack::Last && t == last);
    char number[16];
    std::snprintf(number, sizeof number, "%02d", t);
    cue += std::string("  TRACK ") + number + (isData ? " MODE1/2352\n" : " AUDIO\n");
    cue += "    INDEX 01 " + Msf(lba) + "\n";
    image.starts.push_back(lba);
    // Written in blocks of up to 64 sectors, so long images stay quick.
    for (int32_t done = 0; done < sectors[t - 1];) {
      int32_t n = std::min<int32_t>(64, sectors[t - 1] - done);
      chunk.resize(static_cast<size_t>(n) * kSectorBytes);
      if (isData) {
        for (int32_t s = 0; s < n; ++s) FillDataSector(chunk.data() + s * kSectorBytes, lba + done + s);
      } else {
        // The offset counts from the track's own start and restarts at 0 for each track, matching
        // AudioByte(t, offset) for every t.
        FillAudio(chunk.data(), t, static_cast<int64_t>(done) * kSectorBytes, chunk.size());
      }
      bin.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      done += n;
    }
    // The next track starts right after this one: {100, 100, 100} gives starts 0, 100, 200 and a
    // leadOut of 300.
    lba += sectors[t - 1];
  }
  image.leadOut = lba;
  // The sheet is written before the stream check, so only a failed BIN write throws.
  std::ofstream(image.cuePath, std::ios::trunc) << cue;
  if (!bin) throw std::runtime_error("cannot write " + image.binPath);
  return image;
}

void RenameImageData(CdImage& image, const std::string& fileName) {
  const std::string renamed = std::filesystem::path(image.binPath).parent_path() / fileName;
  std::filesystem::rename(image.binPath, renamed);
  std::ifstream in(image.cuePath, std::ios::binary);
  std::string cue((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = cue.find('\n');
  // Replaces the first line up to, not including, its newline; a sheet without any newline has all
  // its text replaced.
  cue.replace(0, end, "FILE \"" + fileName + "\" BINARY");
  std::ofstream(image.cuePath, std::ios::trunc | std::ios::binary) << cue;
  image.binPath = renamed;
}

namespace {

std::string ImageBytes(const CdImage& image) {
  std::ifstream in(image.binPath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string ImageAsWave(const CdImage& image, const std::string& before, const std::string& after) {
  // PCM (format 1), two channels, 44100 Hz, 16 bits, with chunks in the order fmt, before, data,
  // after.
  return riffWave(riffChunk("fmt ", fmtPayload(1, 2, 44100, 16)) + before +
                  riffChunk("data", ImageBytes(image)) + after);
}

std::string ImageAsBigEndian(const CdImage& image) {
  std::string bytes = ImageBytes(image);
  // Swaps each byte pair; an odd trailing byte stays where it is.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

void SetDrives(const std::vector<std::pair<std::string, std::string>>& drives) {
  std::string text;
  for (const auto& [letter, device] : drives) {
    // Two drives come out as "E:=a.cue;F:=b.cue".
    if (!text.empty()) text += ";";
    text += letter + "=" + device;
  }
  setenv("CORVANE_DRIVES", text.c_str(), 1);
}

}  // namespace testsupport
