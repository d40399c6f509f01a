#include "Normalizer/norm_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <optional>

#include "Normalizer/norm_error.h"
#include "Normalizer/stopping.h"
#include "platform/atomic_file.h"
#include "platform/fileio.h"
#include "platform/waits.h"

namespace tovrnorm {
namespace {

std::atomic<int> liveControls{0};

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Copies the file `from` byte for byte to `to`, replacing it (with `fresh`,
// only where nothing is), in pieces that a stop asked of `stop` ends; raises
// a NormError on failure or stop, leaving `to` as it was.
void CopyFileAtomically(const std::string& from, const std::string& to, bool fresh,
                        const std::stop_token& stop) {
  const int in = platform::openRegularFile(from);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0) {
    if (in >= 0) ::close(in);
    throw NormError(53, "File not found", "tovrNormalizer.NormControl");
  }
  std::optional<platform::AtomicFileWriter> file;
  if (fresh) file.emplace(to, platform::NextName());
  else file.emplace(to);
  platform::AtomicFileWriter& out = *file;
  const auto size = static_cast<uint64_t>(st.st_size);
  bool copied = out.setMode(st.st_mode & 0777);
  try {
    for (uint64_t at = 0; copied && at < size; at += kStopPiece) {
      BeforePiece(stop);
      copied = out.copyFrom(in, at, size - at < kStopPiece ? size - at : kStopPiece);
    }
  } catch (const NormStopped&) {
    ::close(in);
    throw;
  }
  copied = copied && out.commit();
  ::close(in);
  if (!copied) RaiseWriteFailed(to);
}

}  // namespace

NormControl::NormControl(QObject* parent) : QObject(parent) { ++liveControls; }

NormControl::~NormControl() {
  effects_.setWave(nullptr);
  --liveControls;
}

int NormControl::LiveCount() { return liveControls; }

CWaveFile& NormControl::wave() {
  if (!wave_) wave_ = std::make_shared<CWaveFile>();
  return *wave_;
}

void NormControl::RaiseProgress(qint16 percent) {
  qint16 value = percent;
  emit progressNorm(value);
}

void NormControl::NormalizeWav(const std::string& srcFile, const std::string& destFile,
                               qint16 normPercent) {
  NormalizeWav(srcFile, destFile, normPercent, std::stop_token());
}

void NormControl::NormalizeWav(const std::string& srcFile, const std::string& destFile,
                               qint16 normPercent, std::stop_token stop) {
  if (running_) return;
  running_ = true;
  stopped_ = false;
  srcFile_ = srcFile;
  destFile_ = destFile;
  // A destination left from an earlier run must not pass for this call's
  // result: the caller takes an existing destination as the finished file.
  // The copy then takes the name only while nothing has it: whatever comes
  // under that name meanwhile (a link that another user puts in a shared
  // folder) is neither written through nor replaced.
  const bool fresh = !SameFile(srcFile_, destFile_);
  if (fresh) ::unlink(destFile_.c_str());
  try {
    RaiseProgress(10);
    wave().setStop(stop);
    wave().setFilename(srcFile_);
    // A stopped load leaves no samples, as a failed one does.
    if (stop.stop_requested()) throw NormStopped();
    effects_.setWave(wave_);
    RaiseProgress(20);
    const bool changed = effects_.ChangeVolume(static_cast<float>(normPercent), stop);
    RaiseProgress(60);
    if (changed) {
      // A failed save ends the call here, short of 100: the wave's own
      // NewFilename would absorb the failure.
      wave().WaveSave(destFile_, fresh);
    } else {
      wave().setNewFilename("");
      CopyFileAtomically(srcFile_, destFile_, fresh, stop);
    }
    RaiseProgress(100);
    platform::pumpMessages();
    effects_.setWave(nullptr);
  } catch (const std::exception& e) {
    // Load errors stay inside the wave; what reaches here (silent data, a
    // failed save or unchanged copy, a stop, no memory) ends the call
    // without output.
    stopped_ = dynamic_cast<const NormStopped*>(&e) != nullptr;
    wave().setNewFilename("");
  }
  wave().setStop({});
  running_ = false;
  emit endNorm();
}

}  // namespace tovrnorm
