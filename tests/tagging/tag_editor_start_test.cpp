// Leaving the tag editor: "Start" (or Esc) keeps the entries for the run.
#include <csignal>

#include "common/settings.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "support/modal_boxes.h"
#include "tag_editor_env.h"

using namespace corvane;
using platform::Answer;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// This fixture only names the start tests; all setup comes from TagEditorEnv.
class TagEditorStart : public tagtest::TagEditorEnv {};

}  // namespace

TEST_F(TagEditorStart, StartAndEscKeepTheEntriesAndHide) {
  for (const char* how : {"Start", "Esc"}) {
    // With a replacement already set, the titles' bad characters bring no question, so no box
    // appears.
    settings().BadCharReplacement = "-";
    std::vector<TrackTag> records = tracks({"100% Hits", "B\\side"});
    records[0].Genre = kGenreNone;
    records[0].SubGenre = "Trip-Hop";
    records[1].TrackPos = 2;
    fill(records, {}, 2);
    class frmTag& t = editor();
    t.show();
    // The surrounding spaces are trimmed before the template is saved and used.
    t.cmbTemplate->setEditText("  %R\\%A\\%T  ");
    run().TagCancelled = false;
    if (std::string(how) == "Start")
      QTest::mouseClick(t.cmdDone, Qt::LeftButton);
    else
      QTest::keyClick(t.txtMtag[2], Qt::Key_Escape);
    EXPECT_TRUE(t.isHidden()) << how;
    EXPECT_TRUE(frmTagLoaded()) << "hidden, not unloaded";
    EXPECT_FALSE(run().TagCancelled) << how;
    // Fields are separated by "%". Judging by the fixture line in
    // ASignalAtStartsQuestionWritesNothing, the order is album, artist, comment, genre, sub-genre,
    // title, track and year. The title's "%" is escaped as "\%" and its backslash is doubled, so
    // neither is read as a separator.
    EXPECT_EQ(readFile(appFolder() + "cvtag.dat"),
              "%%%255%Trip-Hop%100\\% Hits%0%%\r\n%%%255%%B\\\\side%2%%\r\n")
        << how;
    EXPECT_EQ(ReadIniValue("options", "template", app().SettingsFile), "%R\\%A\\%T") << how;
    EXPECT_EQ(tagChoices().Template, "%R\\%A\\%T");
    // The expected action for this template is tag and rename.
    EXPECT_EQ(tagChoices().Action, TagAction::TagAndRename);
    EXPECT_TRUE(prompter->records().empty()) << how;
    delete &t;
  }
}

TEST_F(TagEditorStart, StartAsksForTheReplacementOfABadCharacterFirst) {
  std::vector<TrackTag> records = tracks({"AC/DC"});
  // No replacement is set in this test, and the "/" in the title makes Start ask for one.
  fill(records, {}, 0);
  prompter->answerInput("-");
  QTest::mouseClick(editor().cmdDone, Qt::LeftButton);
  EXPECT_EQ(prompter->records().at(0).title, "Bad file re name character");
  // The answer is kept as the replacement setting.
  EXPECT_EQ(settings().BadCharReplacement, "-");
}

// A signal that ends the program while Start (or Esc) asks for the
// replacement of a bad character: nobody answered, so nothing the user had
// not chosen is written, neither the entries saved for "Recall last" nor the
// template.
TEST_F(TagEditorStart, ASignalAtStartsQuestionWritesNothing) {
  const std::string entries = "Old Album%Old Artist%My comment%17%%Kept Title%1%1990%\r\n";
  const std::string ini = "[options]\r\ntemplate=%A - %T\r\n";
  for (const char* how : {"Start", "Esc"}) {
    writeFile(appFolder() + "cvtag.dat", entries);
    writeFile(app().SettingsFile, ini);
    // With the replacement cleared, the title "v1.0" makes Start (and Esc) ask for a replacement
    // before anything is written.
    settings().BadCharReplacement.clear();
    fill(tracks({"Intro"}));
    class frmTag& t = editor();
    t.show();
    t.lstTitles->item(0)->setText("v1.0");  // the title of a file "v1.0.wav"
    tables().trackTags[0].Title = "v1.0";
    t.cmbTemplate->setEditText("%T");
    // Without the scripted prompter the real box opens, so ModalBoxes can watch it and raise the
    // signal inside it.
    prompter.reset();  // the real boxes
    // The signal handling is set up before the click, so it is in place when SIGTERM is raised
    // from within the box.
    platform::EndingSignals endingSignals;
    platform::Ending ending(endingSignals);
    testsupport::ModalBoxes boxes;
    boxes.then([](QWidget&) { std::raise(SIGTERM); });  // nobody answers
    if (std::string(how) == "Start")
      QTest::mouseClick(t.cmdDone, Qt::LeftButton);
    else
      QTest::keyClick(t.txtMtag[2], Qt::Key_Escape);
    ASSERT_EQ(boxes.seen().size(), 1u) << how;
    EXPECT_EQ(boxes.seen()[0], "Bad file re name character") << how;
    // Both files still hold the text written at the start of the pass.
    EXPECT_EQ(readFile(appFolder() + "cvtag.dat"), entries) << how;
    EXPECT_EQ(readFile(app().SettingsFile), ini) << how;
    EXPECT_TRUE(t.isHidden()) << how;
    delete &t;
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }
}

TEST_F(TagEditorStart, CancelRunWithoutTheMainWindowKeepsTheEntriesOnYes) {
  for (Answer keep : {Answer::Yes, Answer::No}) {
    // Removed first on each pass, so the check below shows only this pass's answer.
    std::filesystem::remove(appFolder() + "cvtag.dat");
    fill(tracks({"One"}));
    class frmTag& t = editor();
    t.show();
    // Queued in order: No to saving the ripping selection, then keep to saving the tag entries.
    prompter->answerBox(Answer::No);
    prompter->answerBox(keep);
    t.close();  // the close box
    QCoreApplication::sendPostedEvents();  // Cancel Run asks from the event loop
    ASSERT_EQ(prompter->boxes().size(), 2u);
    EXPECT_EQ(prompter->boxes()[0].text,
              "Do you want to save Ripping selection to do next time Corvane starts up ?");
    EXPECT_EQ(prompter->boxes()[0].title, "Cancel Run");
    EXPECT_EQ(prompter->boxes()[1].text,
              "Do you want to save tag entries you have added to re-use later ?");
    EXPECT_TRUE(run().TagCancelled);
    EXPECT_TRUE(t.isHidden());
    EXPECT_TRUE(frmTagLoaded()) << "the close box only hides it";
    EXPECT_EQ(std::filesystem::exists(appFolder() + "cvtag.dat"), keep == Answer::Yes);
    // The first question was answered No, so the ripping list is not saved.
    EXPECT_FALSE(run().ListSaved);
    delete &t;
    prompter.reset();
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }
}
