/*
 * Tests the ID3v1 tag code. WriteTag puts a 256-byte tail on the file: an "EXT" block of 128 bytes
 * that holds what overflows the title and comment, plus the sub-genre, followed by the 128-byte
 * "TAG" block. ReadID3v1Tag fills tables().id3Tag from the two blocks. FileSizeLimit makes a write
 * fail as on a full disk, and a named pipe checks that no call blocks on it.
 */
#include "tagging/id3.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "support/pipes.h"
#include "tag_env.h"
#include "tagging/mp3info.h"

using namespace corvane;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class Id3 : public tagtest::TagEnv {
 protected:
  // Filler audio made from a byte pattern, so a byte moved or overwritten in the head shows up in
  // the comparisons.
  std::string audio(size_t n) {
    std::string a;
    for (size_t i = 0; i < n; ++i) a += static_cast<char>(i * 7 + 1);
    return a;
  }
  std::string path() { return root() + "song.mp3"; }
};

// resize pads with `c` up to n, or cuts a longer string down to n.
std::string pad(const std::string& s, size_t n, char c = ' ') {
  std::string out = s;
  out.resize(n, c);
  return out;
}

// While it lives, no file of this process can grow past `bytes`: a write
// beyond that fails as it would on a full disk.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored, so a write past the limit fails with an error instead of killing the test
  // process; the hard limit stays as it was.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the old limit and signal handler, so later tests can write files of any size.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

// Artist, album, year and genre are fixed. A track of 0 is the case without a track number, in
// which the comment keeps all 30 bytes of its TAG field.
TrackTag tag(const std::string& title, int16_t track = 0, const std::string& comment = "") {
  TrackTag t;
  t.Title = title;
  t.Artist = "Ann";
  t.Album = "Blue";
  t.Year = "1999";
  t.Comment = comment;
  t.Genre = 17;
  t.TrackPos = track;
  return t;
}

}  // namespace

// A file with no tag grows by 256. A lone TAG block (128 bytes) is replaced by the 256-byte pair,
// so 1128 becomes 1256. An existing EXT and TAG pair is replaced in place. A 100-byte file is too
// short to hold a block, so it counts as having no tag and grows to 356.
TEST_F(Id3, WritesAtTheEndWithoutTouchingEarlierBytes) {
  struct Case {
    const char* what;
    std::string before;
    size_t keep;  // leading bytes that must survive
    size_t size;  // size after the write
  } cases[] = {
      {"no tag: grows by 256", audio(1000), 1000, 1256},
      {"plain TAG block: grows by 128", audio(1000) + "TAG" + pad("old", 125), 1000, 1256},
      {"both blocks: keeps its size",
       audio(1000) + "EXT" + pad("", 125) + "tag" + pad("old", 125), 1000, 1256},
      {"shorter than one block: no tag", audio(100), 100, 356},
  };
  for (const Case& c : cases) {
    writeFile(path(), c.before);
    TrackTag t = tag("Intro", 1);
    ASSERT_TRUE(WriteTag(path(), t)) << c.what;
    std::string after = readFile(path());
    EXPECT_EQ(after.size(), c.size) << c.what;
    EXPECT_EQ(after.substr(0, c.keep), c.before.substr(0, c.keep)) << c.what;
    EXPECT_EQ(after.substr(after.size() - 256, 3), "EXT") << c.what;
    EXPECT_EQ(after.substr(after.size() - 128, 3), "TAG") << c.what;
  }
}

// Offsets are within the 256-byte tail, with EXT at 0 and TAG at 128. Title characters 1 to 30 go
// to TAG+3 and 31 to 60 to EXT+3. With a track number, the comment keeps 28 bytes at TAG+97, then
// a NUL and the track byte, and its next 15 go to EXT+93: the 12 left of a 40-character comment
// are space-padded to 15. The sub-genre fills 20 bytes at EXT+108.
TEST_F(Id3, LaysOutFieldsAtTheirLimits) {
  const std::string t30(30, 'a'), t31 = t30 + "b", t61 = t31 + std::string(29, 'c') + "d";
  const std::string c40 = "0123456789012345678901234567ABCDEFGHIJKL";
  struct Case {
    const char* what;
    TrackTag in;
    size_t at;  // offset in the last 256 bytes
    std::string bytes;
  } cases[] = {
      {"30-char title fills TAG", tag(t30), 128 + 3, t30},
      {"30-char title leaves EXT all NUL", tag(t30), 3, std::string(30, '\0')},
      {"31st char opens EXT", tag(t31), 3, pad("b", 30)},
      {"61st char is lost", tag(t61), 3, "b" + std::string(29, 'c')},
      {"short title is space-padded", tag("Intro"), 128 + 3, pad("Intro", 30)},
      {"track and short comment", tag("x", 5, "live"), 128 + 97,
       pad("live", 28, '\0') + std::string(1, '\0') + "\x05"},
      {"track and 40-char comment: TAG part", tag("x", 5, c40), 128 + 97,
       c40.substr(0, 28) + std::string(1, '\0') + "\x05"},
      {"track and 40-char comment: EXT part", tag("x", 5, c40), 93, pad(c40.substr(28), 15)},
      {"no track, 29-char comment", tag("x", 0, std::string(29, 'k')), 128 + 97,
       std::string(29, 'k') + " "},
      {"comment that fits leaves EXT NUL", tag("x", 0, "short"), 93, std::string(15, '\0')},
      {"empty sub-genre is 20 spaces", tag("x"), 108, std::string(20, ' ')},
      {"year cut to 4", [] { TrackTag t = tag("x"); t.Year = "19999"; return t; }(), 128 + 93,
       "1999"},
      {"genre byte", [] { TrackTag t = tag("x"); t.Genre = 255; return t; }(), 255, "\xFF"},
      {"Windows-1252 text, ? for the rest", tag("Caf\xC3\xA9 \xE6\x97\xA5"), 128 + 3,
       pad("Caf\xE9 ?", 30)},
  };
  for (Case& c : cases) {
    // Ten bytes of audio, so the tail starts at offset 10.
    writeFile(path(), audio(10));
    ASSERT_TRUE(WriteTag(path(), c.in)) << c.what;
    std::string tail = readFile(path()).substr(10);
    ASSERT_EQ(tail.size(), 256u);
    EXPECT_EQ(tail.substr(c.at, c.bytes.size()), c.bytes) << c.what;
  }
}

// WriteTag changes the caller's TrackTag: with a track number the comment is cut to 28 characters,
// and the sub-genre is cut to 20 either way. Without a track number the comment keeps all 40.
TEST_F(Id3, ShortensTheCallersCommentAndSubGenre) {
  writeFile(path(), audio(10));
  TrackTag t = tag("x", 5, "0123456789012345678901234567ABCDEFGHIJKL");
  t.SubGenre = "A sub-genre of thirty chars!!";
  WriteTag(path(), t);
  EXPECT_EQ(t.Comment, "0123456789012345678901234567");
  EXPECT_EQ(t.SubGenre, "A sub-genre of thirt");
  TrackTag u = tag("x", 0, "0123456789012345678901234567ABCDEFGHIJKL");
  WriteTag(path(), u);
  EXPECT_EQ(u.Comment.size(), 40u);  // no track number: the record keeps it all
}

// A genre or track outside 0 to 255 is refused before the file is touched. A path that does not
// exist fails and is not created.
TEST_F(Id3, RefusesNumbersThatDoNotFitAByte) {
  for (auto [genre, track] : {std::pair{256, 1}, {12, 256}, {-1, 0}, {12, -3}}) {
    writeFile(path(), audio(500));
    TrackTag t = tag("x");
    t.Genre = static_cast<int16_t>(genre);
    t.TrackPos = static_cast<int16_t>(track);
    EXPECT_FALSE(WriteTag(path(), t));
    EXPECT_EQ(readFile(path()), audio(500)) << genre << " " << track;
  }
  TrackTag t = tag("x");
  EXPECT_FALSE(WriteTag(root() + "missing.mp3", t));
  EXPECT_FALSE(std::filesystem::exists(root() + "missing.mp3"));
}

// Read back, each field has its full padded width: title 30+30 = 60, comment 28+15 = 43, sub-genre
// 20. The artist reads back 31 bytes long, because ü takes one byte in the file and two once
// converted back.
TEST_F(Id3, ReadsBackWhatWasWritten) {
  writeFile(path(), audio(1000));
  TrackTag t = tag("A title that runs past thirty characters", 5,
                   "0123456789012345678901234567ABCDEFGHIJKL");
  t.SubGenre = "Trip";
  t.Artist = "M\xC3\xBCller";
  WriteTag(path(), t);
  ClearId3Tag();
  ReadID3v1Tag(path());
  const TrackTag& r = tables().id3Tag;
  EXPECT_EQ(r.Title, pad("A title that runs past thirty characters", 60));
  EXPECT_EQ(r.Artist, pad("M\xC3\xBCller", 31));  // ü is one byte in the file
  EXPECT_EQ(r.Album, pad("Blue", 30));
  EXPECT_EQ(r.Year, "1999");
  EXPECT_EQ(r.Comment, pad("0123456789012345678901234567ABCDEFGHIJKL", 43));
  EXPECT_EQ(r.TrackPos, 5);
  EXPECT_EQ(r.Genre, 17);
  EXPECT_EQ(r.SubGenre, pad("Trip", 20));
}

// Genre 255 is kept and 126 reads as 0. A NUL at comment byte 28 makes byte 29 the track number.
// An EXT block after TAG is ignored. A TAG block that is not last is found by a search. EXT at
// -256 and TAG at -128 are checked before the search, so "tag" inside "vintage" is not taken for
// the block. An EXT block found there adds the title continuation and the sub-genre.
TEST_F(Id3, ReadsGenresTrackNumbersAndOddWindows) {
  const std::string head = audio(300);
  auto tagBlock = [](const std::string& comment, char genre) {
    return "TAG" + pad("T", 30) + pad("R", 30) + pad("A", 30) + "2001" + comment +
           std::string(1, genre);
  };
  const std::string plainComment = pad("c", 30);
  struct Case {
    const char* what;
    std::string file;
    int16_t genre;
    int16_t track;
    std::string subGenre;
    std::string title;
  } cases[] = {
      {"genre 255 stays none", head + tagBlock(plainComment, '\xFF'), 255, 0, "keep", pad("T", 30)},
      {"genre 126 reads as 0", head + tagBlock(plainComment, '\x7E'), 0, 0, "keep", pad("T", 30)},
      {"genre 125 is kept", head + tagBlock(plainComment, '\x7D'), 125, 0, "keep", pad("T", 30)},
      {"track in byte 30", head + tagBlock(pad("c", 28, '\0') + std::string(1, '\0') + "\x07", 1),
       1, 7, "keep", pad("T", 30)},
      {"EXT after TAG does not count",
       head + tagBlock(plainComment, 1) + "EXT" + pad("xx", 125), 1, 0, "keep", pad("T", 30)},
      {"TAG found by search", head + tagBlock(plainComment, 3) + std::string(72, 'z'), 3, 0,
       "keep", pad("T", 30)},
      {"fixed offsets before the search: \"tag\" inside the extension",
       head + "EXT" + pad("vintage", 105) + pad("", 20) + tagBlock(plainComment, 4), 4, 0,
       pad("", 20), pad("T", 30) + pad("vintage", 30)},
      {"EXT at -256 counts",
       head + "EXT" + pad("more", 105) + pad("Sub", 20) + tagBlock(plainComment, 2), 2, 0,
       pad("Sub", 20), pad("T", 30) + pad("more", 30)},
  };
  for (const Case& c : cases) {
    writeFile(path(), c.file);
    ClearId3Tag();
    // Set before reading, to show that the sub-genre is kept when there is no EXT block to read it
    // from.
    tables().id3Tag.SubGenre = "keep";
    EXPECT_TRUE(ReadID3v1Tag(path())) << c.what;
    const TrackTag& r = tables().id3Tag;
    EXPECT_EQ(r.Genre, c.genre) << c.what;
    EXPECT_EQ(r.TrackPos, c.track) << c.what;
    EXPECT_EQ(r.SubGenre, c.subGenre) << c.what;
    EXPECT_EQ(r.Title, c.title) << c.what;
    EXPECT_EQ(r.Year, "2001") << c.what;
  }
}

// Neither file of 255 bytes nor the 4000-byte file without a TAG block yields a tag, and a missing
// file fails the same way. Each returns false and leaves the Title set beforehand.
TEST_F(Id3, LeavesTheTagAloneWhenTheFileHoldsNone) {
  for (const std::string& file : {audio(255), audio(4000), "TAG" + audio(252)}) {
    writeFile(path(), file);
    ClearId3Tag();
    tables().id3Tag.Title = "before";
    EXPECT_FALSE(ReadID3v1Tag(path())) << file.size();
    EXPECT_EQ(tables().id3Tag.Title, "before") << file.size();
  }
  EXPECT_FALSE(ReadID3v1Tag(root() + "missing.mp3"));
}

// A write that runs out of room fails and leaves the file's bytes as they were, with no other file
// left in the folder. A write with room replaces the file whole but keeps its permission bits.
TEST_F(Id3, ReplacesTheFileWholeAndLeavesItAsItWasWhenTheWriteFails) {
  namespace fs = std::filesystem;
  const std::string folder = root() + "music/";
  const std::string file = folder + "song.mp3";
  const std::string before = audio(1000) + "TAG" + pad("old", 125);
  writeFile(file, before);
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(file, mode);
  {
    // 1100 bytes hold the 1128-byte file's audio, but not the 1256 bytes it would grow to.
    FileSizeLimit full(1100);  // room for the audio, not for the blocks
    TrackTag t = tag("Intro", 1);
    EXPECT_FALSE(WriteTag(file, t));
  }
  EXPECT_EQ(readFile(file), before);
  EXPECT_EQ(tagtest::namesIn(folder), std::vector<std::string>{"song.mp3"});

  TrackTag t = tag("Intro", 1);
  ASSERT_TRUE(WriteTag(file, t));
  const std::string after = readFile(file);
  ASSERT_EQ(after.size(), 1256u);
  EXPECT_EQ(after.substr(0, 1000), before.substr(0, 1000));
  EXPECT_EQ(after.substr(1000 + 128, 3 + 30), "TAG" + pad("Intro", 30));
  EXPECT_EQ(fs::status(file).permissions(), mode);
  EXPECT_EQ(tagtest::namesIn(folder), std::vector<std::string>{"song.mp3"});
}

// An MP3 file that is a pipe (swapped in under an output's or a chosen
// file's name) is refused at once: reading its tag, writing one and reading
// its frames never wait for a writer to come.
TEST_F(Id3, AFileThatIsAPipeIsRefusedWithoutWaiting) {
  struct Case {
    const char* reader;
    std::function<bool()> refused;
  } cases[] = {
      {"the tag reader", [&] { return !ReadID3v1Tag(path()); }},
      {"the tag writer", [&] {
         TrackTag t = tag("Title");
         return !WriteTag(path(), t);
       }},
      {"the frame reader", [&] {
         GetMP3Info(path());
         return !mp3().Mp3Valid;
       }},
  };
  // Each case puts a named pipe where song.mp3 was. returnsWithoutAWriter checks that the call
  // returns while no writer ever opens the pipe, and the call must also report a refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    std::filesystem::remove(path());
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    bool refused = false;
    EXPECT_TRUE(testsupport::returnsWithoutAWriter(path(), [&] { refused = c.refused(); }));
    EXPECT_TRUE(refused);
  }
}
