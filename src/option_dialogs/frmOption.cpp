/*
 * Shows and applies the program's general options: output folder, end-of-run actions, tagging,
 * mixer, CD devices, shell entries and normalizing. The constructor builds the controls, then
 * Form_Load reads the stored keys into them through setRow and setCheck, which run a control's
 * handler the way a user's choice would. OK gathers every key into one IniWrites batch, sets the
 * engine's Settings flags and hides the dialog. Cancel, Esc and the close box only hide it, so
 * handlers that already changed Settings, the ini file or the disk keep their effect. There is one
 * dialog, kept in loadedOptions, made on first use, and the engine fills its device lists through
 * OptionsWindow.
 */
#include "option_dialogs/frmOption.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <filesystem>

#include "common/desktop.h"
#include "common/helpers.h"
#include "common/placed.h"
#include "common/settings.h"
#include "common/shell.h"
#include "common/state.h"
#include "engine/frmEncoder.h"
#include "engine/settings_values.h"
#include "option_dialogs/controls.h"
#include "option_dialogs/placement.h"
#include "platform/mounts.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"

namespace fs = std::filesystem;

namespace corvane {
namespace {

// The single dialog. The QPointer turns null when the dialog is destroyed, so frmOption() and
// frmOptionLoaded() never see a deleted one.
QPointer<class frmOption>& loadedOptions() {
  static QPointer<class frmOption> dialog;
  return dialog;
}

// The normalize level's scroll bar, and the level a stored value outside 1 to
// 100 gives.
constexpr int kLowestLevel = 20;
constexpr int kHighestLevel = 100;
constexpr int kDefaultLevel = 98;

constexpr const char* kTesterNotice =
    "Corvane tester will now run\r\n"
    "\r\n"
    "This creates settings for Corvane\r\n"
    "and ensures CD Drives support Digital\r\n"
    "Audio Extraction.\r\n"
    "\r\n"
    "Close Corvane after this test is done,\r\n"
    "when run again it will use new CD settings.\r\n"
    "\r\n"
    "Press OK to run tester.";

// A check box's value as its key holds it.
std::string valueOf(const QCheckBox* box) { return box->isChecked() ? "1" : "0"; }

// An exclamation box with only OK, titled with the main caption unless a title is given.
void warn(const std::string& text, const std::string& title = kMainCaption) {
  platform::prompter().messageBox(text, title, platform::Icon::Exclamation, platform::Buttons::OK);
}

// A name that makes one new folder right inside another: not "." or "..",
// and without "/" or a control character.
bool isFolderName(const std::string& name) {
  // For example "a/b" and "new<Tab>dir" are refused, while "..." and "my folder" are accepted.
  if (name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || u < 0x20 || u == 0x7f;
  });
}

// The bordered group frames that the dialog's sections sit in.
QFrame* makePanel(QWidget* parent, const QString& name, QRect where) {
  QFrame* frame = makeFrame(parent, name, where);
  frame->setFrameShape(QFrame::StyledPanel);
  return frame;
}

// A section heading: the label's default font with only the family changed, so its size stays.
QLabel* makeHeading(QWidget* parent, const char* name, const char* text, QRect where) {
  QLabel* label = makeLabel(parent, name, text, where);
  QFont font = label->font();
  font.setFamily("Arial");
  label->setFont(font);
  return label;
}

}  // namespace

// Registers itself before building and loading, so frmOptionLoaded() is already true while
// Form_Load runs.
frmOption::frmOption(QWidget* parent) : QDialog(parent) {
  loadedOptions() = this;
  setObjectName("frmOption");
  setWindowTitle("Corvane Options");
  // A fixed tool window without close, minimise or maximise boxes.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  buildControls();
  // The controls are placed at fixed positions; the lowest, OK and Cancel, ends at 474, inside
  // this height.
  setFixedSize(560, 482);
  Form_Load();
}

// Clears the pointer only if it still names this dialog, not a newer one.
frmOption::~frmOption() {
  if (loadedOptions() == this) loadedOptions() = nullptr;
}

void frmOption::buildControls() {
  Picture1 = makeFrame(this, "Picture1", QRect(8, 8, 544, 52));
  Label1 = makeLabel(Picture1, "Label1", "File destination path", QRect(0, 0, 380, 18));
  lblDestFolder = makeLabel(Picture1, "lblDestFolder", "Set output folder", QRect(0, 20, 384, 26));
  lblDestFolder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  cmdDestFold = makeButton(Picture1, "cmdDestFold", "Browse", QRect(390, 20, 74, 26));
  cmdCrDir = makeButton(Picture1, "cmdCrDir", "Add", QRect(470, 20, 74, 26));

  // The run options panel; only this slot of frmOpts is shown being filled here.
  QFrame* run = frmOpts[0] = makePanel(this, indexed("frmOpts", 0), QRect(8, 66, 268, 250));
  chkEndClose[0] =
      makeCheck(run, indexed("chkEndClose", 0), "Close program when done", QRect(8, 6, 250, 22));
  chkEndClose[1] =
      makeCheck(run, indexed("chkEndClose", 1), "Re-Start computer", QRect(28, 28, 230, 22));
  // Restart stays greyed until "Close program when done" is ticked; chkEndClose_Click keeps that
  // link.
  chkEndClose[1]->setEnabled(false);
  chkShowDest =
      makeCheck(run, "chkShowDest", "Show file destination folder", QRect(8, 52, 250, 22));
  chkMakePlist = makeCheck(run, "chkMakePlist", "Auto create playlist M3U", QRect(8, 76, 250, 22));
  chkUseFreedb =
      makeCheck(run, "chkUseFreedb", "Auto lookup freedb for CD info", QRect(8, 100, 250, 22));
  chkSaveToCdini =
      makeCheck(run, "chkSaveToCdini", "Save freedb info to cdplayer.ini", QRect(8, 124, 250, 22));
  chkNormalize = makeCheck(run, "chkNormalize", "Normalize files", QRect(8, 170, 136, 22));
  vscrlNormalize = placed<QScrollBar>(run, "vscrlNormalize", QRect(150, 150, 18, 64), Qt::Vertical);
  vscrlNormalize->setRange(kLowestLevel, kHighestLevel);
  // A placeholder level until Form_Load sets the stored one.
  vscrlNormalize->setValue(90);
  lblNormVal = makeLabel(run, "lblNormVal", "to 90%", QRect(176, 172, 80, 20));
  chkToolTip = makeCheck(run, "chkToolTip", "Show popup Tool Tips", QRect(8, 220, 250, 22));

  Picture2 = makePanel(this, "Picture2", QRect(284, 66, 268, 134));
  Label3 = makeHeading(Picture2, "Label3", "MP3 Tagging", QRect(8, 4, 250, 18));
  cmbToTagger = makeList(Picture2, "cmbToTagger", QRect(8, 24, 250, 26));
  chkAutFill = makeCheck(Picture2, "chkAutFill", "With Auto fill", QRect(8, 54, 250, 22));
  chkToPlatterPly =
      makeCheck(Picture2, "chkToPlatterPly", "To Spindeck (Play)", QRect(8, 76, 250, 22));
  cmdClearBadChar = makeButton(Picture2, "cmdClearBadChar", "Clear bad file re-name char",
                               QRect(8, 102, 250, 26));
  cmdClearBadChar->setEnabled(false);

  Picture3 = makePanel(this, "Picture3", QRect(284, 206, 268, 110));
  optMixer[0] = placed<QRadioButton>(Picture3, indexed("optMixer", 0), QRect(8, 4, 250, 22),
                                     "Use system mixer");
  optMixer[1] =
      placed<QRadioButton>(Picture3, indexed("optMixer", 1), QRect(8, 26, 250, 22), "Custom mixer");
  Label6 = makeLabel(Picture3, "Label6", "Custom Mixer Path:", QRect(8, 52, 250, 18));
  txtMixer = placed<QLineEdit>(Picture3, "txtMixer", QRect(8, 72, 170, 26));
  // The mixer command is set and read through mixerText_ (showMixer, mixerCommand), not through
  // txtMixer's text.
  mixerText_ = new platform::ShownPathEdit(txtMixer);
  txtMixer->setEnabled(false);
  cmdBrMixer = makeButton(Picture3, "cmdBrMixer", "Find exe", QRect(184, 72, 76, 26));
  cmdBrMixer->setEnabled(false);

  Frame4 = makePanel(this, "Frame4", QRect(8, 324, 268, 112));
  Label7 = makeHeading(Frame4, "Label7", "CD-Rom device name", QRect(8, 4, 170, 18));
  cmbCDDev[0] = makeList(Frame4, indexed("cmbCDDev", 0), QRect(8, 24, 170, 26));
  Label8 = makeHeading(Frame4, "Label8", "Drive letter", QRect(186, 4, 74, 18));
  cmbCDDev[1] = makeList(Frame4, indexed("cmbCDDev", 1), QRect(186, 24, 74, 26));
  cmbCDDev[1]->setEditable(true);
  cmbCDDev[1]->setInsertPolicy(QComboBox::NoInsert);  // the key handler places the letter
  chkTrackPol = makeCheck(Frame4, "chkTrackPol", "Detect CD inserted", QRect(8, 56, 250, 22));
  cmdCDscan = makeButton(Frame4, "cmdCDscan", "Test ASPI + CD-Rom ", QRect(8, 80, 170, 26));

  Picture4 = makePanel(this, "Picture4", QRect(284, 324, 268, 112));
  Label2 = makeHeading(Picture4, "Label2", "Use Right Click Menus for:", QRect(8, 4, 250, 18));
  chkFileAss[0] = makeCheck(Picture4, indexed("chkFileAss", 0), "(.CDA) CD tracks \"Rip\"",
                            QRect(8, 26, 250, 22));
  chkFileAss[1] = makeCheck(Picture4, indexed("chkFileAss", 1), "(.WAV) Wave files \"Encode\"",
                            QRect(8, 50, 250, 22));
  chkDeskIco = makeCheck(Picture4, "chkDeskIco", "Add Desktop icon", QRect(8, 80, 250, 22));

  cmdOK = makeButton(this, "cmdOK", "OK", QRect(378, 444, 84, 30));
  cmdCancel = makeButton(this, "cmdCancel", "Cancel", QRect(468, 444, 84, 30));

  // Both boxes run the handler, but it reads only box 0, so toggling box 1 changes nothing.
  for (QCheckBox* box : chkEndClose)
    connect(box, &QCheckBox::toggled, this, &frmOption::chkEndClose_Click);
  // Only the name list's row is followed; the letter list is kept on the same row, since row n of
  // each list is the same device.
  connect(cmbCDDev[0], &QComboBox::currentIndexChanged, this, [this] { cmbCDDev_Click(0); });
  // Key releases and focus loss on either list reach eventFilter.
  for (QComboBox* list : cmbCDDev) list->installEventFilter(this);
  // The user's choice, also of the row shown: after a refusal, choosing the
  // internal tagger again frees its boxes.
  connect(cmbToTagger, &QComboBox::activated, this, &frmOption::cmbToTagger_Click);
  // toggled also fires for the option turning off; only the one turning on runs the handler, so it
  // runs once per switch.
  for (QRadioButton* option : optMixer)
    connect(option, &QRadioButton::toggled, this, [this](bool on) {
      if (on) optMixer_Click();
    });
  connect(vscrlNormalize, &QScrollBar::valueChanged, this, &frmOption::vscrlNormalize_Change);
  connect(cmdBrMixer, &QPushButton::clicked, this, &frmOption::cmdBrMixer_Click);
  connect(cmdClearBadChar, &QPushButton::clicked, this, &frmOption::cmdClearBadChar_Click);
  connect(cmdCrDir, &QPushButton::clicked, this, &frmOption::cmdCrDir_Click);
  connect(cmdDestFold, &QPushButton::clicked, this, &frmOption::cmdDestFold_Click);
  connect(cmdCDscan, &QPushButton::clicked, this, &frmOption::cmdCDscan_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmOption::cmdCancel_Click);
  connect(cmdOK, &QPushButton::clicked, this, &frmOption::cmdOK_Click);
}

// The order matters: the tagger row is set before the player box is enabled or ticked, and the
// level goes into Settings before the scroll bar shows it.
void frmOption::Form_Load() {
  const AppState& a = app();
  Settings& s = settings();
  auto on = [](const char* section, const char* key) {
    return flagOn(StoredSetting(section, key));
  };

  {
    const QSignalBlocker quiet(cmbToTagger);
    // Filled quietly and left on row -1, so the following setRow to row 0 is a change and runs
    // cmbToTagger_Click once to set the tagger boxes.
    cmbToTagger->addItems({"Use Internal Tagger", "Tag in Spindeck"});
    cmbToTagger->setCurrentIndex(-1);
  }
  setRow(cmbToTagger, 0);

  // An extra instance shows the saved folder, which its own goes back into,
  // and leaves it as it is.
  const bool ownFolder = !a.NewInstance;
  // Only the first instance may change the output folder, here and in the tag editor.
  cmdDestFold->setEnabled(ownFolder);
  cmdCrDir->setEnabled(ownFolder);
  if (TagEditor* editor = tagEditor()) editor->setDestFolderEnabled(ownFolder);
  showDestFolder(ownFolder ? s.OutputFolder : a.BaseOutputFolder);

  setCheck(chkTrackPol, on("devices", "polling"));

  // The system mixer option is usable only while SndVolExists() reports it present.
  optMixer[0]->setEnabled(SndVolExists());
  const std::string mixer = StoredPath("options", "mixer");
  if (!mixer.empty()) showMixer(mixer);
  {
    // Checked with signals blocked and the handler then run by hand, so the path controls are set
    // even when the option was already checked and no toggle fires.
    const QSignalBlocker quiet(optMixer[mixer.empty() ? 0 : 1]);
    optMixer[mixer.empty() ? 0 : 1]->setChecked(true);
  }
  optMixer_Click();

  setCheck(chkEndClose[0], on("options", "close_end"));
  // Copied into Settings at load, so it holds even if the dialog is then cancelled.
  s.CloseAtEnd = chkEndClose[0]->isChecked();
  setCheck(chkMakePlist, on("options", "make_pl"));
  setCheck(chkEndClose[1], on("options", "boot_end"));
  setCheck(chkShowDest, on("options", "show_dest"));

  setCheck(chkAutFill, on("options", "auto_fill"));
  // A stored row the list lacks is the internal tagger.
  setRow(cmbToTagger, numericValue(StoredSetting("options", "to_tagnplay")) == 1 ? 1 : 0);
  // Without the player the box is greyed and keeps whatever tick it had.
  if (!a.PlayerPresent) {
    chkToPlatterPly->setEnabled(false);
  } else {
    chkToPlatterPly->setEnabled(true);
    setCheck(chkToPlatterPly, on("options", "to_play"));
  }

  setCheck(chkFileAss[0], on("file_types", "cda"));
  setCheck(chkFileAss[1], on("file_types", "wav"));
  setCheck(chkDeskIco, on("options", "desk_icon"));
  setCheck(chkSaveToCdini, on("options", "saveto_cdini"));
  setCheck(chkUseFreedb, on("options", "auto_freedb"));

  // The engine's level changes here already, even when the dialog is then
  // cancelled; the scroll bar starts at 20.
  int level = numericValue(StoredSetting("options", "normalize_percent"));
  // Worked values: a stored 0 or 150 gives 98, 10 gives 20, and 55 stays 55.
  if (level < 1 || level > kHighestLevel) level = kDefaultLevel;
  s.NormalizePercent = std::max(level, kLowestLevel);
  {
    const QSignalBlocker quiet(vscrlNormalize);
    vscrlNormalize->setValue(s.NormalizePercent);
  }
  // Signals were blocked, so the label is updated by hand.
  vscrlNormalize_Change();

  setCheck(chkNormalize, on("options", "normalize"));
  setCheck(chkToolTip, on("options", "tool_tips"));
  // Clearing is offered only while a replacement character is stored.
  if (!StoredSetting("options", "bad_file_char").empty()) cmdClearBadChar->setEnabled(true);
}

// Of the lists, only the tagger list has a handler to run.
void frmOption::setRow(QComboBox* list, int row) {
  if (ChangeRow(list, row) && list == cmbToTagger) cmbToTagger_Click();
}

// Only the two end-of-run boxes have a handler to run.
void frmOption::setCheck(QCheckBox* box, bool ticked) {
  if (ChangeCheck(box, ticked) && (box == chkEndClose[0] || box == chkEndClose[1]))
    chkEndClose_Click();
}

void frmOption::showDestFolder(const std::string& folder) {
  lblDestFolder->setText(platform::shownPathText(folder));
  lblDestFolder->setToolTip(platform::shownPathText(folder));
}

void frmOption::showMixer(const std::string& command) { mixerText_->show(command); }

std::string frmOption::mixerCommand() const { return mixerText_->path(); }

// Box 1 is only greyed, not unticked, so its tick is kept and saved by OK.
void frmOption::chkEndClose_Click() { chkEndClose[1]->setEnabled(chkEndClose[0]->isChecked()); }

void frmOption::cmbCDDev_Click(int index) {
  // A row the letter list lacks leaves it with no row selected.
  if (index == 0) cmbCDDev[1]->setCurrentIndex(cmbCDDev[0]->currentIndex());
}

// Example: typing "e" on device row 0 replaces that row's letter with "E", and "d:x" becomes "D:".
void frmOption::cmbCDDev_KeyUp() {
  // The typed text becomes the letter of the device shown; without devices
  // there is none to change.
  const int row = cmbCDDev[0]->currentIndex();
  // A device row with no matching letter row is left alone too.
  if (row < 0 || row >= cmbCDDev[1]->count()) return;
  const QString letter = cmbCDDev[1]->currentText().left(2).toUpper();
  // A key that changes nothing (Ctrl+A, an arrow) leaves the text and what the
  // user selected in it as they are.
  if (letter == cmbCDDev[1]->currentText() && letter == cmbCDDev[1]->itemText(row)) return;
  // The list inserts nothing itself, so the row is replaced quietly by remove and insert, and the
  // row is then shown again.
  const QSignalBlocker quiet(cmbCDDev[1]);
  cmbCDDev[1]->removeItem(row);
  cmbCDDev[1]->insertItem(row, letter);
  cmbCDDev[1]->setCurrentIndex(row);
}

void frmOption::cmbCDDev_LostFocus() {
  if (cmbCDDev[0]->count() == 0) return;  // no device shown
  const QString letter = cmbCDDev[1]->currentText();
  // An empty entry, or one that starts with only a colon, has no letter.
  if (letter.isEmpty() || letter.startsWith(':'))
    warn("You must insert or type in a Drive letter for the CD device shown");
}

bool frmOption::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cmbCDDev[0] || watched == cmbCDDev[1]) {
    // Auto-repeated keys are skipped, so a held key is handled once, on its release.
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      cmbCDDev_KeyUp();
    } else if (event->type() == QEvent::FocusOut) {
      // Only a move to another control: not the list's own popup, nor another
      // window (a box) coming to the front.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        cmbCDDev_LostFocus();
    }
  }
  // The event still goes on to the control.
  return QDialog::eventFilter(watched, event);
}

void frmOption::cmbToTagger_Click() {
  const bool player = app().PlayerPresent;
  // The internal tagger: auto fill is always usable, the player box only when the player is
  // present.
  if (cmbToTagger->currentIndex() == 0) {
    chkToPlatterPly->setEnabled(player);
    chkAutFill->setEnabled(true);
    return;
  }
  // On refusal the setRow back to row 0 runs this handler again, and the lines below still untick
  // and grey both boxes afterwards.
  if (!player) {
    warn("Spindeck not installed");
    setRow(cmbToTagger, 0);
  }
  setCheck(chkToPlatterPly, false);
  chkToPlatterPly->setEnabled(false);
  chkAutFill->setEnabled(false);
}

void frmOption::optMixer_Click() {
  // Any state but the system option checked counts as custom and frees the path controls.
  const bool custom = !optMixer[0]->isChecked();
  cmdBrMixer->setEnabled(custom);
  txtMixer->setEnabled(custom);
  Label6->setEnabled(custom);
}

void frmOption::cmdBrMixer_Click() {
  std::error_code ec;
  // If the current folder cannot be read, the error is kept in ec and the open dialog gets an
  // empty start folder.
  const std::string here = fs::current_path(ec).string();
  const std::string program = ShowOpenDialog("Program File|*", "Locate Mixer", here);
  if (program.empty()) return;
  if (!platform::IsExecutableFile(program)) {
    warn(program + "\r\nis not a program that can be started", "Locate Mixer");
    return;
  }
  // The text is split as a command line: a path with blanks is one word only
  // in double quotes, which end at the next double quote.
  const bool blanks = program.find_first_of(" \t") != std::string::npos;
  if (blanks && program.find('"') != std::string::npos) {
    warn(platform::shownPath(program) +
             "\r\ncannot be the mixer: a path with blanks is written in double quotes, so it "
             "cannot hold a double quote (\") itself",
         "Locate Mixer");
    return;
  }
  showMixer(blanks ? "\"" + program + "\"" : program);
}

void frmOption::cmdClearBadChar_Click() {
  // Cleared in Settings and the ini file at once, not on OK, so Cancel does not bring it back.
  settings().BadCharReplacement.clear();
  StoreSetting("options", "bad_file_char", "");
  cmdClearBadChar->setEnabled(false);
}

void frmOption::cmdCrDir_Click() {
  Settings& s = settings();
  // The parent gets its trailing separator first, so the name is appended directly.
  const std::string parent = AddBackslash(s.OutputFolder);
  // Cancelled, or no name given: no folder is made.
  const std::string name =
      platform::prompter()
          .inputBox("Enter Name of New Folder", "New Folder at " + platform::shownPath(parent), "")
          .value_or(std::string());
  // An empty name is treated as cancelled, with no message.
  if (name.empty()) return;
  if (!isFolderName(name)) {
    warn(
        "A new folder's name cannot be \".\" or \"..\", and cannot hold \"/\" or a control "
        "character.",
        "Error");
    return;
  }
  const std::string folder = parent + name;
  if (FileExists(folder)) {
    warn("The Folder you Entered\r\n" + platform::shownPath(folder) + "\r\nAlready Exsists",
         "Error");
    return;
  }
  std::error_code ec;
  // With the error_code overload nothing is thrown; only one level is made, so the parent must
  // exist.
  fs::create_directory(folder, ec);
  if (ec) {
    warn("The Folder\r\n" + platform::shownPath(folder) + "\r\ncould not be made: " +
             ec.message(),
         "Error");
    return;
  }
  // The new folder becomes the output folder at once, before OK and also after a Cancel.
  s.OutputFolder = AddBackslash(folder);
  showDestFolder(s.OutputFolder);
}

void frmOption::cmdDestFold_Click() {
  Settings& s = settings();
  const std::string folder = BrowseForFolder(s.OutputFolder, "Select the Output Folder");
  if (folder.empty()) return;
  // A folder on optical media is refused with a warning and the old folder stays; in both cases
  // the folder then gets its trailing separator.
  if (platform::IsOnOpticalMedia(folder))
    warn(kOpticalOutputWarning);
  else
    s.OutputFolder = folder;
  s.OutputFolder = AddBackslash(s.OutputFolder);
  showDestFolder(s.OutputFolder);
}

void frmOption::cmdCDscan_Click() {
  platform::prompter().messageBox(kTesterNotice, "Device Detect and Set",
                                  platform::Icon::Information, platform::Buttons::OK);
  // The tester is started and the dialog hidden, without any of its changes being applied.
  frmEncoder().startTester();
  hide();
}

// Hiding keeps the dialog and its control values for the next show.
void frmOption::cmdCancel_Click() { hide(); }

void frmOption::vscrlNormalize_Change() {
  lblNormVal->setText(QString("to %1%").arg(vscrlNormalize->value()));
}

void frmOption::cmdOK_Click() {
  Settings& s = settings();
  AppState& a = app();
  // The keys go into the file as one: one wait for a lock another program
  // holds, and none of them written when it is given up.
  IniWrites writes(a.SettingsFile);

  // The mixer: the system's while it is installed, else the custom command.
  bool mixerButton = true;
  // The system option without the system mixer present, or an empty custom path, leaves no mixer
  // and greys the record dialog's mixer button.
  if (optMixer[0]->isChecked()) {
    txtMixer->clear();
    s.MixerCommand = kSystemMixer;
    if (!SndVolExists()) {
      s.MixerCommand.clear();
      mixerButton = false;
    }
  } else if (!txtMixer->text().isEmpty()) {
    s.MixerCommand = mixerCommand();
  } else {
    s.MixerCommand.clear();
    mixerButton = false;
  }
  // Refreshed here too, since the system mixer may have come or gone while the dialog was open.
  optMixer[0]->setEnabled(SndVolExists());
  if (RecordSettingsDialog* recordSettings = recordSettingsDialog())
    recordSettings->setRecordMixerEnabled(mixerButton);
  // The key holds the custom command text, not s.MixerCommand.
  StoreTypedSetting("options", "mixer", mixerCommand());

  // An extra instance writes the base folder back, so its own output folder does not replace the
  // saved one.
  StoreSetting("options", "destination_folder",
               Trimmed(AddBackslash(a.NewInstance ? a.BaseOutputFolder : s.OutputFolder)));
  // A box's key written with its value, and the engine's flag set from it.
  auto apply = [](const char* key, const QCheckBox* box, bool& flag) {
    StoreSetting("options", key, valueOf(box));
    flag = box->isChecked();
  };
  apply("close_end", chkEndClose[0], s.CloseAtEnd);
  apply("saveto_cdini", chkSaveToCdini, s.SaveToCdPlayerIni);
  apply("auto_freedb", chkUseFreedb, s.AutoFreedb);

  // Tool tips are attached only at start; they go at once.
  StoreSetting("options", "tool_tips", valueOf(chkToolTip));
  // Ticking only announces the tool tips for the next start; unticking removes shown tips at once.
  if (chkToolTip->isChecked() && !a.ToolTipsShown)
    platform::prompter().messageBox("Tool Tips will be displayed next time the program is opened",
                                    "Set Tool Tips", platform::Icon::Information,
                                    platform::Buttons::OK);
  else if (!chkToolTip->isChecked() && a.ToolTipsShown)
    frmEncoder().removeToolTips();

  // The restart counts even while its box is disabled.
  apply("boot_end", chkEndClose[1], s.RebootAtEnd);
  apply("show_dest", chkShowDest, s.ShowOutputFolder);
  apply("make_pl", chkMakePlist, s.MakePlayList);
  apply("auto_fill", chkAutFill, s.AutoFill);
  s.TagInternally = cmbToTagger->currentIndex() == 0;
  // Row 0, the internal tagger, is stored as "0" and any other row as "1", which Form_Load reads
  // back.
  StoreSetting("options", "to_tagnplay", s.TagInternally ? "0" : "1");
  apply("to_play", chkToPlatterPly, s.HandToPlayer);

  // These write their keys only when they act, and within the same batch.
  applyShortcut();
  applyVerb(0);
  applyVerb(1);
  applyDriveLetters();

  StoreSetting("devices", "polling", valueOf(chkTrackPol));
  s.CDPolling = chkTrackPol->isChecked();
  StoreSetting("options", "normalize", valueOf(chkNormalize));
  // The level is taken from the scroll bar only here; scrolling alone changes only the label.
  s.NormalizePercent = vscrlNormalize->value();
  StoreSetting("options", "normalize_percent", std::to_string(s.NormalizePercent));
  s.NormalizeWaves = chkNormalize->isChecked();
  writes.write();

  // The main window's output label is updated only when that window exists.
  if (EncoderLoaded()) {
    QLabel* dest = frmEncoder().lblDest;
    dest->setText("Output Folder: " + platform::shownPathText(s.OutputFolder));
    dest->setToolTip(platform::shownPathText(s.OutputFolder));
  }
  hide();
}

// Example: ticked with desk_icon 0 creates the launcher, or finds one, and stores 1; unticked with
// any other value stores 0 whatever the delete does.
void frmOption::applyShortcut() {
  // desk_icon records what was done on the desktop, not the box: it changes
  // only with the launcher.
  const int made = numericValue(StoredSetting("options", "desk_icon"));
  const std::string desktop = GetSpecialFolderPath(kFolderDesktopDirectory);
  const std::string link =
      desktop.empty() ? std::string() : AddBackslash(desktop) + kShortcutFileName;
  const std::string program = platform::ProgramPath("corvane");
  // An existing file at the link path counts as made, and no new link is written.
  if (chkDeskIco->isChecked() && made == 0) {
    // Without a desktop folder CreateShortcut has no place to write and says so.
    if ((!link.empty() && FileExists(link)) ||
        CreateShortcut(link, fs::path(program).parent_path().string(), program,
                       platform::Icon::Exclamation))
      StoreSetting("options", "desk_icon", "1");
  } else if (!chkDeskIco->isChecked() && made != 0) {
    // Only the suite's own launcher goes, never a file of the user's.
    if (IsSuiteLauncher(link, program)) DeleteFileIfExists(link);
    StoreSetting("options", "desk_icon", "0");
  }
}

// Slot 0 is the CD track entry "Rip", slot 1 the wave file entry "Encode". Only a stored 0 adds
// and only a stored 1 removes, so any other value leaves the entry as it is.
void frmOption::applyVerb(int which) {
  const char* key = which == 0 ? "cda" : "wav";
  const char* verb = which == 0 ? "Rip" : "Encode";
  // The key changes only with the entries, so that the next OK tries again.
  const int added = numericValue(StoredSetting("file_types", key));
  if (chkFileAss[which]->isChecked() && added == 0) {
    if (AddSuiteVerb(verb, platform::Icon::Exclamation)) StoreSetting("file_types", key, "1");
  } else if (!chkFileAss[which]->isChecked() && added == 1) {
    if (RemoveSuiteVerb(verb, platform::Icon::Exclamation)) StoreSetting("file_types", key, "0");
  }
}

// Device n of the table is row n-1 of the lists, so slot 0 of the table is never touched. For
// example, two rows and three devices update devices 1 and 2, and only changed letters are written
// as logical_1 and logical_2.
void frmOption::applyDriveLetters() {
  std::vector<DeviceEntry>& devices = tables().deviceList;
  const int rows = std::min(cmbCDDev[0]->count(), cmbCDDev[1]->count());
  for (int n = 1; n <= rows && n < static_cast<int>(devices.size()); ++n) {
    const std::string letter = cmbCDDev[1]->itemText(n - 1).toStdString();
    if (letter == devices[n].Logical) continue;
    devices[n].Logical = letter;
    StoreSetting("devices", "logical_" + std::to_string(n), letter);
  }
}

void frmOption::clearDevices() {
  // Cleared with signals blocked, so cmbCDDev_Click does not run for the emptied rows.
  for (QComboBox* list : cmbCDDev) {
    const QSignalBlocker quiet(list);
    list->clear();
  }
}

// Each device adds one row to both lists, keeping them parallel; signals stay blocked so no
// handler runs.
void frmOption::addDevice(const std::string& name, const std::string& logical) {
  const QSignalBlocker quiet0(cmbCDDev[0]);
  const QSignalBlocker quiet1(cmbCDDev[1]);
  cmbCDDev[0]->addItem(QString::fromStdString(name));
  cmbCDDev[1]->addItem(QString::fromStdString(logical));
}

// Row 0 is shown in each list that has rows.
void frmOption::selectFirstDevices() {
  for (QComboBox* list : cmbCDDev)
    if (list->count() > 0) list->setCurrentIndex(0);
}

void frmOption::showEvent(QShowEvent* event) {
  // Centred only when the program shows it, not when the window system does, for example on a
  // restore.
  if (!event->spontaneous()) CentreOnMainWindow(*this);
  QDialog::showEvent(event);
}

// The close box does what Cancel does; accepting the event then lets the dialog close.
void frmOption::closeEvent(QCloseEvent* event) {
  cmdCancel_Click();
  event->accept();
}

// Esc does what Cancel does. QDialog::reject is not called, so no Rejected result is set.
void frmOption::reject() { cmdCancel_Click(); }

// Made with the main window as its owner, which builds it first. The pointer is checked again
// after frmEncoder() returns, so a dialog made during that call is not made a second time.
class frmOption& frmOption() {
  if (!loadedOptions()) {
    // The dialog is a window of the main window, which is built first.
    QWidget* owner = &frmEncoder();
    if (!loadedOptions()) new class frmOption(owner);
  }
  return *loadedOptions();
}

// True while the dialog exists, shown or hidden.
bool frmOptionLoaded() { return !loadedOptions().isNull(); }

// The engine's way in: each of these calls builds and loads the dialog if it is not there yet.
QWidget& OptionsWindow::options() { return frmOption(); }
void OptionsWindow::clearOptionDevices() { frmOption().clearDevices(); }
void OptionsWindow::addOptionDevice(const std::string& name, const std::string& logical) {
  frmOption().addDevice(name, logical);
}
void OptionsWindow::selectFirstOptionDevices() { frmOption().selectFirstDevices(); }

}  // namespace corvane
