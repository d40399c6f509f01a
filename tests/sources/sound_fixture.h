// The fixture of the file panel's sound: the source dialog on its file panel
// at a folder of the test's own, a clock that stands still until the test
// moves it (the null output plays and the tone input records by it), and a
// trace of every multimedia command the panel sends.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/console.h"
#include "platform/mci.h"
#include "source_fixture.h"
#include "support/fake_clock.h"
#include "support/wav_writer.h"

class SoundTest : public SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    setenv("CORVANE_AUDIO_IN", "sine:440", 1);
    clock = std::make_unique<testsupport::FakeClock>(100000);
    folder = root() + "my music/";
    std::filesystem::create_directories(folder);
    writeSettings({"[options]", "enc_disp=LAME 128 kbit/s", "destination_folder=" + out});
    platform::setMciObserver([this](const std::string& command, uint32_t result) {
      trace.push_back(command + (result ? " -> " + std::to_string(result) : ""));
    });
  }

  void TearDown() override {
    platform::setMciObserver(nullptr);
    SourceTest::TearDown();
    platform::mciSendString("close all", nullptr, 0);
    clock.reset();
    unsetenv("CORVANE_AUDIO_IN");
    unsetenv("PULSE_SERVER");
  }

  // The file panel, showing the test's folder (after the files are made).
  class corvane::frmSource& panel() {
    class corvane::frmSource& d = dialog();
    d.toglFrames(1);
    d.showFilesAt(folder);
    return d;
  }

  // A stereo 44.1 kHz 16-bit WAV file of `frames` frames in the test's folder.
  std::string wav(const std::string& name, int frames, uint16_t channels = 2, uint32_t rate = 44100,
                  uint16_t bits = 16) {
    const std::string pcm(static_cast<size_t>(frames) * channels * bits / 8, '\x11');
    testsupport::writeFile(folder + name, testsupport::wavBytes(pcm, channels, rate, bits));
    return folder + name;
  }

  // An MP3 file of a one-second tone, made by lame.
  std::string makeMp3(const std::string& path) {
    const std::string tone = testsupport::writeToneWav(root() + "tone.wav", 1.0);
    EXPECT_TRUE(platform::runAndCapture("lame", {"--quiet", "-b", "128", tone, path}).succeeded());
    return path;
  }

  // Clicks the row of FileWav that shows `name`, as a user does.
  void clickFile(const std::string& name) {
    QListWidget* files = dialog().FileWav;
    for (int i = 0; i < files->count(); ++i)
      if (files->item(i)->text().toStdString() == name) {
        files->setCurrentRow(i);
        dialog().FileWav_Click();
        return;
      }
    ADD_FAILURE() << name << " is not listed";
  }

  // Moves the clock on, and lets the device of `alias` catch up with it, so
  // that its position reads `position` (milliseconds).
  void advance(int64_t ms, const std::string& alias, int64_t position) {
    platform::setMciObserver(nullptr);
    clock->advance(ms);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char reply[64] = {};
    const std::string command = "status " + alias + " position";
    while (platform::mciSendString(command, reply, sizeof reply) == 0 &&
           std::string(reply) != std::to_string(position) && std::chrono::steady_clock::now() < end)
      QThread::msleep(1);
    EXPECT_EQ(std::string(reply), std::to_string(position)) << command;
    platform::setMciObserver([this](const std::string& command, uint32_t result) {
      trace.push_back(command + (result ? " -> " + std::to_string(result) : ""));
    });
  }

  // The commands sent since the last call.
  std::vector<std::string> sent() {
    std::vector<std::string> commands;
    commands.swap(trace);
    return commands;
  }

  // What the panel's buttons allow, in one text.
  std::string enabled() {
    class corvane::frmSource& d = dialog();
    std::string text;
    auto add = [&](const char* name, QWidget* control) {
      if (control->isEnabled()) text += std::string(text.empty() ? "" : " ") + name;
    };
    add("Play", d.cmdPlayWave);
    add("Pause", d.cmdPause);
    add("Stop", d.cmdStop);
    add("Record", d.cmdRecord);
    add("Start", d.cmdOK[1]);
    add("Slider", d.Slider1);
    return text;
  }

  std::unique_ptr<testsupport::FakeClock> clock;
  std::string folder;
  std::vector<std::string> trace;
};
