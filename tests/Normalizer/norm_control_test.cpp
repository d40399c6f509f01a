// NormalizeWav as its host sees it: the destination file, the source file and
// the events of each outcome.
#include "Normalizer/norm_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Normalizer/stopping.h"
#include "support/test_env.h"
#include "support/wav_writer.h"

using namespace testsupport;
using tovrnorm::NormControl;
namespace fs = std::filesystem;

namespace {

constexpr int kEnd = -1;  // stands for endNorm in a recorded event sequence
const std::vector<int> kRunThrough = {10, 20, 60, 100, kEnd};

std::string wav16(const std::vector<int16_t>& samples, uint16_t channels = 1) {
  return wavBytes(pcm16(samples), channels, 44100, 16);
}

std::string wav8(const std::string& bytes) { return wavBytes(bytes, 1, 8000, 8); }

// Whether any descriptor of this process is open on `path`.
bool IsOpen(const std::string& path) {
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec) == fs::path(path)) return true;
  }
  return false;
}

class NormControlTest : public TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    src = root() + "track.wav";
    dest = src + "norm";
    QObject::connect(&control, &NormControl::progressNorm,
                     [this](qint16& p) { events.push_back(p); });
    QObject::connect(&control, &NormControl::endNorm, [this] { events.push_back(kEnd); });
  }

  // Runs one call and returns its events.
  std::vector<int> Run(qint16 percent, const std::string& destFile = "") {
    events.clear();
    control.NormalizeWav(src, destFile.empty() ? dest : destFile, percent);
    return events;
  }

  // The names in the test's folder, to see that no temporary file is left.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  NormControl control;
  std::vector<int> events;
  std::string src, dest;
};

}  // namespace

TEST_F(NormControlTest, ScalesTheSamplesOfTheVectors) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"peak 16000", wav16({16000, -16000, 8000, 1, 3}), wav16({32112, -32112, 16056, 2, 6})},
      {"gain 1.5 ties", wav16({21408, 1, 3, -3, 5}), wav16({32112, 2, 4, -4, 8})},
      {"peak 30001", wav16({30001, 28459}), wav16({32112, 30461})},
      {"8-bit", wav8("\xC0\x40\x81\x7F\x80"), wav8("\xFC\x04\x82\x7E\x80")},
  };
  for (const Case& c : cases) {
    writeFile(src, c.in);
    EXPECT_EQ(Run(98), kRunThrough) << c.name;
    EXPECT_EQ(readFile(dest), c.out) << c.name;
    EXPECT_EQ(readFile(src), c.in) << c.name;
  }
}

TEST_F(NormControlTest, KeepsEveryByteOutsideTheSampleData) {
  // Odd-length 16-bit data: the last byte is the sample 3, written back as 6;
  // the pad byte after it and the chunks around stay as they are.
  auto file = [](const std::string& pcm) {
    return riffWave(riffChunk("LIST", std::string("INFOISFT\x05\0\0\0abcd\0", 17)) +
                    riffChunk("fmt ", fmtPayload(1, 1, 22050, 16)) + riffChunk("fact", le32(3)) +
                    riffChunk("data", pcm) +
                    riffChunk("LIST", std::string("INFOICMT\3\0\0\0xy\0", 15)));
  };
  writeFile(src, file(pcm16({16000, 1}) + "\x03"));
  EXPECT_EQ(Run(98), kRunThrough);
  EXPECT_EQ(readFile(dest), file(pcm16({32112, 2}) + "\x06"));
}

TEST_F(NormControlTest, EachOutcomeHasItsEventsAndItsDestination) {
  enum Dest { kNone, kCopy, kNormalized };
  struct Case {
    const char* name;
    std::optional<std::string> in;  // nullopt: the source is missing
    qint16 percent;
    bool destFolderMissing;
    Dest result;
    std::vector<int> events;
  } cases[] = {
      {"quiet", wav16({1000, -500}), 98, false, kNormalized, kRunThrough},
      {"at target", wav16({32112, 5}), 98, false, kCopy, kRunThrough},
      {"above target", wav16({-32768}), 100, false, kCopy, kRunThrough},
      {"8-bit with a byte 0", wav8(std::string("\x00\x90", 2)), 100, false, kCopy, kRunThrough},
      {"percent 0", wav16({1000}), 0, false, kCopy, kRunThrough},
      {"percent 101", wav16({1000}), 101, false, kCopy, kRunThrough},
      {"24-bit", wavBytes("abcdef", 1, 44100, 24), 98, false, kCopy, kRunThrough},
      {"float",
       riffWave(riffChunk("fmt ", fmtPayload(3, 1, 44100, 32)) + riffChunk("data", "abcd")), 98,
       false, kCopy, kRunThrough},
      {"not a WAV file", std::string("plain text"), 98, false, kCopy, kRunThrough},
      {"extensible",
       riffWave(riffChunk("fmt ", fmtPayload(0xFFFE, 1, 44100, 16)) + riffChunk("data", "abcd")),
       98,
       false,
       kNone,
       {10, 20, kEnd}},
      {"truncated",
       riffWave(riffChunk("fmt ", fmtPayload(1, 1, 44100, 16)) + riffChunk("data", "ab", 10)),
       98,
       false,
       kNone,
       {10, 20, kEnd}},
      {"no data chunk",
       riffWave(riffChunk("fmt ", fmtPayload(1, 1, 44100, 16))),
       98,
       false,
       kNone,
       {10, 20, kEnd}},
      {"silent", wav16({0, 0, 0}), 98, false, kNone, {10, 20, kEnd}},
      {"silent 8-bit", wav8("\x80\x80"), 98, false, kNone, {10, 20, kEnd}},
      {"missing source", std::nullopt, 98, false, kNone, {10, 20, 60, kEnd}},
      {"no folder to normalize into", wav16({1000}), 98, true, kNone, {10, 20, 60, kEnd}},
      {"no folder to copy into", wav16({32767}), 98, true, kNone, {10, 20, 60, kEnd}},
  };
  // One control for all of them: no call may depend on the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(src);
    if (c.in) writeFile(src, *c.in);
    const std::string to = c.destFolderMissing ? root() + "gone/track.wavnorm" : dest;
    fs::remove(dest);
    if (!c.destFolderMissing) writeFile(dest, "left from an earlier run");
    EXPECT_EQ(Run(c.percent, to), c.events);
    if (c.in) {
      EXPECT_EQ(readFile(src), *c.in);
    }
    EXPECT_FALSE(IsOpen(src));
    if (c.result == kNone) {
      EXPECT_FALSE(fs::exists(to));
    } else if (c.result == kCopy) {
      EXPECT_EQ(readFile(dest), *c.in);
    } else {
      EXPECT_NE(readFile(dest), *c.in);
      EXPECT_EQ(readFile(dest).size(), c.in->size());
    }
    std::vector<std::string> expected;
    if (fs::exists(dest)) expected.push_back("track.wavnorm");
    if (c.in) expected.insert(expected.begin(), "track.wav");
    for (const char* keep : {"app", "home", "runtime", "windows"}) expected.push_back(keep);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
  }
}

TEST_F(NormControlTest, QuietFileAfterLoudOneGetsItsOwnGain) {
  writeFile(src, wav16({32767, -32768}));
  Run(98);
  writeFile(src, wav16({16000, 8000}));
  EXPECT_EQ(Run(98), kRunThrough);
  EXPECT_EQ(readFile(dest), wav16({32112, 16056}));
}

TEST_F(NormControlTest, StereoChannelsShareOneGain) {
  writeFile(src, wav16({8000, 16000, -4000, 2}, 2));
  Run(98);
  EXPECT_EQ(readFile(dest), wav16({16056, 32112, -8028, 4}, 2));
}

TEST_F(NormControlTest, HandlerChangingThePercentDoesNotChangeTheNextEvent) {
  QObject::connect(&control, &NormControl::progressNorm, [](qint16& p) { p = 99; });
  writeFile(src, wav16({1000}));
  EXPECT_EQ(Run(98), std::vector<int>({10, 20, 60, 100, kEnd}));
}

TEST_F(NormControlTest, CallFromInsideAHandlerReturnsAtOnce) {
  writeFile(src, wav16({1000}));
  const std::string other = root() + "other.wav";
  writeFile(other, wav16({2000}));
  QObject::connect(&control, &NormControl::progressNorm, [&](qint16& p) {
    if (p == 20) control.NormalizeWav(other, other + "norm", 98);
  });
  EXPECT_EQ(Run(98), kRunThrough);
  EXPECT_FALSE(fs::exists(other + "norm"));
  EXPECT_EQ(readFile(dest), wav16({32112}));
}

TEST_F(NormControlTest, DestinationSameAsSourceIsReplacedWhole) {
  writeFile(src, wav16({1000, 500}));
  EXPECT_EQ(Run(98, src), kRunThrough);
  EXPECT_EQ(readFile(src), wav16({32112, 16056}));
}

// The destination is taken only while nothing has its name: whatever comes
// under that name during the call (a link to another file, which another user
// can put in a shared folder once the call has removed a destination left
// from an earlier run) is neither written through nor replaced. The call then
// makes no copy, and the file the link leads to keeps its bytes.
TEST_F(NormControlTest, WhatComesUnderTheDestinationsNameMeanwhileIsLeftAlone) {
  const std::string victim = root() + "diary.txt";
  struct Case {
    const char* name;
    std::string in;
  } cases[] = {
      {"a copy normalized", wav16({1000, -2000})},
      {"a copy unchanged", wav16({32767, -32768})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(src, c.in);
    writeFile(victim, "the diary");
    writeFile(dest, "left from an earlier run");
    const QMetaObject::Connection planted =
        QObject::connect(&control, &NormControl::progressNorm, [&](qint16& p) {
          if (p == 20) fs::create_symlink(victim, dest);
        });
    EXPECT_EQ(Run(98), (std::vector<int>{10, 20, 60, kEnd}));
    QObject::disconnect(planted);
    EXPECT_EQ(readFile(victim), "the diary");
    EXPECT_TRUE(fs::is_symlink(dest));
    EXPECT_EQ(readFile(src), c.in);
    fs::remove(dest);
    EXPECT_EQ(Names(), (std::vector<std::string>{"app", "diary.txt", "home", "runtime", "track.wav",
                                                 "windows"}));
  }
}

// A stop asked for part-way through reading, searching, scaling or writing a
// file of two pieces ends the call at its next piece: no destination, nothing
// left beside it, the source as it was, and the call tells it was stopped.
// The next call, not stopped, runs through.
TEST_F(NormControlTest, AStopPartWayEndsTheCallWithoutACopy) {
  // Sample data of a little more than one piece: every stage takes two.
  const size_t samples = tovrnorm::kStopPiece / 2 + 1000;
  const std::string quiet = wav16(std::vector<int16_t>(samples, 1000));
  const std::string loud = wav16(std::vector<int16_t>(samples, 32112));
  struct Case {
    const char* name;
    const std::string& in;
    int stopAtPiece;  // counted over the whole call, from 1
    std::vector<int> events;
  } cases[] = {
      {"reading", quiet, 2, {10, kEnd}},
      {"searching for the peak", quiet, 4, {10, 20, kEnd}},
      {"scaling", quiet, 6, {10, 20, kEnd}},
      {"writing the normalized copy", quiet, 8, {10, 20, 60, kEnd}},
      {"writing an unchanged copy", loud, 6, {10, 20, 60, kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(src, c.in);
    std::stop_source stop;
    int pieces = 0;
    tovrnorm::setBeforeEachPiece([&](const std::stop_token&) {
      if (++pieces == c.stopAtPiece) stop.request_stop();
    });
    events.clear();
    control.NormalizeWav(src, dest, 98, stop.get_token());
    tovrnorm::setBeforeEachPiece({});
    EXPECT_EQ(events, c.events);
    EXPECT_TRUE(control.Stopped());
    EXPECT_FALSE(fs::exists(dest));
    for (const std::string& name : Names()) EXPECT_FALSE(name.starts_with(".")) << "left: " << name;
    EXPECT_TRUE(readFile(src) == c.in) << "the source is as it was";

    EXPECT_EQ(Run(98), kRunThrough);
    EXPECT_FALSE(control.Stopped());
    EXPECT_TRUE(fs::exists(dest));
    fs::remove(dest);
  }
}
