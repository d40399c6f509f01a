// Recording from the sound input into WAV files, one file or a numbered
// series, under the alias "newav": Record asks for the name and the format,
// a timer shows the position and ends a file at its time limit, another shows
// the free space and ends the recording before the disk is full, and Stop
// saves the file and starts the next one of a series. Stop also ends a
// playing (wave_player.cpp).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include "common/diskspace.h"
#include "common/helpers.h"
#include "common/shell.h"
#include "common/state.h"
#include "engine/frmEncoder.h"
#include "engine/rest.h"
#include "engine/run_rules.h"
#include "platform/clock.h"
#include "platform/mci.h"
#include "platform/mci_wave.h"
#include "platform/path_text.h"
#include "platform/prompter.h"
#include "platform/waits.h"
#include "sources/frmRecSet.h"
#include "sources/frmSource.h"
#include "sources/panel_mci.h"
#include "sources/track_texts.h"

namespace corvane {
namespace {

QString shown(const std::string& bytes) { return platform::shownPathText(bytes); }

// The folder of a path, ending with "/".
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

platform::Answer ask(const std::string& text, platform::Icon icon, platform::Buttons buttons) {
  return platform::prompter().messageBox(text, kMainCaption, icon, buttons);
}

}  // namespace

void frmSource::cmdRecord_Click() {
  class frmRecSet& settingsDialog = frmRecSet();
  settingsDialog.forgetChoice();
  platform::prompter().showModal(settingsDialog);
  if (app().RecordFileName.empty()) return;
  cmdOK[1]->setEnabled(false);
  RecordIndex = 0;
  RecordFileCount = settingsDialog.chkMultipleRec->isChecked() ? settingsDialog.VScroll1->value() : 0;
  endSeries_ = false;
  StartRecording();
}

void frmSource::StartRecording() {
  const std::string& name = app().RecordFileName;
  RecordPath = RecordFileCount != 0
                   ? name.substr(0, name.size() - 4) + TwoDigits(RecordIndex + 1) + ".wav"
                   : name;
  // The panel rests again when a file does not start: Stop finds nothing to save.
  auto rest = [this] {
    cmdPause->setEnabled(false);
    cmdStop_Click();
  };
  // A file that is there already is recorded over only when the user says so
  // (or chose it in the save dialog of this Record, which asked).
  if (FileExists(RecordPath) && RecordPath != frmRecSet().chosenInDialog() &&
      ask(RecordPath + " already exists.\r\nDo you want to record over it?", platform::Icon::Question,
          platform::Buttons::YesNo) != platform::Answer::Yes)
    return rest();
  // The user has said that this file may go; no other file ever does.
  recordOver_ = FileExists(RecordPath);
  if (RecordIndex != 0 && ask("Press OK When ready to start next file", platform::Icon::None,
                              platform::Buttons::OKCancel) == platform::Answer::Cancel)
    return rest();
  if (uint32_t code = mci("open new type waveaudio alias newav")) {
    ShowMciError(code, "Record");
    return rest();
  }
  cmdRecord->setEnabled(false);
  cmdPlayWave->setEnabled(false);

  const class frmRecSet& settingsDialog = frmRecSet();
  const int rate = kRecordRates[std::clamp(settingsDialog.cmbRecRate->currentIndex(), 0, 3)];
  const int channels = settingsDialog.cmbRecMode->currentIndex() == 1 ? 1 : 2;
  RecordFormat.Channels = static_cast<int16_t>(channels);
  RecordFormat.SamplesPerSecond = rate;
  RecordFormat.BitsPerSample = 16;
  RecordFormat.BlockAlign = static_cast<int16_t>(channels * 16 / 8);
  RecordFormat.AvgBytesPerSecond = rate * RecordFormat.BlockAlign;
  const std::string set = "set newav bitspersample 16 bytespersec " +
                          std::to_string(RecordFormat.AvgBytesPerSecond) + " samplespersec " +
                          std::to_string(rate) + " channels " + std::to_string(channels) +
                          " alignment " + std::to_string(RecordFormat.BlockAlign);
  if (uint32_t code = mci(set)) {
    ShowMciError(code, "Format");
    mci("close newav");
    return rest();
  }
  if (uint32_t code = mci("record newav overwrite")) {
    ShowMciError(code, "Record");
    mci("close newav");
    return rest();
  }
  lblWavFmt->setText(QString::number(rate / 1000) + "Khz 16 Bit " + (channels == 1 ? "Mono" : "Stereo"));
  RecordStart = platform::clock().nowMs();
  RecordMaxSeconds = settingsDialog.HScroll1->value();
  lblTotal->setText(QString::fromStdString(MSToTimeStr(int64_t{RecordMaxSeconds} * 1000)));
  setRecording(true);
  cmdPause->setEnabled(true);
  cmdStop->setEnabled(true);
  tmrRec->start();
  tmrRecWarn->start();
  ++RecordIndex;
}

uint32_t frmSource::saveTake(std::string& target, bool recordOver) {
  if (recordOver) return mci("save newav " + inQuotes(target));
  // A new file: a name taken by the moment of the save (another recording,
  // a ripped track) gives way to the next free one, as a ripped track's does.
  const std::string stem = target.size() > 4 ? target.substr(0, target.size() - 4) : target;
  std::string name = target;
  for (int tries = 0; tries < 100; ++tries) {
    const uint32_t code = mci("save newav " + inQuotes(name) + " new");
    if (code == 0) target = name;
    if (code != platform::kMciFileExists) return code;
    name = freeOutputStem(stem, ".wav") + ".wav";
  }
  return platform::kMciFileExists;
}

std::string frmSource::saveRecording(bool& asPlanned) {
  std::string target = RecordPath;
  bool recordOver = recordOver_;
  asPlanned = true;
  for (;;) {
    const uint32_t code = saveTake(target, recordOver);
    if (code == 0) {
      NoteFinishedFile(target);
      return target;
    }
    ShowMciError(code, "Save Recording");
    asPlanned = false;
    // Another name, until one saves or the user gives up.
    for (;;) {
      const std::string other = ShowSaveDialog("Wave File (*.wav)|*.wav", "Create Name for Wave",
                                               folderOf(target), GetFileName(target));
      if (other.empty()) {
        char capture[4096] = {};
        platform::mciSendString("info newav file", capture, sizeof capture);
        platform::prompter().messageBox(
            std::string("The recording was not saved. It is kept as\r\n") + capture, kMainCaption,
            platform::Icon::Information, platform::Buttons::OK);
        return "";
      }
      target = WaveFileName(other);
      // The save dialog asked about the name it was given, not about one that gained ".wav".
      if (target == other || !FileExists(target) ||
          ask(target + " already exists.\r\nDo you want to record over it?", platform::Icon::Question,
              platform::Buttons::YesNo) == platform::Answer::Yes)
        break;
    }
    recordOver = FileExists(target);
  }
}

void frmSource::cmdStop_Click() {
  if (Recording) {
    cmdStop->setEnabled(false);
    cmdPause->setEnabled(false);
    tmrRec->stop();
    lblSpaceVal[0]->setText("");
    tmrRecWarn->stop();
    mci("stop newav");
    bool asPlanned = false;
    const std::string saved = saveRecording(asPlanned);
    mci("close newav");
    setRecording(false);
    if (!saved.empty()) {
      savedRecording_ = shown(GetFileName(saved));
      txtFileName->setText(savedRecording_);
      showFilesAt(folderOf(saved));
      lblCounter->setText("00:00");
    }
    // A series goes on with its next file once this one is saved as planned
    // (under its name, or the next free one when that was taken meanwhile).
    if (!saved.empty() && asPlanned && !endSeries_ && RecordFileCount != 0 &&
        RecordIndex < RecordFileCount) {
      StartRecording();
      return;
    }
  }
  if (Playing) {
    cmdStop->setEnabled(false);
    cmdPause->setEnabled(false);
    mci("stop plawav");
    mci("close plawav");
    Playing = false;
  }
  Paused = false;
  Slider1->setValue(0);
  Slider1->setEnabled(false);
  tmrPlay->stop();
  if (cmbSrcFormat->currentIndex() == 0) cmdRecord->setEnabled(true);
  cmdOK[1]->setEnabled(true);
  if (FileChecked) cmdPlayWave->setEnabled(true);
  lblCounter->setText("00:00");
}

void frmSource::tmrRec_Timer() {
  if (Paused) return;
  const int64_t elapsed = platform::clock().nowMs() - RecordStart;
  if (elapsed < int64_t{RecordMaxSeconds} * 1000) {
    std::string reply;
    mci("status newav position", reply);
    platform::pumpMessages();
    if (!Recording) return;  // Stop came meanwhile
    PlayPosition = mciNumber(reply);
    lblCounter->setText(QString::fromStdString(MSToTimeStr(PlayPosition)));
    return;
  }
  // The time limit: the file is saved, and a series goes on.
  tmrRec->stop();
  tmrRecWarn->stop();
  cmdPause->setEnabled(false);
  cmdStop_Click();
}

void frmSource::tmrRecWarn_Timer() {
  QApplication::alert(this);
  // The save copies the take from the capture folder to the recording's own
  // folder: that needs room for the whole take, and each needs room for ten
  // more seconds of sound, so the recording stops while the save still fits.
  const uint64_t targetFree = GetFreeSpace(folderOf(RecordPath));
  const uint64_t captureFree = GetFreeSpace(platform::CaptureFolder());
  lblSpaceVal[0]->setText(QString::fromStdString(FormatBytes(targetFree) + " Free Space"));
  std::string reply;
  mci("status newav position", reply);
  const uint64_t bytesPerSecond = static_cast<uint64_t>(RecordFormat.AvgBytesPerSecond);
  const uint64_t taken = static_cast<uint64_t>(mciNumber(reply)) * bytesPerSecond / 1000;
  const uint64_t margin = bytesPerSecond * 10;
  if (targetFree >= taken + margin && captureFree >= margin) return;
  // The file is saved, and the series ends here.
  tmrRec->stop();
  tmrRecWarn->stop();
  cmdPause->setEnabled(false);
  endSeries_ = true;
  cmdStop_Click();
  platform::prompter().messageBox(
      "Insufficient Disk Space!!\r\nCannot Create Wave File\r\nSelect Another Destination Drive",
      "Low Disk Space Warning", platform::Icon::Critical, platform::Buttons::OK);
}

void frmSource::saveRecordingAtExit() {
  if (!Recording) return;
  tmrRec->stop();
  tmrRecWarn->stop();
  endSeries_ = true;
  cmdStop_Click();
}

void frmSource::closeSound() {
  // An unsaved take stays in the capture folder.
  if (Recording) mci("close newav");
  if (Playing) mci("close plawav");
  setRecording(false);
  Playing = false;
}

void frmSource::setRecording(bool on) {
  // A recording is work: the program is not at rest while it goes on.
  rest().mark(Rest::Work::Recording, Recording, on);
}

}  // namespace corvane
