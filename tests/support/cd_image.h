// Disc images for tests: a BIN file and its CUE sheet built from chosen track
// lengths, which libcdio opens like a drive. Audio sectors hold a pattern that
// tests can predict byte for byte (AudioByte), so a rip can be compared exactly.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

constexpr int kSectorBytes = 2352;

// Where a data track (MODE1/2352) goes, if the image has one.
enum class DataTrack { None, First, Last };

struct CdImage {
  std::string cuePath;
  std::string binPath;
  std::vector<int32_t> starts;  // each track's start LBA, in disc order
  int32_t leadOut = 0;          // the sector after the last track
};

// Writes folder/name.bin and folder/name.cue. `sectors` gives every track's
// length in disc order, the data track's included; with DataTrack::First or
// ::Last the first or last of them is the data track.
CdImage WriteCdImage(const std::string& folder, const std::string& name,
                     const std::vector<int32_t>& sectors, DataTrack data = DataTrack::None);

// Gives the image's BIN file another name in its folder (a sheet may name
// its file as it likes): the file is renamed and the sheet's FILE line names
// it. binPath follows.
void RenameImageData(CdImage& image, const std::string& fileName);

// The sound of an image's BIN file as the other file types a sheet may name
// hold it: a WAV file with `before` (whole chunks) between its fmt and data
// chunks and `after` behind its data, and the samples big-endian (MOTOROLA).
std::string ImageAsWave(const CdImage& image, const std::string& before = "",
                        const std::string& after = "");
std::string ImageAsBigEndian(const CdImage& image);

// The byte at `offset` of audio track `track` (numbered from 1 on the disc).
uint8_t AudioByte(int track, int64_t offset);
// The whole audio data of a track of `sectors` sectors.
std::string AudioBytes(int track, int32_t sectors);

// Sets $CORVANE_DRIVES to the given letters and devices, such as
// {{"E:", image.cuePath}}; the TempEnv fixture restores it after the test.
void SetDrives(const std::vector<std::pair<std::string, std::string>>& drives);

}  // namespace testsupport
