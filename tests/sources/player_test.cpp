// Playing a track, the tray and extra instances from the CD panel.
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/cdextract.h"
#include "platform/textfile.h"
#include "source_fixture.h"
#include "support/event_loop.h"

using namespace corvane;
using platform::Answer;

namespace {

// What the CD panel's controls allow, in one text.
std::string enabled(class frmSource& d) {
  // Builds a space-separated list of the names of the enabled controls, in a fixed order, so one
  // string comparison checks all seven at once; the expected strings must follow this order.
  std::string text;
  auto add = [&](const char* name, QWidget* control) {
    // A space goes only between names, so a panel with nothing enabled gives an empty string.
    if (control->isEnabled()) text += std::string(text.empty() ? "" : " ") + name;
  };
  add("Play", d.cmdCDPlay[0]);
  add("Stop", d.cmdCDPlay[1]);
  add("Start", d.cmdOK[0]);
  add("Close", d.cmdCancel[0]);
  add("Eject", d.cmdCDEject);
  add("Refresh", d.cmdRefresh);
  add("List", d.ListView1);
  return text;
}

}  // namespace

// One drive holding a disc of two tracks; Play stays off until a row is chosen, because there is
// nothing to play yet.
TEST_F(SourceTest, PlayDisablesWhatWouldStartAScanOrARunUntilStop) {
  discs({{750, 750}});
  openCdPanel();
  EXPECT_EQ(enabled(dialog()), "Start Close Eject Refresh List");
  clickRow(2);
  EXPECT_EQ(enabled(dialog()), "Play Start Close Eject Refresh List");
  dialog().cmdCDPlay[0]->click();
  EXPECT_TRUE(disc().CDPlaying);
  // While a track plays, only Stop stays on: Start, Eject, Refresh and the list would begin a scan
  // or a run under the playback.
  EXPECT_EQ(enabled(dialog()), "Stop");
  dialog().cmdCDPlay[1]->click();
  EXPECT_FALSE(disc().CDPlaying);
  EXPECT_EQ(enabled(dialog()), "Play Start Close Eject Refresh List");
  // No box was shown, so both Play and Stop went through without an error.
  EXPECT_TRUE(prompter->boxes().empty());
}

TEST_F(SourceTest, PlayThatFailsSaysWhyAndLeavesThePanelAtRest) {
  discs({{750, 750}});
  openCdPanel();
  clickRow(1);
  // Names a sound output that cannot be opened, so Play fails before the disc is read.
  setenv("CORVANE_AUDIO_OUT", "nowhere", 1);
  // The answer is queued before the click, because the box is shown during the click itself.
  prompter->answerBox(Answer::OK);
  dialog().cmdCDPlay[0]->click();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].title, "CD Play Error");
  EXPECT_EQ(prompter->boxes()[0].text, "The sound output cannot be opened.");
  EXPECT_FALSE(disc().CDPlaying);
  // After the failure the controls are as they were once a row was chosen, with nothing left
  // half-started.
  EXPECT_EQ(enabled(dialog()), "Play Start Close Eject Refresh List");

  // The disc has gone from the drive since it was listed.
  setenv("CORVANE_AUDIO_OUT", "null", 1);
  // Removing the image files behind the first drive, E:, makes it read as a drive without a disc,
  // while the list still shows its tracks.
  std::filesystem::remove(images[0].binPath);
  std::filesystem::remove(images[0].cuePath);
  prompter->answerBox(Answer::OK);
  dialog().cmdCDPlay[0]->click();
  ASSERT_EQ(prompter->boxes().size(), 2u);
  EXPECT_EQ(prompter->boxes()[1].text, "There is no readable disc in drive E:.");
  EXPECT_FALSE(disc().CDPlaying);
}

// Play is offered only where there is a track to play: a row of an audio
// track chosen, nothing playing. A list built anew for another drive (and one
// left empty by a drive without a disc) or a data track chosen has none;
// before, Play stayed on and said "Track 00 is not an audio track".
TEST_F(SourceTest, PlayIsOfferedOnlyForAnAudioTrackChosen) {
  // Three drives; with the data track first, row 1 is a data track and row 2 is audio on the first
  // two drives.
  discs({{750, 750}, {300, 600}, {75, 75}}, testsupport::DataTrack::First);
  std::filesystem::remove(images[2].cuePath);  // G: holds no disc
  openCdPanel();
  clickRow(2);
  EXPECT_EQ(enabled(dialog()), "Play Start Close Eject Refresh List");
  // Each step acts and then expects Play on or off. The steps run in order, and each one starts
  // from the state the one before left.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool play;
  } steps[] = {
      {"a data track chosen by the keyboard",
       [&] { QTest::keyClick(dialog().ListView1, Qt::Key_Up); }, false},
      {"the audio track chosen again by the keyboard",
       [&] { QTest::keyClick(dialog().ListView1, Qt::Key_Down); }, true},
      {"the drive without a disc", [&] { dialog().selectCdDrive(2); }, false},
      {"a drive with a disc, no row chosen", [&] { dialog().selectCdDrive(1); }, false},
      {"its audio track clicked", [&] { clickRow(2); }, true},
      {"its data track clicked", [&] { clickRow(1); }, false},
      {"Refresh", [&] { clickRow(2); dialog().cmdRefresh->click(); }, false},
  };
  for (const Step& s : steps) {
    // Puts the step's text into any failure message, so a failing step can be told from the
    // others.
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(dialog().cmdCDPlay[0]->isEnabled(), s.play);
  }
  EXPECT_TRUE(prompter->boxes().empty());
}

TEST_F(SourceTest, CloseAndEscWhilePlayingStopThePlayback) {
  discs({{750, 750}});
  for (bool escape : {false, true}) {
    // The panel is opened again on each pass, because both Close and Esc hide it.
    openCdPanel();
    clickRow(1);
    dialog().cmdCDPlay[0]->click();
    ASSERT_TRUE(disc().CDPlaying);
    if (escape)
      QTest::keyClick(&dialog(), Qt::Key_Escape);
    else
      dialog().cmdCancel_Click(0);  // the Close button is disabled while playing; Close runs it
    EXPECT_FALSE(disc().CDPlaying) << escape;
    EXPECT_FALSE(run().RunBusy);
    EXPECT_FALSE(dialog().isVisible());
    // Close is enabled again once the panel has hidden, so the next opening starts at rest.
    EXPECT_TRUE(dialog().cmdCancel[0]->isEnabled());
  }
}

TEST_F(SourceTest, EjectOpensTheTrayThenClosesItAndRescans) {
  discs({{90, 90, 90}});
  openCdPanel();
  clickRow(1);
  dialog().cmdCDEject->click();
  EXPECT_TRUE(disc().OpenTrays.contains("E:"));
  // With the tray open the drive reads as empty, so the list is cleared and Play, Refresh and
  // Refresh's rescan have nothing to work on.
  EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(enabled(dialog()), "Start Close Eject List");
  EXPECT_TRUE(platform::ReadDriveToc("E:") == std::nullopt);  // the drive reads as empty

  // A scan of the open, empty drive closes the tray again.
  dialog().cmbCDlist_Click();
  EXPECT_FALSE(disc().OpenTrays.contains("E:"));
  EXPECT_TRUE(platform::ReadDriveToc("E:").has_value());
  EXPECT_TRUE(prompter->boxes().empty());

  dialog().cmdCDEject->click();
  ASSERT_TRUE(disc().OpenTrays.contains("E:"));
  // A second Eject closes the tray and rescans, which brings back all three tracks, each one
  // ticked.
  dialog().cmdCDEject->click();
  EXPECT_FALSE(disc().OpenTrays.contains("E:"));
  EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 3);
  EXPECT_EQ(ticked(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(enabled(dialog()), "Start Close Eject Refresh List");
}

TEST_F(SourceTest, NewInstanceStartsTheProgramForEveryOtherDrive) {
  discs({{90}, {90}, {90}});
  const std::string log = root() + "started.txt";
  const std::string stub = appFolder() + "corvane";
  // The stub stands in for the program and logs, for each start, its argument count, a colon and
  // its arguments; so "1:-newinst-0" is one argument.
  testsupport::writeFile(stub, "#!/bin/sh\necho \"$#:$*\" >> '" + log + "'\n");
  std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
  openCdPanel();
  // With drive 1 chosen, new instances start for drives 0 and 2 only.
  dialog().selectCdDrive(1);
  dialog().cmdNewInst->click();
  // The starts run on their own, so the test waits until the log holds two lines and gives up if
  // it never does.
  ASSERT_TRUE(testsupport::spinUntil([&] { return platform::readTextLines(log).size() == 2; }));
  std::vector<std::string> lines = platform::readTextLines(log);
  // The two starts can finish in either order, so the lines are sorted before they are compared.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"1:-newinst-0", "1:-newinst-2"}));
  EXPECT_TRUE(prompter->boxes().empty());
}

TEST_F(SourceTest, NewInstanceWithOneDriveOnlyTellsWhy) {
  discs({{90}});
  const std::string log = root() + "started.txt";
  const std::string stub = appFolder() + "corvane";
  testsupport::writeFile(stub, "#!/bin/sh\necho \"$@\" >> '" + log + "'\n");
  std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
  openCdPanel();
  prompter->answerBox(Answer::OK);
  dialog().cmdNewInst->click();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].title, "Multiple session note");
  EXPECT_EQ(prompter->boxes()[0].text,
            "Only one drive found, you can only open another instance of the program running for "
            "more than one CD drive and for each drive found.");
  // Waits long enough that a start which did happen would have written the log; no log then means
  // nothing was started.
  testsupport::spinFor(300);
  EXPECT_FALSE(std::filesystem::exists(log));
}
