// Every question of the editor that has no Cancel, and every one that has,
// shown as a real box: Esc, the box's own close box and the window manager's
// close (Alt+F4) leave a box of Yes and No open until a button is pressed,
// and close a box with Cancel as its Cancel. Nothing changes that the
// button then pressed (No), or that Cancel, would not change.
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "editor_env.h"
#include "support/event_loop.h"

namespace {

using platform::Answer;
using testsupport::readFile;
using testsupport::writeFile;

class Questions : public edtest::EditorEnv, public ::testing::WithParamInterface<size_t> {
 public:
  using EditorEnv::open;
  // An edit applied to the first entry and not saved.
  edtest::MainWindow& edited() {
    edtest::MainWindow& w = open();
    w.cmbCDiniList[0]->lineEdit()->setText("X");
    w.fraEntry->cmbCDiniList_Typed(0);
    w.cmdApplyEd->click();
    return w;
  }
};

struct Question {
  const char* name;
  // Brings the question, queued with the answer that changes nothing, and
  // checks what stands afterwards.
  std::function<void(Questions&, testsupport::ScriptedPrompter&, const std::string& ini)> ask;
};

const std::string kA1 = edtest::section("A1", "Ann", "Blue", {"one", "two", "three"});
const std::string kB2 = edtest::section("B2", "Bo", "Red", {});

std::vector<Question> questions() {
  return {
      {"TracksFoundDiffer",
       [](Questions& t, testsupport::ScriptedPrompter& p, const std::string&) {
         edtest::MainWindow& w = t.open();
         corvane::tables().cdEntries[0].NumTracks = "5";
         w.vscrEnt->setValue(1);
         p.answerBox(Answer::No);
         w.vscrEnt->setValue(0);
         EXPECT_EQ(corvane::tables().cdEntries[0].NumTracks, "5");
       }},
      {"NoTracksFound",
       [](Questions& t, testsupport::ScriptedPrompter& p, const std::string&) {
         edtest::MainWindow& w = t.open();
         corvane::tables().cdEntries[1].NumTracks = "5";
         p.answerBox(Answer::No);
         w.vscrEnt->setValue(1);
         EXPECT_EQ(corvane::tables().cdEntries[1].NumTracks, "5");
       }},
      {"ChangesNotSaved",
       [](Questions& t, testsupport::ScriptedPrompter& p, const std::string& ini) {
         QPointer<edtest::MainWindow> w = &t.edited();
         p.answerBox(Answer::No);
         w->cmdClose->click();
         EXPECT_TRUE(testsupport::spinUntil([&] { return w.isNull(); })) << "No: the program ends";
         EXPECT_EQ(readFile(ini), kA1 + kB2);
       }},
      {"ChangedByAnotherProgram",
       [](Questions& t, testsupport::ScriptedPrompter& p, const std::string& ini) {
         edtest::MainWindow& w = t.edited();
         const std::string other = kA1 + kB2 + edtest::section("N9", "Other", "Disc", {"o"});
         writeFile(ini, other);
         p.answerBox(Answer::Cancel);
         w.cmdSave->click();
         EXPECT_EQ(readFile(ini), other);
         EXPECT_TRUE(w.saveMarked());
         EXPECT_EQ(corvane::tables().cdEntries[0].Artist, "X");
       }},
      {"BackupCopy",
       [](Questions& t, testsupport::ScriptedPrompter& p, const std::string& ini) {
         edtest::MainWindow& w = t.edited();
         p.answerBox(Answer::No);  // no backup copy: the save goes on
         w.cmdSave->click();
         EXPECT_NE(readFile(ini).find("artist=X\r\n"), std::string::npos);
       }},
      {"ReplaceAFileThatDidNotLoad",
       [](Questions& t, testsupport::ScriptedPrompter& p, const std::string& ini) {
         // A key before any section: the file does not load.
         const std::string unreadable = "artist=Nobody\r\n" + kA1 + kB2;
         writeFile(ini, unreadable);
         p.answerBox(Answer::OK);  // "Fault in cdplayer.ini file cannot load it"
         edtest::MainWindow& w = t.edited();
         p.answerBox(Answer::No);  // no backup copy
         p.answerBox(Answer::No);  // the file is not replaced
         w.cmdSave->click();
         EXPECT_EQ(readFile(ini), unreadable);
         EXPECT_TRUE(w.saveMarked());
       }},
  };
}

TEST_P(Questions, AreNeverClosedWithoutAnAnswer) {
  const Question q = questions()[GetParam()];
  SCOPED_TRACE(q.name);
  writeFile(iniPath, kA1 + kB2);
  prompter->tryClosingQuestions();
  q.ask(*this, *prompter, iniPath);
  ASSERT_FALSE(prompter->closeTries().empty()) << "the question came";
  for (const auto& tried : prompter->closeTries()) {
    SCOPED_TRACE(tried.text);
    if (tried.buttons == platform::Buttons::YesNo) {
      EXPECT_TRUE(tried.stayed) << "Esc and the close boxes leave it open";
      EXPECT_EQ(tried.answer, Answer::No);
    } else {
      EXPECT_FALSE(tried.stayed) << "Esc closes it";
      EXPECT_EQ(tried.answer, Answer::Cancel);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Each, Questions, ::testing::Range<size_t>(0, questions().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(questions()[info.param].name);
                         });

}  // namespace
