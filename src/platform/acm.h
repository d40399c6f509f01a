// The Audio Compression Manager control: a list of drivers, each with its
// format tags and their formats, and one conversion at a time from an input
// file to an output file on a worker thread. Drivers, format tags and formats
// are numbered from 1. Two drivers are installed: an MPEG Layer-3 codec
// (driver 1; its tag 1 decodes MP3 to PCM, its tag 2 encodes PCM to MP3) and a
// PCM converter (driver 2; tag 1 changes rate, bits and channels).
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"

class QIODevice;

namespace platform {

// Results of the step members (0 is success) and error types of ErrorInConvert.
enum AcmResult : int16_t {
  kAcmOk = 0,
  kAcmNoInput = 701,        // the input file is missing or cannot be read
  kAcmBadOutput = 702,      // no output file, or its folder is missing
  kAcmBadDriver = 703,      // no driver with that number
  kAcmBadFormatTag = 704,   // no such format tag, or no driver chosen
  kAcmCannotConvert = 705,  // the input cannot be converted to the chosen format
  kAcmBadFormat = 706,      // no such format in the current list
  kAcmBusy = 707,           // a conversion is running
  kAcmNotReady = 708,       // input, output, driver or format not chosen
  // Error types of ErrorInConvert; kAcmStopped is never reported.
  kAcmStopped = 710,
  kAcmReadError = 711,   // the input could not be read, or ends before its header says
  kAcmWriteError = 712,  // the output could not be written
  kAcmCodecError = 713,  // the encoder, decoder or resampler failed
};

// One format a driver writes. An MPEG Layer-3 format has a bit rate; a PCM
// format has a sample size instead.
struct AcmFormat {
  int32_t rate = 0;
  int16_t channels = 0;
  int16_t bits = 0;   // PCM: 8 or 16; MPEG: 0
  int32_t kbps = 0;   // MPEG: bit rate in kBit/s; PCM: 0
  std::string text;   // the description the control reports
};

// An MPEG Layer-3 format: "128 kBit/s, 44,100 Hz, Stereo".
AcmFormat Mp3Format(int32_t kbps, int32_t rate, int16_t channels);
// A PCM format: "22,050 Hz, 16 Bit, Stereo".
AcmFormat PcmFormat(int32_t rate, int16_t bits, int16_t channels);
// A number with a comma between thousands, whatever the locale: "44,100".
std::string GroupedNumber(int64_t n);

struct AcmFormatTag {
  std::string name;
  std::vector<AcmFormat> formats;
};

// What a running conversion may ask of the control, from the worker thread.
class AcmProgress {
 public:
  AcmProgress(const std::atomic<bool>& stop, std::function<void(int32_t)> percent)
      : stop_(stop), percent_(std::move(percent)) {}
  // True once Stop was called; the driver then ends as soon as it can.
  bool stopped() const { return stop_; }
  // How far the conversion is; a new whole percent becomes a ConvertPosition.
  void advance(int64_t done, int64_t total);

 private:
  const std::atomic<bool>& stop_;
  std::function<void(int32_t)> percent_;
  int32_t last_ = -1;
};

// One conversion as a driver sees it. The output goes to `out`, a fresh file
// that the control renames to `outputPath` once the driver has succeeded.
struct AcmJob {
  std::string inputPath;
  std::string outputPath;
  AcmFormat format;
};

class AcmDriver {
 public:
  virtual ~AcmDriver() = default;
  virtual std::string name() const = 0;
  virtual const std::vector<AcmFormatTag>& formatTags() const = 0;
  // Whether the file at `inputPath` can be converted to `format`.
  virtual bool accepts(const std::string& inputPath, const AcmFormat& format) const = 0;
  // Runs on the worker thread: 0, kAcmStopped, or an error type.
  virtual int16_t convert(const AcmJob& job, QIODevice& out, AcmProgress& progress) const = 0;
};

class AcmControl : public QObject {
  Q_OBJECT

 public:
  // The installed drivers: the MPEG Layer-3 codec and the PCM converter.
  explicit AcmControl(QObject* parent = nullptr);
  AcmControl(std::vector<std::unique_ptr<AcmDriver>> drivers, QObject* parent = nullptr);
  ~AcmControl() override;

  int16_t GetNumACMs() const;
  // A driver's long name; "" for no such driver.
  std::string GetNameACM(int driver) const;
  // Makes a driver current; its format list then holds all formats of all its tags.
  int16_t SelectACMDriver(int driver);
  int16_t GetFormatTagsCount() const;
  std::string GetFormatTags(int tag) const;
  // Makes a tag of the current driver current; the format list then holds its formats.
  int16_t SetFormatTags(int tag);
  int16_t GetFormatsCount() const;
  // A format's description; an error text when there is no such format.
  std::string GetFormat(int format) const;
  // Chooses a format of the current list; kAcmCannotConvert when the input
  // already set cannot be converted to it.
  int16_t SetFormat(int format);
  int16_t SetInputFile(const std::string& path);
  // The output's path. With `next` the output is a new file, which never
  // replaces one: when another file has taken the name by the time the
  // conversion is whole, the output gets the first free name that `next`
  // gives (called on the worker thread); without it the output replaces what
  // is there.
  int16_t SetOutputFile(const std::string& path, NextName next = {});
  // Starts the conversion: 0 when it runs, else a result code and no event.
  // A started conversion raises ConvertPosition with rising percents, then
  // ErrorInConvert when it failed, and always exactly one EndOfConversion last.
  int16_t Convert();
  // True from Convert until EndOfConversion has been raised.
  bool InConvert() const { return converting_; }
  // Why the last conversion ended with kAcmWriteError: the system's reason
  // ("No space left on device"). "" after any other end, and while one runs.
  const std::string& WriteErrorText() const { return writeErrorText_; }
  // The path the last whole conversion's output was given; "" after any
  // other end, and while one runs.
  const std::string& PlacedPath() const { return placedPath_; }
  // Ends a running conversion and raises EndOfConversion before it returns.
  // The output file is not written unless the conversion had already
  // completed. Nothing happens when no conversion runs.
  void Stop();

 signals:
  void ConvertPosition(int32_t percent);
  void EndOfConversion();
  void ErrorInConvert(int16_t type);

 private:
  const AcmDriver* driver() const;
  void finish(uint64_t job, int16_t result);

  std::vector<std::unique_ptr<AcmDriver>> drivers_;
  int driver_ = 0;                        // current driver, 0 for none
  std::vector<AcmFormat> formats_;        // the current format list
  int format_ = 0;                        // chosen format, 0 for none
  std::string input_;
  std::string output_;
  NextName next_;                         // the output is a new file

  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<int16_t> result_{kAcmOk};   // the worker's result, set before it ends
  std::string workerWriteError_;          // the worker's reason for kAcmWriteError
  std::string writeErrorText_;            // the ended conversion's reason
  std::string workerPlaced_;              // where the worker put the output
  std::string placedPath_;                // the same, once the conversion has ended
  bool converting_ = false;
  uint64_t job_ = 0;                      // number of the last conversion started
};

}  // namespace platform
