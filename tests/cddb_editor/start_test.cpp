// The editor's start: the "setup" mode, one instance per user, the status
// without cdplayer.ini, the tips window, and the tool tips of ledgtool.dat.
#include <QDialog>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "cddb_editor/frmLogLook.h"
#include "cddb_editor/frmSetup.h"
#include "cddb_editor/start.h"
#include "common/about.h"
#include "common/tips.h"
#include "common/tooltip.h"
#include "common/settings.h"
#include "editor_env.h"
#include "platform/atomic_file.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "support/event_loop.h"
#include "support/processes.h"
#include "support/screenshot.h"

using platform::Answer;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Adds nothing to EditorEnv; the tests rely on its prompter, its temporary folders and iniPath,
// and its restart and settings helpers.
class Start : public edtest::EditorEnv {};

// The cases show that a lower-case "setup" anywhere inside one argument turns setup mode on
// ("/setup", "xsetupx"). Upper case, the word split across arguments, and no arguments leave it
// off.
TEST_F(Start, SetupOnTheCommandLineShowsTheDialogAlone) {
  struct Case {
    std::vector<std::string> args;
    bool dialogAlone;
  } cases[] = {
      {{"/setup"}, true},
      {{"xsetupx"}, true},
      {{"a", "se", "tup"}, false},
      {{"SETUP"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    // restart resets the editor between cases, and ReleaseInstance lets the next Main run as a
    // first start instead of being treated as a second one.
    restart();
    corvane::ReleaseInstance();
    // Only setup mode brings up the modal frmSetup. The queued answer checks that it is that
    // window and presses Cancel, so Main returns without loading the main window.
    if (c.dialogAlone)
      prompter->answerModal([](QWidget& w) {
        EXPECT_EQ(w.objectName(), "frmSetup");
        static_cast<class tovrlook::frmSetup&>(w).cmdCancel->click();
      });
    // Main returns true only when it went on to load the main window. With the setup dialog alone
    // it returns false and SetupMode stays set.
    EXPECT_EQ(tovrlook::Main(c.args), !c.dialogAlone);
    EXPECT_EQ(tovrlook::frmMainLoaded(), !c.dialogAlone);
    EXPECT_EQ(tovrlook::editor().SetupMode, c.dialogAlone);
  }
}

// The first start must delete the leftover tovrlook.dat. Then the real program is started twice
// more, once plain and once with /setup, while the first instance is hidden.
TEST_F(Start, ASecondStartRaisesTheFirstAndEnds) {
  writeFile(appFolder() + "tovrlook.dat", "left over");
  ASSERT_TRUE(tovrlook::Main({}));
  EXPECT_FALSE(std::filesystem::exists(appFolder() + "tovrlook.dat"));
  edtest::MainWindow& w = tovrlook::frmMain();
  for (const char* arg : {"", "/setup"}) {
    SCOPED_TRACE(arg);
    // Hiding first means that visibility afterwards can only come from the second start reaching
    // this instance.
    w.hide();
    QProcess second;
    second.start(CORVANE_TOVRLOOK, arg[0] ? QStringList{arg} : QStringList{});
    // A second start that hangs fails here after 15000 ms instead of stalling the whole suite.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return second.state() == QProcess::NotRunning; }, 15000));
    // Each second start must end normally with exit code 0, not crash or report an error.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(testsupport::spinUntil([&] { return w.isVisible(); })) << "the first is raised";
  }
  // A server_index key in tovrlook.ini would show that a second start saved settings over the
  // first; its absence shows it ended before writing.
  EXPECT_EQ(readFile(appFolder() + "tovrlook.ini").find("server_index"), std::string::npos)
      << "the second start wrote nothing";
}

// With disc 2 inserted and no cdplayer.ini, the status line reports the missing file. New Entry
// stays enabled so the file can be made from the disc.
TEST_F(Start, WithoutCdPlayerIniTheStatusSaysSo) {
  insertDisc(2);
  ASSERT_TRUE(tovrlook::Main({}));
  EXPECT_EQ(tovrlook::frmMain().lblWarn->text(),
            "No cdplayer.ini exists, use disc to create new one");
  EXPECT_TRUE(tovrlook::frmMain().cmdNewEnt->isEnabled());
}

// A save killed before it finished left its temporary beside cdplayer.ini
// (in the Windows folder, or where a link to the file leads): the editor's
// start removes it, and only temporaries of writers that are gone.
TEST_F(Start, StartingRemovesTheTemporariesOfAKilledSave) {
  // cdplayer.ini is placed in discs/ and iniPath is made a symbolic link to it, so the cleanup has
  // to look beside the link target as well as in the Windows folder.
  const std::string discs = root() + "discs/";
  std::filesystem::create_directories(discs);
  writeFile(discs + "cdplayer.ini", edtest::section("A1", "Ann", "Blue", {"one"}));
  std::filesystem::create_symlink(discs + "cdplayer.ini", iniPath);
  // goneProcess gives the id of a process that has ended. Names built from it are temporaries
  // whose writer is gone, while ownName names temporaries this process could still be writing.
  const pid_t gone = testsupport::goneProcess();
  ASSERT_GT(gone, 0);
  const std::string stale[] = {platform::WindowsFolder() + testsupport::goneWritersName("tmp", gone),
                               discs + testsupport::goneWritersName("tmp", gone)};
  const std::string kept[] = {platform::WindowsFolder() + platform::ownName("tmp"),
                              discs + platform::ownName("tmp")};
  for (const std::string& path : stale) writeFile(path, "part");
  for (const std::string& path : kept) writeFile(path, "part");
  // After the start, the gone writer's temporaries are removed in both folders and this process's
  // own are kept. The linked file still loads as entry A1.
  ASSERT_TRUE(tovrlook::Main({}));
  for (const std::string& path : stale) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(corvane::tables().cdEntries[0].ID, "A1");
}

// An editor killed as it wrote tovrlook.ini left its temporary in the
// settings folder, and one killed as it wrote a backup copy left its
// temporary in the folder the user chose, which the record of temporary
// folders names: the editor's next start removes both, and only those of
// writers that are gone.
TEST_F(Start, StartingRemovesWhatAKilledEditorLeftInTheSettingsAndBackupFolders) {
  writeFile(iniPath, edtest::section("A1", "Ann", "Blue", {"one"}));
  const pid_t gone = testsupport::goneProcess();
  ASSERT_GT(gone, 0);
  const std::string backups = root() + "backups/";
  std::filesystem::create_directories(backups);
  // The user's real backup file sits in the same folder as the stale temporary; only the temporary
  // may be removed.
  writeFile(backups + "cdplayer.ini", "the user's own backup");
  const std::string stale[] = {appFolder() + testsupport::goneWritersName("tmp", gone),
                               backups + testsupport::goneWritersName("tmp", gone)};
  const std::string kept[] = {appFolder() + platform::ownName("tmp"),
                              backups + platform::ownName("tmp")};
  for (const std::string& path : stale) writeFile(path, "part");
  for (const std::string& path : kept) writeFile(path, "part");
  // The record of temporary folders lists the stale backup temporary, which is how the start
  // learns of a folder the user chose. Once that temporary is removed, the record file itself must
  // be gone.
  writeFile(platform::TemporaryFolders(), stale[1] + "\r\n");
  ASSERT_TRUE(tovrlook::Main({}));
  for (const std::string& path : stale) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(testsupport::readFile(backups + "cdplayer.ini"), "the user's own backup");
  EXPECT_FALSE(std::filesystem::exists(platform::TemporaryFolders())) << "its line has gone";
}

// no_start_tips of "0" or empty leaves the tips window shown; only "1" hides it. For each shown
// window, clearing its check box and pressing OK must store no_start_tips=1 in tovrlook.ini.
TEST_F(Start, TheTipsWindowShowsUnlessTurnedOff) {
  for (const char* value : {"0", "", "1"}) {
    SCOPED_TRACE(value);
    restart();
    corvane::ReleaseInstance();
    settings({"server=gnudb.gnudb.org", std::string("no_start_tips=") + value});
    ASSERT_TRUE(tovrlook::Main({}));
    const bool shown = std::string(value) != "1";
    EXPECT_EQ(corvane::frmTipLoaded() && corvane::frmTip().isVisible(), shown);
    if (!shown) continue;
    class corvane::frmTip& tip = corvane::frmTip();
    // The text looked for is one that ledgtip.txt holds, which shows the tips were read from that
    // file.
    EXPECT_NE(tip.txtTipText->toPlainText().indexOf("Discledger"), -1) << "ledgtip.txt";
    tip.chkLoadTipsAtStartup->setChecked(false);
    tip.cmdOK->click();
    EXPECT_EQ(corvane::ReadIniValue("SavedSettings", "no_start_tips",
                                    appFolder() + "tovrlook.ini"),
              "1");
  }
}

// Two sections with the same ID make the duplicates window appear at start. The queued OK answers
// the one box raised along the way, and both that window and the tips end up visible.
TEST_F(Start, TheDuplicatesWindowComesBeforeTheTips) {
  settings({"server=gnudb.gnudb.org", "no_start_tips=0"});
  writeFile(iniPath, edtest::section("A", "a", "", {"1"}) + edtest::section("A", "b", "", {"1"}));
  prompter->answerBox(Answer::OK);
  ASSERT_TRUE(tovrlook::Main({}));
  ASSERT_TRUE(tovrlook::frmLogLookLoaded());
  EXPECT_TRUE(tovrlook::frmLogLook().isVisible());
  EXPECT_TRUE(corvane::frmTip().isVisible());
}

// Closing the main window stores the tool-tips check box state as tool_tips=1 under SavedSettings.
TEST_F(Start, ClosingTheWindowStoresTheToolTipsChoice) {
  edtest::MainWindow& w = open();
  w.chkToolTip->setChecked(true);
  closeWindow(w);
  EXPECT_EQ(corvane::ReadIniValue("SavedSettings", "tool_tips", appFolder() + "tovrlook.ini"),
            "1");
}

// Print Tips sends ledgtip.txt to the printer; without one, or with a print
// command that fails, the editor says so in its own words.
TEST_F(Start, PrintTipsPrintsTheTipsOrSaysItCannot) {
  // PATH is narrowed to an empty bin folder so that no lp can be found. The old value is kept so
  // it can be put back at the end.
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  std::filesystem::create_directories(root() + "bin");
  setenv("PATH", (root() + "bin").c_str(), 1);
  ASSERT_TRUE(tovrlook::Main({}));
  class corvane::frmTip& tip = corvane::frmTip();
  // The launch records are cleared so the checks below see only what Print launched.
  platform::launchRecords().clear();
  prompter->answerBox(Answer::OK);
  tip.cmdPrint->click();
  // Without an lp there is exactly one box, with no icon and the program's name as its title, and
  // nothing is launched.
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Can't Print ledgtip.txt\r\nPrint it from your Text (*.txt) Editor");
  EXPECT_EQ(prompter->boxes()[0].title, "Discledger");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::None);
  EXPECT_TRUE(platform::launchRecords().empty());

  // An lp that exits at once with success: Print launches it with the shipped ledgtip.txt as the
  // last argument, and no new box appears.
  const std::string lp = root() + "bin/lp";
  writeFile(lp, "#!/bin/sh\n");
  // owner_all gives the script execute permission so it can be found and run as lp.
  std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
  tip.cmdPrint->click();
  EXPECT_EQ(prompter->boxes().size(), 1u) << "no more boxes";
  ASSERT_EQ(platform::launchRecords().size(), 1u);
  EXPECT_EQ(platform::launchRecords()[0].argv.back(), platform::ShippedFile("ledgtip.txt"));

  // An lp that cannot print (no default printer) is told as a missing one.
  writeFile(lp, "#!/bin/sh\necho 'lp: Error - No default destination.' >&2\nexit 1\n");
  // CORVANE_SESSION is set to desktop for this step and restored afterwards. The failure is
  // reported only after lp ends, so the test spins until the second box appears.
  const std::string session = std::getenv("CORVANE_SESSION");
  setenv("CORVANE_SESSION", "desktop", 1);
  prompter->answerBox(Answer::OK);
  tip.cmdPrint->click();
  // Told once lp has ended.
  EXPECT_TRUE(testsupport::spinUntil([&] { return prompter->boxes().size() == 2; }));
  setenv("CORVANE_SESSION", session.c_str(), 1);
  ASSERT_EQ(prompter->boxes().size(), 2u);
  EXPECT_EQ(prompter->boxes()[1].text,
            "Can't Print ledgtip.txt\r\nPrint it from your Text (*.txt) Editor");
  setenv("PATH", savedPath.c_str(), 1);
}

// The editor's about window: a blue, underlined site link that turns light
// red under the mouse, and the "Powered by" line with its picture.
TEST_F(Start, TheAboutWindowHasABlueLinkAndThePoweredByLine) {
  ASSERT_TRUE(tovrlook::Main({}));
  class corvane::frmAbout& about = corvane::frmAbout();
  about.show();
  ASSERT_NE(about.lblPowered, nullptr);
  EXPECT_EQ(about.lblPowered->text(), "Powered by");
  EXPECT_TRUE(testsupport::shotShowsText(about, *about.lblPowered));
  ASSERT_NE(about.picPowered, nullptr);
  EXPECT_FALSE(about.picPowered->pixmap().isNull());
  EXPECT_TRUE(about.picPowered->isVisible());
  EXPECT_TRUE(testsupport::shotShowsText(about, *about.lblSite));

  // colour reads the site label's text colour from its palette. blue and red are loose channel
  // tests: blue means a blue channel above 200 and a red channel below 128, and red is the
  // reverse, so the exact shades do not matter.
  auto colour = [&] { return about.lblSite->palette().color(QPalette::WindowText); };
  auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 128; };
  auto red = [](QColor c) { return c.red() > 200 && c.blue() < 128; };
  EXPECT_TRUE(about.lblSite->font().underline());
  EXPECT_TRUE(about.lblSite->font().bold());
  EXPECT_FALSE(about.lblSite->autoFillBackground()) << "a clear background";
  EXPECT_TRUE(blue(colour())) << colour().name().toStdString();
  // The handlers are called directly. A form move 5 pixels past the label's width counts as
  // leaving the link, which brings the blue back; in this window the underline stays.
  about.lblSite_MouseMove(1, 1);
  EXPECT_TRUE(red(colour())) << colour().name().toStdString();
  about.Form_MouseMove(about.lblSite->width() + 5, 1);
  EXPECT_TRUE(blue(colour())) << colour().name().toStdString();
  EXPECT_TRUE(about.lblSite->font().underline());
  // A real move over the link, which the link passes on to the window.
  const QPointF onLink(3, 3);
  // A real MouseMove event is sent to the label, with its global position mapped from the label,
  // to test the event path and not just the handler.
  QMouseEvent move(QEvent::MouseMove, onLink, about.lblSite->mapToGlobal(onLink), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(about.lblSite, &move);
  EXPECT_TRUE(red(colour())) << colour().name().toStdString();
}

class ToolTips : public edtest::EditorEnv {};

// Records in ledgtool.dat have the form #form%control%title%text%, after a header line. The
// expected tool list shows that cmdSave alone becomes a tool: cmdsave differs in case, cmdClose
// has an empty title, and cmdLookup is left out as well.
TEST_F(ToolTips, TheTableNamesControlsExactly) {
  settings({"server=gnudb.gnudb.org", "tool_tips=1"});
  writeFile(appFolder() + "ledgtool.dat",
            "Tips\r\n#frmMain%cmdSave%Save%Write the file%\r\n#frmMain%cmdsave%Bad%Never%\r\n"
            "#frmMain%cmdClose%%No title%\r\n#frmMain%cmdLookup%Own%Never%\r\n");
  edtest::MainWindow& w = open();
  EXPECT_TRUE(w.chkToolTip->isChecked());
  ASSERT_NE(w.toolTips().tipObject(), nullptr);
  EXPECT_EQ(w.toolTips().tipObject()->tools(), std::vector<QWidget*>{w.cmdSave});
  EXPECT_TRUE(corvane::app().ToolTipsShown);
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(w.cmdSave, &enter);
  // Entering cmdSave arms the show timer at 1000 ms. Calling its handler builds the tip window
  // with the record's title and text, then arms the hide timer at 17000 ms.
  EXPECT_EQ(corvane::clsTooltip::tmrShow()->interval(), 1000);
  corvane::clsTooltip::tmrShow_Timer();
  QWidget* tip = corvane::clsTooltip::tipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->findChild<QLabel*>("lblTitle")->text(), "Save");
  EXPECT_EQ(tip->findChild<QLabel*>("lblText")->text(), "Write the file");
  EXPECT_EQ(corvane::clsTooltip::tmrHide()->interval(), 17000);

  // Unticking removes the tip object and clears ToolTipsShown at once. Ticking again only shows
  // the "Set Tool Tips" message; no tip object is made until the next start.
  w.chkToolTip->click();  // unticked: the tips go at once
  EXPECT_EQ(w.toolTips().tipObject(), nullptr);
  EXPECT_FALSE(corvane::app().ToolTipsShown);
  prompter->answerBox(Answer::OK);
  w.chkToolTip->click();  // ticked again: only the message
  EXPECT_EQ(lastBox(), "Tool Tips will be displayed next time the program is opened");
  EXPECT_EQ(prompter->boxes().back().title, "Set Tool Tips");
  EXPECT_EQ(w.toolTips().tipObject(), nullptr);
}

// Every named child of the main window must be a tool of the shipped table, except internal qt_
// widgets, controls with a Qt tooltip of their own, and the parts inside a combo box. The
// cmdDecide buttons must not be tools.
TEST_F(ToolTips, TheShippedTableGivesEveryControlWithoutATipOfItsOwnATip) {
  settings({"server=gnudb.gnudb.org", "tool_tips=1"});
  edtest::MainWindow& w = open();
  ASSERT_NE(w.toolTips().tipObject(), nullptr);
  const std::vector<QWidget*> tools = w.toolTips().tipObject()->tools();
  for (QWidget* control : w.findChildren<QWidget*>()) {
    const QString name = control->objectName();
    if (name.isEmpty() || name.startsWith("qt_") || !control->toolTip().isEmpty()) continue;
    if (control->parentWidget() && control->parentWidget()->inherits("QComboBox")) continue;
    EXPECT_NE(std::find(tools.begin(), tools.end(), control), tools.end())
        << name.toStdString() << " has no tip";
  }
  for (QPushButton* own : w.cmdDecide)
    EXPECT_EQ(std::find(tools.begin(), tools.end(), own), tools.end());
}

// A signal that ends the program (a logout, a shutdown, Ctrl+C) at its
// very start, as soon as the program has taken it, ends it cleanly: no
// moment of the start is left to the signal's default action.
TEST_F(Start, ASignalAtTheVeryStartEndsTheProgramCleanly) {
  // For each of SIGTERM, SIGHUP and SIGINT, signalAtStart runs the program and signals it at
  // start; an empty result means it ended cleanly.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_EQ(testsupport::signalAtStart(CORVANE_TOVRLOOK, {}, signal), "");
  }
}

}  // namespace
