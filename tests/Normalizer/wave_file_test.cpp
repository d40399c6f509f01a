// Loading WAV files: where the chunks are found, and what a file that cannot
// be loaded leaves behind.
#include "Normalizer/wave_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/pipes.h"
#include "support/test_env.h"
#include "support/wav_writer.h"

using namespace testsupport;
using tovrnorm::CWaveFile;

namespace {

class WaveFileTest : public TempEnv {
 protected:
  std::string Write(const std::string& bytes) {
    std::string path = root() + "in.wav";
    writeFile(path, bytes);
    return path;
  }
};

const std::string kFmt16 = riffChunk("fmt ", fmtPayload(1, 2, 44100, 16));

}  // namespace

TEST_F(WaveFileTest, FindsFormatAndDataAmongOtherChunks) {
  const std::string pcm = pcm16({1, -2, 3, -4});
  CWaveFile wave;
  wave.setFilename(
      Write(riffWave(riffChunk("LIST", "INFOabc") + kFmt16 + riffChunk("fact", le32(2)) +
                     riffChunk("data", pcm) + riffChunk("LIST", "INFOxy"))));
  EXPECT_EQ(wave.ErrorMsg(), "");
  EXPECT_EQ(wave.BitsPerSample(), 16);
  EXPECT_EQ(wave.Channels(), 2);
  EXPECT_EQ(wave.SamplesPerSecond(), 44100u);
  ASSERT_EQ(wave.Length(), pcm.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wave.Data()), wave.Length()), pcm);
}

TEST_F(WaveFileTest, OddDataSizeLeavesOutThePadByte) {
  CWaveFile wave;
  wave.setFilename(Write(riffWave(kFmt16 + riffChunk("data", "abc"))));
  EXPECT_EQ(wave.ErrorMsg(), "");
  ASSERT_EQ(wave.Length(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wave.Data()), 3), "abc");
}

TEST_F(WaveFileTest, FilesThatDoNotLoadLeaveNoSamples) {
  const std::string data = riffChunk("data", pcm16({1, 2}));
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
    int bits;
  } cases[] = {
      {"float", riffWave(riffChunk("fmt ", fmtPayload(3, 2, 44100, 32)) + data),
       "Wave file is not PCM", 32},
      {"extensible", riffWave(riffChunk("fmt ", fmtPayload(0xFFFE, 2, 44100, 16)) + data),
       "Wave file is not PCM", 16},
      {"no data", riffWave(kFmt16 + riffChunk("LIST", "INFO")), "Could not find Data Chunk", 16},
      {"data before fmt", riffWave(data + kFmt16), "Could not find Data Chunk", 16},
      // The search stays inside the RIFF chunk's stated size.
      {"data past RIFF end", "RIFF" + le32(4 + 24) + "WAVE" + kFmt16 + data,
       "Could not find Data Chunk", 16},
      {"empty data", riffWave(kFmt16 + riffChunk("data", "")), "Wave file has no wave data", 16},
      {"truncated data", riffWave(kFmt16 + riffChunk("data", pcm16({1, 2}), 100)),
       "Could not read file", 16},
      {"fmt past end of file", riffWave(riffChunk("fmt ", fmtPayload(1, 2, 44100, 16), 0x7FFF0000)),
       "Could not Ascend from Format Chunk", 16},
      {"short fmt", riffWave(riffChunk("fmt ", "12345678") + data), "Format Chunk is too short", 0},
      {"no fmt", riffWave(data), "Could not find Format Chunk", 0},
      {"not RIFF", "hello, world", "Wave file is not a RIFF WAVE file", 0},
      {"RIFF of another form", "RIFF" + le32(4) + "AVI ", "Wave file is not a RIFF WAVE file", 0},
  };
  CWaveFile wave;
  for (const Case& c : cases) {
    // A good file first, so that nothing of it may be left over.
    wave.setFilename(
        Write(riffWave(riffChunk("fmt ", fmtPayload(1, 1, 8000, 8)) + riffChunk("data", "abcd"))));
    ASSERT_EQ(wave.Length(), 4u);
    wave.setFilename(Write(c.bytes));
    EXPECT_EQ(wave.ErrorMsg(), c.error) << c.name;
    EXPECT_EQ(wave.Length(), 0u) << c.name;
    EXPECT_EQ(wave.Data(), nullptr) << c.name;
    EXPECT_EQ(wave.BitsPerSample(), c.bits) << c.name;
  }
}

TEST_F(WaveFileTest, MissingFileNamesItself) {
  CWaveFile wave;
  wave.setFilename(root() + "nowhere.wav");
  EXPECT_EQ(wave.ErrorMsg(), "Could not open " + root() + "nowhere.wav.");
  EXPECT_EQ(wave.Length(), 0u);
}

// A source that is a pipe (swapped in under the source's name) is refused at
// once: the normalizer never waits for a writer to come.
TEST_F(WaveFileTest, APipeIsRefusedWithoutWaiting) {
  const std::string pipe = root() + "song.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  CWaveFile wave;
  EXPECT_TRUE(testsupport::returnsWithoutAWriter(pipe, [&] { wave.setFilename(pipe); }));
  EXPECT_EQ(wave.ErrorMsg(), "Could not open " + pipe + ".");
  EXPECT_EQ(wave.Length(), 0u);
}

// A data chunk claiming more than the file holds is refused before its size
// is allocated: with little address space left, allocating first would fail
// with "GlobalAlloc failed" instead.
TEST_F(WaveFileTest, TruncatedDataIsRefusedBeforeAllocating) {
  const std::string path = Write(riffWave(kFmt16 + riffChunk("data", "ab", 0xFFFFFFF0)));
  std::ifstream status("/proc/self/status");
  std::string line;
  long vmKb = 0;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) vmKb = std::stol(line.substr(7));
  ASSERT_GT(vmKb, 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(vmKb + 512 * 1024) * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  CWaveFile wave;
  wave.setFilename(path);
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_EQ(wave.ErrorMsg(), "Could not read file");
  EXPECT_EQ(wave.Length(), 0u);
}
