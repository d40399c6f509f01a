#include "common/tips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "common/state.h"
#include "platform/launcher.h"
#include "support/screenshot.h"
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
  for (const Case& c : cases) EXPECT_EQ(SplitTips(c.text), c.tips) << c.text;
}

class TipsTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    resetState();
    app().SettingsFile = appFolder() + "corvane.ini";
    platform::launchRecords().clear();
  }
  void TearDown() override {
    if (frmTipLoaded()) frmTip().unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TempEnv::TearDown();
  }
  std::string shown() { return frmTip().txtTipText->toPlainText().toStdString(); }
};

TEST_F(TipsTest, NextAndPreviousGoRoundTheTips) {
  writeFile(appFolder() + "cvntip.txt", "A*B*C");
  class frmTip& w = frmTip();
  EXPECT_EQ(shown(), "A");
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    w.cmdNextTip[0]->click();
    seen.push_back(shown());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"B", "C", "A"}));
  w.cmdNextTip[1]->click();
  EXPECT_EQ(shown(), "C");
}

TEST_F(TipsTest, OneTipStaysAndAnEmptyFileShowsNothing) {
  writeFile(appFolder() + "cvntip.txt", "only\r\ntip");
  frmTip().cmdNextTip[0]->click();
  EXPECT_EQ(shown(), "only\ntip");
  frmTip().cmdNextTip[1]->click();
  EXPECT_EQ(shown(), "only\ntip");
  frmTip().unload();
  writeFile(appFolder() + "cvntip.txt", "");
  EXPECT_EQ(shown(), "");
  frmTip().cmdNextTip[0]->click();
  frmTip().cmdNextTip[1]->click();
  EXPECT_EQ(shown(), "");
  EXPECT_TRUE(frmTip().cmdNextTip[0]->isEnabled());
}

TEST_F(TipsTest, OkStoresTheChoiceAndReopeningTicksTheBoxAgain) {
  settings().ShowStartTips = true;
  frmTip().chkLoadTipsAtStartup->setChecked(false);
  frmTip().cmdOK->click();
  EXPECT_FALSE(frmTipLoaded());
  EXPECT_FALSE(settings().ShowStartTips);
  EXPECT_NE(readFile(app().SettingsFile).find("no_start_tips=1"), std::string::npos);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frmTip().chkLoadTipsAtStartup->isChecked());
  frmTip().cmdOK->click();
  EXPECT_NE(readFile(app().SettingsFile).find("no_start_tips=0"), std::string::npos);
}

TEST_F(TipsTest, TheCloseBoxStoresNothing) {
  settings().ShowStartTips = true;
  frmTip().show();
  frmTip().close();
  EXPECT_FALSE(frmTipLoaded());
  EXPECT_TRUE(settings().ShowStartTips);
  EXPECT_FALSE(std::filesystem::exists(app().SettingsFile));
}

TEST_F(TipsTest, PrintSendsTheTipsFileToThePrinter) {
  writeFile(appFolder() + "cvntip.txt", "A*B");
  const std::string lp = appFolder() + "lp";
  writeFile(lp, "#!/bin/sh\n");
  std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
  frmTip().cmdPrint->click();
  ASSERT_EQ(platform::launchRecords().size(), 1u);
  EXPECT_EQ(platform::launchRecords()[0].argv,
            (std::vector<std::string>{lp, appFolder() + "cvntip.txt"}));
}

TEST_F(TipsTest, TheShippedTipsShowInTheWindow) {
  class frmTip& w = frmTip();
  EXPECT_EQ(w.windowTitle(), "Getting Started Tips");
  EXPECT_EQ(w.Label1->text(), "Scroll through Getting Started Tips > >");
  EXPECT_EQ(w.cmdNextTip[0]->text(), "&Next Tip");
  EXPECT_EQ(w.cmdNextTip[1]->text(), "&Previous Tip");
  EXPECT_EQ(w.chkLoadTipsAtStartup->text(), "&Show Tips at Startup");
  EXPECT_EQ(w.cmdPrint->text(), "Print Tips");
  EXPECT_GT(w.TipList.size(), 5u);
  EXPECT_EQ(shown().rfind("Welcome to Corvane.", 0), 0u);

  w.show();
  for (QWidget* c : std::initializer_list<QWidget*>{w.txtTipText, w.Label1, w.cmdNextTip[0],
                                                    w.cmdNextTip[1], w.chkLoadTipsAtStartup,
                                                    w.cmdPrint, w.cmdOK})
    EXPECT_TRUE(testsupport::shotShowsText(w, *c)) << c->objectName().toStdString();
}

}  // namespace
}  // namespace corvane
