// The collector and the job intake of the main window: the hand-over file's
// paths become jobs in cmbPath(0) and lstPath, tag records in trackTags and
// rows of the tag editor, and the run starts with the first job.
#include "engine/intake.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "common/cd_id.h"
#include "common/cdplayer_ini.h"
#include "common/handover.h"
#include "common/helpers.h"
#include "common/shell.h"
#include "common/tips.h"
#include "engine/command_line.h"
#include "engine/frmEncoder.h"
#include "engine/messages.h"
#include "engine/rest.h"
#include "engine/run_rules.h"
#include "engine/services.h"
#include "engine/settings_values.h"
#include "platform/cdextract.h"
#include "platform/drives.h"
#include "platform/launcher.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/single_instance.h"
#include "platform/textfile.h"
#include "tagging/tag_choices.h"

namespace corvane {
namespace {

bool taggingOn() { return settings().TagInternally && settings().TagFiles; }
bool cdTaggingOn() { return taggingOn() && settings().RipToEncoder; }

bool needsDrives(const std::string& line) {
  const PathKind kind = KindOfPath(line);
  return kind == PathKind::CdTrack || kind == PathKind::Drive;
}

// The lines that wait in the hand-over file, blank ones left out, read
// without taking them.
std::vector<std::string> waitingLines() {
  std::vector<std::string> lines;
  const std::optional<std::string> bytes = platform::readFileBytes(HandOverFile());
  if (!bytes) return lines;
  size_t start = 0;
  while (start < bytes->size()) {
    size_t end = bytes->find('\n', start);
    if (end == std::string::npos) end = bytes->size();
    std::string line = bytes->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Trimmed(line).empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool allAmong(const std::vector<std::string>& lines, const std::vector<std::string>& known) {
  return linesBeyond(lines, known).empty();
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
  const std::string p = Trimmed(path);
  const std::string lower = platform::asciiLower(p);
  if (lower.ends_with(".cda"))
    return platform::IsDrivePath(p) ? PathKind::CdTrack : PathKind::TrackFile;
  if (lower.ends_with(".wav")) return PathKind::Wave;
  if (platform::IsDrivePath(p)) return PathKind::Drive;
  return PathKind::Other;
}

namespace {
constexpr int kSourceRole = Qt::UserRole + 1;
constexpr int kRecordRole = Qt::UserRole + 2;
}  // namespace

void frmEncoder::addJob(int list, const std::string& source, int kind) {
  const QByteArray bytes = QByteArray::fromStdString(source);
  cmbPath[list]->addItem(platform::shownPathText(source), kind);
  cmbPath[list]->setItemData(cmbPath[list]->count() - 1, bytes, kSourceRole);
}

std::string frmEncoder::jobSource(int list, int index) const {
  const QVariant bytes = cmbPath[list]->itemData(index, kSourceRole);
  return bytes.isValid() ? bytes.toByteArray().toStdString()
                         : cmbPath[list]->itemText(index).toStdString();
}

int frmEncoder::jobRecord(int list, int index) const {
  const QVariant record = cmbPath[list]->itemData(index, kRecordRole);
  return record.isValid() ? record.toInt() : -1;
}

void frmEncoder::setJobRecord(int list, int index, int record) {
  cmbPath[list]->setItemData(index, record >= 0 ? QVariant(record) : QVariant(), kRecordRole);
}

std::vector<std::string> frmEncoder::FileCDA(const std::string& root) {
  return platform::AudioTrackFiles(root);
}

TrackTag& frmEncoder::takeRecord() {
  std::vector<TrackTag>& tags = tables().trackTags;
  if (recordsTaken_++ == 0) {
    tags.assign(1, TrackTag{});
  } else {
    tags.emplace_back();
  }
  setJobRecord(0, cmbPath[0]->count() - 1, static_cast<int>(tags.size()) - 1);
  return tags.back();
}

void fillFileFields(TrackTag& tag, const std::string& fileName, int row) {
  tag.FileName = fileName;
  tag.Title = TitleOfFileName(fileName);
  if (TagEditor* editor = tagEditor()) {
    editor->addFile(fileName, row);
    editor->addTitle(tag.Title);
  }
}

void fillDiscFields(TrackTag& tag, size_t index, const std::string& trackFile) {
  std::string title = NameLessExtension(trackFile);
  if (disc().CDFound && disc().CDEntryIndex >= 0 &&
      static_cast<size_t>(disc().CDEntryIndex) < tables().cdEntries.size()) {
    const CDEntry& entry = tables().cdEntries[disc().CDEntryIndex];
    tag.Album = entry.Title;
    tag.Artist = entry.Artist;
    tag.Genre = GetGenreIndex(entry.Genre);
    if (tag.Genre == kGenreOther) tag.SubGenre = entry.Genre;
    tag.Year = entry.Year;
    if (index < entry.Tracks.size() && !entry.Tracks[index].empty()) title = entry.Tracks[index];
  } else if (const FreedbInfo* looked = LookedUpTitles(disc().CurrentCDID)) {
    const FreedbInfo& info = *looked;
    tag.Album = info.Album;
    tag.Artist = info.Artist;
    tag.Year = info.Year;
    tag.Genre = GetGenreIndex(info.Genre);
    if (tag.Genre == kGenreOther) tag.SubGenre = info.Genre;
    if (index + 1 < info.Tracks.size()) title = info.Tracks[index + 1];
  }
  tag.Title = title;
  if (TagEditor* editor = tagEditor()) editor->addTitle(title);
}

void frmEncoder::lookUpOnline(const std::string& drive) {
  // Whether the disc is known is asked of the disc in `drive` itself: the
  // state may still be that of the disc the source dialog scanned last. The
  // lookup waits for its server, and the disc may change meanwhile: another
  // disc found in the drive after it is known and looked up in its turn.
  DiscState& d = disc();
  for (;;) {
    d.CurrentCDID = GetCDID(drive);
    FindCdEntry(d.CurrentCDID);
    OnlineLookup* online = onlineLookup();
    if (closing_ || !online || d.CurrentCDID.empty() || !settings().AutoFreedb || d.CDFound)
      return;
    if (!lookup().FreedbReady) online->InitFreedbINI();
    if (!lookup().FreedbReady) return;
    online->lookupFreedb(drive, false);
    if (GetCDID(drive) == d.CurrentCDID) return;
  }
}

void frmEncoder::knowDisc(const std::string& drive) {
  DiscState& d = disc();
  LookupState& l = lookup();
  // The pass knows the disc it found in the drive for as long as the drive
  // holds it.
  if (const auto known = passDiscs_.find(drive);
      known != passDiscs_.end() && known->second.cdId == GetCDID(drive)) {
    const PassDisc& p = known->second;
    d.CurrentCDID = p.cdId;
    d.CDFound = p.found;
    d.CDEntryIndex = p.entryIndex;
    l.FreedbValid = p.lookedUp;
    l.freedbInfo = p.info;
    return;
  }
  l.FreedbValid = false;
  lookUpOnline(drive);
  const FreedbInfo* looked = LookedUpTitles(d.CurrentCDID);
  passDiscs_[drive] = PassDisc{d.CurrentCDID, d.CDFound, d.CDEntryIndex, looked != nullptr,
                               looked ? *looked : FreedbInfo{}};
}

void frmEncoder::inptFile(std::string& path) {
  const std::string line = path;
  run().RunCancelled = false;
  // A CD address that no drive stands for came as it was given: no file.
  if (platform::IsCdAddress(Trimmed(line))) {
    notTaken_.push_back(line);
    return;
  }
  path = sourcePath(path);
  switch (KindOfPath(path)) {
    case PathKind::CdTrack: takeTrackOrWave(path, kJobCdTrack); break;
    case PathKind::Wave: takeTrackOrWave(path, kJobFile); break;
    case PathKind::Drive: takeDrive(path); break;
    case PathKind::TrackFile: tellNoCdTrack(path); break;
    case PathKind::Other:
      if (!Trimmed(line).empty()) notTaken_.push_back(line);
      break;
  }
}

void frmEncoder::tellNotTaken() {
  const std::vector<std::string> paths = std::exchange(notTaken_, {});
  if (paths.empty()) return;
  std::string named;
  for (const std::string& path : paths) named += "\r\n" + platform::shownPath(path);
  platform::prompter().messageBox(
      "Cannot encode" + named +
          "\r\n\r\nOnly WAV files (names ending in .wav) and the Tracks of a CD in a CD-ROM "
          "Drive can be encoded.",
      kMainCaption, platform::Icon::Exclamation, platform::Buttons::OK);
}

void frmEncoder::tellNoCdTrack(const std::string& path) {
  // Only a drive's own track paths ("E:\Track05.cda") can be ripped; a file
  // of that name elsewhere makes no job.
  platform::prompter().messageBox(
      "The file " + platform::shownPath(path) + " is not a Track of a CD-ROM Drive\r\n"
      "Only the Tracks of a CD in a CD-ROM Drive can be Ripped FROM",
      kMainCaption, platform::Icon::Exclamation, platform::Buttons::OK);
}

void frmEncoder::takeDrive(std::string& path) {
  LastJobKind = kJobCdTrack;
  run().EncodeRunning = false;
  const std::string drive = platform::DriveLetterOf(path.substr(0, 2));
  if (drive.empty()) return;  // no drive letter at all
  const std::string root = drive + "\\";
  path = root;
  // The disc is known (and looked up, which waits) first: the tracks listed
  // are those of the disc the drive holds after it.
  knowDisc(drive);
  const std::vector<std::string> tracks = FileCDA(root);
  if (tracks.empty()) {
    tellUnopenedDisc(root);
    passFailures_.push_back("No audio tracks in drive " + drive);
  }
  TagEditor* editor = tagEditor();
  for (size_t i = 0; i < tracks.size(); ++i) {
    addJob(0, root + tracks[i], kJobCdTrack);
    lstPath->addItem(QString::fromStdString(tracks[i]));
    if (cdTaggingOn()) {
      TrackTag& tag = takeRecord();
      tag.FileName = tracks[i];
      tag.TrackPos = static_cast<int16_t>(i + 1);
      if (editor) editor->addFile(tracks[i], static_cast<int>(i + 1));
      fillDiscFields(tag, i, tracks[i]);
    }
  }
  if (lstPath->count() > 0) lstPath->setCurrentRow(0);
  CDErrorCount = 0;
  run().JobIndex = 0;
  run().JobCount = cmbPath[0]->count();
}

void frmEncoder::takeTrackOrWave(const std::string& path, int kind) {
  LastJobKind = kind;
  run().EncodeRunning = false;
  TagEditor* editor = tagEditor();
  // The name the path gives, and `name`, the source's name when there is
  // such a track or regular file.
  const std::string given = kind == kJobCdTrack ? sourceFileName(path) : GetFileName(path);
  std::string name;
  std::vector<std::string> tracks;
  std::string drive;
  if (kind == kJobCdTrack) {
    // The track file as the drive lists it, whatever case the path gives.
    drive = platform::DriveLetterOf(path.substr(0, 2));
    if (!drive.empty()) tracks = FileCDA(drive + "\\");
    for (const std::string& track : tracks)
      if (QString::fromStdString(track).compare(QString::fromStdString(given),
                                                Qt::CaseInsensitive) == 0)
        name = track;
  } else if (std::error_code ec; std::filesystem::is_regular_file(path, ec)) {
    name = given;
  }
  addJob(0, path, kind);
  // The job's row names its source also when there is no such track or
  // regular file (a missing file, a pipe, a device): that job fails, and its
  // row tells which it was.
  lstPath->addItem(platform::shownPathText(name.empty() ? given : name));
  lstPath->setCurrentRow(0);

  if (kind == kJobFile && taggingOn()) {
    TrackTag& tag = takeRecord();
    fillFileFields(tag, name, recordsTaken_ - 1);
    disc().CurrentCDID.clear();
  } else if (kind == kJobCdTrack && cdTaggingOn()) {
    // The titles come from the track's own disc, looked up once a pass: its
    // result serves every track of that disc.
    knowDisc(drive);
    const auto found = std::find(tracks.begin(), tracks.end(), name);
    TrackTag& tag = takeRecord();
    if (name.empty() || found == tracks.end()) {
      // The track is not on the disc: its job keeps an empty record and rows,
      // so the records stay aligned with the jobs.
      if (editor) {
        editor->addFile(name, 0);
        editor->addTitle("");
      }
    } else {
      const size_t i = static_cast<size_t>(found - tracks.begin());
      tag.FileName = name;
      tag.TrackPos = static_cast<int16_t>(i + 1);
      if (editor) editor->addFile(name, static_cast<int>(i + 1));
      fillDiscFields(tag, i, name);
    }
  }
  CDErrorCount = 0;
  run().JobIndex = 0;
  run().JobCount = cmbPath[0]->count();
}

void frmEncoder::collectIt() {
  // One pass at a time, and only at rest: a hand-over that comes while the
  // program works, or shows a dialog or box of its own, waits in the file,
  // and the return to rest collects again.
  if (closing_ || collecting_ || !rest().atRest()) return;
  // An extra instance opens its drive's dialog at its first pass, and takes
  // nothing from the hand-over file: what is handed over is the first
  // instance's.
  if (app().NewInstance) {
    if (!std::exchange(FirstCollectDone, true)) showSource(0);
    return;
  }
  // Jobs kept for the next start wait for it, and paths that wait only for
  // the CD drives wait until the drives can be used; what is handed over
  // after them is taken.
  const std::vector<std::string> kept = keptForNextStart();
  if (!kept.empty() || !waitingForDrives_.empty()) {
    const std::vector<std::string> waiting = waitingLines();
    if (!waiting.empty() && allAmong(waiting, kept)) return;
    std::vector<std::string> leftAlone = kept;
    leftAlone.insert(leftAlone.end(), waitingForDrives_.begin(), waitingForDrives_.end());
    if (!waiting.empty() && allAmong(waiting, leftAlone) && !drivesUsable()) return;
  }
  collecting_ = true;
  collectPass();
  collecting_ = false;
}

bool frmEncoder::drivesUsable() {
  if (!disc().DevicesLoaded && !readDeviceTable()) return false;
  ACD1->InitAspi();
  return ACD1->IsAspiReady();
}

void frmEncoder::tellDrivesUnusable() {
  if (!disc().DevicesLoaded) {
    loadDevices();  // tells the user and starts the tester
    return;
  }
  platform::prompter().messageBox(kAspiNotReadyText, kAspiNotReadyTitle,
                                  platform::Icon::Exclamation, platform::Buttons::OK);
  startTester();
  settings().RipToEncoder = false;
}

void frmEncoder::startTester() {
  if (testerOpen_) return;
  const QPointer<frmEncoder> self(this);
  const std::string tester = platform::ProgramPath("tovrtest");
  testerOpen_ = platform::startProgram(tester, {}, [self] {
    // A start that found a tester running (one that an earlier start of
    // this program left, or one started by hand) has brought it to the
    // front and ended: that tester is the one this program waits for.
    if (self && !platform::SingleInstance::followRunning("tovrtest", self, [self] {
          if (self) self->testerEnded();
        }))
      self->testerEnded();
  });
  if (!testerOpen_) ShowShellError("tovrtest");
}

void frmEncoder::testerEnded() {
  testerOpen_ = false;
  if (rest().atRest()) backAtRest();
}

bool frmEncoder::workWaits() {
  if (app().NewInstance || !handOverWaits()) return false;
  const std::vector<std::string> waiting = waitingLines();
  if (waiting.empty()) return false;
  std::vector<std::string> idle = keptForNextStart();
  if (!testerOpen_ && !waitingForDrives_.empty() && !drivesUsable())
    idle.insert(idle.end(), waitingForDrives_.begin(), waitingForDrives_.end());
  return !allAmong(waiting, idle);
}

void frmEncoder::backAtRest() {
  if (closing_) return;
  if (workWaits()) collectIt();
  // "Close program when done": once a finished run has brought the program
  // back to rest and nothing waits to be done.
  if (closeWhenAtRest_ && rest().atRest() && !workWaits() && !failuresStand()) {
    closeWhenAtRest_ = false;
    run().CloseRequested = true;
    hide();
    close();
  }
}

void frmEncoder::collectPass() {
  RunState& r = run();
  // The jobs kept for the next start stay in the file to wait for it; the
  // rest of the file is this pass's.
  std::optional<std::vector<std::string>> lines = takeHandOver();
  if (!lines) {
    if (settings().ShowStartTips) showStartTips();
    return;
  }
  // The pass is work from here: nothing else starts until it ends, and an
  // end without a run brings the program back to rest.
  const Rest::Hold pass(Rest::Work::Pass);
  settings().ShowStartTips = false;
  tmrCheckCollect->stop();

  // Paths of CD tracks need the drives; files alone do not. When the drives
  // cannot be used, the paths that need them wait in the file (the user is
  // told once), and the files go on.
  std::vector<std::string> driveLines;
  std::copy_if(lines->begin(), lines->end(), std::back_inserter(driveLines), needsDrives);
  if (!driveLines.empty() && !drivesUsable()) {
    // The user is told once, and while the tester is open a new CD path
    // only waits for it.
    if (!allAmong(driveLines, waitingForDrives_) && !testerOpen_) tellDrivesUnusable();
    // The program began to end at the box: the pass goes no further, and
    // everything it took waits in the file for the next start.
    if (closing_) {
      saveHandOver(*lines);
      return;
    }
    waitingForDrives_ = driveLines;
    saveHandOver(driveLines);
    std::erase_if(*lines, needsDrives);
  } else {
    waitingForDrives_.clear();
  }

  cmbPath[0]->clear();
  lstPath->clear();
  TagEditor* editor = tagEditor();
  if (editor) editor->clearFileLists();
  if (!CdPlayerIniCurrent()) LoadCdPlayerIni();
  tables().trackTags.assign(1, TrackTag{});
  recordsTaken_ = 0;
  passDiscs_.clear();
  passFailures_.clear();
  notTaken_.clear();
  const std::vector<std::string> taken = *lines;
  for (std::string& line : *lines) inptFile(line);
  if (!closing_) tellNotTaken();
  // The window was closed while a lookup or a box waited: no run starts,
  // and what the pass took waits in the file for the next start.
  if (closing_) {
    saveHandOver(taken);
    return;
  }

  lblTimer->setText("");
  if (lstPath->count() == 0) {
    // Lines that asked for work and made none end the pass as a run that
    // did nothing would end: told, never under an earlier run's FINISHED.
    // They are added to what the line tells, as a run's failures are.
    if (!passFailures_.empty()) {
      keepStopInView();
      tellPassFailures();
      lbFileTotal->setText(" Ripping/Encoding STOPPED: nothing to rip");
    }
    return;
  }
  if (!runSteps()) return;  // nothing can run without the run's steps

  // The run starts by the kind of its first job.
  const int firstKind = cmbPath[0]->itemData(0).toInt();
  if (firstKind == kJobCdTrack && !RipRunning) {
    if (settings().TagInternally && settings().TagFiles && settings().RipToEncoder) {
      settings().RipToWaveOnly = false;
      prepareTagEditor(disc().CDFound || LookedUpTitles(disc().CurrentCDID) ? 2 : 0);
      if (r.TagCancelled) return;
    }
    if (settings().ShowOutputFolder) OpenExplorer(Trimmed(settings().OutputFolder));
    beginRun(RunStart::ByHandOver);
  } else if (firstKind == kJobFile && !r.EncodeRunning) {
    r.RippedFromCD = false;
    disc().CurrentCDID.clear();
    if (taggingOn()) {
      settings().RipToWaveOnly = false;
      prepareTagEditor(0);
      if (r.TagCancelled) return;
    }
    beginRun(RunStart::ByHandOver);
  }
  tellPassFailures();
}

void frmEncoder::tellPassFailures() {
  for (const std::string& failure : passFailures_) lblError->add(QString::fromStdString(failure));
  passFailures_.clear();
}

void prepareTagEditor(int action) {
  TagEditor* editor = tagEditor();
  run().TagCancelled = false;
  // The run's tag action is chosen here whether or not the editor is there
  // to show it; the editor shows it in its action list.
  tagChoices().Action = static_cast<TagAction>(action);
  if (!editor) return;
  // The editor's lookup drive box lists the CD drives whatever the run holds;
  // a run of files only has not needed them yet, nor asks for them now.
  if (!disc().DevicesLoaded) frmEncoder().readDeviceTable();
  editor->prepareRun(action, settings().OutputFolder);
  platform::prompter().showModal(editor->window());
}

void frmEncoder::showStartTips() { frmTip().show(); }

void frmEncoder::dropFiles(const std::vector<std::string>& paths) {
  bool folderDropped = false;
  for (const std::string& path : paths) {
    if (std::error_code ec; !std::filesystem::is_regular_file(path, ec)) {
      app().SourceFolder = path;
      folderDropped = true;
    } else {
      handOverOrTell(path);
    }
  }
  if (folderDropped) {
    showSource(1);
  } else {
    tmrCheckCollect->stop();
    tmrCollect->start();
  }
}

}  // namespace corvane
