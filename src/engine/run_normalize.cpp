// Normalizing a WAV file before it is encoded: the normalizer control works
// on a thread of its own and writes the source's path + "norm", which then
// takes the source's place.
#include <QTimer>
#include <filesystem>

#include "Normalizer/norm_control.h"
#include "common/helpers.h"
#include "engine/frmEncoder.h"

namespace corvane {

void frmEncoder::normalizeWave(const std::string& path, std::function<void()> then) {
  run().NormalizeDone = false;
  afterNorm_ = std::move(then);
  const std::string temp = path + "norm";
  const auto percent = static_cast<qint16>(settings().NormalizePercent);
  if (normThread_.joinable()) normThread_.join();
  normThread_ = std::jthread([this, path, temp, percent] {
    tovrnorm::NormControl control;
    QObject::connect(&control, &tovrnorm::NormControl::progressNorm, [this](qint16& p) {
      const int value = p;
      QMetaObject::invokeMethod(this, [this, value] { showProgress(value / 100.0); },
                                Qt::QueuedConnection);
    });
    control.NormalizeWav(path, temp, percent);
    QMetaObject::invokeMethod(this, [this, path, temp] {
      if (normThread_.joinable()) normThread_.join();
      // The normalized copy replaces the source in one rename; without one
      // the source stays as it was.
      std::error_code ignored;
      if (FileExists(temp)) std::filesystem::rename(temp, path, ignored);
      endNorm();
    }, Qt::QueuedConnection);
  });
}

void frmEncoder::endNorm() {
  run().NormalizeDone = true;
  if (std::function<void()> then = std::exchange(afterNorm_, nullptr)) then();
}

}  // namespace corvane
