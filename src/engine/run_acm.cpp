// Encoding one source file: the steps common to both kinds of encoder, and
// the encode, decode and format searches of the ACM codec.
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/helpers.h"
#include "common/shell.h"
#include "engine/console_encoder.h"
#include "engine/frmEncoder.h"
#include "engine/run_rules.h"
#include "engine/services.h"
#include "engine/settings_values.h"
#include "platform/acm.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "tagging/mp3info.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A new empty file named `prefix` + a unique part + `suffix`; "" when none
// can be made.
std::string uniqueFile(const std::string& prefix, const std::string& suffix) {
  std::string name = prefix + "XXXXXX" + suffix;
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return "";
  ::close(fd);
  return name;
}

void removeFile(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove(path, ignored);
}

void showEncoderSettings() {
  if (SettingsDialogs* dialogs = settingsDialogs())
    platform::prompter().showModal(dialogs->encoderSettings());
}

}  // namespace

void frmEncoder::EncWave(const std::string& source) {
  RunState& r = run();
  Settings& s = settings();
  r.EncodeRunning = true;
  r.EncodeOk = true;
  if (s.OutputFolder.empty()) {
    const size_t slash = source.find_last_of('/');
    s.OutputFolder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
  }
  if (encoder().EncoderDisplayText.empty()) {
    platform::prompter().messageBox(
        "Encoder is not set, you must set Encoder type and options first", kMainCaption,
        platform::Icon::Exclamation, platform::Buttons::OK);
    showEncoderSettings();
    r.EncodeRunning = false;
    endRunOnFailure();
    return;
  }
  tmrCheckCollect->stop();
  if (s.NormalizeWaves && !endsWithNoCase(source, ".mp3") && !endsWithNoCase(source, ".ogg")) {
    lblProgItm->setText("Norm >");
    normalizeWave(source, [this, source] { encodeFile(source); });
    return;
  }
  encodeFile(source);
}

void frmEncoder::encodeFile(const std::string& src) {
  RunState& r = run();
  EncoderState& e = encoder();
  if (r.RunCancelled) {
    // A Stop that came before the encoder started (while normalizing) is
    // used up here, so the next run's console encode is not ended by it.
    e.EncoderStopFlag = false;
    r.EncodeRunning = false;
    nextFile();
    return;
  }
  const std::string file = GetFileName(src);
  const std::string name = file.size() >= 4 ? file.substr(0, file.size() - 4) : std::string();
  const std::string folder = AddBackslash(Trimmed(settings().OutputFolder));
  lblEncode->setText("Encoding File");
  setRunMenus(true);
  lblProgItm->setText("Encoding >");
  if (r.StagesPerJob == 2) ++r.EncodesDone;
  if (e.UseExeEncoder) e.OutputTaggable = true;
  r.OutputPath = folder + name + e.OutputExt;
  r.OutputName = name + e.OutputExt;
  CurrentSource = src;
  if (e.UseExeEncoder)
    consoleEncode(src);
  else
    acmEncode(src);
}

void frmEncoder::acmEncode(const std::string& src) {
  if (!endsWithNoCase(src, ".mp3")) {
    acmConvert(src, false);
    return;
  }
  // The MP3 file is decoded first, to a name of its own in the output folder,
  // so no file of the user's is written over.
  const std::string wav = uniqueFile(run().OutputPath + ".decoding-", ".wav");
  if (wav.empty()) {
    acmErrorEnd(platform::kAcmBadOutput);
    return;
  }
  decodeMp3(src, wav, [this, wav](int code) {
    if (code != 0) {
      removeFile(wav);
      acmErrorEnd(code);
      return;
    }
    if (settings().NormalizeWaves && !run().RunCancelled) {
      lblProgItm->setText("Norm >");
      normalizeWave(wav, [this, wav] { acmConvert(wav, true); });
      return;
    }
    acmConvert(wav, true);
  });
}

void frmEncoder::acmConvert(const std::string& src, bool decoded) {
  RunState& r = run();
  EncoderState& e = encoder();
  if (r.RunCancelled) {
    if (decoded) removeFile(src);
    r.EncodeRunning = false;
    nextFile();
    return;
  }
  if (e.AcmInputRate != "22,050" && e.AcmLowRatesOnly) e.AcmFormatIndex = 4;
  // An MP3 stream wrapped in a WAV file may have the source's own name: it is
  // written to a file of its own and takes its place only when complete.
  std::string target = r.OutputPath;
  if (endsWithNoCase(target, ".wav")) {
    target = uniqueFile(r.OutputPath + ".encoding-", ".wav");
    if (target.empty()) {
      if (decoded) removeFile(src);
      acmErrorEnd(platform::kAcmBadOutput);
      return;
    }
  }
  int code = ACM1->SetInputFile(src);
  if (code == 0) code = ACM1->SetOutputFile(target);
  if (code == 0) code = ACM1->SelectACMDriver(e.AcmDriverIndex);
  if (code == 0) code = ACM1->SetFormatTags(e.AcmFormatTagIndex);
  if (code == 0) code = ACM1->SetFormat(e.AcmFormatIndex);
  if (code == 0) {
    startRunTimers();
    r.EncodeRunning = true;
    code = ACM1->Convert();
    if (code < 2) code = 0;
  }
  if (code != 0) {
    if (target != r.OutputPath) removeFile(target);
    if (decoded) removeFile(src);
    acmErrorEnd(code);
    return;
  }
  whenConverted([this, src, decoded, target] { acmEncodeEnded(src, decoded, target); });
}

void frmEncoder::acmEncodeEnded(const std::string& src, bool decoded, const std::string& target) {
  RunState& r = run();
  r.ItemProgressWidth = 0;
  lblEncode->clear();
  bool finished = r.EncodeOk && !r.RunCancelled;
  if (target != r.OutputPath) {
    std::error_code ec;
    if (finished) fs::rename(target, r.OutputPath, ec);
    // An output that cannot take its place is no finished file: the source
    // stays and nothing is listed.
    if (ec) finished = false;
    if (!finished) removeFile(target);
  }
  // A decoded WAV file is ours and always goes.
  if (decoded) removeFile(src);
  if (!finished) {
    r.ItemProgressWidth = 0;
    r.TotalProgressWidth = 0;
    tmrElapse->stop();
    tmrProgres->stop();
    nextFile();
    return;
  }
  if (!decoded && src != r.OutputPath && deleteSourceAfterEncode()) ShellDeleteFile(src);
  recordFinishedFile();
  nextFile();
}

void frmEncoder::acmErrorEnd(int code) {
  RunState& r = run();
  ACM1->Stop();
  setRunMenus(false);
  r.ItemProgressWidth = 0;
  tmrElapse->stop();
  tmrProgres->stop();
  switch (code) {
    case platform::kAcmCannotConvert: lblError->setText("Incorrect encoder input sample rate set"); break;
    case 900: lblError->setText("Invalid source file cannot decode."); break;
    case 901: lblError->setText("Header bad, decode in Spindeck."); break;
    default: lblError->setText(QString("Encoder Error = %1").arg(code)); break;
  }
  if (code == platform::kAcmCannotConvert) showEncoderSettings();
  r.EncodeRunning = false;
  endRunOnFailure();
}

void frmEncoder::decodeMp3(const std::string& path, const std::string& wavPath,
                           std::function<void(int)> done) {
  const QString kept = lblProgItm->text();
  auto finish = [this, kept, done](int code) {
    lblProgItm->setText(kept);
    done(code);
  };
  Mp3State& m = mp3();
  m.Mp3Valid = false;
  m.Mp3BadLayerII = false;
  GetMP3Info(path);
  if (!m.Mp3Valid || m.Mp3BadLayerII) return finish(900);
  if (m.Mp3SyncFound) return finish(901);
  if (!findDecodeFormat(m.Mp3SampleRateText + " " + m.Mp3ModeText)) {
    // Nothing is decoded: the encode then finds no input.
    removeFile(wavPath);
    return finish(0);
  }
  const EncoderState& e = encoder();
  int code = ACM1->SetInputFile(path);
  if (code == 0) code = ACM1->SetOutputFile(wavPath);
  if (code == 0) code = ACM1->SelectACMDriver(e.AcmDriverIndex);
  if (code == 0) code = ACM1->SetFormatTags(e.AcmFormatTagIndex - 1);
  if (code == 0) code = ACM1->SetFormat(e.DecodeFormatIndex);
  if (code != 0) return finish(code);
  lblProgItm->setText("Decoding >");
  code = ACM1->Convert();
  if (code >= 2) return finish(code);
  whenConverted([finish, wavPath] {
    // A decode that failed leaves no input for the encode.
    if (!run().EncodeOk) removeFile(wavPath);
    finish(0);
  });
}

bool frmEncoder::findDecodeFormat(const std::string& formatText) {
  auto rateOf = [](const std::string& text) {
    const size_t hz = platform::asciiLower(text).find("hz");
    return leadingNumber(Trimmed(hz == std::string::npos ? text : text.substr(0, hz)));
  };
  const std::string s = Trimmed(formatText);
  const std::string channels = s.find("Stereo") != std::string::npos ? "16 Bit, Stereo"
                               : s.find("Mono") != std::string::npos ? "16 Bit, Mono"
                                                                     : s;
  const EncoderState& e = encoder();
  ACM1->SelectACMDriver(e.AcmDriverIndex);
  ACM1->SetFormatTags(e.AcmFormatTagIndex - 1);
  const int n = ACM1->GetFormatsCount();
  for (int f = 1; f <= n; ++f) {
    const std::string d = ACM1->GetFormat(f);
    if (rateOf(d) == rateOf(s) && d.find(channels) != std::string::npos) {
      encoder().DecodeFormatIndex = f;
      return true;
    }
  }
  return false;
}

bool frmEncoder::findPcmConverter() {
  EncoderState& e = encoder();
  for (int d = 1; d <= ACM1->GetNumACMs(); ++d) {
    if (ACM1->GetNameACM(d).substr(0, 23) != "Microsoft PCM Converter") continue;
    e.PcmDriverIndex = d;
    ACM1->SelectACMDriver(d);
    for (int t = 1; t <= ACM1->GetFormatTagsCount(); ++t) {
      if (ACM1->GetFormatTags(t).find("PCM") == std::string::npos) continue;
      e.PcmFormatTagIndex = t;
      ACM1->SetFormatTags(t);
      for (int f = 1; f <= ACM1->GetFormatsCount(); ++f) {
        const std::string text = ACM1->GetFormat(f);
        if (text.find("16 Bit") != std::string::npos && text.find("Stereo") != std::string::npos &&
            text.find("22") != std::string::npos && text.find("050") != std::string::npos) {
          e.PcmFormatIndex = f;
          return true;
        }
      }
    }
  }
  return false;
}

void frmEncoder::whenConverted(std::function<void()> then) {
  if (ACM1->InConvert())
    afterConversion_ = std::move(then);
  else
    QTimer::singleShot(0, this, std::move(then));
}

void frmEncoder::EndOfConversion() {
  run().EncodeRunning = false;
  // The waiting step goes on from the event loop, also when Stop raised the
  // event from inside the Stop command.
  if (std::function<void()> then = std::exchange(afterConversion_, nullptr))
    QTimer::singleShot(0, this, std::move(then));
}

}  // namespace corvane
