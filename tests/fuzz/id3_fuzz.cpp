// ID3 tags on any file: a tag read is written back without touching the bytes
// before the tag area, and retagging with what then reads is idempotent.
#include "common/state.h"
#include "fuzz_support.h"
#include "tagging/id3.h"

using namespace corvane;
using fuzzsupport::check;
using fuzzsupport::shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzsupport::scratch() + "song.mp3";
  fuzzsupport::writeBytes(path, file);

  ClearId3Tag();
  ReadID3v1Tag(path);
  TrackTag tag = tables().id3Tag;
  check(WriteTag(path, tag), "a tag read is written", shown(file));
  const std::string once = fuzzsupport::readBytes(path).value_or("");
  // At most the last two blocks (the extension and the tag) are replaced.
  const size_t kept = file.size() > 256 ? file.size() - 256 : 0;
  check(once.compare(0, kept, file, 0, kept) == 0, "the bytes before the tag area stay",
        shown(file));

  ClearId3Tag();
  ReadID3v1Tag(path);
  TrackTag again = tables().id3Tag;
  check(WriteTag(path, again), "a tag read is written again", shown(once));
  check(fuzzsupport::readBytes(path) == once, "retagging is idempotent",
        "file: " + shown(file) + "\nonce: " + shown(once));
  return 0;
}
