/*
 * Builds the rows of the encoder settings lists, and turns a LamePanel or OggPanel snapshot into
 * encoder switches and a one-line description. The rate lists come from rateRows, which asks
 * RateOfRow for each of the 14 rates. The Ogg lists put one extra first row in front, so their row
 * n is rate n - 1. The description functions index the same row builders with the panel's rows and
 * cut a few leading characters from each row. Rows of -1, or past a list's end, give empty parts
 * instead of failing.
 */
#include "option_dialogs/encoder_switches.h"

#include <cctype>

#include "common/helpers.h"
#include "engine/settings_values.h"

namespace corvane {
namespace {

// The number of rates; rateRows asks RateOfRow for rows 0 to 13.
constexpr int kRateCount = 14;

// The cast keeps a negative char out of std::isdigit, which is undefined for negative values other
// than EOF.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// One row per bit rate, each the rate followed by `ending`.
std::vector<std::string> rateRows(const std::string& first, const std::string& ending) {
  std::vector<std::string> rows;
  // Only the Ogg lists pass a first row. It shifts every rate down one row, which BuildOggOptions
  // undoes with `- 1`.
  if (!first.empty()) rows.push_back(first);
  for (int row = 0; row < kRateCount; ++row) rows.push_back(std::to_string(RateOfRow(row)) + ending);
  return rows;
}

// The text of a row, or "" when the list has no such row.
std::string rowText(const std::vector<std::string>& rows, int row) {
  // A list with no row chosen (-1) or a row past the end gives "", so a description just leaves
  // that part empty.
  return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row] : std::string();
}

// The first `n` characters of a text, without blanks at either end.
std::string firstChars(const std::string& text, size_t n) { return Trimmed(text.substr(0, n)); }

// The decimal number a text begins with, as written there, in its shortest
// form: "9.5" stays, "10.0" becomes "10". "" when it begins with none.
std::string leadingDecimal(const std::string& text) {
  size_t end = 0;
  while (end < text.size() && isDigit(text[end])) ++end;
  // Trailing zeros of the fraction are dropped, and so is the point when nothing is left. "10.0"
  // gives "10", "9.50" gives "9.5", and "5." gives "5".
  if (end == 0) return std::string();
  std::string number = text.substr(0, end);
  if (end < text.size() && text[end] == '.') {
    size_t fraction = end + 1;
    while (fraction < text.size() && isDigit(text[fraction])) ++fraction;
    std::string digits = text.substr(end + 1, fraction - end - 1);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (!digits.empty()) number += "." + digits;
  }
  return number;
}

}  // namespace

int RateOfRow(int row) { return numericValue(BitRateText(row)); }

std::vector<std::string> LameBitRows() { return rateRows("", " kps MP3 Encoding"); }

std::vector<std::string> LameVbrRows(int end) { return rateRows("", end == 0 ? " kps Min" : " kps Max"); }

std::vector<std::string> LameQualityRows() {
  return {"0 High", "1", "2", "3", "4 Default", "5", "6", "7", "8", "9 Low"};
}

std::vector<std::string> ExtensionRows() {
  return {".mp3 (Standard)", ".wav (Wrapped MP3 / RIFF WAV)"};
}

std::vector<std::string> LameModeRows() {
  return {"CBR (Constant Bit Rate)", "VBR (Variable Bit Rate)", "Classic (command line options)"};
}

std::vector<std::string> LameStereoRows() { return {"Stereo", "Joint Stereo", "Mono"}; }

std::vector<std::string> OggBitRows() { return rateRows("No average rate set", " kps OGG Encoding"); }

std::vector<std::string> OggMaxRows() { return rateRows("No Max limit", " kps Max"); }

std::vector<std::string> OggQualityRows() {
  // Nineteen rows in half steps. The quality row is the index into this list, not the quality
  // value: row 10 is "5 Default".
  return {"10 High", "9.5", "9", "8.5", "8", "7.5", "7", "6.5", "6", "5.5",
          "5 Default", "4.5", "4", "3.5", "3", "2.5", "2", "1.5", "1 Low"};
}

std::vector<std::string> OggModeRows() {
  return {"Set by Quality (default, best)", "Set Bit Rates (set avg, and or max)",
          "Classic (custom command line options)"};
}

std::vector<std::string> OggStereoRows() { return {"Stereo", "Mono"}; }

std::string BuildLameOptions(const LamePanel& p) {
  // Classic mode ignores every other control, so the tick boxes and stereo mode add nothing.
  if (p.mode == 2) return Trimmed(p.classic);
  std::string r;
  if (p.checksum) r += "-p ";
  if (p.highQuality) r += "-h ";
  if (p.fastEnc) r += "-f ";
  static const char* const kModes[] = {"-m s ", "-m j ", "-m m "};
  // The switches come in a fixed order: -p, -h, -f, then -m. A stereo row of -1 adds no -m.
  if (p.stereoMode >= 0 && p.stereoMode <= 2) r += kModes[p.stereoMode];
  if (p.mode == 0) {
    // For example, checksum and High Quality ticked, Joint Stereo, and a bit row whose rate is 128
    // give "-p -h -m j -b 128". With no bit row, only the flag switches remain, each followed by
    // its blank.
    if (p.bitRate >= 0) r += "-b " + std::to_string(RateOfRow(p.bitRate));
  } else if (p.vbrMin >= 0 && p.vbrMin == p.vbrMax) {
    // One rate for both ends: a variable bit rate held at that rate.
    r += "-v -b " + std::to_string(RateOfRow(p.vbrMin));
  } else {
    // A list without a row leaves its switch out.
    std::string parts;
    // Row n of LameQualityRows begins with n, so the row index itself is the -V number.
    if (p.quality >= 0) parts += "-V " + std::to_string(p.quality) + " ";
    if (p.vbrMin >= 0) parts += "-b " + std::to_string(RateOfRow(p.vbrMin)) + " ";
    if (p.vbrMax >= 0) parts += "-B " + std::to_string(RateOfRow(p.vbrMax)) + " ";
    // When no list has a row, parts stays empty and nothing is appended.
    if (!parts.empty()) parts.pop_back();  // no blank after the last switch
    r += parts;
  }
  return r;
}

std::string OggQualityNumber(int row) {
  // Three characters are enough for the widest value, "9.5" or "10 ". For example, "5 Default" is
  // cut to "5 D", which leadingDecimal reduces to "5".
  return leadingDecimal(firstChars(rowText(OggQualityRows(), row), 3));
}

std::string BuildOggOptions(const OggPanel& p) {
  std::string r;
  // Only stereo row 1 (Mono) adds the downmix. Rows 0 and -1 add nothing.
  if (p.stereoMode == 1) r = "--downmix ";
  switch (p.mode) {
    case 0:
      // The quality number comes from the row text, so its point does not depend on the locale.
      if (p.quality >= 0) r += "-q " + OggQualityNumber(p.quality) + " ";
      break;
    case 1:
      // Row 0 of both lists sets no rate; row n is rate n - 1 of the 14.
      if (p.bitRate >= 1) r += "-b " + std::to_string(RateOfRow(p.bitRate - 1)) + " ";
      if (p.maxRate >= 1) r += "-M " + std::to_string(RateOfRow(p.maxRate - 1)) + " ";
      break;
    case 2:
      // Assignment, not append: classic mode also drops a "--downmix " added above.
      r = Trimmed(p.classic);
      break;
    default:
      break;
  }
  return r;
}

std::string LameDescription(const LamePanel& p, const std::string& options) {
  const std::string head = "Encoder is L.A.M.E. MP3, set to: ";
  switch (p.mode) {
    case 0:
      // Eleven characters keep the rate and "kps MP3" of a three-digit rate row. With no bit row,
      // the text reads "set to:  CBR".
      return head + firstChars(rowText(LameBitRows(), p.bitRate), 11) + " CBR";
    case 1:
      // The minimum keeps only its number: "32 kps Min" cut to three characters and trimmed gives
      // "32". The maximum keeps up to eleven characters, so rows "32 kps Min" and "320 kps Max"
      // give "set to: 32/320 kps Max VBR".
      return head + firstChars(rowText(LameVbrRows(0), p.vbrMin), 3) + "/" +
             firstChars(rowText(LameVbrRows(1), p.vbrMax), 11) + " VBR";
    case 2:
      return "Encoder is L.A.M.E. MP3, switch used: " + options;
    default:
      return std::string();
  }
}

std::string OggDescription(const OggPanel& p, const std::string& options) {
  const std::string head = "Encoder is Ogg Vorbis, set to: ";
  const std::string channels = rowText(OggStereoRows(), p.stereoMode);
  switch (p.mode) {
    case 0:
      return head + firstChars(rowText(OggQualityRows(), p.quality), 11) + " " + channels;
    case 1: {
      const std::string average =
          p.bitRate >= 1 ? firstChars(rowText(OggBitRows(), p.bitRate), 3) + " Avg" : "";
      const std::string most =
          p.maxRate >= 1 ? firstChars(rowText(OggMaxRows(), p.maxRate), 3) + " Max" : "";
      return head + average + " " + most + " " + channels;
    }
    case 2:
      return "Encoder is Ogg Vorbis, switch used: " + options;
    default:
      return std::string();
  }
}

std::string CodecDescription(const std::string& formatText) {
  // Without a comma, find gives npos and the whole text is kept.
  return "Encoder is FnGH, set at: " + Trimmed(formatText.substr(0, formatText.find(',')));
}

std::string CodecInputRate(const std::string& formatText) {
  // For "128 kBit/s, 44,100 Hz, Stereo", "/s," is at 8, so reading starts at 12 (after the comma
  // and blank), and six characters give "44,100".
  const size_t unit = formatText.find("/s,");
  // Without "/s," the text is read from its fourth character, as the rows of
  // other codecs would be.
  const size_t from = unit == std::string::npos ? 3 : unit + 4;
  // A start at or past the end would make substr throw or give nothing; both cases return "".
  if (from >= formatText.size()) return std::string();
  return Trimmed(formatText.substr(from, 6));
}

std::string LameVersionSuffix(const std::string& firstLine) {
  // rfind from position 0 only matches at the start, so this tests that the line begins with "LAME
  // ".
  if (firstLine.rfind("LAME ", 0) != 0) return std::string();
  const std::string word = " version ";
  const size_t at = firstLine.find(word);
  if (at == std::string::npos) return std::string();
  size_t end = at + word.size();
  const size_t begin = end;
  while (end < firstLine.size() && (isDigit(firstLine[end]) || firstLine[end] == '.')) ++end;
  std::string version = firstLine.substr(begin, end - begin);
  while (!version.empty() && version.back() == '.') version.pop_back();
  if (version.empty() || !isDigit(version[0])) return std::string();
  // A version glued to other text, such as "3.100b", gives "". The end of the line or a blank is
  // accepted.
  if (end < firstLine.size() && firstLine[end] != ' ') return std::string();
  return " / " + version;
}

}  // namespace corvane
