/*
 * Checks how GetMP3Info decodes a file's first valid frame header into the shared Mp3State texts,
 * duration and flags. The test files are built byte by byte or made by an encoder. A replaced
 * global operator new records the largest block requested while a thread-local flag is on, so one
 * test can bound the read window by the file's size. The header scan is pinned down at its edges:
 * how near the end a header may sit, that only the first quarter of the file is searched, and that
 * a header straddling the first megabyte read is still found. IsValidFrameHeader and
 * FormatDuration are also checked on their own.
 */
#include "tagging/mp3info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tag_env.h"

using namespace corvane;
using testsupport::writeFile;

// The largest block that operator new hands out on this thread while
// `watchingBlocks` is set: what a call sets aside for its work.
namespace {
// Thread-local, so allocations on other threads never reach the record. A test sets it around a
// single call and clears it straight after.
thread_local bool watchingBlocks = false;
thread_local size_t largestBlock = 0;
}  // namespace

// Replaces the global allocator for the whole test binary. malloc(0) may return null, which would
// then look like a failure, so a zero request becomes one byte. Only a real failure throws
// bad_alloc, as operator new must.
void* operator new(std::size_t size) {
  if (watchingBlocks && size > largestBlock) largestBlock = size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms go to free to match the malloc above. The sized form ignores its size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Mp3Info : public tagtest::TagEnv {
 protected:
  // Examines `bytes` as a file, with the flags cleared as the callers do.
  const Mp3State& examine(const std::string& bytes) {
    // The returned reference is the shared state itself, so a later examine overwrites what an
    // earlier call returned.
    writeFile(root() + "x.mp3", bytes);
    mp3().Mp3Valid = false;
    mp3().Mp3BadLayerII = false;
    GetMP3Info(root() + "x.mp3");
    return mp3();
  }
};

// The sync byte 0xFF followed by the three given bytes, in file order.
std::string header(uint8_t b2, uint8_t b3, uint8_t b4) {
  return std::string{'\xFF', static_cast<char>(b2), static_cast<char>(b3), static_cast<char>(b4)};
}

// Most significant byte first, the order in which the frame count is read. For example, be32(100)
// gives the bytes 00 00 00 64.
std::string be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A first frame with a Xing header at offset 36, then zeros up to `length`.
std::string xingFile(uint32_t frames, size_t length) {
  // The 32 zeros after the 4 header bytes put "Xing" at offset 36, and the frame count sits four
  // bytes after the tag.
  std::string f = header(0xFB, 0x90, 0x44) + std::string(32, '\0') + "Xing" + be32(3) +
                  be32(frames);
  // resize pads with zeros, so `length` alone sets the file size the reader sees.
  f.resize(length, '\0');
  return f;
}

}  // namespace

TEST(Mp3Header, AcceptsOnlySupportedVersionsLayersAndRates) {
  struct Case {
    uint8_t b2, b3;
    bool valid;
  } cases[] = {
      {0xFB, 0x90, true},   // MPEG-1 Layer III
      {0xFA, 0x90, true},   // the same with CRC
      {0xFD, 0x90, true},   // MPEG-1 Layer II
      {0xF3, 0x90, true},   // MPEG-2 Layer III without CRC
      {0xF2, 0x90, false},  // MPEG-2 Layer III with CRC
      {0xF7, 0x90, true},   // MPEG-2 Layer I
      {0xFF, 0x90, false},  // MPEG-1 Layer I
      {0xFE, 0x90, false},
      {0xF9, 0x90, false},  // reserved layer
      {0xEB, 0x90, false},  // MPEG 2.5
      {0xFB, 0x00, false},  // free format
      {0xFB, 0xF0, false},  // bit-rate index 15
      {0xFB, 0x9C, false},  // sample-rate index 3
  };
  for (const Case& c : cases) {
    // Only the second and third bytes vary. The fourth is zero in every case, so it plays no part
    // in these verdicts.
    const uint8_t h[4] = {0xFF, c.b2, c.b3, 0};
    EXPECT_EQ(IsValidFrameHeader(h), c.valid) << std::hex << int(c.b2) << " " << int(c.b3);
  }
  // Without 0xFF as the first byte the header fails even though the rest would pass.
  const uint8_t noSync[4] = {0xFE, 0xFB, 0x90, 0};
  EXPECT_FALSE(IsValidFrameHeader(noSync));
}

TEST_F(Mp3Info, DecodesHeadersBuiltByHand) {
  struct Case {
    const char* what;
    std::string file;
    bool valid, badLayerII;
    std::string rate, sampleRate, mode;
    double duration;
  } cases[] = {
      {"128 kbps joint stereo", header(0xFB, 0x90, 0x44) + std::string(3996, '\0'), true, false,
       "128 kps", "44,100 Hz", "J-Stereo", 0.2497},
      {"32 kbps is not enough", header(0xFB, 0x10, 0xC0) + std::string(3996, '\0'), false, false,
       "32 kps", "44,100 Hz", "Mono", 0.9988},
      {"MPEG-2 Layer III", header(0xF3, 0x84, 0x80) + std::string(3996, '\0'), true, false,
       "64 kps", "24,000 Hz", "Stereo", 0.4994},
      {"Layer II mono at 256", header(0xFD, 0xC0, 0xC0) + std::string(3996, '\0'), false, true,
       "256 kps", "44,100 Hz", "Mono", 0.1248},
      {"Layer II stereo at 56", header(0xFD, 0x30, 0x00) + std::string(3996, '\0'), false, true,
       "56 kps", "44,100 Hz", "Stereo", 0.5707},
      {"Layer II stereo at 64", header(0xFD, 0x40, 0x00) + std::string(3996, '\0'), true, false,
       "64 kps", "44,100 Hz", "Stereo", 0.4994},
      {"Xing at 36: average bit rate", xingFile(100, 100000), true, false, "VBR", "44,100 Hz",
       "J-Stereo", 2.6121},
      {"Xing with no frames keeps the table rate", xingFile(0, 4000), true, false, "VBR",
       "44,100 Hz", "J-Stereo", 0.2497},
      {"ID3v2 prefix hides the Xing header",
       "ID3\x03" + std::string(6, '\0') + xingFile(100, 3990), true, false, "128 kps",
       "44,100 Hz", "J-Stereo", 0.2497},
      {"nine bytes: the second position is examined",
       std::string(1, '\0') + header(0xFB, 0x90, 0x44) + std::string(4, '\0'), true, false,
       "128 kps", "44,100 Hz", "J-Stereo", 0.0003},
  };
  // From the cases: a 32 kbps file and Layer II at 256 mono or 56 stereo are decoded but marked
  // invalid, and Layer II also sets Mp3BadLayerII. A 10-byte ID3v2 prefix moves "Xing" off offset
  // 36, so the table rate is used. EXPECT_DOUBLE_EQ allows only a few units in the last place, so
  // each duration must come out as exactly the figure listed.
  for (const Case& c : cases) {
    const Mp3State& m = examine(c.file);
    EXPECT_EQ(m.Mp3Valid, c.valid) << c.what;
    EXPECT_EQ(m.Mp3BadLayerII, c.badLayerII) << c.what;
    EXPECT_EQ(m.Mp3BitRateText, c.rate) << c.what;
    EXPECT_EQ(m.Mp3SampleRateText, c.sampleRate) << c.what;
    EXPECT_EQ(m.Mp3ModeText, c.mode) << c.what;
    EXPECT_DOUBLE_EQ(m.Mp3Duration, c.duration) << c.what;
  }
}

TEST_F(Mp3Info, FindsNoHeaderAndKeepsTheTexts) {
  struct Case {
    const char* what;
    std::string file;
    bool sync;
  } cases[] = {
      {"Layer I frames only", std::string(4000, '\xFF'), true},
      {"eight bytes: only the first position", std::string(1, '\0') + header(0xFB, 0x90, 0x44) +
                                                   std::string(3, '\0'), false},
      {"header beyond the first quarter", std::string(1000, '\0') + header(0xFB, 0x90, 0x44) +
                                              std::string(2996, '\0'), false},
      {"empty file", "", false},
  };
  // The texts and duration are primed with markers, so the checks show that a failed scan writes
  // none of them. An 8-byte file is examined only at offset 0, while 9 bytes (previous test) reach
  // offset 1. A header at offset 1000 of 4000, exactly a quarter in, lies outside the search.
  for (const Case& c : cases) {
    mp3().Mp3BitRateText = "kept";
    mp3().Mp3Duration = 7;
    const Mp3State& m = examine(c.file);
    EXPECT_FALSE(m.Mp3Valid) << c.what;
    EXPECT_EQ(m.Mp3SyncFound, c.sync) << c.what;
    EXPECT_EQ(m.Mp3BitRateText, "kept") << c.what;
    EXPECT_EQ(m.Mp3Duration, 7) << c.what;
  }
  // Set beforehand so the check shows that a file that cannot be opened clears the flag.
  mp3().Mp3Valid = true;
  GetMP3Info(root() + "missing.mp3");
  EXPECT_FALSE(mp3().Mp3Valid);
}

// A small file is read into a window of its own size, not into a megabyte.
TEST_F(Mp3Info, ASmallFileTakesASmallWindow) {
  struct Case {
    const char* what;
    std::string file;
    bool valid;
  } cases[] = {
      {"a header after 900 bytes", std::string(900, '\0') + header(0xFB, 0x90, 0x44) +
                                      std::string(3096, '\0'), true},
      {"4000 bytes without a header", std::string(4000, '\x11'), false},
      {"one byte", "x", false},
  };
  const std::string path = root() + "small.mp3";
  for (const Case& c : cases) {
    writeFile(path, c.file);
    mp3().Mp3Valid = false;
    // Reset for each case, so each bound covers one GetMP3Info call only.
    largestBlock = 0;
    watchingBlocks = true;
    GetMP3Info(path);
    watchingBlocks = false;
    EXPECT_EQ(mp3().Mp3Valid, c.valid) << c.what;
    // The 64 bytes leave room for small bookkeeping blocks. A fixed one-megabyte window would fail
    // every case here.
    EXPECT_LT(largestBlock, c.file.size() + 64) << c.what;
  }
}

TEST_F(Mp3Info, FindsAHeaderFarIntoALargeFile) {
  // Across the end of the first megabyte read, within the first quarter.
  std::string file(8 << 20, '\0');
  // (1 << 20) - 2 puts two header bytes on each side of the first megabyte boundary. The file is 8
  // MiB, so the header still lies well inside the first quarter of 2 MiB.
  file.replace((1 << 20) - 2, 4, header(0xFB, 0x90, 0x44));
  const Mp3State& m = examine(file);
  EXPECT_TRUE(m.Mp3Valid);
  EXPECT_EQ(m.Mp3BitRateText, "128 kps");
}

// The encoder output is read back and examined like the hand-built files. Durations get a 0.1 s
// tolerance instead of an exact value.
TEST_F(Mp3Info, ReadsFilesMadeByLame) {
  const Mp3State& cbr = examine(testsupport::readFile(
      makeMp3(root() + "cbr.mp3", {"-b", "128", "-m", "j"}, 3.0)));
  EXPECT_TRUE(cbr.Mp3Valid);
  EXPECT_EQ(cbr.Mp3BitRateText, "128 kps");
  EXPECT_EQ(cbr.Mp3SampleRateText, "44,100 Hz");
  EXPECT_EQ(cbr.Mp3ModeText, "J-Stereo");
  EXPECT_NEAR(cbr.Mp3Duration, 3.0, 0.1);

  // "-V 2" asks the encoder for variable bit rate, which must be reported as "VBR".
  const Mp3State& vbr = examine(testsupport::readFile(makeMp3(root() + "vbr.mp3", {"-V", "2"}, 3.0)));
  EXPECT_TRUE(vbr.Mp3Valid);
  EXPECT_EQ(vbr.Mp3BitRateText, "VBR");
  EXPECT_NEAR(vbr.Mp3Duration, 3.0, 0.1);
}

TEST(FormatDuration, DropsFractionsAndAddsHoursFromSixtyMinutes) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0, "00:00"},       {59.9, "00:59"},      {125.7, "02:05"},
               {3599.9, "59:59"},  {3600, "1:00:00"},    {3725, "1:02:05"},
               {36000, "10:00:00"}};
  // Seconds are cut, not rounded, so 59.9 gives 00:59. Below 3600 the form is MM:SS. From 3600 an
  // unpadded hour field appears, so 3725 gives 1:02:05 and 36000 gives 10:00:00.
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}
