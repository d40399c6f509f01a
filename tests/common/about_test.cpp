#include "common/about.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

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
  EXPECT_TRUE(QString::fromStdString(HomePageAddress()).contains(w.lblSite->text()));

  w.show();
  for (QWidget* c : std::initializer_list<QWidget*>{w.lblTitle, w.lblVersion, w.Label1, w.lblSite,
                                                    w.cmdGoHome, w.cmdStartTips, w.cmdSysInfo,
                                                    w.cmdOK})
    EXPECT_TRUE(testsupport::shotShowsText(w, *c)) << c->objectName().toStdString();
}

TEST_F(AboutTest, TheLinksOpenTheHomePage) {
  frmAbout().cmdGoHome->click();
  const platform::LaunchRecord page{"page", {HomePageAddress()}};
  ASSERT_EQ(platform::launchRecords().size(), 1u);
  EXPECT_EQ(platform::launchRecords()[0], page);
}

TEST_F(AboutTest, TheSiteLinkIsUnderlinedWhileTheMouseIsOnIt) {
  class frmAbout& w = frmAbout();
  w.show();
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
}

TEST_F(AboutTest, TipsOpenModallyAndOkUnloads) {
  testsupport::ScriptedPrompter prompter;
  prompter.answerModal([](QWidget& w) { w.findChild<QPushButton*>("cmdOK")->click(); });
  frmAbout().cmdStartTips->click();
  EXPECT_EQ(prompter.records().at(0).text, "frmTip");
  EXPECT_TRUE(frmAboutLoaded());
  frmAbout().cmdOK->click();
  EXPECT_FALSE(frmAboutLoaded());
}

TEST_F(AboutTest, WithoutASystemInformationProgramTheUserIsTold) {
  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(platform::Answer::OK);
  frmAbout().cmdSysInfo->click();
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].text, "System Information Is Unavailable At This Time");
  EXPECT_EQ(prompter.boxes()[0].title, "Corvane");
  EXPECT_EQ(prompter.boxes()[0].icon, platform::Icon::None);
}

}  // namespace
}  // namespace corvane
