// The option texts built from the encoder panels, the descriptions of a
// confirmed choice and the LAME version suffix; each built option text is
// also given to the real encoder.
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <filesystem>
#include <locale>

#include "option_dialogs/encoder_switches.h"
#include "platform/console.h"
#include "platform/launcher.h"
#include "support/test_env.h"
#include "support/wav_writer.h"

namespace {

using corvane::LamePanel;
using corvane::OggPanel;

// One LAME panel with the option text its builder must give.
struct LameCase {
  const char* name;
  LamePanel panel;
  std::string options;
};

struct OggCase {
  const char* name;
  OggPanel panel;
  std::string options;
};

// Panels by mode, with fields in the order of the structs.
LamePanel lame(int mode, bool checksum, bool hq, bool fast, int stereo, int bit, int quality,
               int vbrMin, int vbrMax, const std::string& classic = "") {
  // Aggregate initialisation, so the argument order must follow the field order of LamePanel.
  return LamePanel{mode, checksum, hq, fast, stereo, bit, quality, vbrMin, vbrMax, classic};
}

OggPanel ogg(int mode, int stereo, int quality, int bit, int max, const std::string& classic = "") {
  return OggPanel{mode, stereo, quality, bit, max, classic};
}

// Rows: cmbLameBit 4 is 64 and 8 is 128; the VBR lists' 0 is 32 and 13 is
// 320; cmbOggBit and cmbOggVbrBit have "none" at 0, so 9 is 128, 10 is 160
// and 11 is 192; cmbOggQual 0 is "10 High", 1 "9.5", 10 "5 Default".
const std::vector<LameCase>& lameCases() {
  // Built once and shared by the builder, locale and real-encoder tests. Switch order is -p, -h,
  // -f, -m, then the rates. Stereo 0, 1 and 2 give s, j and m. When VBR min equals max, "-v -b"
  // replaces -V and the quality is dropped. Classic mode ignores the boxes and trims its text, so
  // blanks give "".
  static const std::vector<LameCase> cases = {
      {"CBR checksums, high quality, joint stereo, 128", lame(0, true, true, false, 1, 8, 0, 0, 0),
       "-p -h -m j -b 128"},
      {"CBR fast, stereo, 64", lame(0, false, false, true, 0, 4, 0, 0, 0), "-f -m s -b 64"},
      {"VBR quality 4 from 32 to 320", lame(1, false, false, false, 0, 0, 4, 0, 13),
       "-m s -V 4 -b 32 -B 320"},
      {"VBR held at 128, mono", lame(1, false, false, false, 2, 0, 7, 8, 8), "-m m -v -b 128"},
      {"classic, boxes ignored", lame(2, true, true, false, 1, 8, 0, 0, 0, "  -q 2 --abr 96  "),
       "-q 2 --abr 96"},
      {"classic of blanks", lame(2, false, false, false, 0, 0, 0, 0, 0, "   "), ""},
  };
  return cases;
}

const std::vector<OggCase>& oggCases() {
  // Each Ogg switch ends in a space, and --downmix comes first. Quality row r gives 10 − r/2, so
  // row 10 is 5 and row 18 is 1. Mode 1 with "none" rows gives no switches. Classic mode is
  // trimmed and ignores the mono box.
  static const std::vector<OggCase> cases = {
      {"quality 5, stereo", ogg(0, 0, 10, 0, 0), "-q 5 "},
      {"quality 5, mono", ogg(0, 1, 10, 0, 0), "--downmix -q 5 "},
      {"quality 10", ogg(0, 0, 0, 0, 0), "-q 10 "},
      {"quality 9.5", ogg(0, 0, 1, 0, 0), "-q 9.5 "},
      {"quality 1", ogg(0, 0, 18, 0, 0), "-q 1 "},
      {"no rates", ogg(1, 0, 10, 0, 0), ""},
      {"average 128, at most 192, mono", ogg(1, 1, 10, 9, 11), "--downmix -b 128 -M 192 "},
      {"at most 160", ogg(1, 0, 10, 0, 10), "-M 160 "},
      {"classic with mono", ogg(2, 1, 10, 9, 11, " -q 3 --resample 44100 "),
       "-q 3 --resample 44100"},
  };
  return cases;
}

// Shared, so the locale test checks exactly the same cases as the plain run.
void expectBuilders() {
  for (const LameCase& c : lameCases())
    EXPECT_EQ(corvane::BuildLameOptions(c.panel), c.options) << c.name;
  for (const OggCase& c : oggCases())
    EXPECT_EQ(corvane::BuildOggOptions(c.panel), c.options) << c.name;
}

TEST(EncoderSwitches, BuildersGiveTheSwitchesInTheirOrder) { expectBuilders(); }

// A locale whose decimal separator is a comma, for the C++ streams and Qt.
struct CommaDecimals : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(EncoderSwitches, BuildersIgnoreTheLocale) {
  // The global locale takes ownership of the facet. The previous global is returned and restored
  // at the end.
  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
  const QLocale qtBefore;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Copied because the pointer setlocale returns may be overwritten by the next call.
  const std::string cBefore = std::setlocale(LC_NUMERIC, nullptr);
  // The C library's own comma locale, where this machine has one.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) break;
  // Under a comma locale, numbers must still use a dot, as "9.5" below shows.
  expectBuilders();
  EXPECT_EQ(corvane::OggQualityNumber(1), "9.5");
  // EXPECT failures do not return, so all three locales are always restored, in reverse order.
  std::setlocale(LC_NUMERIC, cBefore.c_str());
  QLocale::setDefault(qtBefore);
  std::locale::global(before);
}

// A row of -1 means nothing is selected, and that switch is left out. A missing VBR minimum drops
// -b but keeps -B. With every VBR row missing, "-m s " keeps its trailing space. Mode -1 still
// gives --downmix.
TEST(EncoderSwitches, MissingRowsLeaveTheirSwitchesOut) {
  EXPECT_EQ(corvane::BuildLameOptions(lame(0, false, false, false, -1, -1, 0, 0, 0)), "");
  EXPECT_EQ(corvane::BuildLameOptions(lame(1, false, false, false, 0, 0, 4, -1, 13)),
            "-m s -V 4 -B 320");
  EXPECT_EQ(corvane::BuildLameOptions(lame(1, false, false, false, 0, 0, -1, -1, -1)), "-m s ");
  EXPECT_EQ(corvane::BuildOggOptions(ogg(0, 0, -1, 0, 0)), "");
  EXPECT_EQ(corvane::BuildOggOptions(ogg(-1, 1, 10, 9, 11)), "--downmix ");
}

class EncoderSwitchesRun : public testsupport::TempEnv {};

// Every option text the builders make works with the encoder it is for.
TEST_F(EncoderSwitchesRun, RealEncodersTakeEveryBuiltText) {
  const std::string wave = testsupport::writeToneWav(root() + "one second.wav", 1.0);
  int n = 0;
  // Runs one encoder on the tone with the built switches. n gives every case its own output file.
  auto encode = [&](const std::string& program, const std::string& options, bool ogg,
                    const char* name) {
    const std::string out = root() + "out" + std::to_string(++n) + (ogg ? ".ogg" : ".mp3");
    // Empty options give no arguments. oggenc takes its output after -o, while lame takes it as
    // the second positional argument.
    std::vector<std::string> args = platform::splitArguments(options);
    args.push_back(wave);
    if (ogg) args.push_back("-o");
    args.push_back(out);
    const platform::ConsoleResult r = platform::runAndCapture(program, args, {{{"LC_ALL", "C"}}, {}});
    EXPECT_TRUE(r.succeeded()) << name << ": " << r.output;
    // file_size throws on a missing file, so existence is checked first.
    EXPECT_GT(std::filesystem::exists(out) ? std::filesystem::file_size(out) : 0u, 0u) << name;
  };
  for (const LameCase& c : lameCases())
    encode("lame", corvane::BuildLameOptions(c.panel), false, c.name);
  for (const OggCase& c : oggCases())
    encode("oggenc", corvane::BuildOggOptions(c.panel), true, c.name);
}

// 19 rows going down from 10 to 1 in steps of 0.5. Rows outside 0–18 give "".
TEST(EncoderSwitches, OggQualityIsTheNumberItsRowBeginsWith) {
  const std::vector<std::string> numbers = {"10", "9.5", "9", "8.5", "8", "7.5", "7",
                                            "6.5", "6", "5.5", "5", "4.5", "4", "3.5",
                                            "3", "2.5", "2", "1.5", "1"};
  for (int row = 0; row < 19; ++row) EXPECT_EQ(corvane::OggQualityNumber(row), numbers[row]);
  EXPECT_EQ(corvane::OggQualityNumber(19), "");
  EXPECT_EQ(corvane::OggQualityNumber(-1), "");
}

// In classic mode the second argument is the text shown. The other modes ignore it ("x") and
// describe the panel: CBR bit row 8 is 128, and VBR is shown as min/max. An Ogg panel with no
// average leaves a double space. CodecDescription keeps the text before the first comma, and the
// input rate keeps its own thousands comma.
TEST(EncoderSwitches, DescriptionsOfEachMode) {
  struct Case {
    std::string description;
    std::string expected;
  };
  const Case cases[] = {
      {corvane::LameDescription(lame(0, false, false, false, 0, 8, 0, 0, 0), "x"),
       "Encoder is L.A.M.E. MP3, set to: 128 kps MP3 CBR"},
      {corvane::LameDescription(lame(0, false, false, false, 0, 0, 0, 0, 0), "x"),
       "Encoder is L.A.M.E. MP3, set to: 32 kps MP3 CBR"},
      {corvane::LameDescription(lame(1, false, false, false, 0, 0, 4, 0, 13), "x"),
       "Encoder is L.A.M.E. MP3, set to: 32/320 kps Max VBR"},
      {corvane::LameDescription(lame(2, false, false, false, 0, 0, 4, 0, 13, " -h "), "-h"),
       "Encoder is L.A.M.E. MP3, switch used: -h"},
      {corvane::LameDescription(lame(-1, false, false, false, 0, 0, 4, 0, 13), "x"), ""},
      {corvane::OggDescription(ogg(0, 0, 10, 0, 0), "x"),
       "Encoder is Ogg Vorbis, set to: 5 Default Stereo"},
      {corvane::OggDescription(ogg(1, 1, 10, 9, 11), "x"),
       "Encoder is Ogg Vorbis, set to: 128 Avg 192 Max Mono"},
      {corvane::OggDescription(ogg(1, 0, 10, 0, 10), "x"),
       "Encoder is Ogg Vorbis, set to:  160 Max Stereo"},
      {corvane::OggDescription(ogg(2, 0, 10, 0, 10), "-q 3"),
       "Encoder is Ogg Vorbis, switch used: -q 3"},
      {corvane::CodecDescription("128 kBit/s, 44,100 Hz, Stereo"),
       "Encoder is FnGH, set at: 128 kBit/s"},
      {corvane::CodecDescription(" no comma "), "Encoder is FnGH, set at: no comma"},
      {corvane::CodecInputRate("128 kBit/s, 44,100 Hz, Stereo"), "44,100"},
      {corvane::CodecInputRate("32 kBit/s, 22,050 Hz, Mono"), "22,050"},
      {corvane::CodecInputRate("8 kBit/s, 8,000 Hz, Mono"), "8,000"},
      {corvane::CodecInputRate("x/s,"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.description, c.expected);
}

// The suffix is " / " plus the word after "version". Trailing words such as "MMX" or "beta 1" are
// dropped, but a version with letters attached or no version at all gives "".
TEST(EncoderSwitches, LameVersionFromItsFirstLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"LAME 64bits version 3.100 (http://lame.sf.net)", " / 3.100"},
      {"LAME 32bits version 3.99.5 (http://lame.sf.net)", " / 3.99.5"},
      {"LAME version 3.93 MMX  (http://www.mp3dev.org/)", " / 3.93"},
      {"LAME 64bits version 3.101 beta 1", " / 3.101"},
      {"lame: unrecognized option --version", ""},
      {"LAME 64bits version (http://lame.sf.net)", ""},
      {"LAME 64bits version 3.100x", ""},
      {"Usage: lame [options] <infile>", ""},
      {"", ""},
  };
  for (const auto& [line, suffix] : cases) EXPECT_EQ(corvane::LameVersionSuffix(line), suffix) << line;
}

// LameVbrRows(0) labels its rows Min and LameVbrRows(1) labels them Max. Ogg row 9 is 128 in both
// lists because of their leading "none"/"No Max limit" row.
TEST(EncoderSwitches, RowsOfTheRateLists) {
  EXPECT_EQ(corvane::LameBitRows().front(), "32 kps MP3 Encoding");
  EXPECT_EQ(corvane::LameBitRows().back(), "320 kps MP3 Encoding");
  EXPECT_EQ(corvane::LameVbrRows(0)[4], "64 kps Min");
  EXPECT_EQ(corvane::LameVbrRows(1)[9], "160 kps Max");
  EXPECT_EQ(corvane::OggBitRows().size(), 15u);
  EXPECT_EQ(corvane::OggBitRows()[9], "128 kps OGG Encoding");
  EXPECT_EQ(corvane::OggMaxRows()[0], "No Max limit");
  EXPECT_EQ(corvane::OggMaxRows()[9], "128 kps Max");
}

}  // namespace
