/*
 * Tests the shared about window: that its texts are set and actually drawn, the three ways it
 * opens the home page, how the site link's underline follows the mouse, the tips window it opens,
 * and how a system information program is found. AboutTest gives each test fresh state: settings
 * point at a temporary corvane.ini, recorded launches are cleared, and the version is fixed at
 * 2.5.1 so the version label can be checked exactly. ScriptedPrompter answers boxes and modal
 * windows in the order they are queued, and the test reads back what was shown. Launches are
 * checked through platform::launchRecords.
 */
#include "common/about.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>

#include "common/settings.h"
#include "common/shell.h"
#include "common/state.h"
#include "common/tips.h"
#include "platform/launcher.h"
#include "support/screenshot.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace corvane {
namespace {

class AboutTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    resetState();
    app().SettingsFile = appFolder() + "corvane.ini";
    platform::launchRecords().clear();
    QCoreApplication::setApplicationVersion("2.5.1");
  }
  // The window is unloaded before deferred deletions are flushed, so it is gone before the next
  // test resets state; the version is cleared last.
  void TearDown() override {
    if (frmAboutLoaded()) frmAbout().unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::setApplicationVersion("");
    TempEnv::TearDown();
  }
};

TEST_F(AboutTest, TheWindowShowsItsTextsAndAScreenshotOfThem) {
  class frmAbout& w = frmAbout();
  EXPECT_EQ(w.windowTitle(), "About Corvane");
  // One label holds the program name, 35 blanks, the description, 8 blanks and the maker's name.
  EXPECT_EQ(w.lblTitle->text().toStdString(), "Corvane" + std::string(35, ' ') +
                                                   "CD Ripper + Audio Encoder." +
                                                   std::string(8, ' ') + "Quillmoor Software.");
  EXPECT_EQ(w.lblVersion->text(), "Version 2.5.1");
  EXPECT_EQ(w.Label1->text(), "(Another Quillmoor Software Audio Tool)");
  EXPECT_EQ(w.cmdGoHome->text(), "Quillmoor Software web site link");
  EXPECT_EQ(w.cmdStartTips->text(), "Getting started Tips");
  EXPECT_EQ(w.cmdSysInfo->text(), "&System Info...");
  EXPECT_EQ(w.lblSite->toolTip(), "Click HERE To go to " + w.lblSite->text());
  EXPECT_EQ(w.picIcon->toolTip(), "Double Click HERE To go to " + w.lblSite->text());
  // The site label shows part of HomePageAddress, and both its tooltip and the icon's are built
  // from that label text.
  EXPECT_TRUE(QString::fromStdString(HomePageAddress()).contains(w.lblSite->text()));

  w.show();
  // shotShowsText checks on a screenshot that each control's text is actually drawn, not only set.
  for (QWidget* c : std::initializer_list<QWidget*>{w.lblTitle, w.lblVersion, w.Label1, w.lblSite,
                                                    w.cmdGoHome, w.cmdStartTips, w.cmdSysInfo,
                                                    w.cmdOK})
    EXPECT_TRUE(testsupport::shotShowsText(w, *c)) << c->objectName().toStdString();
}

TEST_F(AboutTest, TheLinksOpenTheHomePage) {
  class frmAbout& w = frmAbout();
  w.show();
  // There are three routes: clicking the button, releasing the left button over the site label,
  // and double-clicking the icon. Each must record exactly one launch of the home page.
  const QPointF inside(2, 2);
  w.cmdGoHome->click();
  QMouseEvent release(QEvent::MouseButtonRelease, inside, w.lblSite->mapToGlobal(inside),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.lblSite, &release);
  QMouseEvent twice(QEvent::MouseButtonDblClick, inside, w.picIcon->mapToGlobal(inside),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.picIcon, &twice);
  const platform::LaunchRecord page{"page", {HomePageAddress()}};
  EXPECT_EQ(platform::launchRecords(), std::vector<platform::LaunchRecord>(3, page))
      << "the button, the site label and the icon";
}

TEST_F(AboutTest, TheSiteLinkIsUnderlinedWhileTheMouseIsOnIt) {
  class frmAbout& w = frmAbout();
  w.show();
  // Only the form's handler removes the underline. A point inside the label's size (lw-1, lh-1)
  // keeps it, a point 5 pixels past its width or height drops it, and a move over OK underlines it
  // again.
  const int lw = w.lblSite->width(), lh = w.lblSite->height();
  w.lblSite_MouseMove(1, 1);
  EXPECT_TRUE(w.lblSite->font().underline());
  w.Form_MouseMove(lw - 1, lh - 1);  // near the top left corner: stays
  EXPECT_TRUE(w.lblSite->font().underline());
  w.Form_MouseMove(lw + 5, 1);
  EXPECT_FALSE(w.lblSite->font().underline());
  w.cmdOK_MouseMove(1, 1);
  EXPECT_TRUE(w.lblSite->font().underline());
  w.Form_MouseMove(1, lh + 5);
  EXPECT_FALSE(w.lblSite->font().underline());
  // A real move over the link, which the link passes on to the window.
  const QPointF onLink(3, 3);
  QMouseEvent move(QEvent::MouseMove, onLink, w.lblSite->mapToGlobal(onLink), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.lblSite, &move);
  EXPECT_TRUE(w.lblSite->font().underline());
}

// The tips window opens modally, and the queued answer presses its OK. The click therefore returns
// with the about window still loaded, and only the about window's own OK unloads it.
TEST_F(AboutTest, TipsOpenModallyAndOkUnloads) {
  testsupport::ScriptedPrompter prompter;
  prompter.answerModal([](QWidget& w) { w.findChild<QPushButton*>("cmdOK")->click(); });
  frmAbout().cmdStartTips->click();
  EXPECT_EQ(prompter.records().at(0).text, "frmTip");
  EXPECT_TRUE(frmAboutLoaded());
  frmAbout().cmdOK->click();
  EXPECT_FALSE(frmAboutLoaded());
}

// When no system information program can be found, one plain box with the program's name as its
// title says so.
TEST_F(AboutTest, WithoutASystemInformationProgramTheUserIsTold) {
  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(platform::Answer::OK);
  frmAbout().cmdSysInfo->click();
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].text, "System Information Is Unavailable At This Time");
  EXPECT_EQ(prompter.boxes()[0].title, "Corvane");
  EXPECT_EQ(prompter.boxes()[0].icon, platform::Icon::None);
}

// StartSysInfo tries two registry routes, both set here through platform::regCreateKey: a location
// value naming a folder, and a path value naming the program itself.
TEST_F(AboutTest, TheSystemInformationProgramIsFoundThroughTheRegistry) {
  const std::string shared = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
  const std::string location = "SOFTWARE\\Microsoft\\Shared Tools Location";
  const std::string folder = root() + "msinfo";
  auto setValue = [](const std::string& key, const std::string& name, const std::string& value) {
    auto k = platform::regCreateKey(HKEY_LOCAL_MACHINE, key);
    ASSERT_TRUE(k);
    ASSERT_TRUE(RegSetStringValue(*k, name, value));
  };
  {
    // Only the folder of the second way is tested for the program.
    setValue(location, "MSINFO", folder);
    testsupport::ScriptedPrompter prompter;
    prompter.answerBox(platform::Answer::OK);
    StartSysInfo();
    EXPECT_EQ(prompter.boxes().at(0).text, "System Information Is Unavailable At This Time");
  }
  {
    // Programs carry no ".exe" here: MSINFO32.EXE is the program MSINFO32.
    testsupport::writeFile(folder + "/MSINFO32", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(folder + "/MSINFO32", std::filesystem::perms::owner_all);
    testsupport::ScriptedPrompter prompter;  // it starts: no box
    StartSysInfo();
  }
  {
    // The first way names the program, which starts even when it is missing.
    setValue(shared, "PATH", root() + "missing/msinfo32");
    testsupport::ScriptedPrompter prompter;
    prompter.answerBox(platform::Answer::OK);
    StartSysInfo();
    EXPECT_EQ(prompter.boxes().at(0).title, "Shell error");
    EXPECT_EQ(prompter.boxes().at(0).text,
              "Shell error opening \"" + root() + "missing/msinfo32\"");
  }
}

}  // namespace
}  // namespace corvane
