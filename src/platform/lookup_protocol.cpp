#include "platform/lookup_protocol.h"

#include <algorithm>
#include <cstdio>

#include "platform/textfile.h"

namespace platform {
namespace {

constexpr int kFramesPerSecond = 75;
constexpr int32_t kLeadIn = 150;  // frames before LBA 0

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetterOrDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A number of at most `maxDigits` decimal digits, nothing else; -1 otherwise.
long long digitsValue(std::string_view text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return -1;
  long long value = 0;
  for (char c : text) {
    if (!isDigit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

int digitSum(int32_t n) {
  int sum = 0;
  for (; n > 0; n /= 10) sum += n % 10;
  return sum;
}

// UTF-8 text without control characters: C0, DEL and C1.
std::string dropControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The lines of a reply as their bytes, a byte-order mark before the first
// one dropped. Both stages of a lookup, the query and the read, take their
// replies apart here and read the first line with statusOf.
std::vector<std::string> replyLines(std::string_view body) {
  return splitLines(withoutByteOrderMark(body));
}

// The code of a reply's first line ("211 Found inexact matches ...") and the
// text after it; code 0 when the line starts with no three-digit code.
struct StatusLine {
  int code = 0;
  std::string text;
};
StatusLine statusOf(std::string_view firstLine) {
  const std::string line = decodeLine(firstLine);
  StatusLine s;
  if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]) ||
      (line.size() > 3 && line[3] != ' '))
    return s;
  s.code = static_cast<int>(digitsValue(std::string_view(line).substr(0, 3), 3));
  s.text = dropControls(line.size() > 4 ? std::string_view(line).substr(4) : std::string_view());
  return s;
}

// What a failure reply tells: its text, or its code when it gives none.
std::string failureText(const StatusLine& status) {
  return status.text.empty() ? "The server answered " + std::to_string(status.code)
                             : status.text;
}

// "category discid title": false when the line lacks the first two.
bool matchOf(std::string_view line, CddbMatch& match) {
  const size_t a = line.find(' ');
  if (a == std::string_view::npos || a == 0) return false;
  const size_t b = line.find(' ', a + 1);
  match.category = std::string(line.substr(0, a));
  match.discId = std::string(line.substr(a + 1, b == std::string_view::npos ? b : b - a - 1));
  match.title = b == std::string_view::npos ? std::string() : dropControls(line.substr(b + 1));
  return !match.discId.empty();
}

QueryReply queryError(int code, std::string text) {
  QueryReply r;
  r.kind = QueryReply::Kind::Error;
  r.code = code;
  r.text = std::move(text);
  return r;
}

ReadReply readError(int code, std::string text) {
  ReadReply r;
  r.code = code;
  r.text = std::move(text);
  return r;
}

constexpr char kCut[] = "The server's reply was cut short";
constexpr char kNoReply[] = "The server's reply is not a CD lookup reply";
constexpr char kUnreadable[] = "The server named an entry that cannot be read";

// The lines of a list after its first line, up to the "." line; false when
// the list has no end.
bool listLines(const std::vector<std::string>& lines, std::vector<std::string_view>& out) {
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == ".") return true;
    out.push_back(lines[i]);
  }
  return false;
}

std::string percentEncoded(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == ' ') {
      out += '_';
    } else if (isLetterOrDigit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string withPluses(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), ' ', '+');
  return out;
}

constexpr char kScript[] = "/~cddb/cddb.cgi";

// How much of `bytes` is whole UTF-8 characters when what follows them is at
// most the start of one character, cut off at the end; npos when the bytes
// hold anything else. A cut start is checked no further than its lead byte:
// the bytes that complete it are checked once they have come.
size_t wholeUtf8(std::string_view bytes) {
  size_t cut = 0;
  for (size_t k = 1; k <= 3 && k <= bytes.size(); ++k) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - k]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (length > k) cut = k;
    break;
  }
  const size_t whole = bytes.size() - cut;
  return isValidUtf8(bytes.substr(0, whole)) ? whole : std::string_view::npos;
}

// The lines of one value as text. Entries mix UTF-8 and Windows-1252 lines,
// and a UTF-8 character may be cut between two lines of the value: each run
// of lines that is UTF-8 together (the longest from its first line) is taken
// as it is, and a line that begins no such run is read as Windows-1252.
std::string decodeValueLines(const std::vector<std::string_view>& lines) {
  std::string out;
  size_t i = 0;
  while (i < lines.size()) {
    std::string joined;
    size_t checked = 0;  // joined[0, checked) is whole characters
    size_t runEnd = i;   // one past the run's last line; i while there is none
    size_t runBytes = 0;
    for (size_t j = i; j < lines.size(); ++j) {
      joined += lines[j];
      const size_t whole = wholeUtf8(std::string_view(joined).substr(checked));
      if (whole == std::string_view::npos) break;
      checked += whole;
      if (checked == joined.size()) {
        runEnd = j + 1;
        runBytes = joined.size();
      }
    }
    if (runEnd == i) {
      out += fromWindows1252(lines[i]);
      ++i;
    } else {
      out.append(joined, 0, runBytes);
      i = runEnd;
    }
  }
  return out;
}

}  // namespace

uint32_t CddbDiscId(const Toc& toc) {
  if (toc.tracks.empty()) return 0;
  uint32_t n = 0;
  for (const TocTrack& track : toc.tracks)
    n += static_cast<uint32_t>(digitSum((track.start + kLeadIn) / kFramesPerSecond));
  const int32_t t = (toc.leadOut + kLeadIn) / kFramesPerSecond -
                    (toc.tracks.front().start + kLeadIn) / kFramesPerSecond;
  return (n % 255) << 24 | (static_cast<uint32_t>(t) & 0xFFFF) << 8 |
         static_cast<uint32_t>(toc.trackCount() & 0xFF);
}

std::string CddbTocText(const Toc& toc) {
  const bool anyAudio =
      std::any_of(toc.tracks.begin(), toc.tracks.end(), [](const TocTrack& t) { return t.audio; });
  if (!anyAudio || toc.trackCount() > kMaxCddbTracks) return std::string();
  char id[9];
  std::snprintf(id, sizeof id, "%08x", CddbDiscId(toc));
  std::string text = std::string(id) + " " + std::to_string(toc.trackCount());
  for (const TocTrack& track : toc.tracks) text += " " + std::to_string(track.start + kLeadIn);
  text += " " + std::to_string((toc.leadOut + kLeadIn) / kFramesPerSecond);
  return text;
}

CddbToc ParseCddbToc(std::string_view text) {
  CddbToc toc;
  // Words separated by single blanks, exactly as CddbTocText writes them.
  std::vector<std::string_view> w;
  for (size_t at = 0;;) {
    const size_t blank = text.find(' ', at);
    w.push_back(text.substr(at, blank == std::string_view::npos ? blank : blank - at));
    if (blank == std::string_view::npos) break;
    at = blank + 1;
  }
  if (w.size() < 2 || !IsCddbDiscId(w[0])) return toc;
  const long long n = digitsValue(w[1], 2);
  if (n < 1 || n > kMaxCddbTracks || w.size() != static_cast<size_t>(n) + 3) return toc;
  for (size_t i = 2; i < w.size(); ++i)
    if (digitsValue(w[i], 9) < 0) return toc;
  toc.valid = true;
  toc.discId = std::string(w[0]);
  toc.tracks = static_cast<int>(n);
  return toc;
}

std::string CddbHello(const std::string& user, const std::string& host,
                      const std::string& clientName, const std::string& clientVersion) {
  return percentEncoded(user) + "+" + percentEncoded(host) + "+" + percentEncoded(clientName) +
         "+" + percentEncoded(clientVersion);
}

std::string CddbQueryUrl(const std::string& server, const std::string& tocText,
                         const std::string& hello) {
  return "http://" + server + kScript + "?cmd=cddb+query+" + withPluses(tocText) +
         "&hello=" + hello + "&proto=6";
}

std::string CddbReadUrl(const std::string& server, const std::string& category,
                        const std::string& discId, const std::string& hello) {
  return "http://" + server + kScript + "?cmd=cddb+read+" + category + "+" + discId +
         "&hello=" + hello + "&proto=6";
}

bool IsHostPort(std::string_view text) {
  const size_t colon = text.find(':');
  const std::string_view host = text.substr(0, colon);
  if (host.empty()) return false;
  for (char c : host)
    if (!isLetterOrDigit(c) && c != '-' && c != '.') return false;
  if (colon == std::string_view::npos) return true;
  const long long port = digitsValue(text.substr(colon + 1), 5);
  return port >= 1 && port <= 65535;
}

bool IsCddbCategory(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isLower);
}

bool IsCddbDiscId(std::string_view text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), isHex);
}

bool IsReadableMatch(std::string_view category, std::string_view discId) {
  return IsCddbCategory(category) && IsCddbDiscId(discId);
}

QueryReply ParseQueryReply(std::string_view body) {
  std::vector<std::string> lines = replyLines(body);
  if (lines.empty()) return queryError(0, kNoReply);
  for (std::string& line : lines) line = decodeLine(line);
  const StatusLine status = statusOf(lines[0]);
  QueryReply r;
  r.code = status.code;
  r.text = status.text;
  switch (status.code) {
    case 200: {
      CddbMatch match;
      if (lines[0].size() <= 4 || !matchOf(std::string_view(lines[0]).substr(4), match))
        return queryError(0, kNoReply);
      r.kind = QueryReply::Kind::Single;
      r.matches.push_back(std::move(match));
      return r;
    }
    case 210:
    case 211: {
      std::vector<std::string_view> list;
      if (!listLines(lines, list)) return queryError(0, kCut);
      // Only a row that a read can ask for is offered, and only such rows
      // count toward the limit.
      bool named = false;
      for (std::string_view line : list) {
        CddbMatch match;
        if (r.matches.size() == kMaxMatches || !matchOf(line, match)) continue;
        named = true;
        if (IsReadableMatch(match.category, match.discId)) r.matches.push_back(std::move(match));
      }
      if (r.matches.empty())
        return queryError(0, named ? kUnreadable : "The server's list of matches is empty");
      r.kind = QueryReply::Kind::Choice;
      return r;
    }
    case 202: r.kind = QueryReply::Kind::NoMatch; return r;
    case 0: return queryError(0, kNoReply);
    default: return queryError(status.code, failureText(status));
  }
}

ReadReply ParseReadReply(std::string_view body, int tracks, const std::string& category) {
  if (tracks < 1 || tracks > kMaxCddbTracks) return readError(0, "No tracks to read titles for");
  // The lines stay bytes until a key's value is whole: a value continued on
  // the next line may have a character cut between the two.
  const std::vector<std::string> lines = replyLines(body);
  if (lines.empty()) return readError(0, kNoReply);
  const StatusLine status = statusOf(lines[0]);
  if (status.code == 0) return readError(0, kNoReply);
  if (status.code != 210) return readError(status.code, failureText(status));
  std::vector<std::string_view> entry;
  if (!listLines(lines, entry)) return readError(0, kCut);

  // Raw values first: a key repeated on the next line continues the value,
  // and an escape may be split between the two. Each value keeps its lines.
  using Value = std::vector<std::string_view>;
  Value dtitle, dyear, dgenre;
  std::vector<Value> titles(static_cast<size_t>(tracks));
  for (std::string_view line : entry) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    if (key == "DTITLE") {
      dtitle.push_back(value);
    } else if (key == "DYEAR") {
      dyear.push_back(value);
    } else if (key == "DGENRE") {
      dgenre.push_back(value);
    } else if (key.starts_with("TTITLE")) {
      const long long n = digitsValue(key.substr(6), 2);
      if (n >= 0 && n < tracks) titles[static_cast<size_t>(n)].push_back(value);
    }
  }

  ReadReply r;
  r.ok = true;
  r.code = 210;
  LookupResult& m = r.result;
  m.Category = category;
  // Each value is decoded by itself, its escapes undone once it is whole.
  const auto text = [](const Value& lines) { return UnescapeXmcd(decodeValueLines(lines)); };
  const std::string title = text(dtitle);
  const size_t split = title.find(" / ");
  if (split == std::string::npos) {
    m.Artist = title;
    m.Title = title;
  } else {
    m.Artist = title.substr(0, split);
    m.Title = title.substr(split + 3);
  }
  m.Year = text(dyear);
  m.Genre = text(dgenre);
  if (m.Genre.empty()) m.Genre = category;
  m.TrackCount = static_cast<int16_t>(tracks);
  m.TrackTitles.assign(1, std::string());
  for (const Value& t : titles) m.TrackTitles.push_back(text(t));
  return r;
}

std::string UnescapeXmcd(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[i + 1];
      if (next == 'n' || next == 't') {
        out += ' ';
        ++i;
        continue;
      }
      if (next == '\\') {
        out += '\\';
        ++i;
        continue;
      }
    }
    out += value[i];
  }
  return dropControls(out);
}

}  // namespace platform
