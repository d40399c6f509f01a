#include "engine/frmEncoder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "common/about.h"
#include "common/cdplayer_ini.h"
#include "common/diskspace.h"
#include "common/handover.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "common/shell.h"
#include "common/handover.h"
#include "engine/console_encoder.h"
#include "engine/messages.h"
#include "engine/rest.h"
#include "engine/run_rules.h"
#include "engine/settings_values.h"
#include "engine/services.h"
#include "engine/start.h"
#include "engine/tag_editor_window.h"
#include "platform/atomic_file.h"
#include "platform/cdextract.h"
#include "platform/cdmonitor.h"
#include "platform/clock.h"
#include "platform/fileio.h"
#include "platform/fileops.h"
#include "platform/mci_wave.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/registry.h"
#include "platform/single_instance.h"
#include "platform/waits.h"

namespace corvane {
namespace {

QPointer<class frmEncoder>& loadedEncoder() {
  static QPointer<class frmEncoder> window;
  return window;
}

QTimer* makeTimer(QObject* parent, const char* name, int intervalMs, bool singleShot) {
  auto* timer = new QTimer(parent);
  timer->setObjectName(name);
  timer->setInterval(intervalMs);
  timer->setSingleShot(singleShot);
  return timer;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect where) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(where);
  return label;
}

// A progress bar: a sunken frame holding the filled shape, which starts empty.
QFrame* makeBar(QWidget* parent, const char* name, QRect where) {
  auto* frame = new QFrame(parent);
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setGeometry(where);
  auto* shape = new QFrame(frame);
  shape->setObjectName(name);
  shape->setAutoFillBackground(true);
  QPalette palette = shape->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 160));
  shape->setPalette(palette);
  shape->setGeometry(2, 2, frmEncoder::kBarWidth, where.height() - 4);
  return shape;
}

// Removes what writers of the suite left when they were killed: temporaries
// beside the settings, the CD title database, the registry hives and the
// outputs, in every other folder recorded as one where temporaries are
// written (a normalized copy beside its source, a recording's folder, a
// template's folders, the desktop's); the takes of killed recordings are
// kept for the user, and the lines of a hand-over file taken by a collector
// that was killed go back to it.
void removeOrphanedTemporaries() {
  giveBackHandOvers();
  platform::removeRecordedTemporaries();
  std::set<std::string> folders = {app().AppFolder, platform::WindowsFolder(),
                                   settings().OutputFolder};
  for (const std::string& file : {app().SettingsFile, disc().CdPlayerIniPath,
                                  platform::regHivePath(platform::RegHive::LocalMachine),
                                  platform::regHivePath(platform::RegHive::CurrentUser)}) {
    // A temporary goes beside the file a link leads to.
    const std::string real = platform::realTarget(file);
    folders.insert(real.substr(0, real.rfind('/') + 1));
  }
  for (const std::string& folder : folders)
    if (!folder.empty()) platform::removeStaleTemporaries(folder);
  KeepOrphanedTakesAndTell(kMainCaption);
}

// What extra instances finished in their own folders and never moved back
// (one was killed, or a move failed at its Exit): the first instance's start
// says where it is, at every start until the user has seen it. What an
// extra instance that runs now finished is still its own.
void tellInstanceLeftovers() {
  const std::string note = InstanceFilesFile();
  std::vector<std::string> told;
  std::vector<std::pair<std::string, std::string>> lines;  // a folder, and what it holds
  std::map<std::string, bool> ended;                        // an instance's number: it runs no more
  for (const std::string& path : NotedPaths(note)) {
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash);
    const std::string name = GetFileName(folder);
    const std::string number = name.starts_with("TmpDrv") ? name.substr(6) : std::string();
    if (slash == std::string::npos || number.empty() ||
        number.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (!ended.contains(number))
      ended[number] = platform::SingleInstance::whileNoneRuns(ExtraInstanceKey(number), [] {});
    if (!ended[number]) continue;
    told.push_back(path);
    const auto same = std::find_if(lines.begin(), lines.end(),
                                   [&](const auto& line) { return line.first == folder; });
    if (same == lines.end()) lines.emplace_back(folder, platform::shownPath(path.substr(slash + 1)));
    else same->second += "\r\n" + platform::shownPath(path.substr(slash + 1));
  }
  if (told.empty()) return;
  std::string text;
  for (const auto& [folder, names] : lines)
    text += (text.empty() ? "" : "\r\n\r\n") +
            std::string("What an extra instance finished was not moved to the output folder. It "
                        "is in ") +
            platform::shownPath(folder) + ":\r\n" + names;
  platform::prompter().messageBox(text, kMainCaption, platform::Icon::Information,
                                  platform::Buttons::OK);
  if (!platform::promptsAnsweredUnseen()) ForgetNoted(note, told);
}

// Moves the entries `names` of an extra instance's own folder, those it
// finished, into the base output folder; whatever else lies in the folder
// (a file the user put there, a writer's temporary) stays. A name that is
// taken there gives way to the next free one in the style of an output's
// ("niTmp01.wav"). The moves that took another name: the old name and the new.
std::vector<std::pair<std::string, std::string>> moveBackFinished(
    const std::string& folder, const std::vector<std::string>& names, const std::string& base) {
  std::vector<std::pair<std::string, std::string>> renamed;
  for (const std::string& name : names) {
    // One deleted or renamed since it was finished moves nothing. The file
    // keeps its name: only a taken one changes.
    const std::string ext = std::filesystem::path(name).extension().string();
    const std::string stem = AddBackslash(base) + name.substr(0, name.size() - ext.size());
    const platform::NextName next = [&] { return freeOutputStem(stem, ext) + ext; };
    std::string used;
    if (platform::renameFile(AddBackslash(folder) + name, stem + ext, &used, nullptr, next) &&
        used != stem + ext)
      renamed.emplace_back(name, GetFileName(used));
  }
  return renamed;
}

void showBox(const std::string& text, const std::string& title, platform::Icon icon) {
  platform::prompter().messageBox(text, title, icon, platform::Buttons::OK);
}

// The paths of the local files that a drag holds. Empty when it holds
// anything else (a web link, text): the window takes only local files.
std::vector<std::string> droppedFiles(const QMimeData& data) {
  std::vector<std::string> paths;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) return {};
    paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

}  // namespace

frmEncoder::frmEncoder() {
  loadedEncoder() = this;
  setObjectName("frmEncoder");
  setAttribute(Qt::WA_DeleteOnClose);
  setAcceptDrops(true);
  buildControls();
  new EncoderTagLink(*this);  // what the tag editor's Cancel Run and folder button change

  // A new main window starts at rest; from here on the menus follow the rest,
  // and each return to it takes what waits.
  connect(&rest(), &Rest::changed, this, &frmEncoder::updateMenus);
  connect(&rest(), &Rest::cameToRest, this, &frmEncoder::backAtRest, Qt::QueuedConnection);
  rest().reset();

  // The load.
  run().CloseRequested = false;
  run().RebootRetry = false;
  loadGenres();
  loadSettings();
  cdMonitor_ = new platform::CdMonitor(platform::UdevBlockEvents(), this);
  connect(cdMonitor_, &platform::CdMonitor::DeviceArrival, this, &frmEncoder::DeviceArrival);
  connect(cdMonitor_, &platform::CdMonitor::DeviceRemovalComplete, this,
          &frmEncoder::DeviceRemovalComplete);
  // Named once loaded: a later start that comes while the load shows its
  // first boxes (the encoder settings of a first start) never brings this
  // window up half built; the start shows it once it is loaded.
  setWindowTitle(kMainCaption);
}

frmEncoder::~frmEncoder() {
  // The windows that go with this one may still change the rest.
  disconnect(&rest(), nullptr, this, nullptr);
  if (loadedEncoder() == this) loadedEncoder() = nullptr;
}

void frmEncoder::buildControls() {
  QMenuBar* bar = menuBar();
  auto addMenu = [&](const char* name, const char* caption) {
    QAction* action = bar->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    return action;
  };
  mnuRip = addMenu("mnuRip", "&CD to Encode");
  mnuEnc = addMenu("mnuEnc", "&Files to Encode");
  mnuStop = addMenu("mnuStop", "&Stop");
  mnuStop->setEnabled(false);
  mnuSetEnc = addMenu("mnuSetEnc", "Set &Encoder");
  mnuOptions = addMenu("mnuOptions", "&Options");
  mnuAbout = addMenu("mnuAbout", "&About");
  mnuExit = addMenu("mnuExit", "E&xit");
  connect(mnuRip, &QAction::triggered, this, &frmEncoder::mnuRip_Click);
  connect(mnuEnc, &QAction::triggered, this, &frmEncoder::mnuEnc_Click);
  connect(mnuSetEnc, &QAction::triggered, this, &frmEncoder::mnuSetEnc_Click);
  connect(mnuOptions, &QAction::triggered, this, &frmEncoder::mnuOptions_Click);
  connect(mnuAbout, &QAction::triggered, this, &frmEncoder::mnuAbout_Click);
  connect(mnuExit, &QAction::triggered, this, &frmEncoder::mnuExit_Click);

  auto* body = new QWidget(this);
  body->setObjectName("body");
  setCentralWidget(body);

  Picture1 = makeLabel(body, "Picture1", "Corvane", QRect(8, 4, 120, 40));
  QFont big = Picture1->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  Picture1->setFont(big);
  lblCurrEnc = makeLabel(body, "lblCurrEnc", "First Set Encoder to be used for all files",
                         QRect(136, 4, 396, 20));
  lblDest = makeLabel(body, "lblDest", "Output Folder: ", QRect(136, 24, 396, 20));
  lblTimer = makeLabel(body, "lblTimer",
                       "Select CD (Rip) to Encode, or Files (only) to Encode",
                       QRect(8, 48, 524, 20));
  lbFileTotal = makeLabel(body, "lbFileTotal", "", QRect(8, 70, 524, 20));
  lblEncode = makeLabel(body, "lblEncode", "", QRect(212, 70, 320, 20));

  lblProgItm = makeLabel(body, "lblProgItm", "Track >", QRect(8, 96, 60, 18));
  Shape3 = makeBar(body, "Shape3", QRect(70, 96, kBarWidth + 4, 18));
  lblProg = makeLabel(body, "lblProg", "Total >", QRect(8, 118, 60, 18));
  Shape4 = makeBar(body, "Shape4", QRect(70, 118, kBarWidth + 4, 18));

  lstPath = new QListWidget(body);
  lstPath->setObjectName("lstPath");
  lstPath->setGeometry(8, 144, 496, 130);

  VScrDisplay = new QScrollBar(Qt::Vertical, body);
  VScrDisplay->setObjectName("VScrDisplay");
  VScrDisplay->setRange(0, 1);
  VScrDisplay->setValue(1);
  VScrDisplay->setGeometry(512, 144, 18, 40);
  connect(VScrDisplay, &QScrollBar::valueChanged, this, &frmEncoder::VScrDisplay_Change);

  cmdShut = new QPushButton("Exit", body);
  cmdShut->setObjectName("cmdShut");
  cmdShut->setGeometry(452, 282, 80, 26);
  connect(cmdShut, &QPushButton::clicked, this, &frmEncoder::cmdShut_Click);

  for (int i : {0, 2, 3}) {
    cmbPath[i] = new QComboBox(body);
    cmbPath[i]->setObjectName(QString("cmbPath(%1)").arg(i));
    cmbPath[i]->hide();
  }

  tmrCollect = makeTimer(this, "tmrCollect", 500, true);
  tmrCheckCollect = makeTimer(this, "tmrCheckCollect", 5000, false);
  tmrCDdetect = makeTimer(this, "tmrCDdetect", 500, true);
  tmrProgres = makeTimer(this, "tmrProgres", 300, false);
  tmrElapse = makeTimer(this, "tmrElapse", 1000, false);
  connect(tmrCollect, &QTimer::timeout, this, &frmEncoder::tmrCollect_Timer);
  connect(tmrCheckCollect, &QTimer::timeout, this, &frmEncoder::tmrCheckCollect_Timer);
  connect(tmrCDdetect, &QTimer::timeout, this, &frmEncoder::tmrCDdetect_Timer);

  ACD1 = new platform::CdExtract(this);
  ACD1->setObjectName("ACD1");
  setupRun();

  body->setMinimumSize(0, 0);
  resize(540, 316 + menuBar()->sizeHint().height());
}

void frmEncoder::loadGenres() {
  TagEditor* editor = tagEditor();
  if (!editor) return;
  for (size_t genre = 0; genre < genreNames.size(); ++genre)
    editor->addGenre(genreNames[genre], static_cast<int>(genre));
}

void frmEncoder::initForm() {
  tables().deviceList.assign(1, DeviceEntry{});
  RunState& r = run();
  r.ProgressFullWidth = kBarWidth;
  Shape3->resize(0, Shape3->height());
  Shape4->resize(0, Shape4->height());
  r.ItemProgressWidth = 0;
  r.TotalProgressWidth = 0;
  r.StagesPerJob = 1;
  r.EncodesDone = 0;
  app().PlayerPresent = !platform::ProgramPath("tovrplat").empty();
  if (!app().PlayerPresent) settings().HandToPlayer = false;
  disc().CdPlayerIniPath = CdPlayerIniFile();
  app().EditorPresent = !platform::ProgramPath("clipsmith").empty();
  r.EncodeRunning = false;
  RipRunning = false;
  RetryPass = false;
  const bool tipsWanted =
      numericValue(ReadIniValue("options", "tool_tips", app().SettingsFile)) == 1;
  if (tipsWanted && !app().ToolTipsShown)
    setToolTips();
  else if (!tipsWanted)
    app().ToolTipsShown = false;
  app().MainFormActive = true;
  removeOrphanedTemporaries();
  if (!app().NewInstance) tellInstanceLeftovers();
}

// The menus ask the rest themselves, not only through their enabled state:
// a command that comes inside a nested wait, before the menus have
// followed, does nothing either.
void frmEncoder::mnuRip_Click() { showSource(0); }

void frmEncoder::mnuEnc_Click() { showSource(1); }

void frmEncoder::mnuSetEnc_Click() {
  if (rest().atRest()) ShowEncoderSettings();
}

void frmEncoder::mnuOptions_Click() {
  if (!rest().atRest()) return;
  if (!disc().DevicesLoaded) loadDevices();
  OptionsDialog* dialogs = optionsDialog();
  if (!dialogs) return;
  dialogs->clearOptionDevices();
  const std::vector<DeviceEntry>& devices = tables().deviceList;
  for (size_t k = 1; k < devices.size(); ++k)
    dialogs->addOptionDevice(devices[k].DeviceName, devices[k].Logical);
  dialogs->selectFirstOptionDevices();
  platform::prompter().showModal(dialogs->options());
}

void frmEncoder::updateMenus() {
  const Rest& r = rest();
  const bool atRest = r.atRest();
  mnuRip->setEnabled(r.maySourceDialogOpen());
  mnuEnc->setEnabled(r.maySourceDialogOpen());
  mnuOptions->setEnabled(atRest);
  mnuSetEnc->setEnabled(atRest);
  mnuStop->setEnabled(r.busy(Rest::Work::Run) && !run().RunCancelled && !stopAsked_);
}

void frmEncoder::showSource(int mode) {
  // The dialog opens, or switches its panel, only while no pass or run is
  // under way and no box is open, whichever door asks.
  if (!rest().maySourceDialogOpen()) return;
  // Only the CD panel needs the CD drives: files are encoded on a machine
  // without any.
  if (mode == 0 && !disc().DevicesLoaded) loadDevices();
  if (mode == 0 && !disc().DevicesLoaded) return;
  SourceDialog* source = sourceDialog();
  if (!source) return;
  // The dialog counts as shown from here on, before its first scan or
  // lookup: nothing else starts while they wait.
  const Rest::Hold opening(Rest::Work::SourceDialog);
  Settings& s = settings();
  source->toglFrames(mode);
  if (mode != 0) {
    run().RunBusy = true;
    app().RipComboFocused = false;
    source->showFilesAt(app().SourceFolder.empty() ? s.OutputFolder : app().SourceFolder);
    source->showModeless();
    return;
  }
  ACD1->InitAspi();
  if (!ACD1->IsAspiReady()) {
    showBox(kAspiNotReadyText, kAspiNotReadyTitle, platform::Icon::Exclamation);
    startTester();
    s.RipToEncoder = false;
    return;
  }
  run().RunBusy = true;
  app().RipComboFocused = false;
  if (!CdPlayerIniCurrent()) LoadCdPlayerIni();
  disc().FreeBytes = GetFreeSpace(s.OutputFolder);
  if (!source->cdDriveShown())
    source->selectCdDrive(app().DriveRow());
  else
    source->scanCD();
  // The program was closed while the scan waited: the dialog stays hidden.
  if (closing_) return;
  source->showModeless();
  source->setRipToEncoderRow(s.RipToEncoder ? 1 : 0);
  const EncoderState& e = encoder();
  if (!e.UseExeEncoder && e.AcmCodecPresent && e.AcmLowRatesOnly && e.AcmInputRate != "22,050" &&
      s.RipToEncoder) {
    showBox(
        "ACM encoder is not set to 22,050hz or 44,100hz input, you must set ACM encoder to "
        "matching sample rate",
        kMainCaption, platform::Icon::Exclamation);
    ShowEncoderSettings();
  }
}

void frmEncoder::mnuAbout_Click() { platform::prompter().showModal(frmAbout()); }

void frmEncoder::mnuExit_Click() { ending_.request(); }

void frmEncoder::cmdShut_Click() { mnuExit_Click(); }

void frmEncoder::VScrDisplay_Change() {
  const int full = app().FullHeight;
  resize(width(), VScrDisplay->value() == 0 ? full / 2 : full);
}

void frmEncoder::tmrCollect_Timer() {
  tmrCollect->stop();
  collectIt();
}

void frmEncoder::tmrCheckCollect_Timer() { collectIt(); }

void frmEncoder::tmrCDdetect_Timer() {
  tmrCDdetect->stop();
  // A disc put in opens the dialog only at rest; meanwhile the dialog has
  // been told to rescan.
  if (rest().atRest()) showSource(0);
}

void frmEncoder::DeviceArrival() {
  disc().OpenTrays.clear();
  if (!settings().CDPolling) return;
  if (run().RunBusy || !rest().atRest()) {
    if (SourceDialog* source = sourceDialog()) source->rescanSoon();
  } else {
    tmrCDdetect->start();
  }
}

void frmEncoder::DeviceRemovalComplete() {
  if (run().RunBusy && settings().CDPolling)
    if (SourceDialog* source = sourceDialog()) source->rescanSoon();
}

void frmEncoder::dragEnterEvent(QDragEnterEvent* event) {
  if (droppedFiles(*event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void frmEncoder::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = droppedFiles(*event->mimeData());
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  dropFiles(paths);
}

void frmEncoder::closeEvent(QCloseEvent* event) {
  if (ending_.refuse(event)) return;
  event->accept();
}

platform::Closing::Steps frmEncoder::closingSteps() {
  platform::Closing::Steps steps;
  // A lookup waiting for its server, or the encoder's help being run, ends
  // at once; the program closes once every wait has returned. Nothing is
  // asked: the close is never refused.
  steps.interrupt = [this] {
    closing_ = true;
    // A signal ends a run under way asking nothing, and loses nothing: what
    // the run had not done yet (the job under way too) waits for the next
    // start, as Stop's "Save List" keeps it.
    if (platform::promptsAnsweredUnseen() && run().RunBusy) keepJobsNotDone();
    // Begun to end: a later start becomes the instance and runs its line.
    InstanceEnding();
    if (OnlineLookup* online = onlineLookup()) online->stopLookup();
    StopConsoleOutput();
    // A signal ends an extra instance's pause at its Exit as well.
    if (exitPause_) exitPause_->quit();
  };
  steps.finish = [this] {
    hide();
    queryUnload();
    unload();
    ending_.close();
  };
  return steps;
}

void frmEncoder::queryUnload() {
  // A take being recorded is saved first, under its name, before anything
  // below moves or removes the folder it goes to.
  if (SourceDialog* source = sourceDialog()) source->saveRecordingAtExit();
  // A run under way ends with the window: the step in progress is stopped
  // below, and no job follows it.
  closing_ = true;
  if (run().RunBusy) run().RunCancelled = true;
  if (run().EncodeRunning)
    if (RunSteps* steps = runSteps()) steps->stopEncode();
  if (RipRunning) {
    ACD1->AbortRip();
    ACD1->ReleaseDrive();
  }
  stopNormalizing();
  tmrCheckCollect->stop();
  if (app().ToolTipsShown) removeToolTips();
  saveSettings();
  AppState& a = app();
  if (a.NewInstance && !a.InstanceFolder.empty()) {
    a.BaseOutputFolder = RemoveBackslash(a.BaseOutputFolder);
    a.InstanceFolder = RemoveBackslash(a.InstanceFolder);
    // Another user may have renamed the instance's own folder in a shared
    // output folder and put a link or a folder of theirs under its name:
    // nothing is then moved out of what has the name, nor is it removed.
    // What the instance finished stays noted for the first instance's next
    // start, and the box says why and where it is.
    if (const std::string fault = platform::heldFolderFault(a.InstanceFolder); !fault.empty()) {
      std::string text = "What this instance finished was not moved to " +
                         platform::shownPath(a.BaseOutputFolder) + ": " + fault + ".";
      const std::string now = platform::heldFolderNow(a.InstanceFolder);
      if (!now.empty() && !a.InstanceFiles.empty()) {
        text += "\r\n\r\nIt is in " + platform::shownPath(now) + ":";
        for (const std::string& name : a.InstanceFiles) text += "\r\n" + platform::shownPath(name);
      }
      showBox(text, kMainCaption, platform::Icon::Exclamation);
      return;
    }
    // The extra instance's results go back into the base output folder, then
    // its own folder goes, when nothing else is left in it.
    const auto renamed = moveBackFinished(a.InstanceFolder, a.InstanceFiles, a.BaseOutputFolder);
    // What was moved is no longer to be told; what could not be stays noted.
    ForgetNoted(InstanceFilesFile(), {});
    if (!renamed.empty()) {
      std::string names;
      for (const auto& [was, is] : renamed)
        names += "\r\n" + platform::shownPath(was) + " as " + platform::shownPath(is);
      showBox("These files were moved to " + platform::shownPath(a.BaseOutputFolder) +
                  " under other names, since theirs were taken there:" + names,
              kMainCaption, platform::Icon::Information);
    }
    // Three seconds counted from the nearest whole second, the interface
    // running meanwhile; a timer ends the wait. An ending that nobody
    // attends (a signal) has no pause: it ends within a second.
    if (!platform::promptsAnsweredUnseen()) {
      const int64_t start = (platform::clock().nowMs() + 500) / 1000 * 1000;
      const int64_t left = std::max<int64_t>(0, start + 3000 - platform::clock().nowMs());
      QEventLoop wait;
      QTimer::singleShot(std::chrono::milliseconds(left), &wait, &QEventLoop::quit);
      exitPause_ = &wait;
      wait.exec();
      exitPause_ = nullptr;
    }
    // A new instance for the drive, started since this one began to end,
    // works in the same folder: it stays for that one. Only the folder this
    // instance worked in goes, and only while empty.
    platform::SingleInstance::whileNoneRuns(ExtraInstanceKey(a.InstanceNumber), [&a] {
      if (platform::heldFolderFault(a.InstanceFolder).empty()) ::rmdir(a.InstanceFolder.c_str());
    });
  }
  // The hand-over file stays: what waits in it, a list kept or paths handed
  // over during the last run, is taken at the next start.
}

void frmEncoder::unload() {
  app().MainFormActive = false;
  // A lookup waiting for its server or for a choice ends as its Stop does.
  if (OnlineLookup* online = onlineLookup()) online->stopLookup();
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (*it == this) continue;
    app().MainFormActive = false;
    (*it)->close();
  }
  if (run().CloseRequested && (settings().RebootAtEnd || run().RebootRetry))
    if (RunSteps* steps = runSteps()) steps->rebootAtEnd();
}

class frmEncoder& frmEncoder() {
  if (!loadedEncoder()) new class frmEncoder();
  return *loadedEncoder();
}

bool EncoderLoaded() { return !loadedEncoder().isNull(); }

}  // namespace corvane
