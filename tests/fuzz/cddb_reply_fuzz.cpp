// The lookup server's replies on any bytes, read as a query reply and as a
// read reply, and the table-of-contents text: a reply gives at most a hundred
// matches, a list only rows that can be read, and titles only for the disc's
// own tracks, every text read is
// UTF-8 without control characters, and a table of contents that passes
// adds nothing to a request's address but its digits and blanks.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "platform/lookup_protocol.h"
#include "platform/textfile.h"

using namespace platform;
using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

bool clean(const std::string& text) {
  if (!isValidUtf8(text)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int tracks = in.ConsumeIntegralInRange(1, kMaxCddbTracks);
  const std::string body = in.ConsumeRemainingBytesAsString();

  const QueryReply query = ParseQueryReply(body);
  check(query.matches.size() <= kMaxMatches, "a query gives at most a hundred matches", shown(body));
  check((query.kind == QueryReply::Kind::Single) == (query.matches.size() == 1 &&
                                                     query.kind != QueryReply::Kind::Choice),
        "an exact match is one match", shown(body));
  check(query.kind != QueryReply::Kind::Choice || !query.matches.empty(),
        "a choice offers a match", shown(body));
  check(query.kind != QueryReply::Kind::Error || !query.text.empty(), "an error tells why",
        shown(body));
  for (const CddbMatch& m : query.matches)
    check(clean(m.title), "a match's title is clean text", shown(body));
  if (query.kind == QueryReply::Kind::Choice)
    for (const CddbMatch& m : query.matches)
      check(IsReadableMatch(m.category, m.discId), "a list offers only rows that can be read",
            shown(body));

  const ReadReply read = ParseReadReply(body, tracks, "rock");
  if (read.ok) {
    const LookupResult& r = read.result;
    check(r.TrackCount == tracks && r.TrackTitles.size() == static_cast<size_t>(tracks) + 1 &&
              r.TrackTitles[0].empty(),
          "titles only for the disc's tracks", shown(body));
    check(!r.Genre.empty(), "an entry has a genre", shown(body));
    bool allClean = clean(r.Artist) && clean(r.Title) && clean(r.Genre) && clean(r.Year);
    for (const std::string& t : r.TrackTitles) allClean = allClean && clean(t);
    check(allClean, "an entry's texts are clean text", shown(body));
  } else {
    check(!read.text.empty(), "a failed read tells why", shown(body));
  }

  const CddbToc toc = ParseCddbToc(body);
  if (toc.valid) {
    const std::string url = CddbQueryUrl("freedb.localhost", body, "h");
    const std::string start = "http://freedb.localhost/~cddb/cddb.cgi?cmd=cddb+query+";
    const std::string end = "&hello=h&proto=6";
    const std::string added = url.substr(start.size(), url.size() - start.size() - end.size());
    check(added.find_first_not_of("0123456789abcdefABCDEF+") == std::string::npos,
          "a table of contents adds only digits and pluses to the address", shown(url));
    check(toc.tracks >= 1 && toc.tracks <= kMaxCddbTracks, "a table of contents has 1 to 99 tracks",
          shown(body));
  }
  return 0;
}
