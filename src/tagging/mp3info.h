// What kind of MPEG audio stream an MP3 file holds: the first frame header
// that passes the validity test, decoded into display texts and a playing
// time, with the average bit rate of a Xing header for variable-bit-rate
// files. The findings go to mp3() (Mp3Valid, Mp3BitRateText ...).
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// Scans the first quarter of the file for a frame header and sets the values
// of mp3(). Callers clear Mp3Valid and Mp3BadLayerII first; when no header is
// found (or the file cannot be read) only Mp3SyncFound and Mp3Valid change.
void GetMP3Info(const std::string& path);

// The four header bytes pass the test: sync byte, a supported version and
// layer (MPEG-1 Layers II and III, MPEG-2 Layers I and II, MPEG-2 Layer III
// without CRC), a bit-rate index other than free format and 15, a sample-rate
// index other than 3.
bool IsValidFrameHeader(const uint8_t header[4]);

// Decodes a header that passed the test into mp3(). `xingFrames` is the frame
// count of a Xing header at the start of the file, or -1 when there is none.
void ParseFrameHeader(const uint8_t header[4], uint64_t fileLength, int64_t xingFrames);

// A playing time as "mm:ss" below an hour, else "h:mm:ss"; fractions of a
// second are dropped.
std::string FormatDuration(double seconds);

}  // namespace corvane
