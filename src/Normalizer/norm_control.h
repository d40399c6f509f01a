// The normalizer control: writes a copy of a PCM WAV file with its peak level
// raised to a chosen percentage of full scale. It draws nothing and shows no
// messages; it reports progress and the end of each call through two signals,
// both raised on the caller's thread before NormalizeWav returns.
#pragma once

#include <QObject>
#include <memory>
#include <stop_token>
#include <string>

#include "Normalizer/wave_effects.h"
#include "Normalizer/wave_file.h"

namespace tovrnorm {

// The control's class id and programmatic name.
inline constexpr const char* kNormControlClassId = "{88B50525-739E-11D6-9BCA-525400E4ADFF}";
inline constexpr const char* kNormControlProgId = "tovrNormalizer.NormControl";

class NormControl : public QObject {
  Q_OBJECT

 public:
  explicit NormControl(QObject* parent = nullptr);
  ~NormControl() override;

  // Writes `destFile`: the normalized copy of `srcFile`, or an unchanged copy
  // when nothing needs changing. Raises progressNorm with 10, 20, 60 and 100
  // as the work goes on (a failing call stops at the point of failure) and
  // endNorm exactly once at the end. `destFile` exists afterwards only as a
  // whole file made by this call; on failure there is none and `srcFile` is
  // untouched. A call made from inside one of the signals' handlers returns
  // at once, doing nothing and raising nothing.
  Q_INVOKABLE void NormalizeWav(const std::string& srcFile, const std::string& destFile,
                                qint16 normPercent);
  // The same, ended part-way once `stop` is asked to stop (from any thread):
  // the call then ends short of 100, with no `destFile` and `srcFile`
  // untouched, soon after the stop, at the next piece of its reading,
  // scaling or writing (see stopping.h).
  void NormalizeWav(const std::string& srcFile, const std::string& destFile, qint16 normPercent,
                    std::stop_token stop);

  // Whether the last call ended because it was asked to stop.
  bool Stopped() const { return stopped_; }

  // How many controls exist in this process.
  static int LiveCount();

 signals:
  // Progress of the current call in percent. The value is a fresh copy for
  // each raise; a handler's change to it is ignored.
  void progressNorm(qint16& nPercent);
  void endNorm();

 private:
  void RaiseProgress(qint16 percent);
  CWaveFile& wave();

  std::string srcFile_;
  std::string destFile_;
  std::shared_ptr<CWaveFile> wave_;
  CWaveEffects effects_;
  bool running_ = false;
  bool stopped_ = false;
};

}  // namespace tovrnorm
