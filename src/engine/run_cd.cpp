// Ripping a CD track job into a WAV file in the output folder, and the
// recovery of the tracks that could not be read.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/diskspace.h"
#include "common/handover.h"
#include "common/helpers.h"
#include "common/run_once.h"
#include "common/shell.h"
#include "engine/frmEncoder.h"
#include "engine/messages.h"
#include "engine/run_rules.h"
#include "engine/settings_values.h"
#include "platform/acm.h"
#include "platform/atomic_file.h"
#include "platform/cdextract.h"
#include "platform/drives.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "tagging/tag_file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

platform::Answer box(const std::string& text, const std::string& title, platform::Icon icon,
                     platform::Buttons buttons = platform::Buttons::OK) {
  return platform::prompter().messageBox(text, title, icon, buttons);
}

// The MCI view of a drive: how many tracks its disc has; 0 without a disc.
int driveTrackCount(const std::string& root) {
  const std::optional<platform::Toc> toc = platform::ReadDriveToc(root);
  return toc ? toc->trackCount() : 0;
}

}  // namespace

void ShowCannotOpenCd(int code, const std::string& reason) {
  box("Cannot Open CD\r\nErrorCode=" + std::to_string(code) +
          (reason.empty() ? std::string() : "\r\n" + reason),
      kMainCaption, platform::Icon::Critical);
}

bool frmEncoder::openDrive(const std::string& root, int16_t& code, std::string* reason) {
  const std::string drive = platform::DriveLetterOf(root.substr(0, 2));
  // Each re-pairing changes the table, so it can happen only once per device.
  for (int attempt = 0;; ++attempt) {
    code = ACD1->OpenDevice(static_cast<int16_t>(deviceOfDrive(drive)));
    if (reason) *reason = ACD1->OpenError();
    const int m = driveTrackCount(root);
    const int c = ACD1->GetTrackCount();
    if (code == 0 && (m == 0 || c == m)) return true;
    if (attempt >= ACD1->GetDeviceCount() || drive.empty() || !resetDriveArr(drive, m))
      return false;
  }
}

void frmEncoder::OpenCD(const std::string& root) {
  FileCDAPath = root;
  int16_t r = 0;
  if (!openDrive(root, r)) {
    lblError->add(QString("Cannot Open CD, Error number %1").arg(r));
    return;
  }
  const int16_t k = ACD1->LockDrive();
  if (k != 0) {
    lblError->add(QString("Cannot Lock CD, Error number %1").arg(k));
    ACD1->AbortRip();
    ACD1->ReleaseDrive();
    return;
  }
  ACD1->SetReadMode(static_cast<int16_t>(settings().ReadMode));
}

bool frmEncoder::outputFolderUnusable() {
  const std::string& folder = settings().OutputFolder;
  std::error_code ec;
  if (Trimmed(folder).empty() || !fs::is_directory(AddBackslash(Trimmed(folder)), ec)) {
    box("Destination folder " + platform::shownPath(folder) + " Does not exist", kMainCaption,
        platform::Icon::Exclamation);
    endRunOnFailure("output folder missing");
    return true;
  }
  // A folder that takes no file (read-only, or on a full disk) fails every
  // job alike: the run does not start.
  const std::string problem = FolderWriteProblem(Trimmed(folder));
  if (problem.empty()) return false;
  box("Destination folder " + platform::shownPath(folder) + " cannot be written\r\n" + problem,
      kMainCaption, platform::Icon::Exclamation);
  endRunOnFailure("output folder cannot be written");
  return true;
}

void frmEncoder::tellUnopenedDisc(const std::string& root) {
  int16_t r = 0;
  std::string reason;
  if (!openDrive(root, r, &reason) && r != platform::CdExtract::kEmptyDrive)
    ShowCannotOpenCd(r, reason);
}

void frmEncoder::ripWave(const std::string& source) {
  if (source.empty()) return;
  Settings& s = settings();
  RunState& r = run();
  const std::string folder = AddBackslash(Trimmed(s.OutputFolder));
  if (outputFolderUnusable()) return;
  tmrCheckCollect->stop();
  r.RippedFromCD = true;
  r.StagesPerJob = s.RipToEncoder ? 2 : 1;

  const std::string drive = source.substr(0, 2);
  if (platform::GetDriveType(drive) != platform::DriveType::CdRom)
    box("The CD-ROM Drive " + drive + " is not a Local Drive\r\n"
        "Only a CD-ROM Installed in this computer can be used to Rip FROM\r\n"
        "A network mapped CD-ROM cannot be Ripped FROM",
        kMainCaption, platform::Icon::Exclamation);

  const int track = trackFromPath(source);
  const double length = ACD1->GetTrackLength(static_cast<int16_t>(track));
  const double sizeMb = std::round(length / 60000.0 * 10.09 * 100.0) / 100.0;
  const uint64_t freeBytes = GetFreeSpace(folder);
  if (freeBytes == 0) {
    const std::string size = QLocale().toString(sizeMb, 'f', 2).toStdString();
    if (box("Error Calculating Free Space\r\nCheck Free Space in Explorer\r\n"
            "Is there is sufficinet Space to create a " + size + "MB file ?",
            kMainCaption, platform::Icon::Critical,
            platform::Buttons::YesNo) != platform::Answer::Yes) {
      endRunOnFailure("free space unknown");
      return;
    }
  } else if (freeBytes < RippedTrackBytes(static_cast<int64_t>(length))) {
    box("Insufficient Disk Space!!\r\nCannot Create Wave File\r\nSelect Another Destination Drive",
        "Low Disk Space Warning", platform::Icon::Critical);
    ACD1->ReleaseDrive();
    endRunOnFailure("too little disk space");
    return;
  }

  // The track's file name as the drive lists it ("Track05.cda", whatever case
  // the job's path gives) less its extension.
  const std::string base = NameLessExtension(platform::TrackFileName(track));
  const std::string stem = folder + base, outputExt = encoder().OutputExt;
  const std::string wav = freeRipName(stem, outputExt) + ".wav";
  CurrentSource = wav;
  RipRunning = true;
  LastRipErrorCode = 0;
  RipFailed = false;
  startRunTimers();
  char action[64];
  std::snprintf(action, sizeof action, " Track%02d", track);
  lblEncode->setText(QString::fromStdString("Read CD drive " + drive + action));
  lblProgItm->setText("Read CD >");
  // A name taken by the time the track is whole gives way to the next free one.
  ACD1->RipTrack(static_cast<int16_t>(track), wav,
                 [stem, outputExt] { return freeRipName(stem, outputExt) + ".wav"; });
}

void frmEncoder::RipProgress(int32_t permille) { showProgress(permille / 1000.0); }

void frmEncoder::RipDone() {
  const bool waiting = RipRunning;
  RipRunning = false;
  if (!waiting) return;
  const std::string& placed = ACD1->RippedPath();
  if (!placed.empty() && placed != CurrentSource) {
    showPlacedName(placed);
    CurrentSource = placed;
  }
  NoteFinishedFile(CurrentSource);
  ripEnded();
}

void frmEncoder::RipError(int32_t code, const QString& text) {
  const bool waiting = RipRunning;
  RunState& r = run();
  RipRunning = false;
  r.ItemProgressWidth = 0;
  r.TotalProgressWidth = 0;
  lblEncode->clear();
  if (code == platform::CdExtract::kWriteError) {
    // The output folder failed, not the disc: no retry can help.
    if (waiting) ripWriteFailed(text.toStdString());
    return;
  }
  if (code != platform::CdExtract::kAborted) {
    RipFailed = true;
    LastRipErrorCode = code;
    ++CDErrorCount;
    stopRunTimers();
    // The line tells the read error once, as the rip's end does.
    if (!waiting) lblError->add(text + QString(" Error = %1").arg(code));
    if (r.JobIndex >= 0 && r.JobIndex < cmbPath[0]->count()) {
      addJob(2, jobSource(0, r.JobIndex), kJobCdTrack);
      setJobRecord(2, cmbPath[2]->count() - 1, jobRecord(0, r.JobIndex));
    }
    addJob(3, CurrentSource);
    CDErrorLog += "\"" + CurrentSource + "\" " + text.toStdString() + "\r\n";
  }
  if (waiting) ripEnded();
}

void frmEncoder::ripWriteFailed(const std::string& cause) {
  stopRunTimers();
  if (run().RunCancelled) {
    ripEnded();
    return;
  }
  box("Cannot write the Wave file in the folder " + platform::shownPath(settings().OutputFolder) +
          "\r\n" + cause,
      kMainCaption, platform::Icon::Exclamation);
  ACD1->ReleaseDrive();
  endRunOnFailure("cannot write the Wave file");
}

void frmEncoder::ripEnded() {
  const Settings& s = settings();
  const RunState& r = run();
  if (RipFailed) {
    // A track that a retry pass fails again is told once.
    if (readErrorTracks_.insert(jobSource(0, r.JobIndex)).second)
      lblError->add(QString("CD Read, Error number %1").arg(LastRipErrorCode));
    ACD1->AbortRip();
    ACD1->ReleaseDrive();
  }
  lblEncode->clear();
  run().ItemProgressWidth = 0;
  if (s.RipToEncoder && !RipFailed && !r.RunCancelled) {
    ACD1->ReleaseDrive();
    auto encode = [this] {
      if (run().RunCancelled) {
        nextFile();
        return;
      }
      EncWave(CurrentSource);
    };
    if (encoder().Resample22k)
      resample(encode);
    else
      encode();
    return;
  }
  // A WAV file is tagged and named from its job's record; a track that the
  // tag editor did not list (handed over beside files while the rip goes to
  // WAV files only) has none and stays as it was ripped.
  const int record = jobRecord(0, r.JobIndex);
  if (!s.RipToEncoder && !RipFailed && !r.RunCancelled && s.TagInternally && s.TagFiles &&
      record >= 0) {
    std::string& ext = encoder().OutputExt;
    const std::string kept = ext;
    ext = ".wav";
    lblError->add(TagFile(GetFileName(CurrentSource), record));
    ext = kept;
  }
  nextFile();
}

void frmEncoder::resample(std::function<void()> then) {
  const EncoderState& e = encoder();
  // A hidden file of our own, which the start-up sweep finds after a kill;
  // made before the converter is given its name, so that the converter
  // writes into it, never through a link that another user put there.
  const std::string temp = platform::makeScratchFile(CurrentSource);
  const bool ready = !temp.empty() && ACM1->SetInputFile(CurrentSource) == 0 &&
                     ACM1->SetOutputFile(temp) == 0 &&
                     ACM1->SelectACMDriver(e.PcmDriverIndex) == 0 &&
                     ACM1->SetFormatTags(e.PcmFormatTagIndex) == 0 &&
                     ACM1->SetFormat(e.PcmFormatIndex) == 0;
  lblProgItm->setText("Resample >");
  if (!ready || ACM1->Convert() >= 2) {
    std::error_code ignored;
    if (!temp.empty()) fs::remove(temp, ignored);
    then();
    return;
  }
  whenConverted([this, temp, then] {
    // The resampled file replaces the one this job ripped, in one rename; a
    // conversion that wrote nothing left the file empty, as it was made.
    std::error_code ignored;
    if (fs::file_size(temp, ignored) > 0 && !ignored) fs::rename(temp, CurrentSource, ignored);
    fs::remove(temp, ignored);
    then();
  });
}

void frmEncoder::cdErrorRetry() {
  RunState& r = run();
  CDErrorCount = 0;
  cmbPath[0]->clear();
  lstPath->clear();
  for (int i = 0; i < cmbPath[2]->count(); ++i) {
    const std::string source = jobSource(2, i);
    addJob(0, source, kJobCdTrack);
    setJobRecord(0, i, jobRecord(2, i));
    // The track as the drive lists it; one it does not list, by its own name.
    const std::string name = sourceFileName(source);
    std::string shown = name;
    for (const std::string& track : FileCDA(source.substr(0, 3)))
      if (platform::equalsNoCase(track, name)) shown = track;
    lstPath->addItem(QString::fromStdString(shown));
  }
  // The failed tracks are jobs now; a track that fails again is listed anew.
  cmbPath[2]->clear();
  if (lstPath->count() > 0) lstPath->setCurrentRow(0);
  r.JobIndex = 0;
  r.JobCount = cmbPath[0]->count();
  for (int i = 0; i < cmbPath[3]->count(); ++i) {
    const std::string partial = jobSource(3, i);
    if (FileExists(partial)) ShellDeleteFile(partial);
  }
  cmbPath[3]->clear();

  if (!RetryPass) {
    box("There was a CD Ripping Error\r\n\r\n" + CDErrorLog + "\r\nPress OK to Re-Try", kMainCaption,
        platform::Icon::Critical);
    RetryPass = true;
    CDErrorLog.clear();
    r.JobIndex = -1;
    nextFile();
    return;
  }
  const platform::Answer answer = box(
      "There was Another CD Error Ripping one or more Tracks\r\n\r\n" + CDErrorLog +
          "\r\n\r\nReboot and Retry\r\n\r\n"
          "If you want to Try Again from the Error list Without a Reboot, press IGNORE\r\n"
          "If you would like to Reboot and try Again from the Error list, press RETRY\r\n"
          "To Clear Error List and Finish Normally, press ABORT\r\n\r\n"
          "If you Encounter Persistant Ripping Errors\r\n"
          "you will need to Visit our Site at Quillmoor Software\r\n"
          "and check the Ripping Issues Page for ASPI Help",
      kMainCaption, platform::Icon::Critical, platform::Buttons::AbortRetryIgnore);
  CDErrorLog.clear();
  if (answer == platform::Answer::Ignore) {
    r.JobIndex = -1;
    nextFile();
    return;
  }
  if (answer == platform::Answer::Retry) {
    r.ListSaved = true;
    std::vector<std::string> lines;
    for (int i = 0; i < cmbPath[0]->count(); ++i) lines.push_back(jobSource(0, i));
    keepForNextStart(lines);
    writeRunOnce("Corvane", platform::ProgramPath("corvane"));
    r.RebootRetry = true;
    r.CloseRequested = true;
    hide();
    close();
    return;
  }
  if (box("If you cannot Extract Tracks fom CD without errors you can use\r\n"
          "Linecatch to Rip the CD tracks to Wave via Analog method\r\n"
          "but only use it as a last resort as the quality is not\r\n"
          "as good as ripping via ASPI.\r\n\r\n"
          "The wave files created by Linecatch can be selected in Corvane to Encode.\r\n\r\n"
          "Press OK to Open Linecatch or Cancel to continue.",
          "Analog Method", platform::Icon::Information,
          platform::Buttons::OKCancel) == platform::Answer::OK)
    RunShell("linecatch", true);
  cmbPath[0]->clear();
  lstPath->clear();
  cmbPath[2]->clear();
  // The tracks that could not be read stay unripped.
  readErrorsLeft_ = true;
  // The run ends normally from here (CDErrorCount is 0 now).
  r.JobIndex = r.JobCount;
  finishRun();
}

}  // namespace corvane
