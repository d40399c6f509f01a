// The fixtures of the main window's tests: a temporary AppFolder, the scripted
// prompter and the fakes of the windows the main window drives, installed
// before the window is built (its load already talks to them).
#pragma once

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QThread>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QListWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/helpers.h"
#include "common/state.h"
#include "engine/frmEncoder.h"
#include "engine/rest.h"
#include "engine/run_steps.h"
#include "engine/services.h"
#include "support/fake_windows.h"
#include "support/scripted_prompter.h"
#include "support/event_loop.h"
#include "support/test_env.h"

class EngineTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    corvane::resetState();
    corvane::app().AppFolder = appFolder();
    corvane::app().SettingsFile = appFolder() + "corvane.ini";
    setenv("XDG_DOCUMENTS_DIR", (root() + "docs").c_str(), 1);
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }

  // The support tester as the main window starts it: a stand-in that notes
  // each start in tovrtest.ran, found before the real one beside the tests.
  void standInTester() {
    testsupport::writeFile(appFolder() + "tovrtest", "#!/bin/sh\necho started >> \"$0.ran\"\n");
    std::filesystem::permissions(appFolder() + "tovrtest", std::filesystem::perms::owner_all);
  }

  // A LAME of the suite's folder whose help takes long: it makes
  // "lame.helping" beside itself as the help begins, then waits. Its path.
  std::string lameWithSlowHelp() {
    const std::string lame = appFolder() + "lame";
    testsupport::writeFile(lame,
                           "#!/bin/sh\n"
                           "case \"$1\" in\n"
                           "  --help) : > \"$0.helping\"; exec sleep 600 ;;\n"
                           "  *) echo 'LAME 64bits version 3.100' ;;\n"
                           "esac\n");
    std::filesystem::permissions(lame, std::filesystem::perms::owner_all);
    return lame;
  }

  // How often the stand-in tester was started.
  int testerStarts() {
    const std::string ran = testsupport::readFile(appFolder() + "tovrtest.ran");
    return static_cast<int>(std::count(ran.begin(), ran.end(), '\n'));
  }

  void TearDown() override {
    if (corvane::EncoderLoaded()) delete &corvane::frmEncoder();
    corvane::ReleaseInstance();
    prompter.reset();
    unsetenv("XDG_DOCUMENTS_DIR");
    corvane::resetState();
    TempEnv::TearDown();
  }

  // The settings file's text, lines joined by CR LF.
  void writeSettings(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    testsupport::writeFile(appFolder() + "corvane.ini", text);
  }

  // An encoder already chosen, so that building the window shows no dialog.
  void encoderChosen() { writeSettings({"[options]", "enc_disp=LAME 128 kbit/s"}); }

  // The main window, built now (its load runs).
  class corvane::frmEncoder& window() { return corvane::frmEncoder(); }

  std::vector<std::string> jobs() {
    std::vector<std::string> texts;
    QComboBox* list = window().cmbPath[0];
    for (int i = 0; i < list->count(); ++i)
      texts.push_back(std::to_string(list->itemData(i).toInt()) + " " + window().jobSource(0, i));
    return texts;
  }

  std::vector<std::string> shownJobs() {
    std::vector<std::string> names;
    for (int i = 0; i < window().lstPath->count(); ++i)
      names.push_back(window().lstPath->item(i)->text().toStdString());
    return names;
  }

  void handOver(const std::string& text) {
    testsupport::writeFile(appFolder() + "tovrt.tmp", text);
  }

  // The end of a run that the run's steps stand-in started: the chain of
  // steps reaches its end, as after the last job.
  void endRun() {
    corvane::run().JobIndex = corvane::run().JobCount;
    window().nextFile();
  }

  std::unique_ptr<testsupport::ScriptedPrompter> prompter;
};

// Whole runs: the run's real steps installed, an output folder, and ways to
// start a run and wait for its end.
class RunFixture : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    out = root() + "out/";
    std::filesystem::create_directories(out);
    corvane::setRunSteps(&steps);
  }

  void TearDown() override {
    EngineTest::TearDown();
    corvane::setRunSteps(nullptr);
  }

  // Lets the event loop run until `done` holds; false after `ms`.
  bool waitFor(const std::function<bool()>& done, int ms = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents();
      QThread::msleep(2);
    }
    return true;
  }

  bool runFinished(int ms = 60000) {
    return waitFor([this] {
      return !corvane::run().RunBusy &&
             window().lbFileTotal->text() == " Ripping/Encoding FINISHED";
    }, ms);
  }

  // The run that Stop ended has come to its end.
  bool runCancelled(int ms = 60000) {
    return waitFor([this] {
      return !corvane::run().RunBusy && !corvane::rest().busy(corvane::Rest::Work::Run) &&
             window().lbFileTotal->text() == " Ripping/Encoding CANCELLED";
    }, ms);
  }

  // The run has come to its end having left undone what its failure line
  // tells.
  bool runFinishedWithFailures(int ms = 60000) {
    return waitFor([this] {
      return !corvane::run().RunBusy &&
             window().lbFileTotal->text() == " Ripping/Encoding FINISHED with failures";
    }, ms);
  }

  // Jobs of WAV files, started as the collector starts them.
  void startFileRun(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) text += path + "\r\n";
    handOver(text);
    window().collectIt();
  }

  // Jobs of files of one kind with the tag records already in place, job i
  // given record i, started as the source dialog's Start starts them once the
  // tag editor has filled those records (`start` ByHandOver: as the collector
  // starts them).
  void startJobs(const std::vector<std::string>& paths, int kind = corvane::kJobFile,
                 corvane::frmEncoder::RunStart start = corvane::frmEncoder::RunStart::ByUser) {
    window().cmbPath[0]->clear();
    window().lstPath->clear();
    for (const std::string& path : paths) {
      window().addJob(0, path, kind);
      window().setJobRecord(0, window().cmbPath[0]->count() - 1, window().cmbPath[0]->count() - 1);
      window().lstPath->addItem(QString::fromStdString(corvane::GetFileName(path)));
    }
    corvane::RunState& r = corvane::run();
    r.JobIndex = 0;
    r.JobCount = static_cast<int>(paths.size());
    r.RunBusy = true;
    r.RunCancelled = false;
    window().runBegins(start);
    window().EncWave(paths[0]);
  }

  std::string out;
  corvane::EncoderRunSteps steps;
};
