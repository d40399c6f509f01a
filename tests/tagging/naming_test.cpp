/*
 * Tests file-name template expansion, the word-case rules and the prompt that picks a replacement
 * for characters a file name cannot hold. ExpandTemplate replaces each %-code with a field of a
 * NameFields record. It removes bad characters typed in the template itself and replaces those
 * inside field values with settings().BadCharReplacement. While that setting is unset,
 * ReplaceBadChars asks through the prompter and stores a usable answer in corvane.ini so it does
 * not ask again. An empty answer is used for that call only.
 */
#include "tagging/naming.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scripted_prompter.h"
#include "tag_env.h"

using namespace corvane;
using platform::Answer;

namespace {

class Naming : public tagtest::TagEnv {};

// Every field is set, so each code in the cases below has a distinct value to show.
NameFields fields() {
  NameFields f;
  f.Title = "Intro";
  f.Artist = "Ann";
  f.Album = "Blue";
  f.Year = "1999";
  f.Comment = "live";
  f.GenreName = "Rock";
  f.SubGenre = "Trip";
  f.TrackPos = 5;
  return f;
}

}  // namespace

TEST_F(Naming, ExpandsEveryCode) {
  settings().BadCharReplacement = "-";
  // Copies fields() and applies one change, so each case differs from the base in a single field.
  auto with = [](auto change) {
    NameFields f = fields();
    change(f);
    return f;
  };
  struct Case {
    std::string templ;
    NameFields f;
    std::string name;
  } cases[] = {
      {"%A-%T-%R", fields(), "Blue-Intro-Ann"},
      {"%a\\%t\\%r", fields(), "Blue\\Intro\\Ann"},
      {"%G\\%A%\\%T\\%R", fields(), "Rock\\Blue\\Intro\\Ann"},
      {"%Y %S %C (%P)", fields(), "1999 Trip live (05)"},
      {"%X%Z", fields(), "\xC2\xA9\xC2\xAE"},
      {"%P", with([](NameFields& f) { f.TrackPos = 0; }), "00"},
      {"%P", with([](NameFields& f) { f.TrackPos = 123; }), "123"},
      {"%%x%Q", fields(), "%xQ"},
      {"%T%", fields(), "Intro"},
      {"  %T  ", fields(), "Intro"},
      {"a/b.c:d|e<f>g*h?i\"j", fields(), "abcdefghij"},
      {"%R", with([](NameFields& f) { f.Artist = "AC/DC"; }), "AC-DC"},
      {"%T", with([](NameFields& f) { f.Title = "a\\b\tc"; }), "a-b-c"},
      {"%Y", with([](NameFields& f) { f.Year = "19/9\\9."; }), "1999"},
      {"%G", with([](NameFields& f) { f.GenreName = "R&B"; }), "R&B"},
      {"   ", fields(), ""},
      {"%T", with([](NameFields& f) { f.Title = " M\xC3\xBCnchen "; }), "M\xC3\xBCnchen"},
  };
  // From the cases: codes ignore case, %% gives %, an unknown code gives its letter, a lone
  // trailing % is dropped, and outer blanks are trimmed. %P pads to two digits but never cuts, so
  // 123 stays. Bad characters typed in the template are removed, and those in a field become "-"
  // (AC/DC gives AC-DC), but the year only loses them.
  for (const Case& c : cases) EXPECT_EQ(ExpandTemplate(c.templ, c.f), c.name) << c.templ;
}

TEST_F(Naming, CasesWords) {
  struct Case {
    std::string in, proper;
  } cases[] = {
      {"o'neil", "O'Neil"},     {"2nd", "2Nd"},         {"m\xC3\xBCnchen", "M\xC3\xBCNchen"},
      {"HELLO wORLD", "Hello World"}, {"", ""},        {"a-b c_d", "A-B C_D"},
  };
  // A capital follows any non-letter byte, including an apostrophe, a digit and the bytes of a
  // multi-byte character. Every other letter is lowered, so "HELLO wORLD" becomes "Hello World".
  for (const Case& c : cases) EXPECT_EQ(ProperCase(c.in), c.proper) << c.in;
}

TEST_F(Naming, AppliesTheCaseRuleOnlyWhenItIsOn) {
  const std::string text = "\xC3\x84pfel grün";  // Äpfel grün
  struct Case {
    bool on;
    CaseRule rule;
    std::string out;
  } cases[] = {
      {false, CaseRule::Lower, text},
      {false, CaseRule::Upper, text},
      {true, CaseRule::Lower, "\xC3\xA4pfel gr\xC3\xBCn"},
      {true, CaseRule::Upper, "\xC3\x84PFEL GR\xC3\x9CN"},
      {true, CaseRule::Normal, "\xC3\x84Pfel Gr\xC3\xBCN"},
      {true, CaseRule::None, text},
  };
  // CaseOn gates the rule. With it off, even Lower and Upper return the text unchanged, and with
  // it on None does the same.
  for (const Case& c : cases) {
    tagChoices().CaseOn = c.on;
    tagChoices().Case = c.rule;
    EXPECT_EQ(ApplyCase(text), c.out) << static_cast<int>(c.rule) << c.on;
  }
}

TEST_F(Naming, AsksOnceForTheReplacementAndStoresIt) {
  testsupport::ScriptedPrompter p;
  p.answerInput("_");
  // The prompt comes at the first bad character met, the slash, and offers "-". The answer
  // replaces both the slash and the colon, and the outer blanks are trimmed.
  EXPECT_EQ(ReplaceBadChars(" AC/DC: Live "), "AC_DC_ Live");
  EXPECT_EQ(settings().BadCharReplacement, "_");
  EXPECT_NE(testsupport::readFile(appFolder() + "corvane.ini").find("bad_file_char=_\r\n"),
            std::string::npos);
  ASSERT_EQ(p.records().size(), 1u);
  EXPECT_EQ(p.records()[0].title, "Bad file re name character");
  EXPECT_EQ(p.records()[0].initial, "-");
  EXPECT_EQ(p.records()[0].text.substr(0, 62),
            "The character / is not a valid windows filename character.\nIll");
  EXPECT_EQ(ReplaceBadChars("a?b"), "a_b");  // no second question
}

TEST_F(Naming, RefusesAReplacementThatNamesMayNotHold) {
  testsupport::ScriptedPrompter p;
  p.answerInput("/");
  p.answerInput("a:b");
  p.answerInput("+");
  // The first two answers are refused and the question repeated, so three prompts are recorded
  // before "+" is taken.
  EXPECT_EQ(ReplaceBadChars("x|y"), "x+y");
  EXPECT_EQ(p.records().size(), 3u);
}

TEST_F(Naming, AnEmptyAnswerRemovesTheCharacterAndAsksAgainNextTime) {
  testsupport::ScriptedPrompter p;
  p.answerInput("");
  p.answerInput("");
  // An empty answer removes the bad characters, leaves the setting empty and writes no ini file.
  EXPECT_EQ(ReplaceBadChars("a/b*c"), "abc");
  EXPECT_EQ(settings().BadCharReplacement, "");
  EXPECT_FALSE(std::filesystem::exists(appFolder() + "corvane.ini"));
  p.answerInput("");
  EXPECT_EQ(ReplaceBadChars(" / "), " / ");  // nothing left: the text unchanged
  // Such an unchanged entry still makes no folder in a name.
  p.answerInput("");
  // A title that is only a backslash is removed rather than kept as a folder separator, so %A-%T
  // gives "Blue-".
  NameFields f = fields();
  f.Title = "\\";
  EXPECT_EQ(ExpandTemplate("%A-%T", f), "Blue-");
}

TEST_F(Naming, ABlankReplacementIsUsedButStoredEmpty) {
  // A blank answer is used in the name, but bad_file_char is written empty, at the end of the
  // existing [options] section and before [other].
  testsupport::writeFile(appFolder() + "corvane.ini",
                         "[options]\r\ntemplate=%T\r\n[other]\r\nx=1\r\n");
  testsupport::ScriptedPrompter p;
  p.answerInput(" ");
  EXPECT_EQ(ReplaceBadChars("a/b"), "a b");
  EXPECT_EQ(testsupport::readFile(appFolder() + "corvane.ini"),
            "[options]\r\ntemplate=%T\r\nbad_file_char=\r\n[other]\r\nx=1\r\n");
}

TEST_F(Naming, ValidatingEntriesAsksBeforeTheRun) {
  // Two empty records, the second with a slash in its sub-genre, so the validation meets a bad
  // character and asks before any name is built.
  tables().trackTags = {TrackTag{}, TrackTag{}};
  tables().trackTags[1].SubGenre = "Drum/Bass";
  testsupport::ScriptedPrompter p;
  p.answerInput("-");
  ValidateEntries();
  EXPECT_EQ(settings().BadCharReplacement, "-");
  EXPECT_EQ(tables().trackTags[1].SubGenre, "Drum/Bass");  // the records stay as typed
}
