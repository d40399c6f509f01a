// Encoding one source file: the steps common to both kinds of encoder, and
// the encode, decode and format searches of the ACM codec.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <filesystem>

#include "common/helpers.h"
#include "engine/console_encoder.h"
#include "engine/frmEncoder.h"
#include "engine/run_rules.h"
#include "engine/services.h"
#include "engine/settings_values.h"
#include "platform/acm.h"
#include "platform/acm_wave.h"
#include "platform/atomic_file.h"
#include "platform/path_text.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "tagging/mp3info.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

void removeFile(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove(path, ignored);
}

// A RIFF WAVE file of PCM samples: the only kind of file besides MP3 that the
// encoders are given. Anything else that merely has such a name would be read
// as raw samples and encoded as noise.
bool isPcmWave(const std::string& path) {
  platform::WaveReader reader;
  return reader.open(path);
}

}  // namespace

void frmEncoder::EncWave(const std::string& source) {
  RunState& r = run();
  Settings& s = settings();
  r.EncodeRunning = true;
  r.EncodeOk = true;
  ConvertError = 0;
  if (s.OutputFolder.empty()) {
    const size_t slash = source.find_last_of('/');
    s.OutputFolder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
  }
  if (outputFolderUnusable()) {
    r.EncodeRunning = false;
    return;
  }
  if (encoder().EncoderDisplayText.empty()) {
    platform::prompter().messageBox(
        "Encoder is not set, you must set Encoder type and options first", kMainCaption,
        platform::Icon::Exclamation, platform::Buttons::OK);
    ShowEncoderSettings();
    r.EncodeRunning = false;
    endRunOnFailure("no encoder set");
    return;
  }
  tmrCheckCollect->stop();
  if (!endsWithNoCase(source, ".mp3") && !isPcmWave(source)) {
    // It fails as an MP3 file that cannot be decoded does: the run stops and
    // the source stays.
    acmErrorEnd(900);
    return;
  }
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
  const std::string name = NameLessExtension(GetFileName(src));
  const std::string folder = AddBackslash(Trimmed(settings().OutputFolder));
  lblEncode->setText("Encoding File");
  lblProgItm->setText("Encoding >");
  if (r.StagesPerJob == 2) ++r.EncodesDone;
  if (e.UseExeEncoder) e.OutputTaggable = true;
  // A name another file has is never written over: the output takes the next
  // free one, as a ripped track does.
  Output.stem = folder + name;
  Output.ext = e.OutputExt;
  Output.own = currentJobKind() == kJobCdTrack ? src : std::string();
  r.OutputPath = freeOutputStem(Output.stem, Output.ext, Output.own) + Output.ext;
  r.OutputName = GetFileName(r.OutputPath);
  CurrentSource = src;
  if (e.UseExeEncoder)
    consoleEncode(src);
  else
    acmEncode(src);
}

bool frmEncoder::placeOutput(const std::string& temp) {
  RunState& r = run();
  const std::string placed =
      corvane::placeOutput(temp, r.OutputPath, Output.stem, Output.ext, Output.own);
  if (placed.empty()) return false;
  outputPlaced(placed);
  return true;
}

void frmEncoder::outputPlaced(const std::string& placed) {
  NoteFinishedFile(placed);
  RunState& r = run();
  if (placed == r.OutputPath) return;
  showPlacedName(placed);
  r.OutputPath = placed;
  r.OutputName = GetFileName(placed);
}

void frmEncoder::showPlacedName(const std::string& placed) {
  QListWidgetItem* row = lstPath->item(run().JobIndex);
  if (!row) return;
  row->setText(row->text() + " (saved as " + platform::shownPathText(GetFileName(placed)) + ")");
  placedNotices_.push_back(row->text());
}

void frmEncoder::acmEncode(const std::string& src) {
  if (!endsWithNoCase(src, ".mp3")) {
    acmConvert(src, false);
    return;
  }
  // The MP3 file is decoded first, into a hidden file of its own beside the
  // output, so no file of the user's is written over; the file is made
  // before the decoder is given its name, so that the decode goes into it,
  // never through a link that another user put under that name.
  const std::string wav = platform::makeScratchFile(run().OutputPath);
  if (wav.empty()) {
    acmErrorEnd(platform::kAcmWriteError, std::generic_category().message(errno));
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
  // The control writes a temporary file and gives it the output's name only
  // when the conversion is complete; a name that another file has taken
  // meanwhile gives way to the next free one. Only the WAV file ripped for
  // this job may be replaced.
  int code = ACM1->SetInputFile(src);
  if (code == 0 && r.OutputPath == Output.own)
    code = ACM1->SetOutputFile(r.OutputPath);
  else if (code == 0)
    code = ACM1->SetOutputFile(r.OutputPath, [plan = Output] {
      return freeOutputStem(plan.stem, plan.ext, plan.own) + plan.ext;
    });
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
    if (decoded) removeFile(src);
    acmErrorEnd(code);
    return;
  }
  whenConverted([this, src, decoded] { acmEncodeEnded(src, decoded); });
}

void frmEncoder::acmEncodeEnded(const std::string& src, bool decoded) {
  RunState& r = run();
  r.ItemProgressWidth = 0;
  lblEncode->clear();
  const bool finished = r.EncodeOk && !r.RunCancelled;
  NoteFinishedFile(ACM1->PlacedPath());  // whole, also when the run was stopped meanwhile
  if (finished && !ACM1->PlacedPath().empty()) outputPlaced(ACM1->PlacedPath());
  // A decoded WAV file is ours and always goes.
  if (decoded) removeFile(src);
  if (!finished) {
    r.ItemProgressWidth = 0;
    r.TotalProgressWidth = 0;
    stopRunTimers();
    if (!r.RunCancelled) {
      // A full disk fails every job after this one too: the run ends.
      if (ConvertError == platform::kAcmWriteError) {
        acmErrorEnd(ConvertError);
        return;
      }
      const std::string why = ConvertError == platform::kAcmReadError
                                  ? "it cannot be read to its end"
                                  : "Encoder Error = " + std::to_string(ConvertError);
      lblError->add("Cannot encode " + platform::shownPath(GetFileName(CurrentSource)) + ": " +
                    why);
    }
    nextFile();
    return;
  }
  if (!decoded && src != r.OutputPath && deleteSourceAfterEncode()) deleteEncodedSource(src);
  recordFinishedFile();
  nextFile();
}

void frmEncoder::acmErrorEnd(int code, const std::string& cause) {
  RunState& r = run();
  ACM1->Stop();
  r.ItemProgressWidth = 0;
  stopRunTimers();
  std::string reason;
  // A failure of the job's own file names the file, as the failures of a
  // run that goes on do.
  const QString file = QString::fromStdString(currentJobName()) + ": ";
  switch (code) {
    case platform::kAcmCannotConvert:
      lblError->add("Incorrect encoder input sample rate set");
      reason = "wrong encoder input rate";
      break;
    case 900:
      lblError->add(file + "Invalid source file cannot decode.");
      reason = "invalid source file";
      break;
    case 901:
      lblError->add(file + "Header bad, decode in Spindeck.");
      reason = "bad MP3 header";
      break;
    case platform::kAcmWriteError:
      // A decode or an encode that could not write its file: told as a rip's is.
      tellEncodedFileNotWritten(cause.empty() ? ACM1->WriteErrorText() : cause);
      reason = "cannot write the encoded file";
      break;
    default:
      lblError->add(file + QString("Encoder Error = %1").arg(code));
      reason = "encoder error " + std::to_string(code);
      break;
  }
  if (code == platform::kAcmCannotConvert) ShowEncoderSettings();
  r.EncodeRunning = false;
  endRunOnFailure(reason, code != platform::kAcmCannotConvert && code != platform::kAcmWriteError);
}

void frmEncoder::tellEncodedFileNotWritten(const std::string& cause) {
  platform::prompter().messageBox(
      "Cannot write the encoded file in the folder " +
          platform::shownPath(settings().OutputFolder) + "\r\n" + cause,
      kMainCaption, platform::Icon::Exclamation, platform::Buttons::OK);
}

void frmEncoder::consoleEncodeFailed(const std::string& writeProblem) {
  if (writeProblem.empty()) {
    endRunOnFailure("encoder error");
    return;
  }
  tellEncodedFileNotWritten(writeProblem);
  endRunOnFailure("cannot write the encoded file");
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
  whenConverted([this, finish, wavPath] {
    // A decode that failed leaves no input for the encode; one that could not
    // write its file ends the run as the encode's would.
    if (!run().EncodeOk) removeFile(wavPath);
    finish(ConvertError == platform::kAcmWriteError ? ConvertError : 0);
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
