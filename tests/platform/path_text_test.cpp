// Paths shown as text, and text of a window taken back as a path.
#include "platform/path_text.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(pathOfShownText(QString::fromUtf8("/opt/m\xC3\xA9x/mixer"), latin),
            "/opt/m\xC3\xA9x/mixer");
  EXPECT_EQ(pathOfShownText(QString(), latin), "");
  EXPECT_EQ(pathOfShownText(QString::fromUtf8("/t\xC3\xA9"), ""), "/t\xC3\xA9");
  EXPECT_EQ(pathOfQtText(QString::fromUtf8("/m/\xE5\x87\xBA\xE5\x8A\x9B/")),
            "/m/\xE5\x87\xBA\xE5\x8A\x9B/");
}
