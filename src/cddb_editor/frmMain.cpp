/*
 * Runs the main cdplayer.ini editor window. The window builds its controls at fixed positions,
 * loads the shared entry table through corvane, and shows one entry at a time: the scroll bar's
 * value picks the entry and ShowEntry fills the editor from it. Edits, merges, added or copied
 * disc entries and track-count fixes change the table in place, and mark() keeps the Apply and
 * Save flags that askToSave and the close read. save() compares the file's stamp with the one
 * taken at the load before writing. A single window is handed out by frmMain(), which builds it
 * and runs Form_Load on first use.
 */
#include "cddb_editor/frmMain.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "cddb_editor/clipboard.h"
#include "cddb_editor/editor_state.h"
#include "cddb_editor/frmLogLook.h"
#include "cddb_editor/frmSetup.h"
#include "cddb_editor/labels.h"
#include "common/about.h"
#include "common/cd_id.h"
#include "common/cdplayer_ini.h"
#include "common/helpers.h"
#include "common/lookup_settings.h"
#include "common/placed.h"
#include "common/settings.h"
#include "common/shell.h"
#include "common/state.h"
#include "common/tips.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "platform/waits.h"

namespace tovrlook {

using corvane::CDEntry;
using platform::Answer;
using platform::Buttons;
using platform::Icon;
using corvane::placed;

namespace {

constexpr int kTwipsPerPixel = 15;
// The settings-file section where Form_Load reads the tool-tip flag and the close writes it back.
constexpr char kSection[] = "SavedSettings";

// The one window frmMain() hands out. As a QPointer it turns null when the window, deleted on
// close, is destroyed, so a later call builds a new one.
QPointer<class frmMain>& loaded() {
  static QPointer<class frmMain> window;
  return window;
}

// The entry table shared through corvane::tables(); every handler here reads and edits it in
// place.
EntryTable& table() { return corvane::tables().cdEntries; }

QString q(const std::string& s) { return QString::fromStdString(s); }

// Every message box goes through the platform prompter, titled with the program's title unless
// another is given; the button chosen is returned.
Answer box(const std::string& text, Icon icon, Buttons buttons = Buttons::OK,
           const std::string& title = kTitle) {
  return platform::prompter().messageBox(text, title, icon, buttons);
}

using platform::pumpMessages;

// The busy pointer for as long as it lives.
struct BusyPointer {
  BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  // Qt keeps override cursors on a stack, so nested BusyPointers each pop only their own.
  ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

// The domain a lookup host belongs to: its last two names, without a port.
std::string serviceDomain(const std::string& host) {
  // The port is cut first. Example: "a.b.c:80" gives name "a.b.c", last 3, before 1, so "b.c" is
  // returned.
  std::string name = host.substr(0, host.find(':'));
  const size_t last = name.rfind('.');
  // A name without a dot, or whose only dot is its first character, is returned whole; the zero
  // check also keeps last - 1 below from wrapping.
  if (last == std::string::npos || last == 0) return name;
  const size_t before = name.rfind('.', last - 1);
  return before == std::string::npos ? name : name.substr(before + 1);
}

}  // namespace

// Registers itself as the loaded window before building anything. Form_Load is not run here:
// frmMain() runs it once the window exists.
frmMain::frmMain() {
  loaded() = this;
  setObjectName("frmMain");
  setWindowTitle(kTitle);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The window is deleted after it closes, which nulls loaded() through the QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  buildControls();
  setFixedSize(640, 530);
  // The screen's centre minus the window's own centre is the top-left that centres it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

frmMain::~frmMain() {
  // Clears the pointer only while it still refers to this window.
  if (loaded() == this) loaded() = nullptr;
}

// The editing area comes whole from EntryEditor; its controls are copied into this window's fields
// so the handlers reach them by their own names.
void frmMain::buildControls() {
  QFont bold = font();
  bold.setBold(true);

  // The editing area.
  fraEntry = new EntryEditor(this);
  lblDiskId = fraEntry->lblDiskId;
  lblCurEntry = fraEntry->lblCurEntry;
  lblTotEntry = fraEntry->lblTotEntry;
  vscrEnt = fraEntry->vscrEnt;
  cmbCDiniList = fraEntry->cmbCDiniList;
  chkRetain = fraEntry->chkRetain;
  fraTracks = fraEntry->fraTracks;
  txtTrack = fraEntry->txtTrack;
  List1 = fraEntry->List1;
  cmdApplyEd = fraEntry->cmdApplyEd;
  cmdClip = fraEntry->cmdClip;
  cmdDelEntry = fraEntry->cmdDelEntry;
  // A choice in the editor's lists moves the scroll bar through showIndex, and the bar's change
  // then shows the entry.
  connect(fraEntry, &EntryEditor::entryChosen, this, [this](int index) {
    // A lookup fills the boxes with its match: no other entry replaces them.
    if (!inLookup_) showIndex(index);
  });
  connect(fraEntry, &EntryEditor::edited, this, &frmMain::markEdited);
  // The bar's value change is the usual path to ShowEntry; showIndex calls it directly only when
  // the value would not change.
  connect(vscrEnt, &QScrollBar::valueChanged, this, [this] { ShowEntry(); });
  connect(cmdApplyEd, &QPushButton::clicked, this, &frmMain::cmdApplyEd_Click);
  connect(cmdClip, &QPushButton::clicked, this, &frmMain::cmdClip_Click);
  connect(cmdDelEntry, &QPushButton::clicked, this, &frmMain::cmdDelEntry_Click);

  // The disc panel.
  fraDisc = placed<QGroupBox>(this, "fraDisc", QRect(430, 8, 202, 222), "");
  label(fraDisc, "lblCd", QRect(8, 12, 24, 24), "CD");
  cmbDrives = placed<QComboBox>(fraDisc, "cmbDrives", QRect(32, 12, 64, 26));
  // activated fires only on the user's choice. Form_Load and the raw-edit reload therefore call
  // cmbDrives_Click themselves after setCurrentIndex.
  connect(cmbDrives, &QComboBox::activated, this, [this] { cmbDrives_Click(); });
  label(fraDisc, "lblIdIs", QRect(102, 12, 30, 24), "ID =");
  lblCurDiscID = valueLabel(fraDisc, "lblCurDiscID", QRect(132, 12, 62, 24));
  lblCurDiscID->setText("No CD");
  cmdNewEnt = placed<QPushButton>(fraDisc, "cmdNewEnt", QRect(8, 46, 186, 28), "Add entry");
  cmdCopyEnt = placed<QPushButton>(fraDisc, "cmdCopyEnt", QRect(8, 80, 186, 28), "Copy entry");
  cmdMerge = placed<QPushButton>(fraDisc, "cmdMerge", QRect(8, 114, 186, 28), "Merge INI");
  cmdSave = placed<QPushButton>(fraDisc, "cmdSave", QRect(8, 148, 186, 28), "Save to file");
  cmdEditini = placed<QPushButton>(fraDisc, "cmdEditini", QRect(8, 182, 186, 28), "Raw Edit INI");
  // New and Copy wait for cmbDrives_Click to find a disc without an entry; Save waits for a change
  // to mark it.
  for (QPushButton* b : {cmdNewEnt, cmdCopyEnt, cmdSave}) b->setEnabled(false);
  connect(cmdNewEnt, &QPushButton::clicked, this, &frmMain::cmdNewEnt_Click);
  connect(cmdCopyEnt, &QPushButton::clicked, this, &frmMain::cmdCopyEnt_Click);
  connect(cmdMerge, &QPushButton::clicked, this, &frmMain::cmdMerge_Click);
  connect(cmdSave, &QPushButton::clicked, this, &frmMain::cmdSave_Click);
  connect(cmdEditini, &QPushButton::clicked, this, &frmMain::cmdEditini_Click);

  // The lookup frame.
  fraLookup = placed<QGroupBox>(this, "fraLookup", QRect(430, 236, 202, 222), "");
  Image1 = placed<QLabel>(fraLookup, "Image1", QRect(8, 10, 186, 26));
  Image1->setPixmap(QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(24, 24));
  Image1->setAlignment(Qt::AlignCenter);
  // Two lines, so that a long host keeps its whole name.
  lblService = label(fraLookup, "lblService", QRect(8, 38, 186, 36), "Lookup CD info at ");
  lblService->setWordWrap(true);
  lblService->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  chkAllDrives = placed<QCheckBox>(fraLookup, "chkAllDrives", QRect(8, 78, 186, 22),
                                   "Batch lookup");
  connect(chkAllDrives, &QCheckBox::clicked, this, &frmMain::chkAllDrives_Click);
  cmdLookup = placed<QPushButton>(fraLookup, "cmdLookup", QRect(8, 112, 186, 28), "Start lookup");
  cmdLookup->setToolTip("Do freedb lookup");
  // Enabled by cmbDrives_Click when the disc in the drive has no entry.
  cmdLookup->setEnabled(false);
  connect(cmdLookup, &QPushButton::clicked, this, &frmMain::cmdLookup_Click);
  const char* decide[] = {"Accept", "Retry", "Decline", "Stop"};
  const char* tips[] = {"Accept and save the entry shown.",
                        "Retry another entry from multiple choice.",
                        "Pass, do not save this entry.", "Abort any more lookups."};
  // Two columns by i % 2 and two rows by i / 2. Example: i = 3 sits at x 102, y 182. Each button
  // passes its index to cmdDecide_Click.
  for (int i = 0; i < 4; ++i) {
    cmdDecide[i] = placed<QPushButton>(fraLookup, QString("cmdDecide(%1)").arg(i),
                                       QRect(8 + 94 * (i % 2), 148 + 34 * (i / 2), 92, 28),
                                       decide[i]);
    cmdDecide[i]->setToolTip(tips[i]);
    cmdDecide[i]->setEnabled(false);
    connect(cmdDecide[i], &QPushButton::clicked, this, [this, i] { cmdDecide_Click(i); });
  }
  // Parented to this window, so it goes with it.
  qmrFREEDB1 = new platform::qmrFREEDB(this);
  qmrFREEDB1->setObjectName("qmrFREEDB1");
  connect(qmrFREEDB1, &platform::qmrFREEDB::LookupError, this,
          &frmMain::qmrFREEDB1_LookupError);

  // The rest.
  chkToolTip = placed<QCheckBox>(this, "chkToolTip", QRect(8, 440, 300, 22),
                                 "Show popup Tool Tip help");
  connect(chkToolTip, &QCheckBox::clicked, this, &frmMain::chkToolTip_Click);
  lblWarn = label(this, "lblWarn", QRect(8, 466, 624, 22), QString());
  lblWarn->setFont(bold);
  cmdAbout = placed<QPushButton>(this, "cmdAbout", QRect(332, 494, 96, 28), "About");
  cmdOptions = placed<QPushButton>(this, "cmdOptions", QRect(434, 494, 96, 28), "Options");
  cmdClose = placed<QPushButton>(this, "cmdClose", QRect(536, 494, 96, 28), "Close");
  connect(cmdAbout, &QPushButton::clicked, this, &frmMain::cmdAbout_Click);
  connect(cmdOptions, &QPushButton::clicked, this, &frmMain::cmdOptions_Click);
  connect(cmdClose, &QPushButton::clicked, this, &frmMain::cmdClose_Click);
  // Keeps any push button from acting as a default that Enter in a box would press.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
}

// --- Start -------------------------------------------------------------------

void frmMain::Form_Load() {
  // Stays set until the end of the load, so chkToolTip_Click ignores the box meanwhile.
  loading_ = true;
  corvane::AppState& a = corvane::app();
  // The proxy, as tovrlook.ini gives it.
  ReadProxySettings();
  // The tips, while the box's click is held off.
  if (corvane::flagOn(corvane::ReadIniValue(kSection, "tool_tips", a.SettingsFile))) {
    // Tips are set only when not already shown; the box is checked either way.
    if (!a.ToolTipsShown) setToolTips();
    chkToolTip->setChecked(true);
  } else {
    chkToolTip->setChecked(false);
    a.ToolTipsShown = false;
  }
  std::error_code ignored;
  // Removed from the application folder with errors ignored, so an absent file is no failure.
  std::filesystem::remove(corvane::AddBackslash(a.AppFolder) + "tovrlook.dat", ignored);
  // May open the setup window modally before the main window shows, when no valid server is
  // stored.
  configureLookup();
  pumpMessages();

  corvane::DiscState& d = corvane::disc();
  d.CdPlayerIniPath = corvane::CdPlayerIniFile();
  std::vector<std::string>& drives = editor().cdDriveList;
  // The list starts with one empty slot that the first drive letter fills; with no drives it keeps
  // that single empty string.
  drives.assign(1, std::string());
  for (const std::string& letter : platform::CdDriveLetters()) {
    if (drives.size() == 1 && drives[0].empty())
      drives[0] = letter;
    else
      drives.push_back(letter);
    cmbDrives->addItem(q(letter));
  }
  // Shown before the load so the status text and busy pointer can be seen.
  show();
  pumpMessages();
  // The table is loaded only when the disc state says it is not yet loaded.
  if (!d.CdPlayerIniLoaded) {
    {
      BusyPointer busy;
      status("Loading cdplayer.ini");
      pumpMessages();
      loadTable();
    }
    // The first drive is checked against the table as if the user had chosen it.
    if (cmbDrives->count() > 0) {
      cmbDrives->setCurrentIndex(0);
      cmbDrives_Click();
    }
    // Set after the drive check, so this text replaces the drive's status.
    if (!d.CdPlayerIniPresent) status("No cdplayer.ini exists, use disc to create new one");
  }
  loading_ = false;
}

// A stored server that fails the check opens the setup window, and the settings are read again. If
// they are still invalid, the fallback server from kLookupServers is used. An invalid submit
// e-mail gives the anonymous one with submitting turned off. The label shows the server chosen.
void frmMain::configureLookup() {
  platform::qmrFREEDB& c = *qmrFREEDB1;
  corvane::SetUpLookupControl(c, "Quillmoor Discledger");

  const std::string file = corvane::LookupSettingsFile();
  corvane::LookupSettings s = corvane::ReadLookupSettings(file);
  if (corvane::IsValidLookupServer(s.server)) {
    c.ServerHost = s.server;
  } else {
    platform::prompter().showModal(frmSetup(qmrFREEDB1, this));
    s = corvane::ReadLookupSettings(file);
    c.ServerHost = corvane::IsValidLookupServer(s.server)
                       ? s.server
                       : corvane::kLookupServers[corvane::kFallbackServer].host;
  }
  c.AllowSubmit = s.allowSubmit;
  if (corvane::IsValidSubmitEmail(s.submitEmail)) {
    c.SubmitEmail = s.submitEmail;
  } else {
    c.SubmitEmail = corvane::AnonymousSubmitEmail();
    c.AllowSubmit = false;
  }
  showService();
}

void frmMain::showService() {
  lblService->setText(q("Lookup CD info at " + serviceDomain(qmrFREEDB1->ServerHost)));
}

// Takes the stamp, then loads with the file's bytes kept in loadedBytes_, which save() compares
// against. It then clears the fixes and the Save mark, shows entry 0, and runs the two checks. The
// track check may set fixesToApply_ and mark Apply again.
void frmMain::loadTable() {
  // The stamp before the read: a disc appended meanwhile is asked about at
  // the save rather than taken as loaded.
  loadedStamp_ = corvane::StampOf(corvane::disc().CdPlayerIniPath);
  corvane::LoadCdPlayerIni(false, &loadedBytes_);
  fixesToApply_ = false;
  mark(cmdSave, false);
  status("");
  FillEntryLists();
  CheckDuplicates();
  CheckTrackCounts();
}

// --- Showing entries ---------------------------------------------------------

void frmMain::status(const std::string& text) { lblWarn->setText(q(text)); }

// Enabled and bold always go together.
void frmMain::mark(QPushButton* button, bool on) {
  if (button == cmdApplyEd) {
    // Showing another entry unmarks what was typed, never the table's fixes.
    on = on || fixesToApply_;
    applyMarked_ = on;
    // Unmarking Apply also forgets that the boxes were edited.
    if (!on) entryEdited_ = false;
  }
  if (button == cmdSave) saveMarked_ = on;
  button->setEnabled(on);
  QFont f = button->font();
  f.setBold(on);
  button->setFont(f);
}

// What the editor holds, whatever a lookup's hold does to the buttons' frames.
bool frmMain::applyMarked() const { return applyMarked_; }
bool frmMain::saveMarked() const { return saveMarked_; }

// The bar's signals are blocked so that setValue(0) does not show an entry; ShowEntry runs once
// after.
void frmMain::FillEntryLists() {
  fraEntry->fillLists(table());
  {
    const QSignalBlocker quiet(vscrEnt);
    // Example: 5 entries give range 0 to 4; an empty table still gives 0 to 0.
    vscrEnt->setRange(0, std::max(0, static_cast<int>(table().size()) - 1));
    vscrEnt->setValue(0);
  }
  ShowEntry();
  pumpMessages();
}

// Setting the bar to its current value emits no change, so that case calls ShowEntry directly.
void frmMain::showIndex(int index) {
  if (vscrEnt->value() == index)
    ShowEntry();
  else
    vscrEnt->setValue(index);
}

void frmMain::ShowEntry() {
  // An empty table is replaced by EmptyCdTable, so index 0 below always exists.
  if (table().empty()) table() = corvane::EmptyCdTable();
  // Example: value 7 with 3 entries shows entry 2, numbered 3 of the bar's maximum + 1.
  CurrentEntry = std::clamp(vscrEnt->value(), 0, static_cast<int>(table().size()) - 1);
  CDEntry& e = table()[static_cast<size_t>(CurrentEntry)];
  fraEntry->showEntry(e, CurrentEntry + 1, vscrEnt->maximum() + 1);

  // Showing another entry drops the typing mark; pending table fixes keep Apply marked through
  // mark().
  mark(cmdApplyEd, false);
  // An entry with an empty ID can be neither deleted nor copied to the clipboard.
  cmdDelEntry->setEnabled(!e.ID.empty());
  cmdClip->setEnabled(!e.ID.empty());

  // Compares the lines the editor listed with NumTracks= read as a number. Example: "12" with 10
  // lines asks to set "10"; no lines asks to set "0".
  const int lines = List1->count();
  const int stated = corvane::numericValue(e.NumTracks);
  if (stated == lines) return;
  const std::string says = "NumTracks= specifies " + std::to_string(stated) + " track/s.\r\n\r\n";
  if (lines > 0) {
    if (box("Tracks found in this entry and number of tracks in NumTracks= value are not the "
            "same.\r\n" +
                std::to_string(lines) + " track/s found in this entry.\r\n" + says +
                "Do you want to add the correct value to NumTracks= value to fix it ?",
            Icon::Question, Buttons::YesNo) == Answer::Yes)
      fixTrackCount(e, std::to_string(lines));
  } else if (box("No tracks found in this entry.\r\n" + says +
                     "Do you want to add 0 value to NumTracks= value to fix it ?",
                 Icon::Question, Buttons::YesNo) == Answer::Yes) {
    fixTrackCount(e, "0");
  }
}

// Writes the table entry itself rather than the boxes. entryEdited_ stays false, so Apply will not
// overwrite the entry from the boxes, while fixesToApply_ keeps Apply marked past the next entry
// shown.
void frmMain::fixTrackCount(CDEntry& e, const std::string& count) {
  e.NumTracks = count;
  fixesToApply_ = true;
  mark(cmdApplyEd, true);
}

// --- Editing -------------------------------------------------------------------

void frmMain::markEdited() {
  if (inLookup_) return;
  entryEdited_ = true;
  mark(cmdApplyEd, true);
}

void frmMain::cmdApplyEd_Click() {
  // Read before mark() below clears entryEdited_.
  const bool edited = entryEdited_;
  fixesToApply_ = false;
  mark(cmdApplyEd, false);
  BusyPointer busy;
  // Marked by the load-time check alone, the boxes show the entry as it is:
  // the check's fixes go to the file at the next save, and every key stays.
  if (edited) fraEntry->applyTo(table()[static_cast<size_t>(CurrentEntry)]);
  // The table changed either way, so Save is marked.
  mark(cmdSave, true);
}

void frmMain::cmdClip_Click() {
  // Re-reads the bar in case CurrentEntry lags behind it.
  CurrentEntry = vscrEnt->value();
  const int number = CurrentEntry + 1;
  CClipboard clipboard;
  clipboard.Clear();
  clipboard.SetText(ClipboardText(table()[static_cast<size_t>(CurrentEntry)], number));
  box("Entry " + std::to_string(number) + " copied to clipboard", Icon::Information);
}

void frmMain::cmdDelEntry_Click() {
  if (box("Do you want to delete current CD entry displayed ?", Icon::Question,
          Buttons::OKCancel) != Answer::OK)
    return;
  BusyPointer busy;
  // After the delete the previous entry is shown. Example: deleting entry 3 shows 2; deleting 0
  // shows 0.
  const int deleted = CurrentEntry;
  cmdDelEntry->setEnabled(false);
  const size_t before = table().size();
  DeleteEntry(table(), static_cast<size_t>(deleted));
  FillEntryLists();
  showIndex(std::max(0, deleted - 1));
  // FillEntryLists guarantees an entry 0. Delete is left off only when a single entry was deleted
  // and what remains has an empty ID.
  if (!table()[0].ID.empty() || before > 1)
    cmdDelEntry->setEnabled(true);
  else
    status("No entries left");
  mark(cmdSave, true);
}

// --- The disc in a drive -----------------------------------------------------------

void frmMain::cmbDrives_Click() {
  // The first two characters, such as "D:". An ID shorter than 3 characters means no disc is read.
  const std::string drive = cmbDrives->currentText().left(2).toStdString();
  const std::string id = corvane::GetCDID(drive);
  if (id.size() < 3) {
    lblCurDiscID->setText("No CD");
    cmdNewEnt->setEnabled(false);
    cmdCopyEnt->setEnabled(false);
    // With batch lookup checked, the lookup button is left as the batch set it.
    if (!chkAllDrives->isChecked()) cmdLookup->setEnabled(false);
    return;
  }
  // Any real entry may be the disc's, whether or not the file was there.
  const std::optional<size_t> found =
      HoldsRealEntry(table()) ? corvane::FindEntryID(table(), id) : std::nullopt;
  if (found) {
    showIndex(static_cast<int>(*found));
    cmdNewEnt->setEnabled(false);
    cmdCopyEnt->setEnabled(false);
    if (!chkAllDrives->isChecked()) cmdLookup->setEnabled(false);
    status("CD entry found for drive " + drive);
  } else {
    // Copy needs a real entry to copy from. Lookup stays off while a single-drive lookup runs, but
    // not during a batch.
    cmdCopyEnt->setEnabled(HoldsRealEntry(table()));
    cmdNewEnt->setEnabled(true);
    cmdLookup->setEnabled(!inLookup_ || BatchRunning);
    status("No CD ID entry for drive " + drive + " - Add entry, Copy entry, or Lookup freedb");
  }
  lblCurDiscID->setText(q(id));
}

// The command is re-enabled only on failure; after a success it stays disabled, as addDiscEntry
// leaves it.
int frmMain::audioTracks(QPushButton* command, const std::string& done) {
  command->setEnabled(false);
  // Only the drive letter is passed here, without its colon.
  const int count = corvane::GetCDTrackCount(cmbDrives->currentText().left(1).toStdString());
  if (count > 0) return count;
  box("No Audio Cd tracks found on this CD disc.\r\nNo entry will be " + done +
          " for this CD disc.",
      Icon::None);
  command->setEnabled(true);
  return 0;
}

void frmMain::cmdNewEnt_Click() {
  const int count = audioTracks(cmdNewEnt, "added");
  if (count == 0) return;
  const std::string drive = cmbDrives->currentText().left(2).toStdString();
  CDEntry e;
  e.ID = corvane::GetCDID(drive);
  if (e.ID.size() < 3) return;
  // One empty title for each track the disc holds.
  e.Tracks.assign(static_cast<size_t>(count), std::string());
  e.NumTracks = std::to_string(count);
  addDiscEntry(std::move(e));
}

void frmMain::cmdCopyEnt_Click() {
  const int count = audioTracks(cmdCopyEnt, "copied");
  if (count == 0) return;
  const std::string drive = cmbDrives->currentText().left(2).toStdString();
  CDEntry copy;
  {
    BusyPointer busy;
    const std::string id = corvane::GetCDID(drive);
    if (id.size() < 3) return;
    // A copy of the shown entry, with all its text, under the disc's ID.
    copy = table()[static_cast<size_t>(CurrentEntry)];
    copy.ID = id;
  }
  // Example: a copy with 12 titles for a 10-track disc is cut to 10 titles and NumTracks "10"; a
  // shorter list gets empty titles added.
  if (corvane::TitleCount(copy) != count) {
    box("The current disc does not have the same number of tracks as the entry copied to it.\r\n"
        "The current CD has " +
            std::to_string(count) +
            " tracks on it.\r\nThe number of tracks has been re-set to the number actually on "
            "the CD disc",
        Icon::None);
    copy.Tracks.resize(static_cast<size_t>(count));
    copy.NumTracks = std::to_string(count);
  }
  addDiscEntry(std::move(copy));
}

// FillEntryLists shows entry 0, so showIndex then moves to the new entry at the end.
void frmMain::addDiscEntry(CDEntry entry) {
  AddEntry(table(), std::move(entry));
  FillEntryLists();
  showIndex(vscrEnt->maximum());
  // The disc has its entry now.
  cmdNewEnt->setEnabled(false);
  cmdCopyEnt->setEnabled(false);
  mark(cmdSave, true);
}

// --- The file ------------------------------------------------------------------------

void frmMain::cmdMerge_Click() {
  std::error_code ec;
  const std::string path = corvane::ShowOpenDialog("cdplayer ini (*.ini)|*.ini", "Merge INI",
                                                   std::filesystem::current_path(ec).string());
  if (path.empty()) return;
  BusyPointer busy;
  status("Loading ini to Merge");
  pumpMessages();
  EntryTable merge;
  // A failed load changes nothing; only the status is cleared.
  if (corvane::LoadMergeIni(path, merge)) {
    status("");
    status("Check Merge entries for duplicates");
    pumpMessages();
    // Duplicates inside the merge file go first; MergeEntries then skips the ones already in the
    // table.
    DedupeMergeEntries(merge);
    status("");
    status("Compare entries to Merged ones for duplicates");
    pumpMessages();
    const MergeCount count = MergeEntries(table(), merge);
    const std::string found = "Found " + std::to_string(count.duplicates) +
                              " duplicate entries in file to be merged.\r\n"
                              "Duplicates will not be merged.\r\n\r\n";
    const std::string result =
        count.merged == 0 ? std::string("No new entries found to merge to cdplayer.ini")
                          : std::to_string(count.merged) + " new entries merged to cdplayer.ini";
    // Example: 2 duplicates and 5 merged give the duplicate notice followed by "5 new entries
    // merged to cdplayer.ini".
    box((count.duplicates > 0 ? found : std::string()) + result, Icon::Information);
    status("");
    // A merge that adds nothing leaves the mark of earlier changes as it was.
    if (count.merged > 0) mark(cmdSave, true);
    // Refilled even when nothing merged, which returns the view to entry 0.
    FillEntryLists();
  }
  status("");
}

// True when nothing is marked or the user says No. Otherwise the result of save(), so a failed
// save stops the caller.
bool frmMain::askToSave() {
  // Typing that Apply has not taken yet is a change too, and so are the
  // load-time check's fixes, which mark Apply.
  if (!saveMarked() && !applyMarked()) return true;
  if (box("The last changes you made are not saved to INI file.\r\n\r\nDo you want to save the "
          "last change made to INI ?",
          Icon::Question, Buttons::YesNo, "Changes not Saved") != Answer::Yes)
    return true;
  // Only boxes the user changed are applied.
  if (applyMarked() && entryEdited_) cmdApplyEd_Click();
  return save();
}

void frmMain::cmdSave_Click() { save(); }

// Loops until the write succeeds, is cancelled or fails. Each pass takes the file's stamp; a stamp
// different from the load's asks first. SaveCdPlayerIni is given a check that the file still has
// that stamp, and a callback that stores the stamp and text written as the new baseline. A Changed
// result starts the pass again.
bool frmMain::save() {
  const std::string path = corvane::disc().CdPlayerIniPath;
  for (;;) {
    // Another program (the main program's lookup appends) wrote the file
    // since it was loaded: its new discs are offered before it is written
    // over. The file as it is now is the one the answer is about.
    const corvane::FileStamp agreed = corvane::StampOf(path);
    if (agreed != loadedStamp_) {
      const Answer answer = box(
          "cdplayer.ini was changed by another program since it was loaded.\r\n\r\n"
          "Yes: add its new discs to this list, then save.\r\nNo: save this list over it.\r\n"
          "Cancel: do not save.",
          Icon::Exclamation, Buttons::YesNoCancel);
      if (answer == Answer::Cancel) return false;
      if (answer == Answer::Yes) {
        // Only the discs whose IDs were not in the file at the load are new:
        // the ones the user deleted stay deleted, an edited one stays as
        // edited, and the other program's text of the rest is taken.
        std::string now = platform::readFileBytes(path).value_or(std::string());
        if (TakeInOtherChanges(table(), corvane::ReadCdIniSections(loadedBytes_),
                               corvane::ReadCdIniSections(now)) > 0)
          FillEntryLists();
        // They are in the list now, whatever becomes of this save.
        loadedBytes_ = std::move(now);
        // Taken as the baseline, so the next pass asks again only if the file changes once more.
        loadedStamp_ = agreed;
      }
    }
    BusyPointer busy;
    // Written again meanwhile (during the backup question, say): asked anew.
    const corvane::CdIniSave result = corvane::SaveCdPlayerIni(
        path, table(), [&] { return corvane::StampOf(path) == agreed; },
        [&](const std::string& text) {
          loadedStamp_ = corvane::StampOf(path);
          loadedBytes_ = text;
        });
    // The file changed after the question: the loop compares the stamp anew.
    if (result == corvane::CdIniSave::Changed) continue;
    if (result != corvane::CdIniSave::Saved) return false;
    // Written: the fixes are in the file, so both marks clear.
    fixesToApply_ = false;
    mark(cmdSave, false);
    mark(cmdApplyEd, false);
    return true;
  }
}

void frmMain::cmdEditini_Click() {
  // Changes not saved would be lost to the reload: they may be saved first,
  // so that the file edited holds them.
  if (!askToSave()) return;
  const std::string path = corvane::disc().CdPlayerIniPath;
  corvane::RunShell("Notepad.exe \"" + path + "\"", true);
  // Cancel keeps the list as it is, without a reload.
  if (box("When finished raw editing ini directly, press OK to re-load ini to the program "
          "without restarting.",
          Icon::Information, Buttons::OKCancel) != Answer::OK)
    return;
  BusyPointer busy;
  status("Loading cdplayer.ini");
  pumpMessages();
  // The reload replaces the table, and the first drive is then checked again.
  loadTable();
  if (cmbDrives->count() > 0) {
    cmbDrives->setCurrentIndex(0);
    cmbDrives_Click();
  }
}

void frmMain::CheckDuplicates() {
  status("Checking for duplicates");
  pumpMessages();
  const auto pairs = DuplicatePairs(table());
  // Pairs are logged 1-based. Example: pair (0, 4) logs "Duplicate entry at 1 and 5".
  for (const auto& [j, k] : pairs)
    frmLogLook().logActivity("Duplicate entry at " + std::to_string(j + 1) + " and " +
                             std::to_string(k + 1));
  status("");
  // With no duplicates, a log window left open from an earlier check is closed.
  if (pairs.empty()) {
    editor().DuplicatesShown = false;
    if (frmLogLookLoaded()) frmLogLook().unload();
    return;
  }
  box("Found " + std::to_string(pairs.size()) + " duplicate entries.", Icon::Exclamation);
  class frmLogLook& log = frmLogLook();
  log.show();
  editor().DuplicatesShown = true;
  // The log window opens at this window's top-left corner.
  log.placeNear(frameGeometry().topLeft());
}

void frmMain::CheckTrackCounts() {
  status("Checking for number entry errors");
  pumpMessages();
  // Fixes the counts in the table itself.
  const int fixed = FixTrackCounts(table());
  if (fixed > 0) {
    const std::string text =
        "Found and fixed " + std::to_string(fixed) + " Track number entry errors";
    status(text);
    pumpMessages();
    box(text, Icon::Exclamation);
    // The fixes are in memory only; marking Apply through fixesToApply_ makes askToSave ask about
    // them.
    fixesToApply_ = true;
    mark(cmdApplyEd, true);
  }
  status("");
}

// --- Other commands ------------------------------------------------------------------

void frmMain::cmdOptions_Click() {
  platform::prompter().showModal(frmSetup(qmrFREEDB1, this));
  // The setup window may change the server, so the label is refreshed.
  showService();
}

void frmMain::cmdAbout_Click() { platform::prompter().showModal(corvane::frmAbout()); }

// Both the button and the window's own close go through ending_, which runs the steps from
// closingSteps().
void frmMain::cmdClose_Click() { ending_.request(); }

void frmMain::closeEvent(QCloseEvent* event) {
  // When ending_ turns the event away, the window stays open.
  if (ending_.refuse(event)) return;
  event->accept();
}

// The interrupt step ends a lookup under way as Stop does: it aborts the control and wakes its
// waits. The ask step keeps the window open when askToSave reports nothing saved. The finish step
// writes the settings, closes the other windows, then closes this one.
platform::Closing::Steps frmMain::closingSteps() {
  platform::Closing::Steps steps;
  // A lookup command under way ends as Stop does; the questions come once
  // it has returned.
  steps.interrupt = [this] {
    if (!inLookup_) return;
    closing_ = true;
    BatchRunning = false;
    // 3 is Stop among the decisions.
    Decision = 3;
    DecisionMade = true;
    qmrFREEDB1->Abort();
    wait_.wake();
  };
  steps.ask = [this] {
    return askToSave() ? platform::Closing::Verdict::Go : platform::Closing::Verdict::Stay;
  };
  steps.finish = [this] {
    // The answers say the program ends: a start made from here on is the
    // running program, whatever the ending still does (its settings' write
    // may wait on a lock and tell of it).
    corvane::ReleaseInstance();
    if (corvane::app().ToolTipsShown) removeToolTips();
    // The flag follows the check box, not whether tips are shown now.
    corvane::WriteIniValue(kSection, "tool_tips", chkToolTip->isChecked() ? "1" : "0",
                           corvane::app().SettingsFile);
    // Every other window of the program goes with it, the last opened first.
    if (frmSetupLoaded()) frmSetup().unload();
    if (corvane::frmAboutLoaded()) corvane::frmAbout().unload();
    if (corvane::frmTipLoaded()) corvane::frmTip().unload();
    if (frmLogLookLoaded()) frmLogLook().unload();
    ending_.close();
  };
  return steps;
}

// --- Tool tips -------------------------------------------------------------------------

void frmMain::setToolTips() {
  const std::string path = platform::ShippedFile("ledgtool.dat");
  // Without the shipped file no tips are set and ToolTipsShown stays false.
  if (path.empty()) return;
  // ToolTipsShown is set only when the table was applied.
  if (tipTable_.setToolTips(path, {this}, {1000, 17000, 1000})) corvane::app().ToolTipsShown = true;
}

void frmMain::removeToolTips() {
  tipTable_.removeToolTips({this});
  corvane::app().ToolTipsShown = false;
}

// Checking only announces tips for the next run, since the flag is written at the close;
// unchecking removes the tips now. The other two cases do nothing.
void frmMain::chkToolTip_Click() {
  if (loading_) return;
  const bool shown = corvane::app().ToolTipsShown;
  if (chkToolTip->isChecked() && !shown)
    box("Tool Tips will be displayed next time the program is opened", Icon::Information,
        Buttons::OK, "Set Tool Tips");
  else if (!chkToolTip->isChecked() && shown)
    removeToolTips();
}

// Builds the window and runs Form_Load on the first call only; the constructor has already set
// loaded(), so the return is never null.
class frmMain& frmMain() {
  if (!loaded()) {
    auto* window = new class frmMain();
    window->Form_Load();
  }
  return *loaded();
}

// True while a window exists, until it is deleted after closing.
bool frmMainLoaded() { return !loaded().isNull(); }

}  // namespace tovrlook
