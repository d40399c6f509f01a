/*
 * Runs the tag editor and file re-namer window for one run. The file list's row indexes the run's
 * TrackTag records in tables().trackTags: the entry boxes show the selected row's record and write
 * each user edit back to it, and the titles list mirrors the records' titles. The sources (a CSV
 * file, an MP3's tag, the saved entries, cdplayer.ini, the online lookup) fill those records,
 * through the frmSortLookup picker when there are more titles than files. Callers fill the genres,
 * drives, files and titles first and then call prepareRun. Start saves the template and the
 * entries and hides the window; Cancel asks its questions and drops the run. One instance is kept
 * in loaded(), and frmTag() builds it on demand.
 */
#include "tagging/frmTag.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QValidator>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/cd_id.h"
#include "common/cdplayer_ini.h"
#include "common/helpers.h"
#include "common/lookup_settings.h"
#include "common/settings.h"
#include "common/shell.h"
#include "platform/mounts.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/ending.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "platform/waits.h"
#include "tagging/frmFreedb.h"
#include "tagging/frmSelLookup.h"
#include "tagging/frmSortLookup.h"
#include "tagging/id3.h"
#include "tagging/naming.h"
#include "common/placed.h"
#include "tagging/tag_choices.h"
#include "tagging/tag_entries.h"
#include "tagging/tag_link.h"
#include "tagging/tag_sources.h"

namespace corvane {
namespace {

// The program's title, which boxes without a title of their own carry.
constexpr char kCaption[] = "Corvane";

// The entry boxes' length limits, in characters (0: none): the room in the
// tag and its extension block.
constexpr std::array<int, 6> kEntryLimits = {60, 60, 60, 43, 0, 20};

// The one editor, held by a guarded pointer. The window deletes itself when closed
// (WA_DeleteOnClose), which nulls this pointer, so frmTagLoaded reports false and frmTag() builds
// a fresh window.
QPointer<class frmTag>& loaded() {
  static QPointer<class frmTag> window;
  return window;
}

// Converts UTF-8 text to a QString; every text put into a control passes through here.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Characters, not bytes, of UTF-8 text.
int characters(const std::string& s) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "Café" is
  // five bytes but four characters, because the accented letter's second byte is not counted.
  int n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A file name or path as a box shows it.
std::string shown(const std::string& path) { return platform::shownPath(path); }

// Every box goes through the platform prompter. A box offers only OK unless the caller asks for
// other buttons, and callers that offer a choice compare the returned Answer.
platform::Answer box(const std::string& text, const std::string& title, platform::Icon icon,
                     platform::Buttons buttons = platform::Buttons::OK) {
  return platform::prompter().messageBox(text, title, icon, buttons);
}

// A read-only box in the button face's colour.
QLineEdit* makeShowBox(QWidget* parent, const QString& name, QRect where) {
  // Makes the box read-only and paints its base in the button colour, so a preview box does not
  // look like an entry.
  auto* edit = placed<QLineEdit>(parent, name, where);
  edit->setReadOnly(true);
  QPalette face = edit->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  edit->setPalette(face);
  return edit;
}

// The track box refuses an edit whose number a tag cannot hold, where it is
// typed or pasted.
class TrackPosValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // The validator never returns Intermediate, so each keystroke or paste is either taken whole or
  // refused, depending only on FitsTrackBox.
  State validate(QString& input, int&) const override {
    return FitsTrackBox(input.toStdString()) ? Acceptable : Invalid;
  }
};

// Counts both the main Return key and the keypad Enter key.
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// A focus change that the user made inside the window, not one that another
// window or a pop-up took.
bool leftByUser(const QFocusEvent& event) {
  // Focus that moved because the window lost activation or a pop-up opened is ignored, so the
  // length check and the template check run only when the user moves within the window.
  return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

std::string genreNameOf(int genre) {
  // Any number outside genreNames, including a negative one, gives an empty name, so the
  // template's genre code expands to nothing.
  return genre >= 0 && genre < static_cast<int>(genreNames.size()) ? genreNames[genre] : "";
}

// Each element is one line of the "Template Codes" box, and each empty string gives a blank line.
const char* const kLegend[] = {
    "Type in your own Folder \\ File name Template characters,",
    "or select one from the Templates drop list.",
    "",
    "%T = Track Name",
    "%A = Title (Album)",
    "%R = Artist",
    "%Y = Year",
    "%G = Genre",
    "%S = SubGenre",
    "%C = Comment",
    "%X = \xC2\xA9(Copyright)",
    "%Z = \xC2\xAE(Registered Mark)",
    "%P = Track Number",
    "",
    "Note the % (percentage) symbol is used to indicate a template code ",
    "in the string, that code will correspond to the Tag entry used in the file naming",
    "",
    "Add brackets, dashes, underscores or whole words ",
    "next to or around the Template codes, they will be inserted as is",
    "around the % sign coded items added.",
    "",
    "Re-Name file examples:",
    "T is Track, P is Track number so %R-(%P) would be Track-(00).mp3",
    "",
    "Create folders using back slashes \\ for example:",
    "R is Artist, A is Title(Album), T is Track, Using %R\\%A\\%T",
    "",
    "This will result in Artist\\Album\\Track.mp3",
    "",
    "NOTE: Use at least one code such as Track name or Track position to",
    "",
    " ensure resulting filenames are not all the same.",
};

// Lines joined by CR LF, as a box shows them.
template <class Lines>
std::string joinLines(const Lines& lines) {
  // A separator goes before every line except the first, so the text has no trailing CR LF. An
  // empty range gives an empty string, and the template works for both the C array and an
  // initializer_list.
  std::string text;
  bool first = true;
  for (const auto& line : lines) {
    if (!first) text += "\r\n";
    text += line;
    first = false;
  }
  return text;
}

}  // namespace

// Registers itself in loaded() before it builds anything, so frmTag() finds this instance. Closing
// deletes the window, and the next frmTag() call builds a new one.
frmTag::frmTag() {
  loaded() = this;
  setObjectName("frmTag");
  setWindowTitle("ID3Tag Editor / File Re-Namer");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_DeleteOnClose);
  buildControls();
  resize(668, 527);
  // Runs after buildControls, because load fills combos and sets visibility on controls that must
  // already exist.
  load();
}

// Places every control at fixed design coordinates. Form_Resize later moves and stretches the
// groups to fit the window size.
void frmTag::buildControls() {
  // The lists group.
  Frame5 = placed<QGroupBox>(this, "Frame5", QRect(8, 0, 649, 209), "");
  lblFiles = placed<QLabel>(Frame5, "lblFiles", QRect(8, 4, 200, 18), "Files to Tag");
  lblTitles = placed<QLabel>(Frame5, "lblTitles", QRect(345, 4, 200, 18), "Titles to Use");
  lstFiles = placed<QListWidget>(Frame5, "lstFiles", QRect(8, 24, 301, 179));
  lstTitles = placed<QListWidget>(Frame5, "lstTitles", QRect(345, 24, 301, 179));
  Picture3 = placed<QWidget>(Frame5, "Picture3", QRect(314, 60, 28, 89));
  // Index 0 moves the selected title up and index 1 moves it down, as cmdMove_Click computes the
  // neighbour row.
  cmdMove[0] = placed<QPushButton>(Picture3, "cmdMove(0)", QRect(1, 2, 26, 24), "U");
  cmdMove[1] = placed<QPushButton>(Picture3, "cmdMove(1)", QRect(1, 30, 26, 24), "D");
  cmdUseFiles = placed<QPushButton>(Picture3, "cmdUseFiles", QRect(1, 60, 26, 26), ">>");

  // The sources group.
  Frame6 = placed<QGroupBox>(this, "Frame6", QRect(8, 208, 209, 225), "");
  placed<QLabel>(Frame6, "lblSources", QRect(6, 8, 197, 18), "Autofill lookup Sources");
  cmdSampCSV = placed<QPushButton>(Frame6, "cmdSampCSV", QRect(4, 28, 66, 26), "CSV file");
  cmdSampMP3 = placed<QPushButton>(Frame6, "cmdSampMP3", QRect(71, 28, 66, 26), "MP3 file");
  cmdSavedTags =
      placed<QPushButton>(Frame6, "cmdSavedTags", QRect(138, 28, 67, 26), "Recall last");
  placed<QLabel>(Frame6, "lblCD", QRect(6, 66, 24, 18), "CD");
  cmbCDlook = placed<QComboBox>(Frame6, "cmbCDlook", QRect(32, 62, 80, 24));
  cmdFDB = placed<QPushButton>(Frame6, "cmdFDB", QRect(4, 96, 66, 26), "freedb");
  // Starts disabled. load shows the button only when lookup settings exist, and prepareRun and
  // cmbCDlook_Click then enable it only when the drive gives a disc ID.
  cmdFDB->setEnabled(false);
  // Index 1 skips the disc ID and goes straight to a manual choice of entry; index 0 looks the
  // disc up by its ID first.
  cmdCDini[1] = placed<QPushButton>(Frame6, "cmdCDini(1)", QRect(71, 96, 66, 26), "Use INI");
  cmdCDini[0] = placed<QPushButton>(Frame6, "cmdCDini(0)", QRect(138, 96, 67, 26), "INI by CD");
  placed<QLabel>(Frame6, "lblActions", QRect(6, 140, 197, 18), "Tagger actions");
  cmbTagAction = placed<QComboBox>(Frame6, "cmbTagAction", QRect(6, 160, 197, 24));

  // The entries group: a caption, an entry box and a "<->" box per row.
  Frame2 = placed<QGroupBox>(this, "Frame2", QRect(224, 208, 433, 225), "");
  cmdClear[0] = placed<QPushButton>(Frame2, "cmdClear(0)", QRect(4, 8, 66, 26), "Clear");
  cmdClear[1] = placed<QPushButton>(Frame2, "cmdClear(1)", QRect(4, 38, 66, 26), "Clear All");
  const char* captions[] = {"Title", "Artist", "Album", "Comment", "Year", "SubGenre"};
  // Rows and label numbers differ: the labels for rows 0 to 5 are numbered 2, 3, 4, 8, 7 and 6,
  // Genre's label is 5 and Track Pos's label is 9.
  const int labelOf[] = {2, 3, 4, 8, 7, 6};  // the caption labels' numbers
  for (int i = 0; i < 6; ++i) {
    const int y = 8 + 26 * i;
    lblTag[labelOf[i]] = placed<QLabel>(Frame2, QString("lblTag(%1)").arg(labelOf[i]),
                                        QRect(72, y + 3, 62, 18), captions[i]);
    txtMtag[i] = placed<QLineEdit>(Frame2, QString("txtMtag(%1)").arg(i), QRect(136, y, 240, 24));
    // The filter gives each box Enter navigation, key-up storing and completion, select-all on
    // focus, and the length check when focus leaves.
    txtMtag[i]->installEventFilter(this);
    // The Title row has no "<->" box. storeEntry handles index 0 on its own path and never reads
    // chkTagAllTracks[0].
    if (i > 0)
      chkTagAllTracks[i] = placed<QCheckBox>(Frame2, QString("chkTagAllTracks(%1)").arg(i),
                                             QRect(380, y, 50, 24), "<->");
  }
  const int genreRow = 8 + 26 * 6, trackRow = 8 + 26 * 7;
  lblTag[5] = placed<QLabel>(Frame2, "lblTag(5)", QRect(72, genreRow + 3, 62, 18), "Genre");
  cmbGenreSorted = placed<QComboBox>(Frame2, "cmbGenreSorted", QRect(136, genreRow, 170, 24));
  cmbGenreSorted->installEventFilter(this);
  lblTag[9] = placed<QLabel>(Frame2, "lblTag(9)", QRect(72, trackRow + 3, 62, 18), "Track Pos");
  chkTrackPos = placed<QCheckBox>(Frame2, "chkTrackPos", QRect(136, trackRow, 48, 24), ">>");
  txtTrackPos = placed<QLineEdit>(Frame2, "txtTrackPos", QRect(186, trackRow, 44, 24));
  // The validator is parented to the box, which owns it.
  txtTrackPos->setValidator(new TrackPosValidator(txtTrackPos));
  txtTrackPos->installEventFilter(this);

  // The renaming group.
  Frame1 = placed<QGroupBox>(this, "Frame1", QRect(8, 432, 593, 89), "File Re-Naming");
  chkCase = placed<QCheckBox>(Frame1, "chkCase", QRect(8, 20, 48, 24), ">>");
  cmbSetCase = placed<QComboBox>(Frame1, "cmbSetCase", QRect(56, 20, 108, 24));
  cmbSetCase->setEnabled(false);
  placed<QLabel>(Frame1, "lblTemplate", QRect(168, 23, 112, 18), "Name template >");
  cmbTemplate = placed<QComboBox>(Frame1, "cmbTemplate", QRect(282, 20, 228, 24));
  // The combo is editable with NoInsert, so a typed template stays only as the edit text and never
  // becomes a list item.
  cmbTemplate->setEditable(true);
  cmbTemplate->setInsertPolicy(QComboBox::NoInsert);
  cmbTemplate->installEventFilter(this);
  cmdTmpltLeg = placed<QPushButton>(Frame1, "cmdTmpltLeg", QRect(514, 20, 30, 24), "??");
  lblLabl = placed<QLabel>(Frame1, "lblLabl", QRect(8, 47, 120, 16), "Current File:");
  txtExample[0] = makeShowBox(Frame1, "txtExample(0)", QRect(8, 63, 252, 22));
  // Both example boxes sit at the same place. cmbTagAction_Click shows box 0 (the file's current
  // name) when tagging only, and box 1 (the name the template gives) when renaming.
  txtExample[1] = makeShowBox(Frame1, "txtExample(1)", QRect(8, 63, 252, 22));
  txtExample[1]->hide();
  placed<QLabel>(Frame1, "lblDestination", QRect(266, 47, 200, 16), "File destination folder");
  lblDestFolder = placed<QLabel>(Frame1, "lblDestFolder", QRect(266, 63, 210, 22), "");
  lblDestFolder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  cmdDestFold =
      placed<QPushButton>(Frame1, "cmdDestFold", QRect(480, 62, 108, 24), "< Change folder");

  // "Start" and "Cancel".
  picCancel = placed<QWidget>(this, "picCancel", QRect(608, 440, 49, 81));
  cmdDone = placed<QPushButton>(picCancel, "cmdDone", QRect(2, 0, 45, 45), "Start");
  QFont bold = cmdDone->font();
  bold.setBold(true);
  cmdDone->setFont(bold);
  cmdCancel = placed<QPushButton>(picCancel, "cmdCancel", QRect(0, 50, 49, 28), "Cancel");

  // Enter moves between the entries here; no button takes it.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
  // The lists are filtered too, so Enter on them moves the focus along the entry chain.
  for (QListWidget* list : {lstFiles, lstTitles}) list->installEventFilter(this);

  // currentRowChanged also fires on the program's own setCurrentRow. That is why every
  // programmatic row change elsewhere is wrapped in a QSignalBlocker, to stop ShowTagEntry
  // re-entering itself.
  connect(lstFiles, &QListWidget::currentRowChanged, this, &frmTag::lstFiles_Click);
  connect(lstTitles, &QListWidget::currentRowChanged, this, &frmTag::lstTitles_Click);
  connect(cmbTagAction, &QComboBox::activated, this, &frmTag::cmbTagAction_Click);
  connect(cmbCDlook, &QComboBox::activated, this, &frmTag::cmbCDlook_Click);
  connect(cmbGenreSorted, &QComboBox::activated, this, &frmTag::cmbGenreSorted_Click);
  connect(chkTrackPos, &QCheckBox::clicked, this, &frmTag::chkTrackPos_Click);
  connect(chkCase, &QCheckBox::clicked, this, &frmTag::chkCase_Click);
  connect(cmbSetCase, &QComboBox::activated, this, &frmTag::cmbSetCase_Click);
  // editTextChanged also fires for the program's own setEditText, as in cmbTemplate_LostFocus, so
  // tagChoices().Template follows every change of the text.
  connect(cmbTemplate, &QComboBox::editTextChanged, this, &frmTag::cmbTemplate_Change);
  connect(cmdTmpltLeg, &QPushButton::clicked, this, &frmTag::cmdTmpltLeg_Click);
  // Every change the user makes reaches the record: typed, pasted (a menu, a
  // middle click), dropped, undone or deleted. The program's own setText
  // changes no record.
  for (int i = 0; i < 6; ++i)
    connect(txtMtag[i], &QLineEdit::textEdited, this, [this, i] { txtMtag_Change(i); });
  // textEdited rather than textChanged: the setText calls in ShowTagEntry and chkTrackPos_Click
  // leave the record alone.
  connect(txtTrackPos, &QLineEdit::textEdited, this, &frmTag::txtTrackPos_Change);
  for (int i = 0; i < 2; ++i) {
    connect(cmdClear[i], &QPushButton::clicked, this, [this, i] { cmdClear_Click(i); });
    connect(cmdMove[i], &QPushButton::clicked, this, [this, i] { cmdMove_Click(i); });
    connect(cmdCDini[i], &QPushButton::clicked, this, [this, i] { cmdCDini_Click(i); });
  }
  connect(cmdFDB, &QPushButton::clicked, this, &frmTag::cmdFDB_Click);
  connect(cmdUseFiles, &QPushButton::clicked, this, &frmTag::cmdUseFiles_Click);
  connect(cmdDestFold, &QPushButton::clicked, this, &frmTag::cmdDestFold_Click);
  connect(cmdSampCSV, &QPushButton::clicked, this, &frmTag::cmdSampCSV_Click);
  connect(cmdSampMP3, &QPushButton::clicked, this, &frmTag::cmdSampMP3_Click);
  connect(cmdSavedTags, &QPushButton::clicked, this, &frmTag::cmdSavedTags_Click);
  connect(cmdDone, &QPushButton::clicked, this, &frmTag::cmdDone_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmTag::cmdCancel_Click);
}

void frmTag::load() {
  // The online lookup needs settings: the CD database editor makes them, or
  // they name a valid server already.
  const bool lookupThere =
      !platform::ProgramPath("tovrlook").empty() ||
      IsValidLookupServer(ReadIniValue("SavedSettings", "server", LookupSettingsFile()));
  cmdFDB->setVisible(lookupThere);
  cmdFDB->setEnabled(lookupThere);
  {
    // Signals are blocked while the combos are filled, so their handlers do not run before a run
    // has been prepared.
    const QSignalBlocker quiet(cmbSetCase);
    cmbSetCase->addItems({"Normal Case", "lower case", "UPPER CASE"});
    cmbSetCase->setCurrentIndex(0);
  }
  {
    const QSignalBlocker quiet(cmbTagAction);
    cmbTagAction->addItems({"Tag files only", "Rename files only", "Tag and rename files"});
    // Index -1 shows no action until prepareRun picks one.
    cmbTagAction->setCurrentIndex(-1);
  }
  const QSignalBlocker quiet(cmbTemplate);
  for (const char* preset : kTemplatePresets) cmbTemplate->addItem(preset);
  const std::string saved = ReadIniValue("options", "template", app().SettingsFile);
  cmbTemplate->setCurrentIndex(0);
  // A saved template replaces the first preset's text in the edit field. With nothing saved, the
  // first preset stays.
  if (!saved.empty()) cmbTemplate->setEditText(q(saved));
  // A run tags with what the controls hold.
  TagChoices& choices = tagChoices();
  // The shared choices are reset to match what the controls now show: no action, the shown
  // template, and case conversion off.
  choices.Action = TagAction::None;
  choices.Template = cmbTemplate->currentText().trimmed().toStdString();
  choices.CaseOn = false;
  choices.Case = CaseRule::Normal;
}

// --- Filling before a run -------------------------------------------------

void frmTag::addGenre(const std::string& name, int genre) {
  // The list is sorted by name; each row keeps its genre number.
  const QString text = q(name);
  // Finds the row after every item that sorts at or before the new name, ignoring case, so names
  // that compare equal keep the order they were added in. For example, adding "Jazz" to "Blues,
  // Rock" inserts it at row 1.
  int row = 0;
  while (row < cmbGenreSorted->count() &&
         QString::compare(cmbGenreSorted->itemText(row), text, Qt::CaseInsensitive) <= 0)
    ++row;
  const QSignalBlocker quiet(cmbGenreSorted);
  // The genre number is kept as item data, which cmbGenreSorted_Click reads back. The selection is
  // then cleared, so no genre shows until ShowTagEntry picks one.
  cmbGenreSorted->insertItem(row, text, genre);
  cmbGenreSorted->setCurrentIndex(-1);
}

void frmTag::addLookupDrive(const std::string& logical) { cmbCDlook->addItem(q(logical)); }

void frmTag::clearFileLists() {
  // Signals are blocked so that emptying the lists does not call ShowTagEntry on a list with no
  // rows.
  const QSignalBlocker files(lstFiles), titles(lstTitles);
  lstFiles->clear();
  lstTitles->clear();
}

void frmTag::addFile(const std::string& name, int itemData) {
  auto* item = new QListWidgetItem(platform::shownPathText(name));
  // pickTitles reads this value as the file's track number and subtracts the source's first track
  // number to find which title to preselect.
  item->setData(Qt::UserRole, itemData);
  const QSignalBlocker quiet(lstFiles);
  lstFiles->addItem(item);
}

void frmTag::addTitle(const std::string& title) {
  const QSignalBlocker quiet(lstTitles);
  lstTitles->addItem(q(title));
}

void frmTag::prepareRun(int action, const std::string& outputFolder) {
  // Shows the first record before the action is set, so the rename preview that cmbTagAction_Click
  // builds uses that record's entries.
  showFirstRecord();
  {
    const QSignalBlocker quiet(cmbTagAction);
    cmbTagAction->setCurrentIndex(action);
  }
  // Called directly because the blocked setCurrentIndex emits nothing. This call may also force
  // "Rename files only" when ripping to wave.
  cmbTagAction_Click();
  // The lookup drive is the drive this instance works on: an extra instance
  // rips its own drive, and its "freedb" and cdplayer.ini buttons look up
  // the disc there.
  const int row = app().DriveRow();
  // A DriveRow outside the combo leaves no drive selected and the freedb button disabled.
  if (row >= 0 && row < cmbCDlook->count()) {
    {
      const QSignalBlocker quiet(cmbCDlook);
      cmbCDlook->setCurrentIndex(row);
    }
    cmbCDlook_Click();
  } else {
    const QSignalBlocker quiet(cmbCDlook);
    cmbCDlook->setCurrentIndex(-1);
    cmdFDB->setEnabled(false);  // no drive, so no disc to look up
  }
  lblDestFolder->setText(q(shown(outputFolder)));
  lblDestFolder->setToolTip(q(shown(outputFolder)));
}

// --- The window -------------------------------------------------------------

void frmTag::Form_Resize() {
  const int H = height(), W = width();
  // Gives up when the height cannot hold the entries group and the renaming group plus 55 pixels.
  // For the design size of 527 high, 225 + 89 + 55 = 369 fits.
  if (Frame2->height() + Frame1->height() + 55 > H) return;  // too low for the groups
  // For example, at 668 by 527: Frame1 goes to y = 527 − 89 − 10 = 428 and top = 428 − 225 = 203;
  // the lists become 173 high, and picCancel goes to y = 203 + 225 + 10 = 438.
  Frame1->move(Frame1->x(), H - Frame1->height() - 10);
  const int top = Frame1->y() - Frame2->height();
  Frame2->move(Frame2->x(), top);
  Frame6->move(Frame6->x(), top);
  Frame5->resize(Frame5->width(), top);
  for (QListWidget* list : {lstFiles, lstTitles})
    list->resize(list->width(), Frame5->height() - 30);
  picCancel->move(W - picCancel->width() - 10, Frame2->y() + Frame2->height() + 10);
  // Keeps the design widths when the renaming group would run into the Start/Cancel column. At a
  // width of 668, 593 + 10 = 603 is not past picCancel's x of 609, so the lists are widened.
  if (Frame1->width() + 10 > picCancel->x()) return;  // too narrow to widen the lists
  Frame5->resize(W - 16, Frame5->height());
  Frame2->move(Frame5->x() + Frame5->width() - Frame2->width(), Frame2->y());
  // At a width of 668: Frame5 is 652 wide, each list is (652 − 50) / 2 = 301, the button column
  // sits at 8 + 301 + 5 = 314 and the titles list at 314 + 28 + 3 = 345, which reproduces the
  // design layout.
  lstFiles->resize((Frame5->width() - 50) / 2, lstFiles->height());
  // 80 and 40 twips between the lists and the button column.
  Picture3->move(lstFiles->x() + lstFiles->width() + 5, Picture3->y());
  lstTitles->setGeometry(Picture3->x() + Picture3->width() + 3, lstTitles->y(),
                         lstFiles->width(), lstTitles->height());
  lblTitles->move(lstTitles->x(), lblTitles->y());
}

void frmTag::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Form_Resize();
}

void frmTag::showEvent(QShowEvent* event) {
  // Opened centred on the window that shows it, and whole on its screen.
  QWidget* owner = QApplication::activeWindow();
  // A spontaneous show, such as one the window system sends when it restores the window, keeps the
  // window where it was.
  if (owner && owner != this && !event->spontaneous()) {
    QPoint at = owner->frameGeometry().center() - QPoint(frameGeometry().width() / 2,
                                                         frameGeometry().height() / 2);
    if (const QScreen* screen = owner->screen()) {
      const QRect room = screen->availableGeometry();
      // std::max keeps the clamp's upper bound at or above its lower bound when the window is
      // wider or taller than the screen's free area; the window is then pinned to the area's left
      // or top edge.
      at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
      at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(at);
  }
  QDialog::showEvent(event);
}

// QDialog sends Esc here too. Outside an ending, Esc counts as Start, not Cancel.
void frmTag::reject() {
  // Closed unseen, as a signal ends the program: as the close box closes
  // it (Cancel Run, its questions answered unseen), not as Start, which
  // would keep this run's tags over the ones saved and go on with the run.
  if (platform::promptsAnsweredUnseen()) cancelRun_.request();
  else cmdDone_Click();
}

// While the main form is active, cancelRun_ decides the close. A true result from refuse returns
// at once, without ending a lookup.
void frmTag::closeEvent(QCloseEvent* event) {
  // Only the main window's unload closes the editor itself, and it clears
  // MainFormActive first; any other close is the user's: Cancel Run.
  if (app().MainFormActive && cancelRun_.refuse(event)) return;
  // Stops a lookup that is still running before the window goes and, through WA_DeleteOnClose, is
  // deleted.
  endOwnLookup();
  QWidget::closeEvent(event);  // not QDialog's, which would press "Start"
}

// Every branch lets the event continue to its target; the filter only adds focus moves, completion
// and checks around it.
bool frmTag::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool press = type == QEvent::KeyPress;
    for (int i = 0; i < 6; ++i) {
      if (watched != txtMtag[i]) continue;
      if (press && isEnter(key->key())) {
        // Enter leads through every entry; the key goes on as usual.
        QWidget* next[] = {txtMtag[1], txtMtag[2], txtMtag[4], txtTrackPos, cmbGenreSorted,
                           txtMtag[3]};
        next[i]->setFocus(Qt::TabFocusReason);
      }
      // Runs on release, after the box has already taken the key, so the handler sees the new
      // text. Auto-repeat releases are skipped so a held key is handled once.
      if (!press && !key->isAutoRepeat()) txtMtag_KeyUp(i, key->key(), key->modifiers());
      return false;
    }
    if (!press || !isEnter(key->key())) {
      // Releasing a key in the track box stores its number, as typing does.
      if (watched == txtTrackPos && !press && !key->isAutoRepeat()) txtTrackPos_KeyUp();
      return false;
    }
    if (watched == txtTrackPos || watched == lstFiles) lstTitles->setFocus(Qt::TabFocusReason);
    else if (watched == lstTitles) txtMtag[0]->setFocus(Qt::TabFocusReason);
    else if (watched == cmbGenreSorted) txtMtag[5]->setFocus(Qt::TabFocusReason);
    return false;
  }
  if (type == QEvent::FocusIn) {
    // Selects the whole entry on focus, so the next key replaces it. completeEntry therefore
    // refuses to complete while that selection stands.
    for (QLineEdit* edit : txtMtag)
      if (watched == edit) edit->selectAll();
  } else if (type == QEvent::FocusOut && leftByUser(*static_cast<QFocusEvent*>(event))) {
    // Only the entry boxes and the template combo have checks for losing focus.
    for (int i = 0; i < 6; ++i)
      if (watched == txtMtag[i]) txtMtag_LostFocus(i);
    if (watched == cmbTemplate) cmbTemplate_LostFocus();
  }
  return QDialog::eventFilter(watched, event);
}

// --- Records and lists ------------------------------------------------------

TrackTag* frmTag::currentRecord() {
  // Records are indexed by file row. The result is null when no row is selected or the records are
  // fewer than the rows.
  const int i = lstFiles->currentRow();
  std::vector<TrackTag>& records = tables().trackTags;
  return i >= 0 && static_cast<size_t>(i) < records.size() ? &records[i] : nullptr;
}

// Maps box index to record field. Index 5 and any other index fall to SubGenre.
std::string& frmTag::entryOf(TrackTag& record, int index) {
  switch (index) {
    case 0: return record.Title;
    case 1: return record.Artist;
    case 2: return record.Album;
    case 3: return record.Comment;
    case 4: return record.Year;
    default: return record.SubGenre;
  }
}

void frmTag::ShowTagEntry() {
  const int i = lstFiles->currentRow();
  // The tooltip shows the full name of the selected file, which may be cut off in the list.
  if (i >= 0) lstFiles->setToolTip(lstFiles->item(i)->text());
  if (TrackTag* record = currentRecord()) {
    // setText does not fire textEdited, so showing a record does not write it back.
    for (int b = 0; b < 6; ++b) txtMtag[b]->setText(q(entryOf(*record, b)));
    // Shown, not chosen: the record keeps its genre, "none" (255) too.
    const int genre = record->Genre;
    const QSignalBlocker quiet(cmbGenreSorted);
    // A genre outside genreNames is shown as the kGenreOther item, while SelectedGenre keeps the
    // record's own number.
    const int shownGenre = genre >= 0 && genre < static_cast<int>(genreNames.size())
                               ? genre
                               : kGenreOther;
    // findText gives -1 when no item carries that name, which leaves the combo showing nothing.
    cmbGenreSorted->setCurrentIndex(cmbGenreSorted->findText(genreNames[shownGenre]));
    lookup().SelectedGenre = genre;
  }
  if (i >= 0) txtExample[0]->setText(lstFiles->item(i)->text());
  {
    const QSignalBlocker quiet(lstTitles);
    // The titles selection follows the file row. Signals are blocked so lstTitles_Click does not
    // run ShowTagEntry again.
    lstTitles->setCurrentRow(i);
  }
  if (const TrackTag* record = currentRecord()) {
    chkTrackPos->setChecked(record->TrackPos != 0);
    char text[16];
    // Two digits at least: 3 → "03", 0 → "00", 12 → "12". A longer number is written whole.
    std::snprintf(text, sizeof text, "%02d", record->TrackPos);
    txtTrackPos->setText(text);
  }
  platform::pumpMessages();
  setRenTempl();
}

void frmTag::lstFiles_Click() { ShowTagEntry(); }

void frmTag::lstTitles_Click() {
  const int row = lstTitles->currentRow();
  // A titles row with no file at that position is ignored, which can happen when the titles list
  // is the longer one.
  if (row < 0 || row >= lstFiles->count()) return;
  {
    const QSignalBlocker quiet(lstFiles);
    lstFiles->setCurrentRow(row);
  }
  ShowTagEntry();
}

void frmTag::rebuildTitles() {
  const QSignalBlocker quiet(lstTitles);
  // Rebuilt with one title per file row that has a record, so the list stops at whichever of the
  // two counts is smaller.
  lstTitles->clear();
  const std::vector<TrackTag>& records = tables().trackTags;
  for (int i = 0; i < lstFiles->count() && static_cast<size_t>(i) < records.size(); ++i)
    lstTitles->addItem(q(records[i].Title));
}

void frmTag::showFirstRecord() {
  {
    const QSignalBlocker quiet(lstFiles);
    // Selects the first row, or -1 when there are no files. ShowTagEntry then shows no record but
    // still rebuilds the preview.
    lstFiles->setCurrentRow(lstFiles->count() > 0 ? 0 : -1);
  }
  ShowTagEntry();
}

std::string frmTag::lookupDrive() const { return cmbCDlook->currentText().toStdString(); }

// --- Names ------------------------------------------------------------------

void frmTag::setRenTempl() {
  // Index 0 is tag-only and -1 is no action; only indices 1 and 2 rename files.
  if (cmbTagAction->currentIndex() <= 0) return;  // the name is not changed
  // The preview is built from the boxes' trimmed text, not from the record. Year is never
  // case-converted, and the genre name comes from SelectedGenre.
  auto entry = [this](int b) { return txtMtag[b]->text().trimmed().toStdString(); };
  NameFields f;
  f.Title = ApplyCase(entry(0));
  f.Artist = ApplyCase(entry(1));
  f.Album = ApplyCase(entry(2));
  f.Comment = ApplyCase(entry(3));
  f.Year = entry(4);
  f.SubGenre = ApplyCase(entry(5));
  f.GenreName = ApplyCase(genreNameOf(lookup().SelectedGenre));
  f.TrackPos = TrackBoxNumber(txtTrackPos->text().toStdString());
  std::string name = ExpandTemplate(cmbTemplate->currentText().toStdString(), f);
  // A template such as %R\%A\%T leaves backslashes between folder parts; here they become '/'.
  std::replace(name.begin(), name.end(), '\\', '/');  // folders as the system writes them
  txtExample[1]->setText(q(name).trimmed());
}

void frmTag::chkCase_Click() {
  cmbSetCase->setEnabled(chkCase->isChecked());
  // The case rule applies through ApplyCase only while this box is ticked; the combo is enabled to
  // match.
  tagChoices().CaseOn = chkCase->isChecked();
  setRenTempl();
}

void frmTag::cmbSetCase_Click() {
  // The row number becomes the CaseRule value, so the rows' order in load must match the enum's
  // order.
  tagChoices().Case = static_cast<CaseRule>(cmbSetCase->currentIndex());
  setRenTempl();
}

void frmTag::cmbTemplate_Change() {
  tagChoices().Template = cmbTemplate->currentText().trimmed().toStdString();
  setRenTempl();
}

void frmTag::cmbTemplate_LostFocus() {
  // Only a wholly empty template is refused; it falls back to the first preset.
  if (!cmbTemplate->currentText().isEmpty()) return;
  box(" Codes and or Characters are Required", kCaption, platform::Icon::Exclamation);
  cmbTemplate->setCurrentIndex(0);
  cmbTemplate->setEditText(cmbTemplate->itemText(0));
}

void frmTag::cmdTmpltLeg_Click() {
  box(joinLines(kLegend), "Template Codes", platform::Icon::Information);
}

// --- Tag action, lookup drive, genre, track number --------------------------

void frmTag::cmbTagAction_Click() {
  const int action = cmbTagAction->currentIndex();
  // The row number becomes the TagAction value, in the order load added the rows.
  tagChoices().Action = static_cast<TagAction>(action);
  const bool renames = action > 0;
  txtExample[1]->setVisible(renames);
  txtExample[0]->setVisible(!renames);
  lblLabl->setText(renames ? "Re Named File:" : "Current File:");
  // Wave files are only renamed, so any other action is reset to row 1 and applied again. On that
  // second pass the action is 1, so the check stops.
  if (settings().RipToWaveOnly && action != 1) {
    box("You have chosen to Rip to wave so re-naming only allowed.\r\n"
        "Tagging files internally is for compressed files like MP3",
        kCaption, platform::Icon::Exclamation);
    {
      const QSignalBlocker quiet(cmbTagAction);
      cmbTagAction->setCurrentIndex(1);
    }
    cmbTagAction_Click();
  }
  setRenTempl();
}

void frmTag::cmbCDlook_Click() {
  // The freedb button is enabled only when the drive gives a disc ID.
  disc().CurrentCDID = GetCDID(lookupDrive());
  cmdFDB->setEnabled(!disc().CurrentCDID.empty());
}

void frmTag::cmbGenreSorted_Click() {
  const int row = cmbGenreSorted->currentIndex();
  if (row < 0) return;
  lookup().SelectedGenre = cmbGenreSorted->itemData(row).toInt();
  const auto genre = static_cast<int16_t>(lookup().SelectedGenre);
  // The "<->" box of row 5, the SubGenre row, decides whether every record takes the chosen genre
  // or only the current one.
  if (chkTagAllTracks[5]->isChecked()) {
    for (TrackTag& record : tables().trackTags) record.Genre = genre;
  } else if (TrackTag* record = currentRecord()) {
    record->Genre = genre;
  }
}

void frmTag::chkTrackPos_Click() {
  TrackTag* record = currentRecord();
  // Ticked: the record takes the box's number. Unticked: the record gets 0 and the box shows "00";
  // that setText does not fire textEdited.
  if (chkTrackPos->isChecked()) {
    if (record) record->TrackPos = TrackBoxNumber(txtTrackPos->text().toStdString());
    return;
  }
  if (record) record->TrackPos = 0;
  txtTrackPos->setText("00");
}

void frmTag::txtTrackPos_Change() {
  if (TrackTag* record = currentRecord())
    record->TrackPos =
        chkTrackPos->isChecked() ? TrackBoxNumber(txtTrackPos->text().toStdString()) : 0;
}

void frmTag::txtTrackPos_KeyUp() { txtTrackPos_Change(); }

// --- Entry boxes ------------------------------------------------------------

void frmTag::txtMtag_KeyUp(int index, int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    // Navigation keys change no text, so nothing is completed or stored for them.
    case Qt::Key_Shift: case Qt::Key_Home: case Qt::Key_Left: case Qt::Key_Up:
    case Qt::Key_Right: case Qt::Key_Down:
    // Tab and Backtab only moved the focus here; the box's text is selected.
    case Qt::Key_Tab: case Qt::Key_Backtab:
      return;
    case Qt::Key_Control:
      return;
    default: break;
  }
  // With Ctrl held, only paste and cut change the text. The key's own
  // modifiers tell whether Ctrl is down, wherever it went down or will be
  // let go.
  if (modifiers.testFlag(Qt::ControlModifier) && key != Qt::Key_V && key != Qt::Key_X) return;
  // Backspace and Enter are not completed, so text the user has just deleted is not added back.
  // storeEntry then records the text as it stands after any completion.
  if (settings().AutoFill && key != Qt::Key_Backspace && !isEnter(key)) completeEntry(index);
  storeEntry(index);
}

void frmTag::txtMtag_Change(int index) { storeEntry(index); }

// For example: "Bea" typed at the end of the box, and the first record whose entry starts with
// "bea" in any case holds "Beatles". "tles" is inserted and selected from position 3 for 4
// characters.
void frmTag::completeEntry(int index) {
  QLineEdit* edit = txtMtag[index];
  const QString typed = edit->text();
  // Only text typed at its end is completed, and only what follows it is
  // added: a selection (the whole text when the box got the focus, or a
  // suggestion still standing) or a caret inside the text would have the
  // rest put over it or in the middle.
  if (typed.isEmpty() || edit->hasSelectedText() || edit->cursorPosition() != typed.size())
    return;
  for (TrackTag& record : tables().trackTags) {
    const QString value = q(entryOf(record, index));
    if (value.size() < typed.size() || value.left(typed.size()).compare(typed, Qt::CaseInsensitive))
      continue;
    // The rest of the first entry that begins so, shown selected, so that the
    // next character typed replaces it.
    const QString rest = value.mid(typed.size());
    edit->insert(rest);
    edit->setSelection(static_cast<int>(typed.size()), static_cast<int>(rest.size()));
    return;
  }
}

void frmTag::storeEntry(int index) {
  const std::string text = txtMtag[index]->text().toStdString();
  const int i = lstFiles->currentRow();
  std::vector<TrackTag>& records = tables().trackTags;
  // The title row also replaces the row's item in the titles list with the trimmed text, while the
  // record keeps the text untrimmed.
  if (index == 0) {
    if (i >= 0 && i < lstTitles->count()) {
      const QSignalBlocker quiet(lstTitles);
      delete lstTitles->takeItem(i);
      lstTitles->insertItem(i, txtMtag[0]->text().trimmed());
      lstTitles->setCurrentRow(i);
    }
    if (TrackTag* record = currentRecord()) record->Title = text;
    return;
  }
  // When the row's "<->" box is ticked, every record takes the text, not just the selected one.
  if (chkTagAllTracks[index]->isChecked()) {
    for (TrackTag& record : records) entryOf(record, index) = text;
  } else if (TrackTag* record = currentRecord()) {
    entryOf(*record, index) = text;
  }
}

void frmTag::txtMtag_LostFocus(int index) {
  const int limit = kEntryLimits[index];
  // Year has limit 0 and is never checked. For example, a comment of 50 characters is over its 43
  // and gets the box below.
  if (limit == 0 || characters(txtMtag[index]->text().toStdString()) <= limit) return;
  std::string first, second;
  if (index == 3) {
    first = "The maximum number of Characters for an ID3v1.2 comment entry is 43";
    second = "The Length of an comment was longer than 43 Characters";
  } else if (index == 5) {
    first = "The maximum number of Characters for an ID3v1.2 Sub Genre entry is 20";
    second = "The Length of a Sub Genre was longer than 20 Characters";
  } else {
    first = "The maximum number of Characters for an ID3v1.2 tag entry is 60";
    second = "The Length of an Entry was longer than 60 Characters";
  }
  box(joinLines(std::initializer_list<std::string>{first, second, "",
                 "It will be allowed for the file Re-Naming (if selected) however,",
                 "it will be appended (shortened) in the ID3 tag entry,", "inside the MP3 file"}),
      kCaption, platform::Icon::Information);
}

// --- Buttons on the entries -------------------------------------------------

void frmTag::clearRecord(TrackTag& record) {
  for (int b = 0; b < 6; ++b) entryOf(record, b).clear();
  // No genre rather than the first one: a cleared file is not tagged "Blues".
  record.Genre = kGenreNone;
  record.TrackPos = 0;
}

// Index 0 clears the selected file's record. Index 1, after OK, clears every record.
void frmTag::cmdClear_Click(int index) {
  if (index == 1 &&
      box("This will clear all entries for all tracks\r\nDo you want to clear all entries ?",
          kCaption, platform::Icon::Question, platform::Buttons::OKCancel) !=
          platform::Answer::OK)
    return;
  for (QLineEdit* edit : txtMtag) edit->clear();
  txtTrackPos->setText("0");
  std::vector<TrackTag>& records = tables().trackTags;
  const int current = lstFiles->currentRow();
  // With no row selected, index 0 gives from = to = −1, so the loop starts at 0 and runs no pass.
  // "Clear All" on an empty list likewise gives to = −1.
  const int from = index == 1 ? 0 : current;
  const int to = index == 1 ? lstFiles->count() - 1 : current;
  const QSignalBlocker quiet(lstTitles);
  const int selected = lstTitles->currentRow();
  for (int j = std::max(from, 0); j <= to; ++j) {
    if (j < lstTitles->count()) {
      delete lstTitles->takeItem(j);
      // Each cleared row's title becomes an empty item in the list, and the previous selection is
      // put back afterwards.
      lstTitles->insertItem(j, QString());
    }
    if (static_cast<size_t>(j) < records.size()) clearRecord(records[j]);
  }
  lstTitles->setCurrentRow(selected);
}

void frmTag::cmdMove_Click(int index) {
  if (lstFiles->currentRow() < 0) return;
  const int c = lstTitles->currentRow();
  // For example, with row 2 selected, index 0 swaps the entries with row 1 and index 1 swaps them
  // with row 3. A neighbour past either end returns without changing anything.
  const int n = index == 0 ? c - 1 : c + 1;
  std::vector<TrackTag>& records = tables().trackTags;
  if (c < 0 || n < 0 || n >= lstFiles->count() || static_cast<size_t>(n) >= records.size() ||
      static_cast<size_t>(c) >= records.size())
    return;
  // The entries move to the neighbouring file; files and track numbers stay.
  TrackTag& swap = tables().id3Tag;
  TrackTag& a = records[c];
  TrackTag& b = records[n];
  for (auto field : {&TrackTag::Title, &TrackTag::Artist, &TrackTag::Album, &TrackTag::Year,
                     &TrackTag::Comment, &TrackTag::SubGenre}) {
    swap.*field = a.*field;
    a.*field = b.*field;
    b.*field = swap.*field;
  }
  swap.Genre = a.Genre;
  a.Genre = b.Genre;
  b.Genre = swap.Genre;
  ClearId3Tag();
  {
    const QSignalBlocker quiet(lstTitles);
    QListWidgetItem* moved = lstTitles->takeItem(c);
    // The title item moves with its entries and stays selected. lstTitles_Click then moves the
    // file row to match and shows the record.
    lstTitles->insertItem(n, moved);
    lstTitles->setCurrentRow(n);
  }
  lstTitles_Click();
}

void frmTag::cmdUseFiles_Click() {
  const QSignalBlocker quiet(lstTitles);
  lstTitles->clear();
  // Only the titles list changes here; no record's Title is written.
  for (int i = 0; i < lstFiles->count(); ++i) {
    // The name less its extension, cut as an output's name is.
    const std::string name = lstFiles->item(i)->text().toStdString();
    lstTitles->addItem(QString::fromStdString(NameLessExtension(name)));
  }
}

void frmTag::cmdDestFold_Click() {
  Settings& s = settings();
  const std::string folder = BrowseForFolder(s.OutputFolder, "Change the output Folder");
  if (folder.empty()) return;
  // A folder on optical media is refused, and the old folder stays. Either way, the kept folder
  // gets a trailing backslash and is shown again.
  if (platform::IsOnOpticalMedia(folder)) {
    box(kOpticalOutputWarning, kCaption, platform::Icon::Exclamation);
  } else {
    s.OutputFolder = folder;
    WriteIniValue("options", "destination_folder", AddBackslash(folder), app().SettingsFile);
  }
  s.OutputFolder = AddBackslash(s.OutputFolder);
  lblDestFolder->setText(q(shown(s.OutputFolder)));
  lblDestFolder->setToolTip(q(shown(s.OutputFolder)));
  // The link, when there is one, is told the new folder.
  if (TagEditorLink* link = tagEditorLink()) link->showOutputFolder(s.OutputFolder);
}

// --- Sources ----------------------------------------------------------------

std::optional<std::vector<int>> frmTag::pickTitles(const std::vector<std::string>& titles,
                                                   int firstTrack) {
  // A title is chosen beforehand when its track is the source of a file.
  std::vector<bool> preselected(titles.size(), false);
  // For example, with firstTrack 1, a file whose data is 3 preselects the title at position 2, the
  // third one. Data outside the titles' range preselects nothing.
  for (int f = 0; f < lstFiles->count(); ++f) {
    const int position = lstFiles->item(f)->data(Qt::UserRole).toInt() - firstTrack;
    if (position >= 0 && static_cast<size_t>(position) < titles.size())
      preselected[position] = true;
  }
  // The picker's labels show this as the number of files to tag.
  lookup().TagFileCount = lstFiles->count();
  return frmSortLookup().pick(titles, preselected);
}

void frmTag::cmdSavedTags_Click() {
  const std::string text = platform::readTextFile(TagEntriesPath()).value_or(std::string());
  std::vector<TrackTag>& entries = tables().tagImport;
  entries = ParseTagEntries(text);
  if (entries.empty()) {
    box("No saved tag information to recall", "Recall tags", platform::Icon::Information);
    return;
  }
  std::vector<TrackTag>& records = tables().trackTags;
  // Copies a saved entry over a record but keeps the record's FileName. An index past the records
  // is ignored.
  auto take = [&](const TrackTag& entry, size_t n) {
    if (n >= records.size()) return;
    const std::string fileName = records[n].FileName;
    records[n] = entry;
    records[n].FileName = fileName;
  };
  const int files = lstFiles->count();
  lookup().TagFileCount = files;
  // When the saved entries are no more than the files, entry i goes to file i without asking.
  if (entries.size() <= static_cast<size_t>(files)) {
    for (size_t i = 0; i < entries.size(); ++i) take(entries[i], i);
  } else {
    std::vector<std::string> titles;
    for (const TrackTag& entry : entries) titles.push_back(entry.Title);
    std::vector<bool> all(titles.size(), true);
    lookup().TagFileCount = files;
    // With more entries than files, every title starts chosen. For example, 12 entries and 10
    // files with 11 chosen: only the first 10 chosen, in list order, are taken.
    const std::optional<std::vector<int>> chosen = frmSortLookup().pick(titles, all);
    if (!chosen) {
      // Closing the picker takes nothing, and the import table is emptied.
      entries.clear();
      return;
    }
    size_t n = 0;
    for (int p : *chosen) {
      if (n + 1 > static_cast<size_t>(files)) break;
      take(entries[p], n++);
    }
  }
  entries.clear();
  rebuildTitles();
  showFirstRecord();
}

void frmTag::cmdCDini_Click(int index) {
  DiscState& d = disc();
  // Reads cdplayer.ini again only when CdPlayerIniCurrent reports the loaded copy out of date.
  if (!CdPlayerIniCurrent()) LoadCdPlayerIni();
  if (!d.CdPlayerIniPresent) {
    box("NO System CD Player List file found (cdplayer.ini)", kCaption, platform::Icon::None);
    return;
  }
  if (index == 1) {
    // "Use INI" starts the manual choice at the first entry and marks no entry as found.
    d.CDEntryIndex = 0;
    d.CDFound = false;
  } else {
    d.CurrentCDID.clear();
    d.CurrentCDID = GetCDID(lookupDrive());
    // FindCdEntry sets CDFound and, when an entry is found, the entry for ApplyCdIniEntry to use.
    if (!d.CurrentCDID.empty()) {
      FindCdEntry(d.CurrentCDID);
    } else {
      box("NO CD found in " + lookupDrive() + " Drive", kCaption, platform::Icon::None);
      d.CDFound = false;
    }
    // When nothing is found, the user may still pick an entry by hand, starting at the first; No
    // leaves the records as they were.
    if (!d.CDFound) {
      d.CDEntryIndex = 0;
      if (box("NO System CD Player List info found for the\r\nCD ID# in " + lookupDrive() +
                  " Drive\r\n\r\nDo you want to choose an entry manually\r\nfrom the cdplayer.ini ?",
              kCaption, platform::Icon::Question, platform::Buttons::YesNo) !=
          platform::Answer::Yes)
        return;
    }
  }
  ApplyCdIniEntry();
}

void frmTag::ApplyCdIniEntry() {
  DiscState& d = disc();
  const std::vector<CDEntry>& entries = tables().cdEntries;
  if (!d.CDFound) {
    // Without a found entry, frmSelLookup picks one, starting at CDEntryIndex.
    const std::optional<int> chosen = frmSelLookup().choose(d.CDEntryIndex);
    if (!chosen) return;  // backed out: nothing is taken
    d.CDEntryIndex = *chosen;
  }
  // An index past the entries takes nothing.
  if (d.CDEntryIndex < 0 || static_cast<size_t>(d.CDEntryIndex) >= entries.size()) return;
  const CDEntry& entry = entries[d.CDEntryIndex];
  std::vector<TrackTag>& records = tables().trackTags;
  // Each filled record gets the entry's artist, album, year and genre. A genre name that maps to
  // "Other" is kept as the SubGenre text, and TrackPos is the title's position plus one. Comment
  // and FileName are left as they were.
  auto fill = [&](size_t title, size_t n) {
    if (n >= records.size()) return;
    TrackTag& r = records[n];
    r.Title = entry.Tracks[title];
    r.Artist = entry.Artist;
    r.Album = entry.Title;
    r.Year = entry.Year;
    r.Genre = GetGenreIndex(entry.Genre);
    if (r.Genre == kGenreOther) r.SubGenre = entry.Genre;
    r.TrackPos = static_cast<int16_t>(title + 1);
  };
  const int files = lstFiles->count();
  lookup().TagFileCount = files;
  const size_t titles = static_cast<size_t>(TitleCount(entry));
  // For example, with 14 titles and 12 files the picker opens. If it returns 0, 2, 3, …, file 0
  // gets title 0 with TrackPos 1 and file 1 gets title 2 with TrackPos 3.
  if (static_cast<size_t>(files) >= titles) {
    for (size_t i = 0; i < titles; ++i) fill(i, i);
  } else {
    const std::optional<std::vector<int>> chosen = pickTitles(entry.Tracks, 1);
    if (!chosen) return;
    size_t n = 0;
    for (int p : *chosen) {
      if (n + 1 > static_cast<size_t>(files)) break;
      fill(static_cast<size_t>(p), n++);
    }
  }
  rebuildTitles();
  showFirstRecord();
}

void frmTag::cmdFDB_Click() {
  const std::string drive = lookupDrive();
  // Disabled for the whole lookup; every path that keeps the window enables the button again.
  cmdFDB->setEnabled(false);
  DiscState& d = disc();
  if (!CdPlayerIniCurrent()) LoadCdPlayerIni();
  if (d.CdPlayerIniPresent) {
    d.CurrentCDID.clear();
    d.CurrentCDID = GetCDID(drive);
    FindCdEntry(d.CurrentCDID);
    if (d.CDFound &&
        box("An entry for the CD in " + drive + " Drive already exists\r\n"
                "in CDplayer.ini file locally on your machine\r\n\r\n"
                "Do you wish to use the cdplayer.ini entry found ?\r\n\r\n"
                "Press NO will continue with freedb lookup online.",
            "CD entry found", platform::Icon::Question,
            platform::Buttons::YesNo) == platform::Answer::Yes) {
      // Yes takes the local entry and skips the online lookup; No goes on to the lookup.
      ApplyCdIniEntry();
      cmdFDB->setEnabled(true);
      return;
    }
  }

  // "CD entry found" answered unseen (a signal is ending the program): no
  // lookup starts.
  if (platform::Ending::begun()) {
    cmdFDB->setEnabled(true);
    return;
  }
  LookupState& l = lookup();
  l.FreedbValid = false;
  // The lookup can run events while it works, and the window may be closed and deleted meanwhile.
  // self becomes null when that happens, so the code below returns without touching members.
  const QPointer<class frmTag> self(this);
  // While lookingUp_ is set, endOwnLookup (called from close, Start or Cancel) sets lookupLeft_
  // and stops the lookup.
  lookingUp_ = true;
  lookupLeft_ = false;
  if (!l.FreedbReady) frmFreedb().InitFreedbINI();
  bool asked = true;
  bool answered = false;  // the user ended the lookup (Cancel among several matches, Stop)
  if (l.FreedbReady && !lookupLeft_) {
    asked = frmFreedb().lookupFreedb(drive, true);
    // A stop counts as answered only if the lookup window still exists to report it.
    answered = frmFreedbLoaded() && frmFreedb().lookupStopped();
  }
  if (!self) return;
  cmdFDB->setEnabled(true);
  platform::pumpMessages();
  if (!self) return;
  lookingUp_ = false;
  // The run this lookup was for is gone, the lookup could not ask (another
  // one was under way) and has said why, or the user ended it: nothing was
  // found missing.
  if (lookupLeft_ || !asked || answered) return;
  if (!l.FreedbValid) {
    box("No matches found for CD", "Online CD Lookup", platform::Icon::Information);
    return;
  }

  // One import record per track of the result, track k at position k - 1.
  const FreedbInfo& info = l.freedbInfo;
  std::vector<TrackTag>& imported = tables().tagImport;
  imported.clear();
  std::vector<std::string> titles;
  // info.Tracks[0] is not a track title; the titles start at index 1.
  for (size_t k = 1; k < info.Tracks.size(); ++k) {
    TrackTag t;
    t.Title = info.Tracks[k];
    t.Artist = info.Artist;
    t.Album = info.Album;
    t.Year = info.Year;
    t.Genre = GetGenreIndex(info.Genre);
    if (t.Genre == kGenreOther) t.SubGenre = info.Genre;
    t.TrackPos = static_cast<int16_t>(k);
    imported.push_back(t);
    titles.push_back(t.Title);
  }
  // The picker opens here whatever the counts, with the titles of the files' own tracks
  // preselected.
  const std::optional<std::vector<int>> chosen = pickTitles(titles, 1);
  if (chosen) {
    std::vector<TrackTag>& records = tables().trackTags;
    // TagFileCount was just set by pickTitles to the number of files, so at most that many chosen
    // titles are taken.
    const size_t files = static_cast<size_t>(lookup().TagFileCount);
    size_t n = 0;
    for (int p : *chosen) {
      if (n + 1 > files || n >= records.size()) break;
      // Each chosen import replaces the next file's whole record except its FileName.
      const std::string fileName = records[n].FileName;
      records[n] = imported[static_cast<size_t>(p)];
      records[n].FileName = fileName;
      ++n;
    }
    rebuildTitles();
  }
  // The import table is emptied whether or not a title was taken.
  imported.clear();
  showFirstRecord();
}

void frmTag::cmdSampCSV_Click() {
  box("Text file must contain header names the same as Tag entry caption names.\r\n\r\n"
      "Title,Artist,Album,Genre,SubGenre,Year,Comment",
      "Importing Text", platform::Icon::Information);
  const std::string path = ShowOpenDialog(
      "CSV Comma seperated values (*.csv)|*.csv|Tab delimited values (*.txt)|*.txt",
      "Open delimited text file", settings().OutputFolder);
  if (path.empty()) return;
  const TextImport import = ReadTextImport(path);
  const std::string name = shown(GetFileName(path));
  std::string problem;
  // Each ImportProblem gets its own message; None leaves the text empty and the import goes on.
  switch (import.problem) {
    case ImportProblem::None: break;
    case ImportProblem::Unreadable: problem = "The file " + name + " cannot be read."; break;
    case ImportProblem::TooLarge:
      problem = "The file " + name + " is larger than 4 MB, too large for a list of tag entries.";
      break;
    case ImportProblem::NoDataRow:
      problem = "The file " + name + " holds no row of entries below its header line.";
      break;
    case ImportProblem::NoNamedField:
      problem = "The header line of " + name +
                " names no tag entry.\r\n\r\nTitle,Artist,Album,Genre,SubGenre,Year,Comment";
      break;
  }
  if (!problem.empty()) {
    box(problem, "Importing Text", platform::Icon::Exclamation);
    return;
  }
  std::vector<std::string> titles;
  for (const TrackTag& row : import.rows) titles.push_back(row.Title);
  // The picker opens whatever the counts. Closing it takes nothing.
  const std::optional<std::vector<int>> chosen = pickTitles(titles, 1);
  if (!chosen) return;
  std::vector<TrackTag>& records = tables().trackTags;
  size_t n = 0;
  for (int p : *chosen) {
    if (n + 1 > static_cast<size_t>(lookup().TagFileCount) || n >= records.size()) break;
    // Chosen rows go to files 0, 1, 2, … in the order chosen, and stop at the file count or the
    // record count.
    TakeImportedRow(import, import.rows[p], records[n++]);
  }
  rebuildTitles();
  bool allTicked = false;
  // Rows 1 to 5 have "<->" boxes. Any ticked box would spread the current file's entries over
  // every file at the next edit, so the user may untick them all.
  for (int b = 1; b <= 5; ++b) allTicked = allTicked || chkTagAllTracks[b]->isChecked();
  if (allTicked &&
      box("One or more <-> fields are selected which means those entries will be applied the "
          "same across all files even if entries read from CSV file differ.\r\n\r\n"
          "Do you wish to De-select ALL <-> values'",
          "Same Entry warning", platform::Icon::Question, platform::Buttons::YesNo) ==
          platform::Answer::Yes)
    for (int b = 1; b <= 5; ++b) chkTagAllTracks[b]->setChecked(false);
  ShowTagEntry();
}

void frmTag::cmdSampMP3_Click() {
  std::error_code ec;
  const std::string path = ShowOpenDialog("MP3 File (*.mp3)|*.mp3", "Scan an MP3 File",
                                          std::filesystem::current_path(ec).string());
  if (path.empty()) return;
  // Empties the holding place before reading, so a file without a tag leaves nothing behind from
  // an earlier read.
  ClearId3Tag();
  if (!ReadID3v1Tag(path)) {
    box("No ID3 tag found in " + shown(GetFileName(path)), kCaption,
        platform::Icon::Information);
    return;
  }
  const bool all =
      box("Do you want to use the Tag entries from this file across all files ?\r\n\r\n"
          "Press Yes to use the Tag across all files being tagged\r\n"
          "or No to apply only in the file selected in the list",
          "Tags found in MP3", platform::Icon::Question, platform::Buttons::YesNo) ==
      platform::Answer::Yes;
  std::vector<TrackTag>& records = tables().trackTags;
  const TrackTag& found = tables().id3Tag;
  // Album, Artist, Comment, Genre, SubGenre and Year are copied; each file keeps its own Title,
  // TrackPos and FileName.
  auto take = [&](int j) {
    if (j < 0 || static_cast<size_t>(j) >= records.size()) return;
    TrackTag& r = records[j];
    r.Album = found.Album;
    r.Artist = found.Artist;
    r.Comment = found.Comment;
    r.Genre = found.Genre;
    r.SubGenre = found.SubGenre;
    r.Year = found.Year;
  };
  if (all) {
    for (int j = 0; j < lstFiles->count(); ++j) take(j);
  } else {
    // With no file selected, the first file takes the tag.
    take(std::max(lstFiles->currentRow(), 0));
  }
  ClearId3Tag();
  ShowTagEntry();
}

// --- Start and Cancel Run ---------------------------------------------------

void frmTag::endOwnLookup() {
  // Only a lookup started from this window's freedb button is ended. lookupLeft_ makes
  // cmdFDB_Click ignore its result when control returns there.
  if (!lookingUp_) return;
  lookupLeft_ = true;
  if (frmFreedbLoaded()) frmFreedb().stopLookup();
}

void frmTag::cmdDone_Click() {
  endOwnLookup();
  // ValidateEntries runs before the check below, because one of its questions may be answered
  // unseen when an ending has begun.
  ValidateEntries();
  // A question of the entries answered unseen (a signal is ending the
  // program): nothing is written, neither the template nor the tag entries
  // saved for "Recall last"; the run's jobs are kept for the next start
  // where the run is refused.
  if (platform::Ending::begun()) {
    hide();
    return;
  }
  // The template and the entries are saved so that the next window starts with this template and
  // "Recall last" finds these entries.
  WriteIniValue("options", "template", cmbTemplate->currentText().toStdString(),
                app().SettingsFile);
  SaveTagEntries(tables().trackTags);
  // Start only hides the window; it is not deleted, so the same instance serves the run.
  hide();
  platform::pumpMessages();
}

void frmTag::cmdCancel_Click() { cancelRun_.request(); }

// Hands the closing machinery two steps: interrupt ends a running lookup, and finish runs
// cancelRun.
platform::Closing::Steps frmTag::cancelSteps() {
  platform::Closing::Steps steps;
  steps.interrupt = [this] { endOwnLookup(); };
  steps.finish = [this] { cancelRun(); };
  return steps;
}

void frmTag::cancelRun() {
  TagEditorLink* link = tagEditorLink();
  // A signal that ends the program asks nothing and loses nothing, whether it
  // came before the questions or while one was open: the list is kept for the
  // next start, as Yes keeps it, and the tag entries saved before stay.
  const auto nobodyAnswers = [] { return platform::promptsAnsweredUnseen(); };
  // The check is repeated after the box because a signal can arrive while the question is open and
  // answer it unseen; the list is then kept, as Yes keeps it.
  if (nobodyAnswers() ||
      box("Do you want to save Ripping selection to do next time Corvane starts up ?",
          "Cancel Run", platform::Icon::Question, platform::Buttons::YesNo) ==
          platform::Answer::Yes ||
      nobodyAnswers()) {
    run().ListSaved = true;
    if (link) link->saveRemainingJobs();
  }
  // When nobody answers, the second question is skipped, so entries saved earlier are not
  // overwritten.
  if (!nobodyAnswers() &&
      box("Do you want to save tag entries you have added to re-use later ?", "Cancel Run",
          platform::Icon::Question, platform::Buttons::YesNo) == platform::Answer::Yes)
    SaveTagEntries(tables().trackTags);
  // The run is dropped and marked cancelled in both cases; the window hides rather than closes.
  if (link) link->dropRun();
  run().TagCancelled = true;
  hide();
}

// --- The accessor -----------------------------------------------------------

class frmTag& frmTag() {
  // Builds the window when none exists; the constructor stores itself in loaded(). The window is
  // not shown here.
  if (!loaded()) new class frmTag();
  return *loaded();
}

// Reports whether an editor window exists now, without building one as frmTag() does.
bool frmTagLoaded() { return !loaded().isNull(); }

}  // namespace corvane
