// Paths shown as text, and text of a window taken back as a path.
#include "platform/path_text.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <gtest/gtest.h>

#include <functional>

using namespace platform;

TEST(PathText, APathShowsAsALineOfTextReads) {
  const struct {
    std::string path, shown;
  } cases[] = {
      {"/m/plain.cue", "/m/plain.cue"},
      {"/m/lat\xEDn.cue", "/m/lat\xC3\xADn.cue"},                   // Windows-1252
      {"/m/\xE5\x87\xBA\xE5\x8A\x9B/", "/m/\xE5\x87\xBA\xE5\x8A\x9B/"},  // UTF-8 as it is
      {"/m/\x80.wav", "/m/\xE2\x82\xAC.wav"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shownPath(c.path), c.shown) << c.path;
    EXPECT_EQ(shownPathText(c.path).toStdString(), c.shown) << c.path;
  }
}

TEST(PathText, ShownTextGivesBackThePathUntilItIsChanged) {
  const std::string latin = "/opt/m\xE9x/mixer -r";
  EXPECT_EQ(pathOfShownText(shownPathText(latin), latin), latin);
  // What the user did not change of a path that is not UTF-8 keeps its bytes;
  // what was typed is UTF-8.
  const struct {
    const char* typed;
    std::string path;
  } edits[] = {
      {"/opt/m\xC3\xA9x/mixer -r -v", "/opt/m\xE9x/mixer -r -v"},
      {"/opt/m\xC3\xA9x/mixer", "/opt/m\xE9x/mixer"},
      {"/opt/t\xC3\xA9/m\xC3\xA9x/mixer -r", "/opt/t\xC3\xA9/m\xE9x/mixer -r"},
      {"/opt/mix/mixer -r", "/opt/mix/mixer -r"},
      {"-v /opt/m\xC3\xA9x/mixer -r", "-v /opt/m\xE9x/mixer -r"},
      {"m\xC3\xA9", "m\xC3\xA9"},
      // Two edits apart: the run between them keeps its bytes too.
      {"/opt2/m\xC3\xA9x/mixer -q", "/opt2/m\xE9x/mixer -q"},
      {"/o/m\xC3\xA9x/mixer -r -v", "/o/m\xE9x/mixer -r -v"},
      // Typed on both sides of a character left as it was.
      {"/opt/m1\xC3\xA9" "2x/mixer -r", "/opt/m1\xE9" "2x/mixer -r"},
      // A text typed over the whole keeps no character that matches by chance.
      {"/opt/caf\xC3\xA9/mixer", "/opt/caf\xC3\xA9/mixer"},
  };
  for (const auto& e : edits)
    EXPECT_EQ(pathOfShownText(QString::fromUtf8(e.typed), latin), e.path) << e.typed;
  EXPECT_EQ(pathOfShownText(QString(), latin), "");
  EXPECT_EQ(pathOfShownText(QString::fromUtf8("/t\xC3\xA9"), ""), "/t\xC3\xA9");
  EXPECT_EQ(pathOfQtText(QString::fromUtf8("/m/\xE5\x87\xBA\xE5\x8A\x9B/")),
            "/m/\xE5\x87\xBA\xE5\x8A\x9B/");
}

// A field follows each edit as the user makes it, so a character left as it
// was keeps its byte wherever the edits around it were, and what was typed
// is UTF-8, also where it shows just as a byte beside it does.
TEST(PathText, AFieldKeepsTheByteOfEveryCharacterTheUserLeft) {
  const std::string mixer = "mix\xE9r";  // shows as "mixér"
  const struct {
    const char* name;
    std::function<void(QLineEdit&)> edit;
    std::string path;
  } cases[] = {
      {"nothing changed", [](QLineEdit&) {}, mixer},
      {"both sides of the byte replaced",
       [](QLineEdit& e) {
         e.setSelection(2, 1);
         e.insert("X");
         e.setSelection(4, 1);
         e.insert("R");
       },
       "miX\xE9R"},
      {"typed after the byte, then removed before it",
       [](QLineEdit& e) {
         e.setCursorPosition(5);
         e.insert(" -v");
         e.setCursorPosition(1);
         e.backspace();
       },
       "ix\xE9r -v"},
      {"typed over the whole", [](QLineEdit& e) {
         e.selectAll();
         e.insert(QString::fromUtf8("caf\xC3\xA9"));
       },
       "caf\xC3\xA9"},
      {"typed just before a character that shows alike",
       [](QLineEdit& e) {
         e.setCursorPosition(3);
         e.insert(QString::fromUtf8("\xC3\xA9"));
       },
       "mix\xC3\xA9\xE9r"},
      {"the byte itself replaced",
       [](QLineEdit& e) {
         e.setSelection(3, 1);
         e.insert("e");
       },
       "mixer"},
      {"all taken back", [](QLineEdit& e) {
         e.setSelection(2, 1);
         e.insert("X");
         e.undo();
       },
       mixer},
      {"the byte removed after another edit, and the removal undone",
       [](QLineEdit& e) {
         e.setCursorPosition(0);
         e.insert("/");
         e.setSelection(4, 1);
         e.del();
         e.undo();
       },
       "/mix\xE9r"},
      {"typed over the whole after another edit, and that undone",
       [](QLineEdit& e) {
         e.setSelection(0, 1);
         e.insert("M");
         e.selectAll();
         e.insert("Z");
         e.undo();
       },
       "Mix\xE9r"},
      {"an edit undone and redone",
       [](QLineEdit& e) {
         e.setSelection(0, 1);
         e.insert("M");
         e.selectAll();
         e.insert("Z");
         e.undo();
         e.setSelection(4, 1);
         e.insert("R");
         e.undo();
         e.redo();
       },
       "Mix\xE9R"},
  };
  for (const auto& c : cases) {
    QLineEdit edit;
    auto* field = new ShownPathEdit(&edit);
    field->show(mixer);
    EXPECT_EQ(edit.text().toStdString(), "mix\xC3\xA9r");
    c.edit(edit);
    EXPECT_EQ(field->path(), c.path) << c.name;
  }
  // A text set by the program is read against the one before it.
  QLineEdit edit;
  auto* field = new ShownPathEdit(&edit);
  field->show("/opt/m\xE9x/mixer -r");
  edit.setText(edit.text() + " -v");
  EXPECT_EQ(field->path(), "/opt/m\xE9x/mixer -r -v");
  field->show("/opt/mix");
  edit.setText(edit.text() + "er");
  EXPECT_EQ(field->path(), "/opt/mixer");
  // Also one set while the edit's signals were blocked.
  field->show("/opt/m\xE9x");
  {
    const QSignalBlocker quiet(&edit);
    edit.setText(edit.text() + " -r");
  }
  EXPECT_EQ(field->path(), "/opt/m\xE9x -r");
}
