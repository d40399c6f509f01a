// The CDDB protocol of the online CD lookup, as pure functions: the disc ID
// and the table-of-contents text of a disc, the addresses of a query and a
// read, and the readers of the server's replies.
//
// The table-of-contents text is what a query sends after "cddb query":
// "discid n off1 ... offn secs", the offsets being each track's address in
// frames (LBA + 150, data tracks included) and secs the lead-out's address
// in whole seconds. Replies are bounded: at most kMaxMatches matches, titles
// only for the disc's own tracks, and text as UTF-8, else Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"

namespace platform {

// The match that a lookup returns.
struct LookupResult {
  uint32_t DiscId = 0;    // the CDDB disc ID
  std::string Category;   // the CDDB category the entry was read from
  std::string Artist;
  std::string Title;      // the album
  std::string Genre;
  int16_t TrackCount = 0;
  std::string Year;
  std::vector<std::string> TrackTitles;  // titles 1 to TrackCount; element 0 stays empty
};

constexpr int kMaxCddbTracks = 99;
constexpr size_t kMaxMatches = 100;

// The CDDB disc ID of a table of contents: n = the sum of the digit sums of
// each track's start in whole seconds (LBA + 150 frames), t = the lead-out's
// seconds minus track 1's, id = (n mod 255) << 24 | t << 8 | tracks.
uint32_t CddbDiscId(const Toc& toc);

// "discid n off1 ... offn secs" for a disc; "" for a disc without an audio
// track or with more than kMaxCddbTracks tracks.
std::string CddbTocText(const Toc& toc);

// A table-of-contents text taken apart; `valid` only for eight hex digits,
// 1 to kMaxCddbTracks tracks, exactly that many offsets and the seconds,
// separated by single blanks.
struct CddbToc {
  bool valid = false;
  std::string discId;
  int tracks = 0;
};
CddbToc ParseCddbToc(std::string_view text);

// The hello of a request: user, host, client name and version, each with
// blanks as "_" and percent-encoded, joined by "+".
std::string CddbHello(const std::string& user, const std::string& host,
                      const std::string& clientName, const std::string& clientVersion);

// The addresses of a query and of a read at `server` (host[:port]).
std::string CddbQueryUrl(const std::string& server, const std::string& tocText,
                         const std::string& hello);
std::string CddbReadUrl(const std::string& server, const std::string& category,
                        const std::string& discId, const std::string& hello);

// True for a host name or address with an optional port: letters, digits,
// "-" and ".", then ":" and a port from 1 to 65535. Nothing else may change
// the address a request goes to.
bool IsHostPort(std::string_view text);

// True for a category fit for a read request ([a-z]+) and a disc ID (eight
// hex digits).
bool IsCddbCategory(std::string_view text);
bool IsCddbDiscId(std::string_view text);

// True for a match that a read can ask for: both of the above. A list offers
// only such matches, and a read is sent only for one.
bool IsReadableMatch(std::string_view category, std::string_view discId);

// One match of a query.
struct CddbMatch {
  std::string category;
  std::string discId;
  std::string title;  // the entry's "artist / album", as the list shows it
};

// A query reply: one exact match (200), a list to choose from (210, 211)
// of the rows that can be read, no match (202), or an error with the
// server's code (0 when the reply is no CDDB reply) and its text. A reply
// may begin with a byte-order mark.
struct QueryReply {
  enum class Kind { Single, Choice, NoMatch, Error };
  Kind kind = Kind::Error;
  std::vector<CddbMatch> matches;  // one for Single; at most kMaxMatches
  int code = 0;
  std::string text;
};
QueryReply ParseQueryReply(std::string_view body);

// A read reply (210 and an xmcd entry up to its "." line) for a disc of
// `tracks` tracks found in `category`; an error otherwise. Its start is read
// as a query reply's is.
struct ReadReply {
  bool ok = false;
  int code = 0;
  std::string text;
  LookupResult result;
};
ReadReply ParseReadReply(std::string_view body, int tracks, const std::string& category);

// An xmcd value with its escapes undone ("\n" and "\t" a blank, "\\" one
// backslash) and control characters dropped.
std::string UnescapeXmcd(std::string_view value);

}  // namespace platform
