/*
 * Implements the conversion control. Drivers, tags and formats are chosen one step at a time, and
 * each step returns a result code. Convert runs the chosen driver on a worker thread, writing
 * through an AtomicFileWriter, and posts finish back to the control's thread. The worker fills
 * result_, workerWriteError_ and workerPlaced_, which finish reads only after joining it. The job_
 * number lets events from a conversion that Stop already ended be dropped.
 */
#include "platform/acm.h"

#include <QFile>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/acm_mp3.h"
#include "platform/atomic_file.h"
#include "platform/acm_pcm.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Any count other than 1, including 0, reads "Stereo".
std::string ChannelText(int16_t channels) { return channels == 1 ? "Mono" : "Stereo"; }

// The system's reason why the output could not be written: `cause`, errno
// of the failed step (a write the file cut short leaves the file's own error
// without a text), else what the file says of its last failure.
std::string WriteFailure(const QFile& out, int cause) {
  if (cause != 0) return std::generic_category().message(cause);
  if (out.error() != QFileDevice::NoError) return out.errorString().toStdString();
  return "The file could not be written";
}

}  // namespace

// A comma goes before each digit whose remaining count is a multiple of three: for 44100 the five
// digits get one before index 2, giving "44,100".
std::string GroupedNumber(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

AcmFormat Mp3Format(int32_t kbps, int32_t rate, int16_t channels) {
  return {rate, channels, 0, kbps,
          std::to_string(kbps) + " kBit/s, " + GroupedNumber(rate) + " Hz, " + ChannelText(channels)};
}

AcmFormat PcmFormat(int32_t rate, int16_t bits, int16_t channels) {
  return {rate, channels, bits, 0,
          GroupedNumber(rate) + " Hz, " + std::to_string(bits) + " Bit, " + ChannelText(channels)};
}

void AcmProgress::advance(int64_t done, int64_t total) {
  // Integer division: 3 of 7 gives 42. Since last_ starts at -1, the first 0 is reported, and a
  // repeated or lower percent is not.
  int32_t percent = total > 0 ? int32_t(std::clamp<int64_t>(done * 100 / total, 0, 100)) : 0;
  if (percent <= last_) return;
  last_ = percent;
  percent_(percent);
}

// Driver numbers follow push order: the MP3 codec is 1, the PCM converter 2.
AcmControl::AcmControl(QObject* parent) : QObject(parent) {
  drivers_.push_back(std::make_unique<Mp3Codec>());
  drivers_.push_back(std::make_unique<PcmConverter>());
}

AcmControl::AcmControl(std::vector<std::unique_ptr<AcmDriver>> drivers, QObject* parent)
    : QObject(parent), drivers_(std::move(drivers)) {}

AcmControl::~AcmControl() {
  // No events while the control goes away; the worker's output file is
  // dropped because the worker sees the stop before it would keep it.
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

int16_t AcmControl::GetNumACMs() const { return int16_t(drivers_.size()); }

std::string AcmControl::GetNameACM(int driver) const {
  if (driver < 1 || driver > int(drivers_.size())) return "";
  return drivers_[driver - 1]->name();
}

const AcmDriver* AcmControl::driver() const { return driver_ > 0 ? drivers_[driver_ - 1].get() : nullptr; }

int16_t AcmControl::SelectACMDriver(int driver) {
  if (driver < 1 || driver > int(drivers_.size())) return kAcmBadDriver;
  driver_ = driver;
  // All tags' formats are joined into one list: tags with 3 and 2 formats give 5, and format 4 is
  // the second tag's first. format_ is reset so an old number cannot index the new list.
  formats_.clear();
  for (const AcmFormatTag& tag : drivers_[driver - 1]->formatTags())
    formats_.insert(formats_.end(), tag.formats.begin(), tag.formats.end());
  format_ = 0;
  return kAcmOk;
}

// With no driver this is 0, so the tag members reject every tag and never use a null driver().
int16_t AcmControl::GetFormatTagsCount() const { return driver() ? int16_t(driver()->formatTags().size()) : 0; }

std::string AcmControl::GetFormatTags(int tag) const {
  if (tag < 1 || tag > GetFormatTagsCount()) return "";
  return driver()->formatTags()[tag - 1].name;
}

int16_t AcmControl::SetFormatTags(int tag) {
  if (tag < 1 || tag > GetFormatTagsCount()) return kAcmBadFormatTag;
  formats_ = driver()->formatTags()[tag - 1].formats;
  format_ = 0;
  return kAcmOk;
}

int16_t AcmControl::GetFormatsCount() const { return int16_t(formats_.size()); }

std::string AcmControl::GetFormat(int format) const {
  if (format < 1 || format > int(formats_.size())) return "Error: there is no format " + std::to_string(format);
  return formats_[format - 1].text;
}

int16_t AcmControl::SetFormat(int format) {
  // Cleared first, so a rejected choice leaves none and Convert returns kAcmNotReady.
  format_ = 0;
  if (format < 1 || format > int(formats_.size())) return kAcmBadFormat;
  // Checked here only when an input is already set; Convert checks again either way.
  if (!input_.empty() && !driver()->accepts(input_, formats_[format - 1])) return kAcmCannotConvert;
  format_ = format;
  return kAcmOk;
}

int16_t AcmControl::SetInputFile(const std::string& path) {
  input_.clear();
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0) return kAcmNoInput;
  input_ = path;
  return kAcmOk;
}

int16_t AcmControl::SetOutputFile(const std::string& path, NextName next) {
  output_.clear();
  next_ = std::move(next);
  std::error_code ec;
  fs::path p(path);
  // The output needs a file name, must not be an existing folder, and its folder must exist; a
  // bare name is checked against the current folder.
  if (path.empty() || !p.has_filename() || fs::is_directory(p, ec)) return kAcmBadOutput;
  if (!fs::is_directory(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec)) return kAcmBadOutput;
  output_ = fs::absolute(p, ec).string();
  return output_.empty() ? kAcmBadOutput : kAcmOk;
}

int16_t AcmControl::Convert() {
  if (converting_) return kAcmBusy;
  if (!driver() || format_ == 0 || input_.empty() || output_.empty()) return kAcmNotReady;
  // The files may have changed since they were chosen.
  if (int16_t r = SetInputFile(std::string(input_)); r != kAcmOk) return r;
  if (int16_t r = SetOutputFile(std::string(output_), NextName(next_)); r != kAcmOk) return r;
  const AcmDriver* codec = driver();
  AcmJob job{input_, output_, formats_[format_ - 1]};
  if (!codec->accepts(job.inputPath, job.format)) return kAcmCannotConvert;

  // A std::thread that is still joinable must not be assigned over.
  if (worker_.joinable()) worker_.join();
  stop_ = false;
  converting_ = true;
  writeErrorText_.clear();
  placedPath_.clear();
  const uint64_t number = ++job_;
  // codec points into drivers_, which outlives the worker because the destructor joins it.
  worker_ = std::thread([this, codec, job, number, next = next_] {
    AcmProgress progress(stop_, [this, number](int32_t percent) {
      QMetaObject::invokeMethod(
          this, [this, number, percent] { if (converting_ && job_ == number) emit ConvertPosition(percent); },
          Qt::QueuedConnection);
    });
    int16_t result = kAcmWriteError;
    {
      // The output is written beside its final name and renamed into place
      // only when it is complete; otherwise the temporary file is removed.
      errno = 0;
      std::optional<AtomicFileWriter> file;
      if (next) file.emplace(job.outputPath, next);
      else file.emplace(job.outputPath);
      QFile out;
      if (file->ok() && out.open(file->fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        result = codec->convert(job, out, progress);
        // A Stop seen after the driver succeeded still discards the output.
        if (result == kAcmOk && stop_) result = kAcmStopped;
        // Flushed before commit so buffered bytes reach the file before it is renamed.
        if (result == kAcmOk && !(out.flush() && file->commit())) result = kAcmWriteError;
      }
      // Taken at once, before anything else can change errno.
      workerWriteError_ = result == kAcmWriteError ? WriteFailure(out, errno) : std::string();
      workerPlaced_ = file->placed();
    }
    if (result == kAcmOk) progress.advance(1, 1);
    // Set before finish is posted, so Stop, which joins and then reads result_, gets it.
    result_ = result;
    QMetaObject::invokeMethod(this, [this, number, result] { finish(number, result); }, Qt::QueuedConnection);
  });
  return kAcmOk;
}

void AcmControl::finish(uint64_t job, int16_t result) {
  if (!converting_ || job != job_) return;  // already ended by Stop
  // The worker has posted this call as its last step, so the join ends promptly.
  if (worker_.joinable()) worker_.join();
  converting_ = false;
  // The worker's strings are read only after the join, never while it writes them.
  writeErrorText_ = result == kAcmWriteError ? workerWriteError_ : std::string();
  placedPath_ = result == kAcmOk ? workerPlaced_ : std::string();
  if (result != kAcmOk && result != kAcmStopped) emit ErrorInConvert(result);
  emit EndOfConversion();
}

// Finishes at once with the worker's result, which is kAcmOk if the conversion completed. The
// worker's own queued finish then finds converting_ false and does nothing.
void AcmControl::Stop() {
  if (!converting_) return;
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  finish(job_, result_);
}

}  // namespace platform
