/*
 * Converts between Windows-1252 bytes and UTF-8 text, and checks that text is well-formed UTF-8.
 * fromWindows1252 maps each byte to a code point and encodes it with appendUtf8; bytes 0x80 to
 * 0x9F go through kHigh, and all other bytes keep their own value. toWindows1252 and isValidUtf8
 * both walk the text with decodeUtf8, which accepts only strict sequences. The converter then maps
 * each code point back, writing '?' for one it cannot map and for each malformed byte.
 */
#include "platform/codepage.h"

#include <cstdint>

namespace platform {
namespace {

// The code points of bytes 0x80 to 0x9F; 0 where the code page has no character
// (those bytes are kept as the C1 control of the same number when decoding).
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Expects a code point no greater than 0x10FFFF; for example, 0xE9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when malformed.
size_t decodeUtf8(const std::string& s, size_t i, char32_t& c) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t lead = b(i);
  size_t len;
  if (lead < 0x80) { c = lead; return 1; }
  // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and 0x80 to 0xBF are continuation
  // bytes, so all of them count as malformed.
  if (lead >= 0xC2 && lead <= 0xDF) { len = 2; c = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { len = 3; c = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { len = 4; c = lead & 0x07; }
  else return 0;
  // The length is checked before any continuation byte is read, so a sequence cut off at the end
  // never reads past the string.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  // Rejects overlong three- and four-byte forms, values past 0x10FFFF, and the surrogate range.
  if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  return len;
}

}  // namespace

bool isValidUtf8(const std::string& bytes) {
  char32_t c;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = decodeUtf8(bytes, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string fromWindows1252(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    uint8_t b = static_cast<uint8_t>(ch);
    char32_t c = b;
    if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0) c = kHigh[b - 0x80];
    appendUtf8(out, c);
  }
  return out;
}

std::string toWindows1252(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    size_t n = decodeUtf8(utf8, i, c);
    if (n == 0) {  // a malformed byte cannot be a character of the text
      out += '?';
      // Skipping one byte at a time means that E2 82, cut off at the end, yields two '?'.
      ++i;
      continue;
    }
    i += n;
    char enc = '?';
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      enc = static_cast<char>(c);
    } else {
      // Only a nonzero table entry can match, so a C1 control from U+0080 to U+009F, which
      // fromWindows1252 may produce, comes back as '?'.
      for (int k = 0; k < 32; ++k)
        if (kHigh[k] == c && c != 0) enc = static_cast<char>(0x80 + k);
    }
    out += enc;
  }
  return out;
}

}  // namespace platform
