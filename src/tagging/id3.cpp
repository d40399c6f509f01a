#include "tagging/id3.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "platform/atomic_file.h"
#include "platform/fileio.h"
#include "platform/textfile.h"

namespace corvane {
namespace {

constexpr size_t kBlock = 128;

// A sound file open for reading (a regular file only, opened without
// waiting), closed on every path.
class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(platform::openRegularFile(path)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Reads all `n` bytes at `at`.
bool readAt(int fd, char* buf, size_t n, off_t at) {
  return platform::readAt(fd, buf, n, static_cast<uint64_t>(at)) == n;
}

bool markerAt(const std::string& bytes, size_t at, const char* marker) {
  if (at + 3 > bytes.size()) return false;
  for (size_t i = 0; i < 3; ++i) {
    char c = bytes[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != marker[i]) return false;
  }
  return true;
}

size_t findMarker(const std::string& bytes, const char* marker) {
  for (size_t i = 0; i + 3 <= bytes.size(); ++i)
    if (markerAt(bytes, i, marker)) return i;
  return std::string::npos;
}

// The first `n` characters of UTF-8 text.
std::string firstChars(const std::string& s, size_t n) {
  size_t i = 0;
  for (size_t count = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (count++ == n) break;
  }
  return s.substr(0, i);
}

// Bytes [from, from + width) of `s`, padded with `pad` to `width`.
std::string field(const std::string& s, size_t from, size_t width, char pad = ' ') {
  std::string part = from < s.size() ? s.substr(from, width) : std::string();
  part.resize(width, pad);
  return part;
}

// The continuation in the extension block: NUL bytes when the text fits in
// the TAG block, else the next `width` bytes padded with spaces.
std::string continuation(const std::string& s, size_t from, size_t width) {
  return s.size() > from ? field(s, from, width) : std::string(width, '\0');
}

// Bytes [from, from + width) of the window, as far as it reaches, up to the
// first NUL, as UTF-8.
std::string text(const std::string& window, size_t from, size_t width) {
  if (from >= window.size()) return "";
  std::string raw = window.substr(from, width);
  return platform::fromWindows1252(raw.substr(0, raw.find('\0')));
}

}  // namespace

bool WriteTag(const std::string& path, TrackTag& tag) {
  if (tag.Genre < 0 || tag.Genre > 255 || tag.TrackPos < 0 || tag.TrackPos > 255) return false;
  const bool hasTrack = tag.TrackPos != 0;
  // The blocks hold the whole comment, its tail in the extension; the record
  // keeps only what fits in the TAG block.
  const std::string comment = platform::toWindows1252(tag.Comment);
  if (hasTrack) tag.Comment = firstChars(tag.Comment, 28);
  tag.SubGenre = firstChars(tag.SubGenre, 20);

  const std::string title = platform::toWindows1252(tag.Title);
  const std::string artist = platform::toWindows1252(tag.Artist);
  const std::string album = platform::toWindows1252(tag.Album);
  const size_t commentSplit = hasTrack ? 28 : 30;

  std::string blocks = "EXT";
  blocks += continuation(title, 30, 30);
  blocks += continuation(artist, 30, 30);
  blocks += continuation(album, 30, 30);
  blocks += continuation(comment, commentSplit, 15);
  blocks += field(platform::toWindows1252(tag.SubGenre), 0, 20);
  blocks += "TAG";
  blocks += field(title, 0, 30);
  blocks += field(artist, 0, 30);
  blocks += field(album, 0, 30);
  blocks += field(platform::toWindows1252(tag.Year), 0, 4);
  if (hasTrack) {
    blocks += field(comment, 0, 28, '\0');
    blocks += '\0';
    blocks += static_cast<char>(tag.TrackPos);
  } else {
    blocks += field(comment, 0, 30);
  }
  blocks += static_cast<char>(tag.Genre);

  Fd fd(path);
  struct stat st;
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0) return false;
  const off_t size = st.st_size;
  std::string tail;
  if (size >= static_cast<off_t>(kBlock)) {
    size_t n = size >= static_cast<off_t>(2 * kBlock) ? 2 * kBlock : kBlock;
    tail.resize(n);
    if (!readAt(fd.get(), tail.data(), n, size - static_cast<off_t>(n))) return false;
  }
  off_t at = size;
  if (tail.size() == 2 * kBlock && markerAt(tail, 0, "EXT") && markerAt(tail, kBlock, "TAG"))
    at = size - static_cast<off_t>(2 * kBlock);
  else if (!tail.empty() && markerAt(tail, tail.size() - kBlock, "TAG"))
    at = size - static_cast<off_t>(kBlock);
  // The tagged file replaces the old one whole, so a crash or a full disk
  // never leaves a file with half a tag.
  platform::AtomicFileWriter out(path);
  return out.copyFrom(fd.get(), 0, static_cast<uint64_t>(at)) && out.write(blocks) &&
         out.commit();
}

bool ReadID3v1Tag(const std::string& path) {
  Fd fd(path);
  struct stat st;
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || st.st_size < static_cast<off_t>(2 * kBlock))
    return false;
  std::string window(2 * kBlock, '\0');
  if (!readAt(fd.get(), window.data(), window.size(), st.st_size - static_cast<off_t>(2 * kBlock)))
    return false;

  // The blocks where the writer puts them; a search only for a file whose
  // last 128 bytes are no TAG block.
  size_t tagAt, extAt;
  if (markerAt(window, kBlock, "TAG")) {
    tagAt = kBlock;
    extAt = markerAt(window, 0, "EXT") ? 0 : std::string::npos;
  } else {
    tagAt = findMarker(window, "TAG");
    if (tagAt == std::string::npos) return false;
    extAt = findMarker(window, "EXT");
    if (extAt != std::string::npos && extAt > tagAt) extAt = std::string::npos;
  }

  TrackTag& t = tables().id3Tag;
  std::string title = text(window, tagAt + 3, 30);
  std::string artist = text(window, tagAt + 33, 30);
  std::string album = text(window, tagAt + 63, 30);
  t.Year = text(window, tagAt + 93, 4);
  std::string rawComment = tagAt + 97 < window.size() ? window.substr(tagAt + 97, 30) : "";
  if (rawComment.size() == 30 && rawComment[28] == '\0' && rawComment[29] != '\0') {
    t.TrackPos = static_cast<unsigned char>(rawComment[29]);
    rawComment.resize(28);
  }
  std::string comment = text(rawComment, 0, 30);
  if (tagAt + 127 < window.size()) {
    int genre = static_cast<unsigned char>(window[tagAt + 127]);
    t.Genre = static_cast<int16_t>(genre < static_cast<int>(genreNames.size()) || genre == kGenreNone
                                       ? genre
                                       : 0);
  }
  if (extAt != std::string::npos) {
    title += text(window, extAt + 3, 30);
    artist += text(window, extAt + 33, 30);
    album += text(window, extAt + 63, 30);
    comment += text(window, extAt + 93, 15);
    t.SubGenre = text(window, extAt + 108, 20);
  }
  t.Title = title;
  t.Artist = artist;
  t.Album = album;
  t.Comment = comment;
  return true;
}

void ClearId3Tag() {
  TrackTag& t = tables().id3Tag;
  t = TrackTag{};
}

}  // namespace corvane
