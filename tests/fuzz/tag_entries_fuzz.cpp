// cvtag.dat on any file: the records read are saved and read back the same
// (line breaks and NUL inside a value are not kept).
#include "fuzz_support.h"
#include "platform/textfile.h"
#include "tagging/tag_entries.h"

using namespace corvane;
using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

// Two lists hold the same records when they are the same length and each pair at one index agrees
// on every field compared here, so order counts too.
bool sameRecords(const std::vector<TrackTag>& a, const std::vector<TrackTag>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TrackTag &x = a[i], &y = b[i];
    if (x.Album != y.Album || x.Artist != y.Artist || x.Comment != y.Comment ||
        x.Genre != y.Genre || x.SubGenre != y.SubGenre || x.Title != y.Title ||
        x.TrackPos != y.TrackPos || x.Year != y.Year)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::scratch();
  const std::string file(reinterpret_cast<const char*>(data), size);
  fuzzsupport::writeBytes(TagEntriesPath(), file);
  std::vector<TrackTag> records = ReadTagEntries();

  // Saving must succeed for whatever the read gave, since the input bytes are arbitrary.
  check(SaveTagEntries(records), "the records read are saved", shown(file));
  // The saved bytes serve only the report, so that a failure shows what the save wrote.
  const std::string saved = fuzzsupport::readBytes(TagEntriesPath()).value_or("");
  // The expected records drop from their text fields what the save cannot keep. Genre and TrackPos
  // stay as read.
  for (TrackTag& r : records)
    for (std::string* s : {&r.Album, &r.Artist, &r.Comment, &r.SubGenre, &r.Title, &r.Year})
      *s = platform::stripLineBreaks(*s);
  // Reads the saved file afresh and compares it with the stripped copy.
  check(sameRecords(ReadTagEntries(), records), "saved records read back the same",
        "file: " + shown(file) + "\nsaved: " + shown(saved));
  return 0;
}
