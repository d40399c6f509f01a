// The run's sequence on the main window: one job after the other, the
// progress bars and timers, the record of each finished file, the end of the
// run, the Stop command and the restart at the end.
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "common/handover.h"
#include "common/helpers.h"
#include "common/restart.h"
#include "common/run_once.h"
#include "common/shell.h"
#include "engine/console_encoder.h"
#include "engine/frmEncoder.h"
#include "engine/rest.h"
#include "engine/run_rules.h"
#include "engine/services.h"
#include "platform/acm.h"
#include "platform/cdextract.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/ending.h"
#include "platform/fileops.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "tagging/tag_file.h"

namespace corvane {
namespace {

std::string playerListFile() { return app().AppFolder + "plist.dat"; }

}  // namespace

void frmEncoder::setupRun() {
  QWidget* body = centralWidget();
  lblError = new FailureLine(body);
  lblError->setObjectName("lblError");
  lblError->setGeometry(8, 282, 436, 20);

  ACM1 = new platform::AcmControl(this);
  ACM1->setObjectName("ACM1");
  connect(ACM1, &platform::AcmControl::ConvertPosition, this,
          [this](int32_t percent) { showProgress(percent / 100.0); });
  connect(ACM1, &platform::AcmControl::ErrorInConvert, this, [this](int16_t type) {
    run().EncodeOk = false;
    ConvertError = type;
  });
  connect(ACM1, &platform::AcmControl::EndOfConversion, this, &frmEncoder::EndOfConversion);
  connect(ACD1, &platform::CdExtract::RipProgress, this, &frmEncoder::RipProgress);
  connect(ACD1, &platform::CdExtract::RipDone, this, &frmEncoder::RipDone);
  connect(ACD1, &platform::CdExtract::RipError, this, &frmEncoder::RipError);

  connect(mnuStop, &QAction::triggered, this, [this] {
    if (mnuStop->isEnabled()) cancelRun();
  });
  connect(tmrProgres, &QTimer::timeout, this, &frmEncoder::tmrProgres_Timer);
  connect(tmrElapse, &QTimer::timeout, this, &frmEncoder::tmrElapse_Timer);
}

void frmEncoder::beginRun(RunStart start) {
  RunState& r = run();
  RunSteps* steps = runSteps();
  if (!steps || cmbPath[0]->count() == 0) {
    r.RunBusy = false;
    return;
  }
  // Once the program has begun to end, no run begins, whatever question was
  // answered unseen on the way here (the tag editor's, or one asked while it
  // was made ready): the jobs are kept for the next start, as a signal in the
  // open tag editor keeps them, whichever road they came by.
  // They are kept once: the editor's own ending, which may come after, finds
  // none left to keep.
  if (platform::Ending::begun()) {
    r.JobIndex = 0;
    keepJobsNotDone();
    r.JobIndex = r.JobCount = cmbPath[0]->count();
    r.RunBusy = false;
    return;
  }
  lstPath->setCurrentRow(0);
  r.JobIndex = 0;
  r.JobCount = cmbPath[0]->count();
  r.RunBusy = true;
  runBegins(start);
  char total[32];
  std::snprintf(total, sizeof total, " > 01 of %02d", r.JobCount);
  lbFileTotal->setText(total);
  const std::string first = jobSource(0, 0);
  if (cmbPath[0]->itemData(0).toInt() == kJobCdTrack) {
    steps->OpenCD(first.substr(0, 3));
    steps->ripWave(first);
  } else {
    steps->EncWave(first);
  }
}

void frmEncoder::runBegins(RunStart start) {
  if (!runUnderWay_) {
    // A program to be closed when done closes at the end of the latest run,
    // and the job list's notices tell only of this run. The failure line
    // begins anew when the user starts work again; a pass the program starts
    // adds to it.
    closeWhenAtRest_ = false;
    if (start == RunStart::ByUser) {
      lblError->clear();
      readErrorsMended_ = 0;
      stopTold_.clear();
    } else {
      keepStopInView();
    }
    readErrorTracks_.clear();
    readErrorsLeft_ = false;
    placedNotices_.clear();
  }
  rest().mark(Rest::Work::Run, runUnderWay_, true);
}

void frmEncoder::keepStopInView() {
  if (!stopTold_.isEmpty()) lblError->add(std::exchange(stopTold_, QString()));
}

void frmEncoder::runEnds() { rest().mark(Rest::Work::Run, runUnderWay_, false); }

void frmEncoder::showProgress(double fraction) {
  RunState& r = run();
  const ProgressWidths w = progressWidths(r.ProgressFullWidth, fraction, r.JobCount,
                                          r.StagesPerJob, r.JobIndex, r.EncodesDone);
  r.ItemProgressWidth = w.item;
  r.TotalProgressWidth = w.total;
}

void frmEncoder::startRunTimers() {
  if (!tmrElapse->isActive()) {
    tmrElapse->start();
    run().RunStartTime = platform::clock().nowMs();
  }
  tmrProgres->start();
}

void frmEncoder::stopRunTimers() {
  tmrElapse->stop();
  tmrProgres->stop();
  // The bars show the widths the run left, so a finished run's bars are empty.
  tmrProgres_Timer();
}

void frmEncoder::tmrProgres_Timer() {
  const RunState& r = run();
  if (r.ItemProgressWidth >= 0) Shape3->resize(r.ItemProgressWidth, Shape3->height());
  if (r.TotalProgressWidth >= 0) Shape4->resize(r.TotalProgressWidth, Shape4->height());
}

void frmEncoder::tmrElapse_Timer() {
  lblTimer->setText(QString::fromStdString(
      "Total Time elapsed: " + elapsedText(platform::clock().nowMs() - run().RunStartTime)));
}

int frmEncoder::currentJobKind() const {
  const int i = run().JobIndex;
  if (i < 0 || i >= cmbPath[0]->count()) return -1;
  return cmbPath[0]->itemData(i).toInt();
}

std::string frmEncoder::currentJobName() const {
  const int i = run().JobIndex;
  if (i < 0 || i >= cmbPath[0]->count()) return std::string();
  return platform::shownPath(GetFileName(jobSource(0, i)));
}

bool frmEncoder::deleteSourceAfterEncode() const {
  // The job's own kind decides: a WAV file ripped for this job goes when the
  // rip feeds the encoder; a user's file only when the user asked for it.
  const SourceDialog* source = sourceDialog();
  if (source && source->deleteWaveState() == 1) return true;
  return currentJobKind() == kJobCdTrack && settings().RipToEncoder;
}

void frmEncoder::deleteEncodedSource(const std::string& source) {
  int error = 0;
  // A source that is gone already (moved away meanwhile) has nothing to tell.
  if (platform::deleteFile(source, &error) || error == ENOENT) return;
  lblError->add("Cannot delete " + platform::shownPath(GetFileName(source)) + ": " +
                std::generic_category().message(error));
}

void frmEncoder::recordFinishedFile() {
  Settings& s = settings();
  RunState& r = run();
  if (s.TagInternally && s.TagFiles) {
    lblError->add(TagFile(r.OutputName, jobRecord(0, r.JobIndex)));
  } else if (s.TagFiles && !s.TagInternally && encoder().OutputTaggable) {
    s.HandToPlayer = false;
    platform::appendLineLocked(playerListFile(), "/Tag " + r.OutputPath);
  }
  if (s.HandToPlayer) platform::appendLineLocked(playerListFile(), r.OutputPath);
  if (!r.PlayListPath.empty() && s.MakePlayList) {
    // The user chose the name to be replaced: another user's link there is
    // replaced by the play list, and never is what it leads to written.
    std::string fault;
    if (platform::appendLineLocked(r.PlayListPath, r.OutputPath, &fault, true)) {
      NoteFinishedFile(r.PlayListPath);
    } else {
      // Told once: every later file of the run misses the play list alike.
      const QString failure = QString::fromStdString(
          "Cannot write the play list " + platform::shownPath(GetFileName(r.PlayListPath)) +
          ": " + fault);
      if (!lblError->tells(failure)) lblError->add(failure);
    }
  }
}

void frmEncoder::nextFile() {
  if (closing_) return;
  ++run().JobIndex;
  goOn();
}

void frmEncoder::goOn() {
  RunState& r = run();
  // While Stop's question is open the run holds here, between two jobs;
  // the answer lets it go on or end.
  if (stopAsked_) {
    stepHeld_ = true;
    return;
  }
  if (r.JobIndex >= r.JobCount) {
    finishRun();
    return;
  }
  // The next job starts from the event loop: pending events (a Stop among
  // them) run first, and the call chain does not grow with the jobs.
  QTimer::singleShot(0, this, &frmEncoder::startJob);
}

void frmEncoder::startJob() {
  if (closing_) return;
  if (stopAsked_) {
    stepHeld_ = true;
    return;
  }
  RunState& r = run();
  if (r.JobIndex >= r.JobCount || r.JobIndex >= cmbPath[0]->count()) {
    finishRun();
    return;
  }
  char total[48];
  std::snprintf(total, sizeof total, " > %02d of %02d", r.JobIndex + 1, r.JobCount);
  lbFileTotal->setText(total);
  lstPath->setCurrentRow(r.JobIndex);
  const std::string source = jobSource(0, r.JobIndex);
  switch (currentJobKind()) {
    case kJobFile:
      EncWave(source);
      break;
    case kJobCdTrack:
      if (platform::DriveLetterOf(source.substr(0, 2)) != platform::DriveLetterOf(FileCDAPath))
        OpenCD(platform::asciiLower(source.substr(0, 3)));
      ripWave(source);
      break;
    default:
      break;
  }
}

void frmEncoder::finishRun(const std::optional<std::string>& stoppedBecause) {
  if (ACD1->IsAspiReady()) ACD1->ReleaseDrive();
  if (!stoppedBecause && CDErrorCount >= 1) {
    cdErrorRetry();
    return;
  }
  // A run stopped by a failure keeps its jobs in view.
  resetRun(!stoppedBecause);
  // The read errors the run told are mended when the recovery's last pass
  // ripped every track again: it ended without one, and was neither given
  // up nor stopped.
  if (!stoppedBecause && !run().RunCancelled && !readErrorsLeft_)
    readErrorsMended_ += static_cast<int>(readErrorTracks_.size());
  readErrorTracks_.clear();
  readErrorsLeft_ = false;
  // A run that Stop ended did not do what it was asked: it says so, never
  // FINISHED. A run that the user did not start finishes with the failures
  // of those before it since the user last started work, which the line
  // still tells.
  stopTold_.clear();
  if (!stoppedBecause && run().RunCancelled)
    lbFileTotal->setText(" Ripping/Encoding CANCELLED");
  else if (!stoppedBecause && failuresStand())
    lbFileTotal->setText(" Ripping/Encoding FINISHED with failures");
  else if (!stoppedBecause)
    lbFileTotal->setText(" Ripping/Encoding FINISHED");
  else if (stoppedBecause->empty())
    lbFileTotal->setText(" Ripping/Encoding STOPPED");
  else
    lbFileTotal->setText(QString::fromStdString(" Ripping/Encoding STOPPED: " + *stoppedBecause));
  if (stoppedBecause) stopTold_ = lbFileTotal->text().trimmed();

  const Settings& s = settings();
  const std::string list = playerListFile();
  if (!run().OutputPath.empty() && FileExists(list) &&
      ((s.TagFiles && !s.TagInternally) || s.HandToPlayer)) {
    const std::optional<std::string> bytes = platform::readFileBytes(list);
    if (bytes && bytes->size() >= 7) RunShell("tovrplat", true);
  }
  if (StoppedByUser || stoppedBecause) {
    StoppedByUser = false;
    return;
  }
  // The program closes once it is back at rest with nothing waiting: a
  // hand-over that came during the run is taken first, and its run ends
  // the same way. Anything that failed since the user last started work
  // keeps it open, as a stopped run does, so that the failures stay in view.
  if (s.CloseAtEnd && !failuresStand()) {
    closeWhenAtRest_ = true;
    if (rest().atRest()) QTimer::singleShot(0, this, &frmEncoder::backAtRest);
  }
}

bool frmEncoder::failuresStand() const {
  return lblError->count() > readErrorsMended_ || !stopTold_.isEmpty();
}

void frmEncoder::resetRun(bool clearJobs) {
  RunState& r = run();
  r.ItemProgressWidth = 0;
  r.TotalProgressWidth = 0;
  stopRunTimers();
  if (clearJobs) clearJobList();
  cmbPath[2]->clear();
  cmbPath[3]->clear();
  lblEncode->clear();
  r.StagesPerJob = 1;
  r.EncodesDone = 0;
  tmrCheckCollect->start();
  r.RunBusy = false;
  runEnds();
}

void frmEncoder::clearJobList() {
  cmbPath[0]->clear();
  lstPath->clear();
  for (const QString& notice : placedNotices_) lstPath->addItem(notice);
}

void frmEncoder::endRunOnFailure(const std::string& reason, bool jobNamed) {
  // The failure has been shown; the run ends cleanly, but without the CD
  // error recovery and without closing the program, so the failure stays in
  // view. The jobs it did not do are named on the line, since the list that
  // shows them gives way to the next pass.
  std::string notDone;
  for (int i = std::max(run().JobIndex + (jobNamed ? 1 : 0), 0); i < cmbPath[0]->count(); ++i)
    notDone += (notDone.empty() ? "Not done: " : ", ") +
               platform::shownPath(GetFileName(jobSource(0, i)));
  if (!notDone.empty()) lblError->add(QString::fromStdString(notDone));
  CDErrorCount = 0;
  run().JobIndex = run().JobCount;
  finishRun(reason);
}

void frmEncoder::keepJobsNotDone() {
  // As the program ends the jobs are kept once: a signal at the tag
  // editor's Cancel Run keeps them through the editor as well.
  if (closing_ && keptAtEnding_) return;
  run().ListSaved = true;
  std::vector<std::string> jobs;
  for (int i = std::max(run().JobIndex, 0); i < cmbPath[0]->count(); ++i)
    jobs.push_back(jobSource(0, i));
  if (jobs.empty() && closing_) return;  // nothing yet to keep as the program ends
  keepForNextStart(jobs);
  keptAtEnding_ = closing_;
}

void frmEncoder::cancelRun() {
  StoppedByUser = true;
  // The run holds while the question is open: no further job starts, and
  // one that ends meanwhile counts as done.
  stopAsked_ = true;
  updateMenus();
  const platform::Answer answer = platform::prompter().messageBox(
      "Do you want to Save List to do Next Time Corvane is opened?\r\n"
      "Answer Yes to Save List, No to Abort and Clear list",
      "Process Aborted !", platform::Icon::Question, platform::Buttons::YesNoCancel);
  stopAsked_ = false;
  const bool held = std::exchange(stepHeld_, false);
  const std::function<void()> normEnded = std::exchange(normHeld_, nullptr);
  RunState& r = run();
  if (answer == platform::Answer::Cancel || closing_) {
    // The Stop is taken back: the run goes on, and ends as any run does.
    StoppedByUser = false;
    updateMenus();
    if (normEnded && !closing_) normEnded();
    if (held && !closing_) goOn();
    return;
  }
  if (answer == platform::Answer::Yes) keepJobsNotDone();
  CDErrorCount = 0;
  r.JobIndex = r.JobCount;
  r.RunCancelled = true;
  if (RipRunning) {
    ACD1->AbortRip();
    ACD1->ReleaseDrive();
    RipFailed = false;
  }
  if (r.EncodeRunning && encoder().UseExeEncoder) {
    StopConsoleEncoder();
  }
  // Any conversion of the codec ends: an encode, a decode or a resample.
  if (ACM1->InConvert()) ACM1->Stop();
  // A normalize ends at its next piece of work, and its copy is dropped.
  if (normThread_.joinable()) normThread_.request_stop();
  r.ItemProgressWidth = 0;
  r.TotalProgressWidth = 0;
  stopRunTimers();
  clearJobList();
  lblEncode->clear();
  lbFileTotal->setText(" Ripping/Encoding CANCELLED");
  r.RunBusy = false;
  // The run ends when the step it stopped has come to its end; a run that
  // held between two jobs ends now.
  updateMenus();
  if (normEnded) normEnded();
  if (held) goOn();
}

void frmEncoder::rebootAtEnd() {
  const Settings& s = settings();
  RunState& r = run();
  if (!r.RebootRetry && app().PlayerPresent && (s.HandToPlayer || (s.TagFiles && !s.TagInternally)))
    writeRunOnce("Spindeck", platform::ProgramPath("tovrplat"));
  r.RestartCancelled = false;
  platform::prompter().showModal(frmRestart());
  if (r.RestartCancelled) return;
  EndWindowsSession(2);  // an ordinary restart, which the desktop may confirm
}

}  // namespace corvane
