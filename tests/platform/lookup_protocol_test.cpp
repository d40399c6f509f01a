// The CDDB protocol's pure parts: disc IDs and table-of-contents texts, the
// request addresses, and the readers of query and read replies.
#include "platform/lookup_protocol.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// A table of contents from the tracks' start addresses and the lead-out, all
// in frames as the protocol counts them (LBA + 150).
Toc tocOf(const std::vector<int32_t>& offsets, int32_t leadOut, std::vector<bool> audio = {}) {
  Toc toc;
  for (size_t i = 0; i < offsets.size(); ++i)
    toc.tracks.push_back({static_cast<int>(i + 1), offsets[i] - 150,
                          i < audio.size() ? audio[i] : true});
  toc.leadOut = leadOut - 150;
  return toc;
}

TEST(CddbDisc, IdAndTableOfContentsText) {
  struct Case {
    const char* name;
    Toc toc;
    const char* text;
    const char* windowsId;
  } cases[] = {
      // n = 2 + (2+0+0) + (4+0+0) = 8, t = 600 - 2 = 0x258 - 2 = 0x256.
      {"the vector worked by hand", tocOf({150, 15000, 30000}, 45000),
       "08025603 3 150 15000 30000 600", nullptr},
      // n = 2 + 3 + 4, t = 5 - 2.
      {"three tracks of 75 sectors", tocOf({150, 225, 300}, 375), "09000303 3 150 225 300 5",
       "900"},
      {"a data track counts with the audio", tocOf({150, 225, 300}, 375, {true, true, false}),
       "09000303 3 150 225 300 5", nullptr},
      {"data only", tocOf({150}, 375, {false}), "", nullptr},
      {"no tracks", Toc{}, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CddbTocText(c.toc), c.text);
    if (c.windowsId) {
      EXPECT_EQ(WindowsCdId(c.toc), c.windowsId);
    }
  }
  char id[9];
  std::snprintf(id, sizeof id, "%08x", CddbDiscId(tocOf({150, 15000, 30000}, 45000)));
  EXPECT_STREQ(id, "08025603");
}

TEST(CddbDisc, NinetyNineTracksAtMost) {
  std::vector<int32_t> offsets;
  for (int i = 0; i < 100; ++i) offsets.push_back(150 + 75 * i);
  EXPECT_EQ(CddbTocText(tocOf(offsets, 150 + 75 * 100)), "");
  offsets.pop_back();
  const std::string text = CddbTocText(tocOf(offsets, 150 + 75 * 99));
  EXPECT_EQ(text.substr(9, 3), "99 ");
  EXPECT_TRUE(ParseCddbToc(text).valid);
}

TEST(CddbDisc, TableOfContentsTextsThatCanBeLookedUp) {
  struct Case {
    const char* text;
    bool valid;
    int tracks;
  } cases[] = {
      {"09000303 3 150 225 300 5", true, 3},
      {"0900030A 1 150 5", true, 1},
      {"09000303 3 150 225 300", false, 0},         // no seconds
      {"09000303 3 150 225 300 5 6", false, 0},     // one word too many
      {"0900030 3 150 225 300 5", false, 0},        // seven hex digits
      {"0900030g 1 150 5", false, 0},
      {"09000303 0 5", false, 0},
      {"09000303 100 5", false, 0},
      {"09000303 1 -150 5", false, 0},
      {"09000303 1 150 5&cmd=x", false, 0},         // nothing may reach the address
      {"09000303\t1 150 5", false, 0},
      {"09000303  1 150 5", false, 0},
      {" 09000303 1 150 5", false, 0},
      {"09000303 1 150 5 ", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CddbToc toc = ParseCddbToc(c.text);
    EXPECT_EQ(toc.valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(toc.tracks, c.tracks);
    }
  }
}

TEST(CddbRequest, AddressesOfQueryAndRead) {
  const std::string hello = CddbHello("anonymous", "localhost", "Quillmoor Corvane", "1.0.0");
  EXPECT_EQ(hello, "anonymous+localhost+Quillmoor_Corvane+1.0.0");
  EXPECT_EQ(CddbQueryUrl("freedb.localhost:8080", "09000303 3 150 225 300 5", hello),
            "http://freedb.localhost:8080/~cddb/cddb.cgi?cmd=cddb+query+09000303+3+150+225+300+5"
            "&hello=anonymous+localhost+Quillmoor_Corvane+1.0.0&proto=6");
  EXPECT_EQ(CddbReadUrl("gnudb.gnudb.org", "rock", "09000303", hello),
            "http://gnudb.gnudb.org/~cddb/cddb.cgi?cmd=cddb+read+rock+09000303"
            "&hello=anonymous+localhost+Quillmoor_Corvane+1.0.0&proto=6");
  // Every other character of a hello field is encoded, so no field can add
  // to the request.
  EXPECT_EQ(CddbHello("a b", "h", "x&proto=1+y", "1/2"), "a_b+h+x%26proto%3D1%2By+1%2F2");
}

TEST(CddbRequest, HostsWithAnOptionalPort) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"gnudb.gnudb.org", true}, {"freedb.localhost:8080", true}, {"127.0.0.1:1", true},
      {"a-b.example:65535", true}, {"x.org:0", false},            {"x.org:65536", false},
      {"x.org:", false},           {"x.org:80a", false},          {":80", false},
      {"", false},                 {"freedb.org/x", false},       {"u@freedb.org", false},
      {"freedb.org?x", false},     {"free db.org", false},        {"[::1]:80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHostPort(c.text), c.valid) << c.text;
}

TEST(CddbReply, Queries) {
  using Kind = QueryReply::Kind;
  struct Case {
    const char* name;
    std::string body;
    Kind kind;
    int code;
    std::vector<std::string> matches;  // "category discid title"
  } cases[] = {
      {"exact", "200 rock 09000303 Ann / Blue\r\n", Kind::Single, 200,
       {"rock 09000303 Ann / Blue"}},
      {"exact, LF only", "200 rock 09000303 Ann / Blue\n", Kind::Single, 200,
       {"rock 09000303 Ann / Blue"}},
      {"a byte-order mark first", "\xEF\xBB\xBF" "200 rock 09000303 Ann / Blue\r\n", Kind::Single,
       200, {"rock 09000303 Ann / Blue"}},
      {"inexact list",
       "211 Found inexact matches, list follows (until terminating `.')\r\n"
       "rock 09000303 Ann / Blue\r\nblues 0a000303 Bo / Green\r\n.\r\n",
       Kind::Choice, 211, {"rock 09000303 Ann / Blue", "blues 0a000303 Bo / Green"}},
      {"a list of one is still a choice",
       "211 Found inexact matches, list follows (until terminating `.')\r\n"
       "rock 09000303 Ann / Blue\r\n.\r\n",
       Kind::Choice, 211, {"rock 09000303 Ann / Blue"}},
      {"exact list", "210 Found exact matches\r\nrock 09000303 A / B\r\nmisc 09000303 C\r\n.\r\n",
       Kind::Choice, 210, {"rock 09000303 A / B", "misc 09000303 C"}},
      {"matches each in its own encoding",
       "211 Found\r\nrock 09000303 Bj\xC3\xB6rk / Post\r\nmisc 0a000303 \xC7" "a va\r\n.\r\n",
       Kind::Choice, 211, {"rock 09000303 Bj\xC3\xB6rk / Post", "misc 0a000303 \xC3\x87" "a va"}},
      {"only the rows that can be read are offered",
       "211 Found inexact matches\r\n../../etc 4400200c A / B\r\nrock zzzz D\r\n"
       "Rock 09000303 E\r\nrock 09000303 Ann / Blue\r\n.\r\n",
       Kind::Choice, 211, {"rock 09000303 Ann / Blue"}},
      {"a list of rows that cannot be read",
       "211 Found inexact matches\r\n../../etc 4400200c A / B\r\nrock zzzz D\r\n.\r\n",
       Kind::Error, 0, {}},
      {"no match", "202 No match found.\r\n", Kind::NoMatch, 202, {}},
      {"corrupt entry", "403 Database entry is corrupt.\r\n", Kind::Error, 403, {}},
      {"no handshake", "409 No handshake.\r\n", Kind::Error, 409, {}},
      {"server error", "500 Command syntax error.\r\n", Kind::Error, 500, {}},
      {"a list without its end", "211 Found\r\nrock 09000303 Ann / Blue\r\n", Kind::Error, 0, {}},
      {"an empty list", "211 Found\r\n.\r\n", Kind::Error, 0, {}},
      {"no CDDB reply", "<html>Not here</html>\r\n", Kind::Error, 0, {}},
      {"empty", "", Kind::Error, 0, {}},
      {"a bare exact code", "200\r\n", Kind::Error, 0, {}},
      {"a code glued to text", "200x rock 09000303 A\r\n", Kind::Error, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QueryReply r = ParseQueryReply(c.body);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.code, c.code);
    std::vector<std::string> got;
    for (const CddbMatch& m : r.matches) got.push_back(m.category + " " + m.discId + " " + m.title);
    for (std::string& g : got)
      if (g.back() == ' ') g.pop_back();
    EXPECT_EQ(got, c.matches);
  }
  EXPECT_EQ(ParseQueryReply("403 Database entry is corrupt.\r\n").text,
            "Database entry is corrupt.");
  // A failure without words still says something.
  EXPECT_EQ(ParseQueryReply("403 \x01\r\n").text, "The server answered 403");
  EXPECT_EQ(ParseQueryReply("221").text, "The server answered 221");
  EXPECT_EQ(ParseQueryReply("211 Found\r\nrock zzzz D\r\n.\r\n").text,
            "The server named an entry that cannot be read");
  EXPECT_EQ(ParseQueryReply("211 Found\r\n.\r\n").text, "The server's list of matches is empty");
  EXPECT_EQ(ParseReadReply("402\r\n", 1, "rock").text, "The server answered 402");
}

TEST(CddbReply, AHundredMatchesAtMost) {
  std::string body = "211 Found inexact matches\r\n";
  for (int i = 0; i < 150; ++i) body += "rock 0900030" + std::to_string(i % 10) + " T\r\n";
  body += ".\r\n";
  EXPECT_EQ(ParseQueryReply(body).matches.size(), kMaxMatches);

  // Rows that cannot be read take no room from those that can.
  std::string mixed = "211 Found inexact matches\r\n";
  for (int i = 0; i < 150; ++i) mixed += "../x 0900030" + std::to_string(i % 10) + " T\r\n";
  mixed += "rock 09000303 Ann / Blue\r\n.\r\n";
  const QueryReply r = ParseQueryReply(mixed);
  ASSERT_EQ(r.matches.size(), 1u) << r.text;
  EXPECT_EQ(r.matches[0].category, "rock");
}

std::string entry(const std::string& lines) {
  return "210 rock 09000303 CD database entry follows (until terminating `.')\r\n" + lines +
         ".\r\n";
}

TEST(CddbReply, Reads) {
  struct Case {
    const char* name;
    std::string body;
    int tracks;
    std::string artist, album, genre, year;
    std::vector<std::string> titles;  // 1 to tracks
  } cases[] = {
      {"a whole entry",
       entry("# xmcd\r\nDISCID=09000303\r\nDTITLE=Ann / Blue\r\nDYEAR=1999\r\nDGENRE=Jazz\r\n"
             "TTITLE0=One\r\nTTITLE1=Two\r\nTTITLE2=Three\r\nEXTD=\r\n"),
       3, "Ann", "Blue", "Jazz", "1999", {"One", "Two", "Three"}},
      {"no genre given: the category",
       entry("DTITLE=Ann / Blue\r\nTTITLE0=One\r\n"), 1, "Ann", "Blue", "rock", "", {"One"}},
      {"without \" / \" the artist is the album", entry("DTITLE=Just Blue\r\n"), 1, "Just Blue",
       "Just Blue", "rock", "", {""}},
      {"split at the first \" / \"", entry("DTITLE=A / B / C\r\n"), 1, "A", "B / C", "rock", "",
       {""}},
      {"a repeated key continues", entry("DTITLE=Ann / Bl\r\nDTITLE=ue\r\nTTITLE0=On\r\nTTITLE0=e\r\n"),
       1, "Ann", "Blue", "rock", "", {"One"}},
      {"escapes", entry("DTITLE=A\\nB / C\\tD\\\\E\r\nTTITLE0=x\\\\ny\\q\r\n"), 1, "A B",
       "C D\\E", "rock", "", {"x\\ny\\q"}},
      {"an escape split between two lines", entry("TTITLE0=a\\\r\nTTITLE0=nb\r\n"), 1, "", "",
       "rock", "", {"a b"}},
      {"control characters dropped", entry("DTITLE=A\x01\x7F / B\x1B[2J\r\nTTITLE0=C\rD\r\n"), 1,
       "A", "B[2J", "rock", "", {"CD"}},
      {"UTF-8", entry("DTITLE=Orchester / M\xC3\xBCnchen\r\n"), 1, "Orchester",
       "M\xC3\xBCnchen", "rock", "", {""}},
      {"Windows-1252", entry("DTITLE=Orchester / M\xFCnchen\r\n"), 1, "Orchester",
       "M\xC3\xBCnchen", "rock", "", {""}},
      {"each line in its own encoding",
       entry("DTITLE=Bj\xC3\xB6rk / M\xC3\xBCnchen\r\nTTITLE0=\xC7" "a va\r\n"
             "TTITLE1=Stra\xC3\x9F" "e 1\r\n"),
       2, "Bj\xC3\xB6rk", "M\xC3\xBCnchen", "rock", "", {"\xC3\x87" "a va", "Stra\xC3\x9F" "e 1"}},
      {"a UTF-8 character cut between two lines of its key",
       entry("TTITLE0=Stra\xC3\r\nTTITLE0=\x9F" "e\r\nTTITLE1=\xC7" "a\r\n"), 2, "", "", "rock", "",
       {"Stra\xC3\x9F" "e", "\xC3\x87" "a"}},
      {"a value continued in two encodings",
       entry("DTITLE=\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 Artist / Album \r\n"
             "DTITLE=caf\xE9\r\n"),
       1, "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 Artist", "Album caf\xC3\xA9", "rock", "",
       {""}},
      {"a character cut between two lines beside a Windows-1252 line",
       entry("TTITLE0=Stra\xC3\r\nTTITLE0=\x9F" "e \r\nTTITLE0=caf\xE9\r\n"
             "TTITLE1=caf\xE9 \r\nTTITLE1=Stra\xC3\r\nTTITLE1=\x9F" "e\r\n"),
       2, "", "", "rock", "", {"Stra\xC3\x9F" "e caf\xC3\xA9", "caf\xC3\xA9 Stra\xC3\x9F" "e"}},
      {"a cut character that no line completes",
       entry("TTITLE0=ab\xC3\r\nTTITLE1=\xC3\xA9\r\nTTITLE1=\x9F\r\nTTITLE2=\xE2\x82\r\n"
             "TTITLE2=x\r\n"),
       3, "", "", "rock", "", {"ab\xC3\x83", "\xC3\xA9\xC5\xB8", "\xC3\xA2\xE2\x80\x9Ax"}},
      {"titles only of the disc's tracks",
       entry("TTITLE0=a\r\nTTITLE2=c\r\nTTITLE7=h\r\nTTITLE99999999=z\r\nTTITLE-1=m\r\n"
             "TTITLE=n\r\nTTITLE1x=o\r\n"),
       3, "", "", "rock", "", {"a", "", "c"}},
      {"a last line without its end", "210 rock 09000303 follows\r\nDTITLE=A / B\r\n.", 1, "A",
       "B", "rock", "", {""}},
      {"a byte-order mark first", "\xEF\xBB\xBF" + entry("DTITLE=Ann / Blue\r\nTTITLE0=One\r\n"), 1,
       "Ann", "Blue", "rock", "", {"One"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadReply r = ParseReadReply(c.body, c.tracks, "rock");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.result.Artist, c.artist);
    EXPECT_EQ(r.result.Title, c.album);
    EXPECT_EQ(r.result.Genre, c.genre);
    EXPECT_EQ(r.result.Year, c.year);
    EXPECT_EQ(r.result.Category, "rock");
    EXPECT_EQ(r.result.TrackCount, c.tracks);
    ASSERT_EQ(r.result.TrackTitles.size(), c.titles.size() + 1);
    EXPECT_EQ(r.result.TrackTitles[0], "");
    EXPECT_EQ(std::vector<std::string>(r.result.TrackTitles.begin() + 1, r.result.TrackTitles.end()),
              c.titles);
  }
}

TEST(CddbReply, ReadFailures) {
  struct Case {
    const char* name;
    std::string body;
    int tracks;
    int code;
  } cases[] = {
      {"no such entry", "401 rock 09000303 No such CD entry in database.\r\n", 3, 401},
      {"server error", "402 Server error.\r\n", 3, 402},
      {"corrupt", "403 Database entry is corrupt.\r\n", 3, 403},
      {"no handshake", "409 No handshake.\r\n", 3, 409},
      {"no \".\" at the end", "210 rock 09000303 follows\r\nDTITLE=A / B\r\n", 3, 0},
      {"no CDDB reply", "DTITLE=A / B\r\n.\r\n", 3, 0},
      {"no tracks", entry("DTITLE=A\r\n"), 0, 0},
      {"too many tracks", entry("DTITLE=A\r\n"), 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadReply r = ParseReadReply(c.body, c.tracks, "rock");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, c.code);
    EXPECT_FALSE(r.text.empty());
  }
}

TEST(CddbReply, CategoriesAndIdsFitForARead) {
  for (const char* ok : {"rock", "newage", "a"}) EXPECT_TRUE(IsCddbCategory(ok)) << ok;
  for (const char* bad : {"", "../x", "Rock", "rock+x", "rock ", "r0ck", "rock/"})
    EXPECT_FALSE(IsCddbCategory(bad)) << bad;
  for (const char* ok : {"09000303", "ABCDEF01"}) EXPECT_TRUE(IsCddbDiscId(ok)) << ok;
  for (const char* bad : {"0900030", "090003030", "0900030g", "../x/../"})
    EXPECT_FALSE(IsCddbDiscId(bad)) << bad;
  EXPECT_TRUE(IsReadableMatch("rock", "09000303"));
  EXPECT_FALSE(IsReadableMatch("../../etc", "4400200c"));
  EXPECT_FALSE(IsReadableMatch("rock", "zzzz"));
}

}  // namespace
}  // namespace platform
