// Playing the file chosen in the file panel, under the alias "plawav": Play
// opens and starts it, a timer moves the slider and the counter and notices
// the end, the slider seeks, and Pause pauses and resumes a playing or a
// recording. Stop is recorder.cpp's.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cmath>

#include "common/helpers.h"
#include "platform/clock.h"
#include "platform/path_text.h"
#include "sources/frmSource.h"
#include "sources/panel_mci.h"
#include "sources/track_texts.h"

namespace corvane {

void frmSource::cmdPlayWave_Click() {
  const std::string name = currentFileName();
  txtFileName->setText(platform::shownPathText(name));
  const std::string path = folder_ + name;
  if (name.empty() || !FileExists(path)) {
    fillFileList();
    return;
  }
  if (uint32_t code = mci("open " + inQuotes(GetShortName(path)) + " alias plawav")) {
    ShowMciError(code, "Play");
    mci("close plawav");
    return;
  }
  mci("set plawav time format ms");
  if (cmbSrcFormat->currentIndex() == 0) cmdRecord->setEnabled(false);
  cmdPlayWave->setEnabled(false);
  std::string reply;
  mci("status plawav length", reply);
  PlayLength = mciNumber(reply);

  Slider1->setEnabled(true);
  Slider1->setTickInterval(static_cast<int>(std::lround(PlayLength / 10.0)));
  Slider1->setMaximum(PlayLength);
  Slider1->setPageStep(static_cast<int>(std::lround(PlayLength / 10.0)));
  Slider1->setSingleStep(static_cast<int>(std::lround(PlayLength / 100.0)));

  // A file that cannot reach the sound output says so, and the panel rests.
  if (uint32_t code = mci("play plawav")) {
    ShowMciError(code, "Play");
    mci("close plawav");
    Slider1->setValue(0);
    Slider1->setEnabled(false);
    if (cmbSrcFormat->currentIndex() == 0) cmdRecord->setEnabled(true);
    cmdPlayWave->setEnabled(true);
    return;
  }
  tmrPlay->start();
  cmdStop->setEnabled(true);
  cmdPause->setEnabled(true);
  Playing = true;
}

void frmSource::tmrPlay_Timer() {
  std::string reply;
  mci("status plawav position", reply);
  PlayPosition = mciNumber(reply);
  if (PlayLength != 0 && PlayPosition >= 1) {
    lblCounter->setText(QString::fromStdString(MSToTimeStr(PlayPosition)));
    Slider1->setValue(PlayPosition);
  }
  if (PlayLength != PlayPosition) return;
  // The end of the file (or of a file without length).
  mci("close plawav");
  cmdStop->setEnabled(false);
  cmdPause->setEnabled(false);
  tmrPlay->stop();
  if (cmbSrcFormat->currentIndex() == 0) cmdRecord->setEnabled(true);
  cmdPlayWave->setEnabled(true);
  lblCounter->setText("00:00");
  Playing = false;
  Slider1->setValue(0);
}

void frmSource::cmdPause_Click() {
  if (Recording) {
    // A pause or resume that fails ends the file as Stop does: it is saved.
    const int64_t now = platform::clock().nowMs();
    if (!Paused) {
      if (uint32_t code = mci("pause newav")) {
        ShowMciError(code, "Pause");
        cmdStop_Click();
        return;
      }
      PauseStart = now;
      Paused = true;
    } else {
      RecordStart = now - PauseStart + RecordStart;  // the pause does not count
      if (uint32_t code = mci("record newav overwrite")) {
        ShowMciError(code, "Pause");
        cmdStop_Click();
        return;
      }
      Paused = false;
    }
  } else if (Playing) {
    if (!Paused) {
      mci("pause plawav");
      tmrPlay->stop();
      Paused = true;
    } else {
      mci("play plawav");
      tmrPlay->start();
      Paused = false;
    }
  }
}

// The slider seeks only while a file plays; after its end it only shows.
void frmSource::Slider1_Down() {
  if (!Playing) return;
  mci("pause plawav");
  tmrPlay->stop();
}

void frmSource::Slider1_Up() {
  if (!Playing) return;
  PlayPosition = Slider1->value();
  mci("play plawav from " + std::to_string(PlayPosition));
  tmrPlay->start();
  Paused = false;  // it plays again, so the next Pause pauses
}

void frmSource::Slider1_Scroll() {
  lblCounter->setText(QString::fromStdString(MSToTimeStr(Slider1->value())));
}

}  // namespace corvane
