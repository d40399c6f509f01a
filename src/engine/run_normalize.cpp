// Normalizing a WAV file before it is encoded: the normalizer control works
// on a thread of its own and writes a hidden temporary beside the source
// (the file a link leads to), which then takes the source's place.
#include <QLabel>
#include <QTimer>
#include <filesystem>

#include "Normalizer/norm_control.h"
#include "common/helpers.h"
#include "engine/frmEncoder.h"
#include "platform/atomic_file.h"
#include "platform/path_text.h"

namespace corvane {

void frmEncoder::normalizeWave(const std::string& path, std::function<void()> then) {
  run().NormalizeDone = false;
  afterNorm_ = std::move(then);
  // The file that is normalized is the one the path leads to: a link stays a
  // link, and the file behind it takes the normalized sound. A file that may
  // not be written is not replaced either: it is encoded as it is.
  const std::string target = platform::replaceableFile(path);
  const bool writable = !target.empty();
  // A short name of its own, which fits wherever the source's name fits. Its
  // folder goes into the record of folders that hold temporaries, so a kill
  // during the normalize leaves nothing there after the next start.
  const std::string temp = platform::scratchName(writable ? target : path, "tmp");
  const auto percent = static_cast<qint16>(settings().NormalizePercent);
  if (normThread_.joinable()) normThread_.join();
  normTemp_ = temp;
  normThread_ = std::jthread([this, path, target, writable, temp, percent](std::stop_token stop) {
    tovrnorm::NormControl control;
    // A call that runs through raises 100; only then is its copy whole.
    bool ranThrough = false;
    QObject::connect(&control, &tovrnorm::NormControl::progressNorm,
                     [this, &ranThrough](qint16& p) {
                       const int value = p;
                       if (value == 100) ranThrough = true;
                       QMetaObject::invokeMethod(
                           this, [this, value] { showProgress(value / 100.0); },
                           Qt::QueuedConnection);
                     });
    if (writable) control.NormalizeWav(target, temp, percent, stop);
    QMetaObject::invokeMethod(this, [this, path, target, temp, ranThrough] {
      normalizeEnded(path, target, temp, ranThrough);
    }, Qt::QueuedConnection);
  });
}

void frmEncoder::normalizeEnded(const std::string& path, const std::string& target,
                                const std::string& temp, bool ranThrough) {
  // A closing window has stopped the control and removed its copy.
  if (closing_) return;
  // While Stop's question is open the copy waits: the answer decides whether
  // it takes the source's place.
  if (stopAsked_) {
    normHeld_ = [this, path, target, temp, ranThrough] {
      normalizeEnded(path, target, temp, ranThrough);
    };
    return;
  }
  if (normThread_.joinable()) normThread_.join();
  // A run that Stop ended leaves the source as it was.
  if (run().RunCancelled) removeNormalized(temp);
  else takeNormalized(path, target, temp, ranThrough);
  endNorm();
}

void frmEncoder::takeNormalized(const std::string& path, const std::string& target,
                                const std::string& temp, bool ranThrough) {
  // The normalized copy replaces the file in one rename; without one the
  // source stays as it was, and the encode goes on with it.
  if (ranThrough) {
    std::error_code failed;
    std::filesystem::rename(temp, target, failed);
    if (!failed) return;
    std::filesystem::remove(temp, failed);
  }
  lblError->add("Cannot normalize " + platform::shownPath(GetFileName(path)) +
                ": encoding it as it is");
}

void frmEncoder::endNorm() {
  run().NormalizeDone = true;
  if (std::function<void()> then = std::exchange(afterNorm_, nullptr)) then();
}

void frmEncoder::stopNormalizing() {
  // The control stops at its next piece of work; its copy then goes.
  if (!normThread_.joinable()) return;
  normThread_.request_stop();
  normThread_.join();
  removeNormalized(normTemp_);
}

void frmEncoder::removeNormalized(const std::string& temp) {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(temp, ignored)))
    std::filesystem::remove(temp, ignored);
}

}  // namespace corvane
