// Checks of the test helpers themselves, where a fault would hide faults elsewhere.
#include <gtest/gtest.h>

#include "support/wav_writer.h"

using namespace testsupport;

TEST(WavWriter, WritesTheCanonicalHeader) {
  std::string w = wavBytes(pcm16({1, -1}), 2, 44100, 16);
  // 44 header bytes plus two 16-bit samples, 4 bytes of data.
  ASSERT_EQ(w.size(), 44u + 4u);
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  EXPECT_EQ(w.substr(4, 4), le32(40));
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(w.substr(16, 4), le32(16));
  EXPECT_EQ(w.substr(20, 2), le16(1));
  // Byte rate is 44100 × block align 4 (2 channels × 2 bytes) = 176400.
  EXPECT_EQ(w.substr(28, 4), le32(176400));
  EXPECT_EQ(w.substr(32, 2), le16(4));
  EXPECT_EQ(w.substr(36, 8), "data" + le32(4));
  // 1 and -1 as little-endian 16-bit values.
  EXPECT_EQ(w.substr(44), std::string("\x01\x00\xff\xff", 4));
}

TEST(WavWriter, PadsOddChunks) {
  EXPECT_EQ(riffChunk("LIST", "abc"), "LIST" + le32(3) + std::string("abc\0", 4));
  // A declared size replaces the size field, and an even payload gets no pad byte.
  EXPECT_EQ(riffChunk("data", "ab", 100), "data" + le32(100) + "ab");
}
