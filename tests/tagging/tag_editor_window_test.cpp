// The tag editor's window: its load, its layout, the display of a record and
// how it looks.
#include <QImage>
#include <QPixmap>
#include <filesystem>
#include <map>

#include "common/settings.h"
#include "platform/paths.h"
#include "support/screenshot.h"
#include "tag_editor_env.h"

using namespace corvane;
using platform::Answer;
using testsupport::writeFile;

namespace {

class TagEditorWindow : public tagtest::TagEditorEnv {};

// Collects every item text in list order.
std::vector<std::string> items(QComboBox* list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(list->itemText(i).toStdString());
  return texts;
}

// A button's whole text fits inside it and shows in a shot of the window.
bool buttonShowsText(QWidget& window, QPushButton& button) {
  const QString text = button.text();
  // The text must fit with a 6-pixel margin, and the button must lie fully inside the window.
  if (button.fontMetrics().horizontalAdvance(text) + 6 > button.width()) return false;
  const QRect area(button.mapTo(&window, QPoint(0, 0)), button.size());
  if (!window.rect().contains(area)) return false;
  // Grabs the button's area with its text and then without it; a difference shows the text was
  // drawn. The text is put back before returning.
  const QImage with = window.grab(area).toImage();
  button.setText(QString());
  const QImage without = window.grab(area).toImage();
  button.setText(text);
  return with != without;
}

// Where the groups and lists are, by name.
std::map<std::string, QRect> places(class frmTag& t) {
  return {{"Frame1", t.Frame1->geometry()},     {"Frame2", t.Frame2->geometry()},
          {"Frame5", t.Frame5->geometry()},     {"Frame6", t.Frame6->geometry()},
          {"picCancel", t.picCancel->geometry()}, {"lstFiles", t.lstFiles->geometry()},
          {"lstTitles", t.lstTitles->geometry()}, {"Picture3", t.Picture3->geometry()},
          {"lblTitles", t.lblTitles->geometry()}};
}

}  // namespace

TEST_F(TagEditorWindow, LoadsItsListsAndTheSavedTemplate) {
  class frmTag& t = editor();
  EXPECT_EQ(t.windowTitle().toStdString(), "ID3Tag Editor / File Re-Namer");
  // Eleven presets, in which "%A-%T-%R" is both the first and the last item.
  EXPECT_EQ(items(t.cmbTemplate),
            (std::vector<std::string>{"%A-%T-%R", "%A-(%T)-%R-(%P)", "%A\\%T\\%R-(%P)",
                                      "%A\\%T\\%R", "%G\\%A%\\%T\\%R", "%G\\%A\\%T\\%R-%P",
                                      "%X%Y-[%T]-%R", "%A[%T]%R", "%R-[%T]-%A", "%T-%A-%R",
                                      "%A-%T-%R"}));
  EXPECT_EQ(t.cmbTemplate->currentText().toStdString(), "%A-%T-%R") << "nothing saved";
  EXPECT_EQ(items(t.cmbSetCase),
            (std::vector<std::string>{"Normal Case", "lower case", "UPPER CASE"}));
  EXPECT_EQ(t.cmbSetCase->currentIndex(), 0);
  EXPECT_FALSE(t.cmbSetCase->isEnabled());
  EXPECT_EQ(items(t.cmbTagAction), (std::vector<std::string>{"Tag files only", "Rename files only",
                                                             "Tag and rename files"}));
  // An index of -1 means no action is selected when the editor opens.
  EXPECT_EQ(t.cmbTagAction->currentIndex(), -1);
  EXPECT_TRUE(t.txtExample[1]->isHidden());
  EXPECT_EQ(t.lblLabl->text().toStdString(), "Current File:");
  ASSERT_EQ(t.cmbGenreSorted->count(), 126);
  EXPECT_EQ(t.cmbGenreSorted->itemText(0).toStdString(), "Acapella") << "sorted by name";
  EXPECT_EQ(t.cmbGenreSorted->itemText(125).toStdString(), "Vocal");
  // Rock's value is 17, the number the other tests expect for a "Rock" genre.
  EXPECT_EQ(t.cmbGenreSorted->itemData(t.cmbGenreSorted->findText("Rock")).toInt(), 17);
  delete &t;

  // A saved template that is no preset, and one far longer than the old
  // 63-character limit, come back whole.
  for (const std::string& saved : {std::string("%T"), "%R\\%A\\" + std::string(94, 'x')}) {
    WriteIniValue("options", "template", saved, app().SettingsFile);
    class frmTag& again = editor();
    EXPECT_EQ(again.cmbTemplate->currentText().toStdString(), saved);
    EXPECT_EQ(tagChoices().Template, saved) << "a run renames by it";
    delete &again;
  }
}

TEST_F(TagEditorWindow, TheOnlineLookupButtonOnlyWithTheLookupProgram) {
  // An executable file in the app folder counts as the lookup program, so the button is shown.
  writeFile(appFolder() + "tovrlook", "#!/bin/sh\n");
  std::filesystem::permissions(appFolder() + "tovrlook", std::filesystem::perms::owner_all);
  class frmTag& t = editor();
  EXPECT_FALSE(t.cmdFDB->isHidden());
  delete &t;
  std::filesystem::remove(appFolder() + "tovrlook");
  // Makes sure no other tovrlook on the search path could show the button once this one is
  // removed.
  ASSERT_EQ(platform::ProgramPath("tovrlook"), "") << "the tests find no tovrlook of their own";
  class frmTag& without = editor();
  EXPECT_TRUE(without.cmdFDB->isHidden());
  EXPECT_FALSE(without.cmdFDB->isEnabled());
}

TEST_F(TagEditorWindow, LayoutFollowsTheClientSize) {
  // The places after the first show at the creation size, and after a resize.
  const std::map<std::string, QRect> created = {
      {"Frame1", {8, 428, 593, 89}},    {"Frame2", {227, 203, 433, 225}},
      {"Frame5", {8, 0, 652, 203}},     {"Frame6", {8, 203, 209, 225}},
      {"picCancel", {609, 438, 49, 81}}, {"lstFiles", {8, 24, 301, 173}},
      {"lstTitles", {345, 24, 301, 173}}, {"Picture3", {314, 60, 28, 89}},
      {"lblTitles", {345, 4, 200, 18}}};
  const struct {
    QSize size;
    std::map<std::string, QRect> changes;  // from `created`
  } cases[] = {
      {{668, 527}, {}},
      // Lower than both lower groups and 55 pixels: nothing moves.
      {{668, 368}, {}},
      {{668, 369},
       {{"Frame1", {8, 270, 593, 89}}, {"Frame2", {227, 45, 433, 225}},
        {"Frame6", {8, 45, 209, 225}}, {"Frame5", {8, 0, 652, 45}},
        {"lstFiles", {8, 24, 301, 15}}, {"lstTitles", {345, 24, 301, 15}},
        {"picCancel", {609, 280, 49, 81}}}},
      // Too narrow to widen: the groups move down, no width changes.
      {{640, 600},
       {{"Frame1", {8, 501, 593, 89}}, {"Frame2", {227, 276, 433, 225}},
        {"Frame6", {8, 276, 209, 225}}, {"Frame5", {8, 0, 652, 276}},
        {"lstFiles", {8, 24, 301, 246}}, {"lstTitles", {345, 24, 301, 246}},
        {"picCancel", {581, 511, 49, 81}}}},
      {{900, 700},
       {{"Frame1", {8, 601, 593, 89}}, {"Frame2", {459, 376, 433, 225}},
        {"Frame6", {8, 376, 209, 225}}, {"Frame5", {8, 0, 884, 376}},
        {"lstFiles", {8, 24, 417, 346}}, {"Picture3", {430, 60, 28, 89}},
        {"lstTitles", {461, 24, 417, 346}}, {"lblTitles", {461, 4, 200, 18}},
        {"picCancel", {841, 611, 49, 81}}}},
  };
  for (const auto& c : cases) {
    class frmTag& t = editor();
    t.show();
    // Each case starts from a fresh editor at the creation size, so every change is measured from
    // the `created` places.
    ASSERT_EQ(t.size(), QSize(668, 527));
    ASSERT_EQ(places(t), created);
    t.resize(c.size);
    std::map<std::string, QRect> expected = created;
    for (const auto& [name, place] : c.changes) expected[name] = place;
    EXPECT_EQ(places(t), expected) << c.size.width() << "x" << c.size.height();
    delete &t;
  }
}

TEST_F(TagEditorWindow, ShowingARecordWritesNothing) {
  std::vector<TrackTag> records = tracks({"One", "Two", "Three", "Four"});
  records[0].Genre = kGenreNone;
  records[0].Artist = "Ann";
  records[1].Genre = 17;
  records[1].TrackPos = 7;
  records[2].Genre = kGenreNone;
  // Runs with chkTagAllTracks[5] off and on; in both runs, showing a record must leave the stored
  // genres unchanged.
  for (bool allTracks : {false, true}) {
    fill(records);
    class frmTag& t = editor();
    t.chkTagAllTracks[5]->setChecked(allTracks);
    EXPECT_EQ(t.lstFiles->currentRow(), 0);
    EXPECT_EQ(t.txtMtag[0]->text().toStdString(), "One");
    EXPECT_EQ(t.txtMtag[1]->text().toStdString(), "Ann");
    // A record with no genre shows "Other" in the list while its stored genre stays kGenreNone.
    EXPECT_EQ(t.cmbGenreSorted->currentText().toStdString(), "Other") << "no genre shows Other";
    EXPECT_FALSE(t.chkTrackPos->isChecked());
    // Track 0 shows "00" with the box unchecked, and track 7 shows "07" with the box checked.
    EXPECT_EQ(t.txtTrackPos->text().toStdString(), "00");
    EXPECT_EQ(t.txtExample[0]->text().toStdString(), "Track01.cda");

    clickLine(t.lstFiles, 1);
    EXPECT_EQ(t.cmbGenreSorted->currentText().toStdString(), "Rock");
    EXPECT_TRUE(t.chkTrackPos->isChecked());
    EXPECT_EQ(t.txtTrackPos->text().toStdString(), "07");
    EXPECT_EQ(t.lstTitles->currentRow(), 1);

    clickLine(t.lstTitles, 3);  // the title line selects its file
    EXPECT_EQ(t.lstFiles->currentRow(), 3);
    EXPECT_EQ(t.txtMtag[0]->text().toStdString(), "Four");
    EXPECT_EQ(t.lstFiles->toolTip().toStdString(), "Track04.cda");
    clickLine(t.lstFiles, 2);
    EXPECT_EQ(t.cmbGenreSorted->currentText().toStdString(), "Other");

    const std::vector<TrackTag>& after = tables().trackTags;
    EXPECT_EQ(after[0].Genre, kGenreNone) << allTracks;
    EXPECT_EQ(after[1].Genre, 17) << allTracks;
    EXPECT_EQ(after[2].Genre, kGenreNone) << allTracks;
    EXPECT_EQ(after[3].Genre, kGenreNone) << allTracks;
    delete &t;
  }
}

TEST_F(TagEditorWindow, AFilledEditorShowsItsTexts) {
  std::vector<TrackTag> records = tracks({"Intro", "Second Song", "Last"});
  for (TrackTag& r : records) {
    r.Artist = "Ann Arbor";
    r.Album = "Blue Hours";
    r.Year = "1999";
    r.Genre = 17;
  }
  records[0].TrackPos = 1;
  fill(records, {}, 2);
  class frmTag& t = editor();
  t.show();
  QCoreApplication::processEvents();
  const QImage shot = t.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The shot is in device pixels, so the window size is scaled by the pixel ratio.
  EXPECT_EQ(shot.size(), QSize(668, 527) * shot.devicePixelRatio());
  // When CORVANE_SHOTS names a folder, the shot is saved there as frmTag.png.
  if (const char* keep = std::getenv("CORVANE_SHOTS")) shot.save(QString(keep) + "/frmTag.png");
  for (QPushButton* button : t.findChildren<QPushButton*>()) {
    if (button->isHidden()) continue;  // "freedb" without the lookup program
    EXPECT_TRUE(buttonShowsText(t, *button)) << button->objectName().toStdString();
  }
  for (QWidget* control : std::initializer_list<QWidget*>{
           t.chkTrackPos, t.chkCase, t.lblLabl, t.lblFiles, t.lblTitles, t.lblDestFolder,
           t.lblTag[2], t.lblTag[3], t.lblTag[4], t.lblTag[5], t.lblTag[6], t.lblTag[7],
           t.lblTag[8], t.lblTag[9], t.chkTagAllTracks[1], t.chkTagAllTracks[5]})
    EXPECT_TRUE(testsupport::shotShowsText(t, *control)) << control->objectName().toStdString();
  // The preset "%A-%T-%R" expands to album, title and artist: "Blue Hours-Intro-Ann Arbor".
  EXPECT_EQ(t.txtExample[1]->text().toStdString(), "Blue Hours-Intro-Ann Arbor");
  EXPECT_TRUE(t.txtExample[1]->isVisible());
}
