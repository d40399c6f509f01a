/*
 * Exercises AcmControl against its two drivers: the MP3 codec at index 1 and the PCM converter at
 * index 2. One group of tests reads the driver, tag and format lists the way the settings dialog
 * and the decoder search them. The other group runs real conversions: resampling and mixing, MP3
 * encoding to a bare stream or inside a WAV, decoding, refusals, Stop, a second Convert while one
 * runs, and read and write failures. Prepare repeats the engine's chain of setup calls, Converted
 * pumps events and records the control's signals, and ReadWave parses the output's chunks. The
 * real `lame` program makes the MP3 inputs and decodes the outputs for checking.
 */
#include "platform/acm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>

#include <cmath>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "support/event_loop.h"
#include "support/file_size_limit.h"
#include "support/test_env.h"
#include "support/wav_writer.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::filesIn;
using testsupport::readFile;
using testsupport::TempEnv;
using testsupport::writeFile;
using testsupport::writeWav;

namespace {

// Driver and tag indices count from 1; the decode tag is the encode tag minus one.
constexpr int kMp3Driver = 1;
constexpr int kPcmDriver = 2;
constexpr int kDecodeTag = 1;
constexpr int kEncodeTag = 2;

// A sine of `hz` at half of full scale, the same on every channel.
std::vector<int16_t> Tone(int64_t frames, int channels, int rate, double hz = 1000) {
  // Samples are interleaved, frames × channels of them. 16384 is half of the 16-bit range.
  std::vector<int16_t> s;
  s.reserve(size_t(frames * channels));
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s.push_back(int16_t(16384 * std::sin(2 * M_PI * hz * double(i) / rate)));
  return s;
}

// What a WAV file's header says, read chunk by chunk.
struct WaveInfo {
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0, bytesPerSecond = 0;
  // -1 means no fact chunk was found; an empty `data` means no data chunk was found.
  int64_t factFrames = -1;
  std::string data;
};

uint32_t Le(const std::string& s, size_t at, int n) {
  uint32_t v = 0;
  // Little-endian: the highest byte is taken first and shifted down. For example, bytes 44 AC 00
  // 00 give 0xAC44, which is 44100.
  for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(s[at + i]);
  return v;
}

WaveInfo ReadWave(const std::string& path) {
  std::string b = readFile(path);
  WaveInfo w;
  // Anything that is not RIFF/WAVE returns the zeroed defaults, so Frames then reports 0.
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  // Walks chunk by chunk while a whole 8-byte chunk header still fits, and skips chunks it does
  // not know.
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id = b.substr(at, 4);
    uint32_t size = Le(b, at + 4, 4);
    size_t body = at + 8;
    if (id == "fmt ") {
      w.tag = uint16_t(Le(b, body, 2));
      w.channels = uint16_t(Le(b, body + 2, 2));
      w.rate = Le(b, body + 4, 4);
      w.bytesPerSecond = Le(b, body + 8, 4);
      // The bit depth sits at offset 14 of the fmt body, after the tag, channels, rate, byte rate
      // and block align fields.
      w.bits = uint16_t(Le(b, body + 14, 2));
    } else if (id == "fact") {
      w.factFrames = Le(b, body, 4);
    } else if (id == "data") {
      // substr stops at the end of the file, so a data size larger than the file yields only the
      // bytes that are really there.
      w.data = b.substr(body, size);
    }
    // An odd chunk size is followed by one pad byte. For example, size 5 moves the walk to body +
    // 6.
    at = body + size + (size & 1);
  }
  return w;
}

// Returns 0 when channels or bits is zero, which avoids a division by zero. For example, 176400
// bytes of 16-bit stereo give 44100 frames.
int64_t Frames(const WaveInfo& w) { return w.channels && w.bits ? int64_t(w.data.size()) / (w.channels * w.bits / 8) : 0; }

// Reads 16-bit data only. `i` indexes interleaved samples, not frames, so callers pass frame ×
// channels to get the first channel.
int16_t Sample(const WaveInfo& w, int64_t i) { return int16_t(Le(w.data, size_t(2 * i), 2)); }

// Runs the real `lame` and tells whether it succeeded.
bool Lame(const QStringList& args) {
  QProcess p;
  p.start("lame", QStringList{"--quiet"} + args);
  // Returns false on a 60 s timeout, a crash or a non-zero exit code.
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An MP3 file made by `lame` from a tone.
void MakeMp3(const std::string& path, int64_t frames, int channels, int rate) {
  // The temporary WAV sits beside the target and is removed once lame has run. A failed ASSERT
  // returns only from this helper.
  std::string wav = path + ".src.wav";
  writeWav(wav, Tone(frames, channels, rate), uint16_t(channels), uint32_t(rate));
  ASSERT_TRUE(Lame({"-b", "128", QString::fromStdString(wav), QString::fromStdString(path)}));
  fs::remove(wav);
}

// The index of the current list's format with this text, 0 when none has it.
int FormatIndex(AcmControl& acm, const std::string& text) {
  // Searches the list of the tag set last, counting from 1. A result of 0 is meant to be refused
  // by SetFormat, as the "no such format" case expects with 706.
  for (int f = 1; f <= acm.GetFormatsCount(); ++f)
    if (acm.GetFormat(f) == text) return f;
  return 0;
}

// Sets up a conversion the way the engine does: each step only while the one
// before returned 0; the first code that is not 0.
int16_t Prepare(AcmControl& acm, const std::string& in, const std::string& out, int driver, int tag,
                const std::string& format) {
  // FormatIndex runs only after SetFormatTags has succeeded, so it searches that tag's list.
  for (auto step : std::vector<std::function<int16_t()>>{
           [&] { return acm.SetInputFile(in); }, [&] { return acm.SetOutputFile(out); },
           [&] { return acm.SelectACMDriver(driver); }, [&] { return acm.SetFormatTags(tag); },
           [&] { return acm.SetFormat(FormatIndex(acm, format)); }})
    if (int16_t r = step(); r != 0) return r;
  return 0;
}

// What a conversion raised, in order: "end", "error CODE"; its percents; and
// whether a percent came after the end.
struct ConvertLog {
  // Stays -1 when Convert was never reached.
  int16_t result = -1;
  std::vector<std::string> events;
  std::vector<int32_t> percents;
  bool progressAfterEnd = false;
  // Records InConvert as it is seen from inside the EndOfConversion handler.
  bool inConvertAfterEnd = false;
};

// Converts and waits as the engine does, polling InConvert while messages
// run; `stopAt` calls Stop once that percent was reported. Then lets events
// run `settleMs` longer, so that a late or second event would be seen.
ConvertLog Converted(AcmControl& acm, int stopAt = -1, int settleMs = 100) {
  ConvertLog log;
  QObject context;
  // Because the lambdas capture `log` by reference, the context drops them when this function
  // returns; a later signal would otherwise write into a dead object.
  QObject::connect(&acm, &AcmControl::ConvertPosition, &context, [&](int32_t p) {
    log.percents.push_back(p);
    // A percent that comes after any event, an error or the end, counts as late.
    if (!log.events.empty()) log.progressAfterEnd = true;
  });
  QObject::connect(&acm, &AcmControl::ErrorInConvert, &context,
                   [&](int16_t type) { log.events.push_back("error " + std::to_string(type)); });
  QObject::connect(&acm, &AcmControl::EndOfConversion, &context, [&] {
    log.events.push_back("end");
    log.inConvertAfterEnd = acm.InConvert();
  });
  // Convert returns a code right away while the work goes on. Refusals such as 701 or 707 come
  // back here without any event.
  log.result = acm.Convert();
  QElapsedTimer clock;
  clock.start();
  // The wait is capped at 120 s, so a conversion that never ends cannot hang the test.
  while (acm.InConvert() && clock.elapsed() < 120000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The InConvert check keeps Stop from being called after the end has already come.
    if (stopAt >= 0 && !log.percents.empty() && log.percents.back() >= stopAt && acm.InConvert()) {
      acm.Stop();
      EXPECT_FALSE(acm.InConvert());
    }
  }
  // Waits a little longer so that a duplicate end or a late percent would still be recorded.
  testsupport::spinFor(settleMs);
  return log;
}

// The leading number of a text: blanks skipped, digits and points up to the
// first other character ("44,100" reads 44).
double LeadingNumber(std::string s) {
  // Parsing stops at the comma, so "44,100" gives 44, "8,000" gives 8 and an empty text gives 0.
  s.erase(0, s.find_first_not_of(' '));
  size_t n = 0;
  while (n < s.size() && (std::isdigit(uint8_t(s[n])) || s[n] == '.')) ++n;
  return n ? std::stod(s.substr(0, n)) : 0;
}

// The text before "hz" in any letter case, trimmed.
std::string RateBeforeHz(const std::string& s) {
  // The search runs on a lowercased copy, so "Hz" and "HZ" both match. When "hz" is missing, the
  // whole text is kept. For example, "44,100 Hz J-Stereo" gives "44,100".
  std::string lower = QString::fromStdString(s).toLower().toStdString();
  return QString::fromStdString(s.substr(0, lower.find("hz"))).trimmed().toStdString();
}

bool Holds(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class AcmTest : public TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    // Every test writes only into this folder, so filesIn(folder()) can show whether temporary or
    // partial files were left behind.
    fs::create_directories(folder());
  }
  std::string folder() const { return root() + "out"; }
  std::string path(const std::string& name) const { return folder() + "/" + name; }
  // Loops reuse this one control across their cases, so each case sets every step again through
  // Prepare.
  AcmControl acm;
};

}  // namespace

TEST_F(AcmTest, DriversAreTheMp3CodecAndThePcmConverter) {
  // Indices outside 1..2, such as 0 and 3, give an empty name.
  ASSERT_EQ(acm.GetNumACMs(), 2);
  // The settings' default codec index is 1; the encoder dialog looks for "Fraunhofer".
  EXPECT_TRUE(Holds(acm.GetNameACM(kMp3Driver), "Fraunhofer"));
  EXPECT_TRUE(Holds(acm.GetNameACM(kMp3Driver), "LAME"));
  // 23 is the length of "Microsoft PCM Converter", the same prefix the converter search compares
  // below.
  EXPECT_EQ(acm.GetNameACM(kPcmDriver).substr(0, 23), "Microsoft PCM Converter");
  EXPECT_EQ(acm.GetNameACM(0), "");
  EXPECT_EQ(acm.GetNameACM(3), "");
}

TEST_F(AcmTest, FormatTagsAsTheEncoderSettingsAndTheDecoderFindThem) {
  ASSERT_EQ(acm.SelectACMDriver(kMp3Driver), 0);
  ASSERT_EQ(acm.GetFormatTagsCount(), 2);
  // The first tag naming "MPEG" is the encode tag (2, the settings' default);
  // the tag before it decodes.
  EXPECT_EQ(acm.GetFormatTags(1), "PCM");
  EXPECT_EQ(acm.GetFormatTags(2), "MPEG Layer-3");
  EXPECT_EQ(acm.GetFormatTags(3), "");
  // Without a tag the list holds every format of the driver.
  int all = acm.GetFormatsCount();
  acm.SetFormatTags(1);
  int decode = acm.GetFormatsCount();
  acm.SetFormatTags(2);
  EXPECT_EQ(all, decode + acm.GetFormatsCount());

  ASSERT_EQ(acm.SelectACMDriver(kPcmDriver), 0);
  ASSERT_EQ(acm.GetFormatTagsCount(), 1);
  EXPECT_EQ(acm.GetFormatTags(1), "PCM");
}

TEST_F(AcmTest, EncodeFormatsReadAsTheSettingsDialogReadsThem) {
  // Format texts keep the thousands comma whatever the locale.
  const QLocale saved;
  // The control is built while German is the default locale, where the thousands separator is a
  // point, and the default is restored right after.
  QLocale::setDefault(QLocale(QLocale::German));
  AcmControl german;
  QLocale::setDefault(saved);
  german.SelectACMDriver(kMp3Driver);
  german.SetFormatTags(kEncodeTag);
  // For example, "128 kBit/s, 44,100 Hz, Stereo" matches.
  const std::regex shape(R"(\d+ kBit/s, \d{1,2},\d{3} Hz, (Stereo|Mono))");
  for (int f = 1; f <= german.GetFormatsCount(); ++f) EXPECT_TRUE(std::regex_match(german.GetFormat(f), shape)) << german.GetFormat(f);
  // The full-rate edition: the first format does not name 56.
  EXPECT_FALSE(Holds(german.GetFormat(1), "56"));
  // The first row holding "44" is preselected; it must be a CD-rate format.
  int first44 = 1;
  while (first44 < german.GetFormatsCount() && !Holds(german.GetFormat(first44), "44")) ++first44;
  EXPECT_TRUE(Holds(german.GetFormat(first44), "44,100 Hz, Stereo"));
  // Format 4, forced by a stale low-rate setting, still takes CD input.
  EXPECT_TRUE(Holds(german.GetFormat(4), "44,100 Hz"));
  // Indices 0 and count + 1 are out of range and give a text holding "Error".
  EXPECT_TRUE(Holds(german.GetFormat(0), "Error"));
  EXPECT_TRUE(Holds(german.GetFormat(german.GetFormatsCount() + 1), "Error"));

  // The input rate follows "/s," and a blank; the description ends at the first comma.
  struct Case {
    std::string text, inputRate, description;
  };
  for (const Case& c : {Case{"128 kBit/s, 44,100 Hz, Stereo", "44,100", "128 kBit/s"},
                        Case{"56 kBit/s, 22,050 Hz, Stereo", "22,050", "56 kBit/s"},
                        Case{"32 kBit/s, 8,000 Hz, Mono", "8,000", "32 kBit/s"}}) {
    ASSERT_GT(FormatIndex(german, c.text), 0) << c.text;
    // For the first case, p is 8 and p + 4 is 12, which skips "/s, ". The six characters are
    // "44,100"; for "8,000 Hz" they are "8,000 ", which trims to "8,000".
    size_t p = c.text.find("/s,");  // counted from 0: the six characters from position p + 4 counted from 1
    EXPECT_EQ(QString::fromStdString(c.text.substr(p + 4, 6)).trimmed().toStdString(), c.inputRate);
    EXPECT_EQ(c.text.substr(0, c.text.find(',')), c.description);
  }
}

TEST_F(AcmTest, EveryMp3RateAndModeFindsItsDecodeFormat) {
  struct Case {
    std::string header, format;  // the MP3 reader's "rate mode" text, the format found
  };
  // "J-Stereo" holds "Stereo", so it looks for the stereo format.
  for (const Case& c : {Case{"44,100 Hz J-Stereo", "44,100 Hz, 16 Bit, Stereo"},
                        Case{"48,000 Hz Stereo", "48,000 Hz, 16 Bit, Stereo"},
                        Case{"32,000 Hz Mono", "32,000 Hz, 16 Bit, Mono"},
                        Case{"24,000 Hz Stereo", "24,000 Hz, 16 Bit, Stereo"},
                        Case{"22,050 Hz Mono", "22,050 Hz, 16 Bit, Mono"},
                        Case{"16,000 Hz J-Stereo", "16,000 Hz, 16 Bit, Stereo"},
                        Case{"12,000 Hz Mono", "12,000 Hz, 16 Bit, Mono"},
                        Case{"11,025 Hz Stereo", "11,025 Hz, 16 Bit, Stereo"},
                        Case{"8,000 Hz Mono", "8,000 Hz, 16 Bit, Mono"}}) {
    // The decoder's search: the decode tag (the encode tag's index - 1), the
    // first format with the same leading number before "hz" and the channels.
    std::string ch = Holds(c.header, "Stereo") ? "16 Bit, Stereo" : "16 Bit, Mono";
    acm.SelectACMDriver(kMp3Driver);
    acm.SetFormatTags(kEncodeTag - 1);
    std::string found;
    for (int f = 1; f <= acm.GetFormatsCount() && found.empty(); ++f) {
      std::string d = acm.GetFormat(f);
      // Only the part before the comma is compared. For example, "44,100 Hz, 16 Bit, Stereo" and
      // "44,100 Hz J-Stereo" both give 44, and the first format with that number and the right
      // channel text wins.
      if (LeadingNumber(RateBeforeHz(d)) == LeadingNumber(RateBeforeHz(c.header)) && Holds(d, ch)) found = d;
    }
    EXPECT_EQ(found, c.format) << c.header;
  }
}

TEST_F(AcmTest, ThePcmConverterSearchFindsTheDownsampleFormat) {
  std::string found;
  for (int d = 1; d <= acm.GetNumACMs() && found.empty(); ++d) {
    if (acm.GetNameACM(d).substr(0, 23) != "Microsoft PCM Converter") continue;
    acm.SelectACMDriver(d);
    for (int t = 1; t <= acm.GetFormatTagsCount() && found.empty(); ++t) {
      if (!Holds(acm.GetFormatTags(t), "PCM")) continue;
      acm.SetFormatTags(t);
      for (int f = 1; f <= acm.GetFormatsCount() && found.empty(); ++f) {
        std::string s = acm.GetFormat(f);
        // "22" and "050" are tested separately rather than as "22,050".
        if (Holds(s, "16 Bit") && Holds(s, "Stereo") && Holds(s, "22") && Holds(s, "050")) found = s;
      }
    }
  }
  EXPECT_EQ(found, "22,050 Hz, 16 Bit, Stereo");
}

TEST(AcmTexts, NumbersAreGroupedByThousands) {
  struct Case {
    int64_t n;
    std::string text;
  };
  // A comma is placed between every three digits counted from the right; numbers under 1000 have
  // none.
  for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{8000, "8,000"}, Case{44100, "44,100"},
                        Case{1234567, "1,234,567"}})
    EXPECT_EQ(GroupedNumber(c.n), c.text);
}

TEST_F(AcmTest, PcmConverterChangesRateBitsAndChannels) {
  struct Case {
    int inChannels, inRate;
    std::string format;
    int outChannels, outRate, outBits;
  };
  for (const Case& c : {Case{2, 44100, "22,050 Hz, 16 Bit, Stereo", 2, 22050, 16},
                        Case{1, 22050, "44,100 Hz, 16 Bit, Stereo", 2, 44100, 16},
                        Case{2, 44100, "44,100 Hz, 8 Bit, Mono", 1, 44100, 8}}) {
    SCOPED_TRACE(c.format);
    std::string in = path("in.wav"), out = in + "tmp";
    // inRate frames make one second, so the output should hold about outRate frames, within 2.
    writeWav(in, Tone(c.inRate, c.inChannels, c.inRate), uint16_t(c.inChannels), uint32_t(c.inRate));
    // The output name does not end in .wav, and ReadWave still expects a WAV header in it.
    ASSERT_EQ(Prepare(acm, in, out, kPcmDriver, 1, c.format), 0);
    ConvertLog log = Converted(acm);
    ASSERT_EQ(log.result, 0);
    EXPECT_EQ(log.events, std::vector<std::string>{"end"});
    WaveInfo w = ReadWave(out);
    EXPECT_EQ(w.tag, 1);
    EXPECT_EQ(w.channels, c.outChannels);
    EXPECT_EQ(w.rate, uint32_t(c.outRate));
    EXPECT_EQ(w.bits, c.outBits);
    EXPECT_NEAR(double(Frames(w)), c.outRate, 2);  // one second
    if (c.outBits == 16) {
      // The tone keeps its level through the resampler.
      int peak = 0;
      // The first and last 1000 frames are skipped so the resampler's edges do not count, and only
      // the first channel of each frame is read.
      for (int64_t i = 1000; i < Frames(w) - 1000; ++i) peak = std::max(peak, std::abs(int(Sample(w, i * w.channels))));
      EXPECT_NEAR(peak, 16384, 300);
    }
  }
}

TEST_F(AcmTest, StereoIsMixedToMonoByTheMeanOfItsChannels) {
  std::string in = path("in.wav"), out = path("out.wav");
  std::vector<int16_t> lr;
  // Every left sample is 1000 and every right sample is 3000, so their mean is 2000.
  for (int i = 0; i < 1000; ++i) lr.insert(lr.end(), {1000, 3000});
  writeWav(in, lr);
  ASSERT_EQ(Prepare(acm, in, out, kPcmDriver, 1, "44,100 Hz, 16 Bit, Mono"), 0);
  ASSERT_EQ(Converted(acm).result, 0);
  WaveInfo w = ReadWave(out);
  ASSERT_EQ(Frames(w), 1000);
  EXPECT_EQ(Sample(w, 0), 2000);
  EXPECT_EQ(Sample(w, 999), 2000);
}

TEST_F(AcmTest, EncodesAWavFileToAPlainMp3File) {
  struct Case {
    int channels, rate;
    std::string format;
  };
  // The second case mixes stereo input to a mono format; the third turns mono 22,050 Hz input into
  // a stereo format.
  for (const Case& c : {Case{2, 44100, "128 kBit/s, 44,100 Hz, Stereo"}, Case{2, 44100, "64 kBit/s, 44,100 Hz, Mono"},
                        Case{1, 22050, "56 kBit/s, 22,050 Hz, Stereo"}}) {
    SCOPED_TRACE(c.format);
    std::string in = path("in.wav"), out = path("in.mp3"), back = path("back.wav");
    const int64_t frames = 2 * c.rate;
    writeWav(in, Tone(frames, c.channels, c.rate), uint16_t(c.channels), uint32_t(c.rate));
    ASSERT_EQ(Prepare(acm, in, out, kMp3Driver, kEncodeTag, c.format), 0);
    ConvertLog log = Converted(acm);
    ASSERT_EQ(log.result, 0);
    EXPECT_EQ(log.events, std::vector<std::string>{"end"});
    EXPECT_FALSE(log.inConvertAfterEnd);
    EXPECT_FALSE(log.progressAfterEnd);
    ASSERT_FALSE(log.percents.empty());
    EXPECT_TRUE(std::is_sorted(log.percents.begin(), log.percents.end()));
    // Sorted with no equal neighbours means the percents strictly rise.
    EXPECT_EQ(std::adjacent_find(log.percents.begin(), log.percents.end()), log.percents.end());
    EXPECT_EQ(log.percents.back(), 100);

    std::string mp3 = readFile(out);
    ASSERT_GT(mp3.size(), 2u);
    // 0xFF is the first byte of an MPEG frame's sync word, so no WAV header comes first.
    EXPECT_EQ(uint8_t(mp3[0]), 0xFF);  // a frame, not a RIFF header
    ASSERT_TRUE(Lame({"--decode", QString::fromStdString(out), QString::fromStdString(back)}));
    WaveInfo w = ReadWave(back);
    EXPECT_EQ(w.rate, uint32_t(c.rate));
    EXPECT_EQ(w.channels, Holds(c.format, "Mono") ? 1 : 2);
    // A Layer III frame holds 1152 samples, so the decoded length may differ by up to one frame.
    EXPECT_NEAR(double(Frames(w)), double(frames), 1152);
    // Exactly these three files must be left, so no temporary file stays behind.
    EXPECT_EQ(filesIn(folder()), (std::vector<std::string>{"back.wav", "in.mp3", "in.wav"}));
    fs::remove(back);
  }
}

TEST_F(AcmTest, EncodesIntoAWaveFileWhenTheOutputIsNamedWav) {
  // An upper-case .WAV still selects the WAV wrapper.
  std::string in = path("in.wav"), out = path("song.WAV"), mp3 = path("data.mp3"), back = path("back.wav");
  writeWav(in, Tone(88200, 2, 44100));
  ASSERT_EQ(Prepare(acm, in, out, kMp3Driver, kEncodeTag, "128 kBit/s, 44,100 Hz, Stereo"), 0);
  ASSERT_EQ(Converted(acm).result, 0);
  WaveInfo w = ReadWave(out);
  // 0x55 is the MPEG Layer-3 tag in a WAV header.
  EXPECT_EQ(w.tag, 0x55);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rate, 44100u);
  // 128 kbit/s divided by 8 gives 16000 bytes per second.
  EXPECT_EQ(w.bytesPerSecond, 16000u);
  // The fact chunk holds the input's 88200 frames, two seconds at 44100 Hz.
  EXPECT_EQ(w.factFrames, 88200);
  ASSERT_GT(w.data.size(), 2u);
  EXPECT_EQ(uint8_t(w.data[0]), 0xFF);
  // The data chunk is an MP3 stream of the right length.
  writeFile(mp3, w.data);
  ASSERT_TRUE(Lame({"--decode", QString::fromStdString(mp3), QString::fromStdString(back)}));
  EXPECT_NEAR(double(Frames(ReadWave(back))), 88200.0, 2 * 1152);
}

TEST_F(AcmTest, DecodesAnMp3FileToAWavFile) {
  struct Case {
    std::string format;
    int channels;
  };
  std::string in = path("song.mp3"), out = path("song.wav");
  // One second of stereo is made once, and each case overwrites song.wav.
  MakeMp3(in, 44100, 2, 44100);
  for (const Case& c : {Case{"44,100 Hz, 16 Bit, Stereo", 2}, Case{"44,100 Hz, 16 Bit, Mono", 1}}) {
    SCOPED_TRACE(c.format);
    ASSERT_EQ(Prepare(acm, in, out, kMp3Driver, kDecodeTag, c.format), 0);
    ConvertLog log = Converted(acm);
    ASSERT_EQ(log.result, 0);
    EXPECT_EQ(log.events, std::vector<std::string>{"end"});
    WaveInfo w = ReadWave(out);
    EXPECT_EQ(w.tag, 1);
    EXPECT_EQ(w.channels, c.channels);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.bits, 16);
    EXPECT_NEAR(double(Frames(w)), 44100.0, 1152);
  }
}

TEST_F(AcmTest, StepsRefuseWhatCannotBeConverted) {
  std::string wav = path("in.wav"), mp3 = path("in.mp3"), out = path("out.x");
  writeWav(wav, Tone(4410, 2, 44100));
  MakeMp3(mp3, 4410, 2, 44100);
  writeFile(path("text.mp3"), "not a sound file at all");
  struct Case {
    std::string in, out;
    int driver, tag;
    std::string format;
    int16_t code;
  };
  // Each case shows the code for one refused step; the trailing comments name what differs.
  for (const Case& c : {
           Case{wav, out, kMp3Driver, kEncodeTag, "128 kBit/s, 22,050 Hz, Stereo", 705},  // rate differs
           Case{wav, out, kMp3Driver, kDecodeTag, "44,100 Hz, 16 Bit, Stereo", 705},      // WAV is not MP3
           Case{mp3, out, kMp3Driver, kDecodeTag, "22,050 Hz, 16 Bit, Stereo", 705},      // rate differs
           Case{mp3, out, kPcmDriver, 1, "22,050 Hz, 16 Bit, Stereo", 705},               // MP3 is not PCM
           Case{path("text.mp3"), out, kMp3Driver, kDecodeTag, "44,100 Hz, 16 Bit, Stereo", 705},
           Case{path("missing.wav"), out, kMp3Driver, kEncodeTag, "128 kBit/s, 44,100 Hz, Stereo", 701},
           Case{wav, path("no/such/folder.mp3"), kMp3Driver, kEncodeTag, "128 kBit/s, 44,100 Hz, Stereo", 702},
           Case{wav, folder(), kMp3Driver, kEncodeTag, "128 kBit/s, 44,100 Hz, Stereo", 702},
           Case{wav, out, 3, kEncodeTag, "128 kBit/s, 44,100 Hz, Stereo", 703},
           Case{wav, out, kMp3Driver, 3, "128 kBit/s, 44,100 Hz, Stereo", 704},
           Case{wav, out, kPcmDriver, 1, "no such format", 706}}) {
    SCOPED_TRACE(c.format + " " + c.in + " " + c.out);
    EXPECT_EQ(Prepare(acm, c.in, c.out, c.driver, c.tag, c.format), c.code);
    // A refused step leaves nothing to convert.
    EXPECT_EQ(acm.Convert(), 708);
    EXPECT_FALSE(acm.InConvert());
  }
  // No case created the output file.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(AcmTest, StopMidwayLeavesNoOutputAndEndsOnce) {
  std::string in = path("long.wav"), out = path("long.mp3");
  writeWav(in, Tone(60 * 44100, 2, 44100));
  ASSERT_EQ(Prepare(acm, in, out, kMp3Driver, kEncodeTag, "128 kBit/s, 44,100 Hz, Stereo"), 0);
  // A 60 s tone is stopped at the first percent of 1 or more; the partial MP3 is removed and the
  // end still comes once.
  ConvertLog log = Converted(acm, 1);
  ASSERT_EQ(log.result, 0);
  ASSERT_FALSE(log.percents.empty());
  EXPECT_LT(log.percents.back(), 100);
  EXPECT_EQ(log.events, std::vector<std::string>{"end"});
  EXPECT_FALSE(log.progressAfterEnd);
  EXPECT_EQ(filesIn(folder()), std::vector<std::string>{"long.wav"});
  // Stop without a conversion does nothing, and the control converts again.
  acm.Stop();
  ASSERT_EQ(Prepare(acm, in, path("short.wav"), kPcmDriver, 1, "8,000 Hz, 8 Bit, Mono"), 0);
  EXPECT_EQ(Converted(acm).events, std::vector<std::string>{"end"});
}

TEST_F(AcmTest, AConvertWhileOneRunsIsRefused) {
  std::string in = path("long.wav");
  writeWav(in, Tone(30 * 44100, 2, 44100));
  ASSERT_EQ(Prepare(acm, in, path("a.mp3"), kMp3Driver, kEncodeTag, "128 kBit/s, 44,100 Hz, Stereo"), 0);
  ASSERT_EQ(acm.Convert(), 0);
  EXPECT_TRUE(acm.InConvert());
  // A second Convert while one is running gives 707; the first one goes on until Stop, which
  // removes its partial a.mp3.
  EXPECT_EQ(acm.Convert(), 707);
  acm.Stop();
  EXPECT_FALSE(acm.InConvert());
  EXPECT_FALSE(fs::exists(path("a.mp3")));
}

TEST_F(AcmTest, ABadInputEndsWithAnErrorAndKeepsTheOldOutput) {
  // The data chunk says more than the file holds.
  std::string in = path("cut.wav"), out = path("cut.mp3");
  std::string full = testsupport::wavBytes(testsupport::pcm16(Tone(44100, 2, 44100)));
  // The header still claims the full length, but only half of the bytes follow it.
  writeFile(in, full.substr(0, full.size() / 2));
  writeFile(out, "the previous file");
  ASSERT_EQ(Prepare(acm, in, out, kMp3Driver, kEncodeTag, "128 kBit/s, 44,100 Hz, Stereo"), 0);
  ConvertLog log = Converted(acm);
  // The start succeeds; the failure comes later as error 711 followed by the end.
  ASSERT_EQ(log.result, 0);
  EXPECT_EQ(log.events, (std::vector<std::string>{"error 711", "end"}));
  EXPECT_EQ(readFile(out), "the previous file");
  EXPECT_EQ(filesIn(folder()), (std::vector<std::string>{"cut.mp3", "cut.wav"}));
}

// A full disk, of which the system's reason is kept for the caller.
TEST_F(AcmTest, AnOutputThatCannotBeWrittenEndsWithTheSystemsReason) {
  std::string in = path("in.wav"), out = path("in.mp3");
  writeWav(in, Tone(44100 * 2, 2, 44100));
  ASSERT_EQ(Prepare(acm, in, out, kMp3Driver, kEncodeTag, "128 kBit/s, 44,100 Hz, Stereo"), 0);
  ConvertLog log;
  {
    // Two seconds at 128 kbit/s make about 32000 bytes, so an 8000-byte limit cuts the file to a
    // fourth. The limit holds only inside this block.
    testsupport::FileSizeLimit full(8000);  // a fourth of the MP3 file
    log = Converted(acm);
  }
  ASSERT_EQ(log.result, 0);
  EXPECT_EQ(log.events, (std::vector<std::string>{"error 712", "end"}));
  EXPECT_EQ(acm.WriteErrorText(), "File too large");
  // The partial MP3 is removed.
  EXPECT_EQ(filesIn(folder()), std::vector<std::string>{"in.wav"});
  // The reason belongs to the conversion that failed.
  ASSERT_EQ(Converted(acm).events, std::vector<std::string>{"end"});
  // A later conversion that succeeds clears the failed conversion's text.
  EXPECT_EQ(acm.WriteErrorText(), "");
}

TEST_F(AcmTest, AnInputGoneBeforeConvertIsRefused) {
  std::string in = path("in.wav");
  writeWav(in, Tone(4410, 2, 44100));
  // The input is removed after Prepare and before Convert.
  ASSERT_EQ(Prepare(acm, in, path("out.wav"), kPcmDriver, 1, "22,050 Hz, 16 Bit, Stereo"), 0);
  fs::remove(in);
  ConvertLog log = Converted(acm);
  EXPECT_EQ(log.result, 701);
  EXPECT_TRUE(log.events.empty());
}
TEST_F(AcmTest, ReadsEverySampleSizeOfPcmWavFiles) {
  using testsupport::fmtPayload;
  using testsupport::le16;
  using testsupport::le32;
  using testsupport::riffChunk;
  using testsupport::riffWave;
  // Half of full scale, then a negative quarter, in each sample size.
  std::string extensible = le16(0xFFFE) + le16(1) + le32(44100) + le32(88200) + le16(2) + le16(16) + le16(22) +
                           le16(16) + le32(4) + le16(1) + std::string(14, '\x01');
  struct Case {
    std::string name, fmt, data;
  };
  // 8-bit samples are unsigned around 128, so 0xC0 gives 64 × 256 = 16384 and 0x60 gives −32 × 256
  // = −8192. Wider sizes keep their top 16 bits.
  for (const Case& c : {Case{"8 bit", fmtPayload(1, 1, 44100, 8), std::string("\xC0\x60", 2)},
                        Case{"16 bit", fmtPayload(1, 1, 44100, 16), le16(0x4000) + le16(0xE000)},
                        Case{"24 bit", fmtPayload(1, 1, 44100, 24), std::string("\x00\x00\x40\x00\x00\xE0", 6)},
                        Case{"32 bit", fmtPayload(1, 1, 44100, 32), le32(0x40000000) + le32(0xE0000000)},
                        Case{"extensible", extensible, le16(0x4000) + le16(0xE000)}}) {
    SCOPED_TRACE(c.name);
    std::string in = path("in.wav"), out = path("out.wav");
    // A LIST chunk comes before fmt, so the reader must skip chunks it does not know.
    writeFile(in, riffWave(riffChunk("LIST", "junk") + riffChunk("fmt ", c.fmt) + riffChunk("data", c.data)));
    ASSERT_EQ(Prepare(acm, in, out, kPcmDriver, 1, "44,100 Hz, 16 Bit, Mono"), 0);
    ASSERT_EQ(Converted(acm).events, std::vector<std::string>{"end"});
    WaveInfo w = ReadWave(out);
    ASSERT_EQ(Frames(w), 2);
    EXPECT_EQ(Sample(w, 0), 16384);
    EXPECT_EQ(Sample(w, 1), -8192);
  }
}

TEST_F(AcmTest, TheEncoderMakesEveryFormatItLists) {
  acm.SelectACMDriver(kMp3Driver);
  acm.SetFormatTags(kEncodeTag);
  std::vector<std::string> formats;
  for (int f = 1; f <= acm.GetFormatsCount(); ++f) formats.push_back(acm.GetFormat(f));
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(format, m, std::regex(R"((\d+),(\d{3}) Hz)")));
    // For example, "44,100 Hz" gives 44 × 1000 + 100 = 44100.
    const int rate = std::stoi(m[1]) * 1000 + std::stoi(m[2]);
    std::string in = path("in.wav"), out = path("out.mp3");
    // A tenth of a second of input; the settle time of 0 keeps the loop over all formats short.
    writeWav(in, Tone(rate / 10, 2, rate), 2, uint32_t(rate));
    ASSERT_EQ(Prepare(acm, in, out, kMp3Driver, kEncodeTag, format), 0);
    EXPECT_EQ(Converted(acm, -1, 0).events, std::vector<std::string>{"end"});
    EXPECT_GT(fs::file_size(out), 0u);
  }
}
