/*
 * Checks clsTooltip, which shows a custom tip window for registered controls when the mouse enters
 * them. The tip window and its show and hide timers are static and shared by every instance.
 * Entering a tool starts tmrShow, and the tests call tmrShow_Timer() instead of waiting. That slot
 * fills the title, icon and text of the tip and starts tmrHide, and leaving the tool hides the
 * tip. enter() and leave() send synthetic events, and part() finds a named label inside the shared
 * tip window.
 */
#include "common/tooltip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include "support/fake_clock.h"

namespace corvane {
namespace {

void enter(QWidget* w) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(w, &e);
}

void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

// This works only while some clsTooltip exists, since the last instance takes the tip window with
// it.
QLabel* part(const char* name) { return clsTooltip::tipWindow()->findChild<QLabel*>(name); }

class TooltipTest : public ::testing::Test {
 protected:
  QWidget window;
  // Both buttons are children of window, which deletes them when the fixture ends.
  QPushButton* cmdOK = new QPushButton("OK", &window);
  QPushButton* cmdCancel = new QPushButton("Cancel", &window);
};

TEST_F(TooltipTest, TipShowsAfterTheDelayWithItsTitleAndTextAndHidesOnLeave) {
  clsTooltip tips;
  ASSERT_TRUE(tips.AddTool(cmdOK, "Starts the run", std::nullopt, std::nullopt, false, "OK",
                           TipIconInfo));
  // The show delay is 1000 ms and the hide delay 10000 ms; the third value is the reshow delay
  // used in the next test.
  tips.SetDelayTimes(1000, 10000, 1000);

  enter(cmdOK);
  // Entering only starts the show timer; nothing is visible until it fires.
  EXPECT_FALSE(clsTooltip::tipWindow()->isVisible());
  ASSERT_TRUE(clsTooltip::tmrShow()->isActive());
  EXPECT_EQ(clsTooltip::tmrShow()->interval(), 1000);

  clsTooltip::tmrShow_Timer();
  EXPECT_TRUE(clsTooltip::tipWindow()->isVisible());
  EXPECT_EQ(part("lblTitle")->text(), "OK");
  EXPECT_FALSE(part("lblTitle")->isHidden());
  EXPECT_FALSE(part("picIcon")->isHidden());
  EXPECT_EQ(part("lblText")->text(), "Starts the run");
  EXPECT_EQ(clsTooltip::tmrHide()->interval(), 10000);

  // Leaving the tool hides the tip at once, without waiting for the hide timer.
  leave(cmdOK);
  EXPECT_FALSE(clsTooltip::tipWindow()->isVisible());
}

TEST_F(TooltipTest, TheNextToolShowsAfterTheReshowDelayWhileATipWasJustVisible) {
  // The fake clock sets how long ago a tip was last visible, which decides between the two delays.
  testsupport::FakeClock clock(100000);
  clsTooltip tips;
  tips.AddTool(cmdOK, "a");
  tips.AddTool(cmdCancel, "b");
  tips.SetDelayTimes(1500, 10000, 5000);
  enter(cmdOK);
  EXPECT_EQ(clsTooltip::tmrShow()->interval(), 1500);
  clsTooltip::tmrShow_Timer();
  leave(cmdOK);
  enter(cmdCancel);
  // Cancel, entered just after a tip was hidden, gets the reshow delay of 5000 ms instead of the
  // initial 1500 ms.
  EXPECT_EQ(clsTooltip::tmrShow()->interval(), 5000);
  clsTooltip::tmrShow_Timer();
  EXPECT_EQ(part("lblText")->text(), "b");
  leave(cmdCancel);
  // Once the clock has moved on by the full reshow delay, an enter gets the initial delay again.
  clock.advance(5000);
  enter(cmdOK);
  EXPECT_EQ(clsTooltip::tmrShow()->interval(), 1500);
}

TEST_F(TooltipTest, AToolThatCarriesATipOfItsOwnShowsThatOneMeanwhile) {
  clsTooltip tips;
  tips.AddTool(cmdOK, "the table's tip");
  cmdOK->setToolTip("its own");
  enter(cmdOK);
  // A tip set on the widget itself keeps the timer off, and Qt's QToolTip shows that tip on the
  // help event.
  EXPECT_FALSE(clsTooltip::tmrShow()->isActive());
  QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), cmdOK->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(cmdOK, &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "its own");
  QToolTip::hideText();
  leave(cmdOK);

  // Clearing the widget's own tip brings the table's tip back on the next enter.
  cmdOK->setToolTip(QString());
  enter(cmdOK);
  EXPECT_TRUE(clsTooltip::tmrShow()->isActive()) << "the table's tip again";
  clsTooltip::tmrShow_Timer();
  EXPECT_EQ(part("lblText")->text(), "the table's tip");
  leave(cmdOK);
}

TEST_F(TooltipTest, EmptyTitleShowsNeitherTitleNorIconAndLongTitlesAreCut) {
  clsTooltip tips;
  // A title of blanks counts as empty, so both the title and the icon are hidden.
  tips.AddTool(cmdOK, "text", std::nullopt, std::nullopt, false, "   ", TipIconWarning);
  // 79 x's plus "yz" make 81 characters; the title is expected cut to 80, ending in "y".
  tips.AddTool(cmdCancel, "text", std::nullopt, std::nullopt, false,
               std::string(79, 'x') + "yz", TipIconWarning);
  enter(cmdOK);
  clsTooltip::tmrShow_Timer();
  EXPECT_TRUE(part("lblTitle")->isHidden());
  EXPECT_TRUE(part("picIcon")->isHidden());
  enter(cmdCancel);
  clsTooltip::tmrShow_Timer();
  EXPECT_EQ(part("lblTitle")->text().toStdString(), std::string(79, 'x') + "y");
}

TEST_F(TooltipTest, WidthWrapsTheTextAndAlignmentPlacesIt) {
  clsTooltip tips;
  // A width of 180 wraps the long text at that width and right-aligns it. Width 0 on Cancel gives
  // a single unwrapped line.
  tips.AddTool(cmdOK, std::string(60, 'w') + " " + std::string(60, 'w'), std::nullopt,
               std::nullopt, false, "t", 1, 0, 0, false, true, TipAlignRight, 180);
  tips.AddTool(cmdCancel, "one line", std::nullopt, std::nullopt, false, "t", 1, 0, 0, false,
               true, TipAlignCenter, 0);
  enter(cmdOK);
  clsTooltip::tmrShow_Timer();
  EXPECT_TRUE(part("lblText")->wordWrap());
  EXPECT_EQ(part("lblText")->width(), 180);
  EXPECT_TRUE(part("lblText")->alignment() & Qt::AlignRight);
  EXPECT_TRUE(clsTooltip::tipWindow()->windowFlags() & Qt::WindowTransparentForInput);
  enter(cmdCancel);
  clsTooltip::tmrShow_Timer();
  EXPECT_FALSE(part("lblText")->wordWrap());
  EXPECT_TRUE(part("lblText")->alignment() & Qt::AlignHCenter);
}

TEST_F(TooltipTest, ColoursAreTheToolsOwnOrTheDesktopsTipColours) {
  clsTooltip tips;
  tips.AddTool(cmdOK, "x", QColor(Qt::white), QColor(0, 0, 128));
  tips.AddTool(cmdCancel, "x");
  // Samples the pixel at the left edge, halfway down the grabbed tip.
  auto background = [] {
    QWidget* tip = clsTooltip::tipWindow();
    return tip->grab().toImage().pixelColor(1, tip->height() / 2);
  };
  enter(cmdOK);
  clsTooltip::tmrShow_Timer();
  EXPECT_EQ(background(), QColor(0, 0, 128));
  enter(cmdCancel);
  clsTooltip::tmrShow_Timer();
  // A tool without colours of its own uses the base colour of the tooltip palette.
  EXPECT_EQ(background(), QToolTip::palette().color(QPalette::ToolTipBase));
}

TEST_F(TooltipTest, ShowModeAnimatesPlainTipsOnly) {
  clsTooltip tips;
  // Both tools ask to grow from the centre and differ only in the boolean before the title. Only
  // the first one is expected to animate, for 200 ms.
  tips.AddTool(cmdOK, "x", std::nullopt, std::nullopt, false, "", 0, TipShowGrowFromCentre);
  tips.AddTool(cmdCancel, "x", std::nullopt, std::nullopt, true, "", 0, TipShowGrowFromCentre);
  // The animation belongs to the shared tip window, so one object serves every tool.
  auto* animation = clsTooltip::tipWindow()->findChild<QPropertyAnimation*>("showAnimation");
  enter(cmdOK);
  clsTooltip::tmrShow_Timer();
  EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
  EXPECT_EQ(animation->duration(), 200);
  enter(cmdCancel);
  clsTooltip::tmrShow_Timer();
  EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
}

TEST_F(TooltipTest, AControlKeepsItsFirstTipAndRemovedToolsShowNothing) {
  clsTooltip tips;
  EXPECT_TRUE(tips.AddTool(cmdOK, "first"));
  // A second tool on the same control and a null control both return false, and the first tip
  // stays in place.
  EXPECT_FALSE(tips.AddTool(cmdOK, "second"));
  EXPECT_FALSE(tips.AddTool(nullptr, "none"));
  enter(cmdOK);
  clsTooltip::tmrShow_Timer();
  EXPECT_EQ(part("lblText")->text(), "first");
  // Removing the tool whose tip is shown hides that tip; entering it afterwards starts no timer.
  tips.RemoveTool(cmdOK);
  EXPECT_FALSE(clsTooltip::tipWindow()->isVisible());
  enter(cmdOK);
  EXPECT_FALSE(clsTooltip::tmrShow()->isActive());
  EXPECT_TRUE(tips.tools().empty());
}

TEST_F(TooltipTest, DelaysNotGivenStayAndNoneGivenRestoresTheDefaults) {
  clsTooltip tips;
  tips.AddTool(cmdOK, "x");
  enter(cmdOK);
  // The interval before any SetDelayTimes call is taken as the default to compare against at the
  // end.
  const int defaultDelay = clsTooltip::tmrShow()->interval();
  tips.SetDelayTimes(1234);
  // std::nullopt keeps the show delay just set and changes only the hide delay.
  tips.SetDelayTimes(std::nullopt, 4321);
  leave(cmdOK);
  enter(cmdOK);
  EXPECT_EQ(clsTooltip::tmrShow()->interval(), 1234);
  clsTooltip::tmrShow_Timer();
  EXPECT_EQ(clsTooltip::tmrHide()->interval(), 4321);
  clsTooltip::tmrHide_Timer();
  EXPECT_FALSE(clsTooltip::tipWindow()->isVisible());
  // With no arguments, the delays go back to the default read at the start.
  tips.SetDelayTimes();
  enter(cmdOK);
  EXPECT_EQ(clsTooltip::tmrShow()->interval(), defaultDelay);
}

TEST(TooltipLifetime, TheTipWindowLivesFromTheFirstInstanceToTheLast) {
  EXPECT_EQ(clsTooltip::tipWindow(), nullptr);
  {
    clsTooltip a;
    QWidget* first = clsTooltip::tipWindow();
    ASSERT_NE(first, nullptr);
    {
      clsTooltip b;
      // A nested instance shares the window that the outer one created.
      EXPECT_EQ(clsTooltip::tipWindow(), first);
    }
    EXPECT_EQ(clsTooltip::tipWindow(), first);
  }
  // The window goes with the last instance, and a new instance creates another one.
  EXPECT_EQ(clsTooltip::tipWindow(), nullptr);
  clsTooltip again;
  EXPECT_NE(clsTooltip::tipWindow(), nullptr);
}

}  // namespace
}  // namespace corvane
