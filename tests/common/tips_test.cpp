/*
 * Checks the tips window: splitting tips text at each '*', stepping forward and back through the
 * tips, and storing the startup choice in the settings file. It also checks printing the tips file
 * through an lp in the app folder, and the shipped texts. Before each test the fixture resets the
 * shared state and points the settings file into the temporary app folder. After each test it
 * unloads any loaded window and flushes deferred deletes, so each test builds its window afresh
 * through frmTip(). The window reads its tips file when it is built, so a test writes the file
 * before its first frmTip() call.
 */
#include "common/tips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/state.h"
#include "platform/launcher.h"
#include "support/event_loop.h"
#include "support/screenshot.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace corvane {
namespace {

using testsupport::readFile;
using testsupport::writeFile;

TEST(SplitTips, CutAtEveryStar) {
  struct Case {
    std::string text;
    std::vector<std::string> tips;
  } cases[] = {
      {"A*B*C", {"A", "B", "C"}},
      {"", {}},
      {"one tip", {"one tip"}},
      {"**", {"", "", ""}},
      {"A*\r\nB ", {"A", "\r\nB "}},
  };
  // An empty text gives no tips at all, yet every star cuts even between empty parts, so "**"
  // gives three empty tips. Line breaks and trailing blanks stay inside the parts.
  for (const Case& c : cases) EXPECT_EQ(SplitTips(c.text), c.tips) << c.text;
}

class TipsTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    resetState();
    // The settings file sits in the temporary app folder, so the tests can read back what was
    // stored.
    app().SettingsFile = appFolder() + "corvane.ini";
    platform::launchRecords().clear();
  }
  void TearDown() override {
    // The window outlives the test unless it is unloaded. Flushing the posted DeferredDelete
    // events actually destroys it, so the next test builds a new one.
    if (frmTipLoaded()) frmTip().unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TempEnv::TearDown();
  }
  std::string shown() { return frmTip().txtTipText->toPlainText().toStdString(); }
};

TEST_F(TipsTest, NextAndPreviousGoRoundTheTips) {
  writeFile(appFolder() + "cvntip.txt", "A*B*C");
  class frmTip& w = frmTip();
  // The first tip shows as soon as the window is built, before any click.
  EXPECT_EQ(shown(), "A");
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    w.cmdNextTip[0]->click();
    seen.push_back(shown());
  }
  // Next wraps from the last tip back to the first. cmdNextTip[1] is Previous, so from A it wraps
  // round to C.
  EXPECT_EQ(seen, (std::vector<std::string>{"B", "C", "A"}));
  w.cmdNextTip[1]->click();
  EXPECT_EQ(shown(), "C");
}

TEST_F(TipsTest, OneTipStaysAndAnEmptyFileShowsNothing) {
  writeFile(appFolder() + "cvntip.txt", "only\r\ntip");
  frmTip().cmdNextTip[0]->click();
  // With a single tip both buttons keep it, and the file's "\r\n" shows as one line break in the
  // text box.
  EXPECT_EQ(shown(), "only\ntip");
  frmTip().cmdNextTip[1]->click();
  EXPECT_EQ(shown(), "only\ntip");
  // Unloading makes the next frmTip() build a new window, which reads the now empty file.
  frmTip().unload();
  writeFile(appFolder() + "cvntip.txt", "");
  EXPECT_EQ(shown(), "");
  frmTip().cmdNextTip[0]->click();
  frmTip().cmdNextTip[1]->click();
  EXPECT_EQ(shown(), "");
  // An empty file leaves the buttons enabled, and clicking them shows nothing.
  EXPECT_TRUE(frmTip().cmdNextTip[0]->isEnabled());
}

TEST_F(TipsTest, OkStoresTheChoiceAndReopeningTicksTheBoxAgain) {
  settings().ShowStartTips = true;
  frmTip().chkLoadTipsAtStartup->setChecked(false);
  // OK stores the opposite of the tick in ShowStartTips, writes it to the settings file as
  // no_start_tips, and unloads the window.
  frmTip().cmdOK->click();
  EXPECT_FALSE(frmTipLoaded());
  EXPECT_FALSE(settings().ShowStartTips);
  EXPECT_NE(readFile(app().SettingsFile).find("no_start_tips=1"), std::string::npos);
  // After the flush frmTip() builds a new window. Its box is ticked again even though the stored
  // choice is off, so a second OK writes no_start_tips=0.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frmTip().chkLoadTipsAtStartup->isChecked());
  frmTip().cmdOK->click();
  EXPECT_NE(readFile(app().SettingsFile).find("no_start_tips=0"), std::string::npos);
}

TEST_F(TipsTest, TheCloseBoxStoresNothing) {
  settings().ShowStartTips = true;
  frmTip().show();
  // Closing through the window's own close unloads it but leaves ShowStartTips unchanged and
  // writes no settings file.
  frmTip().close();
  EXPECT_FALSE(frmTipLoaded());
  EXPECT_TRUE(settings().ShowStartTips);
  EXPECT_FALSE(std::filesystem::exists(app().SettingsFile));
}

TEST_F(TipsTest, PrintSendsTheTipsFileToThePrinter) {
  writeFile(appFolder() + "cvntip.txt", "A*B");
  const std::string lp = appFolder() + "lp";
  // An lp that does nothing is placed in the app folder. The print is expected as one launch
  // record: lp's path followed by the tips file's path.
  writeFile(lp, "#!/bin/sh\n");
  std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
  frmTip().cmdPrint->click();
  ASSERT_EQ(platform::launchRecords().size(), 1u);
  EXPECT_EQ(platform::launchRecords()[0].argv,
            (std::vector<std::string>{lp, appFolder() + "cvntip.txt"}));
}

// lp may take its time (a slow print server): while it waits, the window goes
// on handling events (a queued call runs, a click is taken), and a print that
// fails is told once lp has ended, as each program that prints tells it.
TEST_F(TipsTest, ASlowPrintCommandLeavesTheWindowResponsiveAndItsFailureIsToldWhenItEnds) {
  // The editor's entry has its own title and tips file and tells its own print failure. That
  // changes both the box's text and its title.
  ProgramInfo editor;
  editor.title = "Discledger";
  editor.tipsFile = "ledgtip.txt";
  editor.ownPrintFailure = true;
  struct Case {
    const char* name;
    ProgramInfo program;
    std::string text, title;
  } cases[] = {
      {"the main program", ProgramInfo{}, "Shell error opening Notepad.exe /p" + appFolder() + "cvntip.txt",
       "Shell error"},
      {"the CD database editor", editor,
       "Can't Print ledgtip.txt\r\nPrint it from your Text (*.txt) Editor", "Discledger"},
  };
  // The test's lp: it says it started, waits for the gate file, whose text is
  // its exit status, and says it ended. The count only keeps a build that
  // waits for lp from hanging the suite.
  const std::string lp = appFolder() + "lp";
  writeFile(lp,
            "#!/bin/sh\n"
            "printf '%s|' \"$@\" > \"$0.args.part\" && mv \"$0.args.part\" \"$0.args\"\n"
            "n=0\n"
            "while [ ! -s \"$0.gate\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
            "touch \"$0.ended\"\n"
            "exit \"$(cat \"$0.gate\" 2>/dev/null || echo 9)\"\n");
  std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
  // The session is switched to "desktop" for these prints and set back after the loop.
  const std::string session = std::getenv("CORVANE_SESSION");
  setenv("CORVANE_SESSION", "desktop", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files left by the previous case are removed, so each wait below sees only this case's lp.
    for (const char* made : {".args", ".gate", ".ended"}) std::filesystem::remove(lp + made);
    writeFile(appFolder() + c.program.tipsFile, "A*B*C");
    testsupport::ScriptedPrompter prompter;
    auto w = std::make_unique<class frmTip>(c.program);
    w->show();
    w->cmdPrint->click();
    // lp writes .args by renaming a finished file, so once it exists the full argument list is
    // there.
    ASSERT_TRUE(testsupport::spinUntil([&] { return std::filesystem::exists(lp + ".args"); }))
        << "lp started";
    bool queuedRan = false;
    // A queued call and a posted press and release on Next must both be handled while lp still
    // waits at its gate. TipIndex reaching 1 shows the click was taken.
    QMetaObject::invokeMethod(w.get(), [&] { queuedRan = true; }, Qt::QueuedConnection);
    QPushButton* next = w->cmdNextTip[0];
    const QPointF at = next->rect().center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(
          next, new QMouseEvent(type, at, next->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
    EXPECT_TRUE(testsupport::spinUntil([&] { return queuedRan && w->TipIndex == 1; }));
    EXPECT_FALSE(std::filesystem::exists(lp + ".ended")) << "all that while lp waited";
    EXPECT_TRUE(prompter.boxes().empty());

    prompter.answerBox(platform::Answer::OK);
    // lp exits with status 1 only after this write, so the failure box is expected only from here
    // on.
    writeFile(lp + ".gate", "1");  // no default printer
    ASSERT_TRUE(testsupport::spinUntil([&] { return !prompter.boxes().empty(); }));
    EXPECT_EQ(prompter.boxes()[0].text, c.text);
    EXPECT_EQ(prompter.boxes()[0].title, c.title);
    // printf ends each argument with '|', so this shows lp got exactly one argument: the full path
    // of the tips file.
    EXPECT_EQ(readFile(lp + ".args"), appFolder() + c.program.tipsFile + "|");
  }
  setenv("CORVANE_SESSION", session.c_str(), 1);
}

TEST_F(TipsTest, TheShippedTipsShowInTheWindow) {
  class frmTip& w = frmTip();
  EXPECT_EQ(w.windowTitle(), "Getting Started Tips");
  EXPECT_EQ(w.Label1->text(), "Scroll through Getting Started Tips > >");
  EXPECT_EQ(w.cmdNextTip[0]->text(), "&Next Tip");
  EXPECT_EQ(w.cmdNextTip[1]->text(), "&Previous Tip");
  EXPECT_EQ(w.chkLoadTipsAtStartup->text(), "&Show Tips at Startup");
  EXPECT_EQ(w.cmdPrint->text(), "Print Tips");
  // More than five tips come from the shipped tips file, and the first one begins with the welcome
  // line.
  EXPECT_GT(w.TipList.size(), 5u);
  EXPECT_EQ(shown().rfind("Welcome to Corvane.", 0), 0u);

  w.show();
  // Each listed control must show its text in a capture of the shown window; a failure names the
  // control.
  for (QWidget* c : std::initializer_list<QWidget*>{w.txtTipText, w.Label1, w.cmdNextTip[0],
                                                    w.cmdNextTip[1], w.chkLoadTipsAtStartup,
                                                    w.cmdPrint, w.cmdOK})
    EXPECT_TRUE(testsupport::shotShowsText(w, *c)) << c->objectName().toStdString();
}

}  // namespace
}  // namespace corvane
