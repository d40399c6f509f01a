// The CD panel's track list: what a scan of a disc image shows, with the
// titles of cdplayer.ini or of the online lookup; the device table corrected
// when the drive's device number is stale; ticking against the free space;
// the rescan after a device change.
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/settings.h"
#include "engine/rest.h"
#include "platform/drives.h"
#include "platform/mci.h"
#include "platform/profile.h"
#include "source_fixture.h"
#include "support/fake_windows.h"

using namespace corvane;
using platform::Answer;

namespace {

std::vector<std::string> trackNames(int count) {
  std::vector<std::string> names;
  for (int n = 1; n <= count; ++n) names.push_back((n < 10 ? "Track 0" : "Track ") + std::to_string(n));
  return names;
}

}  // namespace

TEST_F(SourceTest, ScanListsTracksWithTheirTitlesTimesAndSizes) {
  struct Case {
    const char* what;
    std::vector<int32_t> sectors;
    testsupport::DataTrack data;
    int titledKeys;  // keys 0 .. titledKeys-1 in cdplayer.ini; -1: no entry
    std::vector<std::string> titles;
    std::vector<int> ticked;
  };
  std::vector<std::string> twelve;
  for (int n = 1; n <= 12; ++n) twelve.push_back("Song " + std::to_string(n));
  std::vector<std::string> ten(twelve.begin(), twelve.begin() + 10);
  ten.insert(ten.end(), {"", ""});
  const std::vector<int> all12{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<Case> cases{
      {"12 titles", std::vector<int32_t>(12, 90), testsupport::DataTrack::None, 12, twelve, all12},
      {"keys 0-9 only", std::vector<int32_t>(12, 90), testsupport::DataTrack::None, 10, ten, all12},
      {"unknown disc", std::vector<int32_t>(12, 90), testsupport::DataTrack::None, -1,
       trackNames(12), all12},
      {"data track 1", {300, 150, 225}, testsupport::DataTrack::First, -1,
       {"Track 01 is Not Audio", "Track 02", "Track 03"}, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    discs({c.sectors}, c.data);
    if (c.titledKeys >= 0) {
      std::vector<std::optional<std::string>> keys;
      for (int k = 0; k < c.titledKeys; ++k) keys.push_back("Song " + std::to_string(k + 1));
      cdPlayerEntry("E:", "The Band", "The Album", keys);
    }
    openCdPanel();
    EXPECT_TRUE(dialog().isVisible());
    EXPECT_EQ(column(1), c.titles);
    EXPECT_EQ(ticked(), c.ticked);
    std::vector<std::string> numbers;
    for (size_t n = 1; n <= c.sectors.size(); ++n)
      numbers.push_back((n < 10 ? "0" : "") + std::to_string(n));
    EXPECT_EQ(column(0), numbers);
    EXPECT_EQ(dialog().lblInfo[0]->text().toStdString(), c.titledKeys >= 0 ? "The Band" : "Artist");
    EXPECT_EQ(dialog().lblInfo[1]->text().toStdString(), c.titledKeys >= 0 ? "The Album" : "Album");
  }
}

TEST_F(SourceTest, TimeAndSizeComeFromTheTrackLengths) {
  // 13,500 sectors are 180,000 ms; 4,500 are one minute.
  discs({{13500, 4500}}, testsupport::DataTrack::None);
  openCdPanel();
  EXPECT_EQ(column(2), (std::vector<std::string>{"03.00", "01.00"}));
  EXPECT_EQ(column(3), (std::vector<std::string>{"30.3  MB", "10.1  MB"}));
}

TEST_F(SourceTest, DataRowHasNoTimeOrSizeAndAClickUnticksItAndDisablesPlay) {
  discs({{300, 150, 225}}, testsupport::DataTrack::First);
  openCdPanel();
  EXPECT_EQ(column(2), (std::vector<std::string>{"", "00.03", "00.05"}));
  EXPECT_EQ(column(3), (std::vector<std::string>{"", "00.3  MB", "00.5  MB"}));
  EXPECT_NE(row(1)->foreground(1).color(), row(2)->foreground(1).color());
  clickRow(2);
  EXPECT_TRUE(dialog().cmdCDPlay[0]->isEnabled());
  EXPECT_EQ(dialog().lblTrckInd->text(), "02");
  clickCheckBox(1);  // the user ticks the data row, then the click unticks it
  EXPECT_EQ(ticked(), (std::vector<int>{2, 3}));
  EXPECT_FALSE(dialog().cmdCDPlay[0]->isEnabled());
  EXPECT_EQ(dialog().lblTrckInd->text(), "01");
}

TEST_F(SourceTest, UnknownDiscKeepsThePreviousDiscsArtistAndAlbum) {
  discs({{90, 90}, {90, 90, 90}});
  cdPlayerEntry("E:", "The Band", "The Album", {"One", "Two"});
  openCdPanel();
  EXPECT_EQ(column(1), (std::vector<std::string>{"One", "Two"}));
  dialog().cmbCDlist->setCurrentIndex(1);
  dialog().cmbCDlist_Click();
  EXPECT_EQ(column(1), trackNames(3));
  EXPECT_EQ(dialog().lblInfo[0]->text(), "The Band");
  EXPECT_EQ(dialog().lblInfo[1]->text(), "The Album");
  EXPECT_FALSE(disc().CDFound);
}

// A drive that lists no disc (its tray open, or a disc that cannot be read)
// shows no artist or album of the disc listed before.
TEST_F(SourceTest, ADriveThatListsNothingShowsNoArtistOrAlbum) {
  for (bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "tray open" : "cannot be read");
    TearDown();
    SetUp();
    discs({{90, 90}, {90, 90, 90}});
    cdPlayerEntry("E:", "The Band", "The Album", {"One", "Two"});
    openCdPanel();
    ASSERT_EQ(dialog().lblInfo[0]->text(), "The Band");
    if (readable) {
      platform::EjectDevice(images[1].cuePath);
    } else {
      std::filesystem::remove(images[1].binPath);
      prompter->answerBox(platform::Answer::OK);
    }
    dialog().selectCdDrive(1);
    EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(dialog().lblInfo[0]->text(), "Artist");
    EXPECT_EQ(dialog().lblInfo[1]->text(), "Album");
    platform::LoadDevice(images[1].cuePath);
  }
}

// The panel shows cdplayer.ini as it is when it opens or scans: titles that
// another program (the CD database editor) wrote since are there.
TEST_F(SourceTest, TitlesWrittenSinceTheLastOpenAreShown) {
  discs({{90, 90}});
  openCdPanel();
  EXPECT_EQ(column(1), trackNames(2));
  dialog().cmdCancel[0]->click();
  ASSERT_FALSE(dialog().isVisible());
  cdPlayerEntry("E:", "The Band", "The Album", {"One", "Two"});
  openCdPanel();
  EXPECT_EQ(column(1), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(dialog().lblInfo[0]->text(), "The Band");
  cdPlayerText.clear();
  cdPlayerEntry("E:", "The Band", "The Album", {"Uno", "Dos y tres"});
  dialog().cmdRefresh->click();
  EXPECT_EQ(column(1), (std::vector<std::string>{"Uno", "Dos y tres"}));
}

TEST_F(SourceTest, TitlesComeFromTheLookupWhenTheDiscHasNoEntry) {
  discs({std::vector<int32_t>(10, 75)}, testsupport::DataTrack::None, {"auto_freedb=1"});
  testsupport::FakeOnlineLookup online;
  online.result.Artist = "Looked Up";
  online.result.Album = "Found Album";
  online.result.Tracks = {""};
  for (int n = 1; n <= 8; ++n) online.result.Tracks.push_back("Net " + std::to_string(n));
  openCdPanel();
  EXPECT_EQ(online.lookups, (std::vector<std::string>{"E:"}));
  std::vector<std::string> expected;
  for (int n = 1; n <= 8; ++n) expected.push_back("Net " + std::to_string(n));
  expected.insert(expected.end(), {"Track 09", "Track 10"});
  EXPECT_EQ(column(1), expected);
  EXPECT_EQ(dialog().lblInfo[0]->text(), "Looked Up");
  EXPECT_EQ(dialog().lblInfo[1]->text(), "Found Album");
}

TEST_F(SourceTest, StaleDeviceNumberIsCorrectedWithoutABox) {
  discs({{90, 90, 90}});
  WriteIniValue("devices", "device_id_1", "7", appFolder() + "corvane.ini");
  openCdPanel();
  EXPECT_EQ(column(1), trackNames(3));
  EXPECT_EQ(ReadIniValue("devices", "device_id_1", appFolder() + "corvane.ini"), "1");
  EXPECT_TRUE(prompter->boxes().empty());
}

TEST_F(SourceTest, DriveThatCannotBeOpenedGivesOneBoxAndAnEmptyList) {
  discs({{90, 90, 90}});
  // The table names a drive letter no device stands for.
  WriteIniValue("devices", "logical_1", "G", appFolder() + "corvane.ini");
  WriteIniValue("devices", "device_id_1", "9", appFolder() + "corvane.ini");
  prompter->answerBox(Answer::OK);
  // A scan asked for while this one lets messages through is the same scan.
  QTimer::singleShot(0, [this] { dialog().scanCD(); });
  openCdPanel();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, "Cannot Open CD\r\nErrorCode=1");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Critical);
  EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0);
}

TEST_F(SourceTest, TickingWarnsWhenTheWaveFilesWouldNotFit) {
  // 150 sectors make 0.0333 minutes, 0.336 MB; 300 sectors 0.673 MB.
  discs({{150, 150, 300}});
  openCdPanel();
  struct Case {
    int ripToEncoderRow;
    std::vector<int> ticks;  // in the order the user ticks them
    std::vector<int> left;
    size_t boxes;
  };
  for (const Case& c : {Case{0, {1, 2}, {1}, 1}, Case{0, {1}, {1}, 0},
                        Case{1, {1, 2}, {1, 2}, 0}, Case{1, {1, 2, 3}, {1, 2}, 1}}) {
    disc().FreeBytes = 600000;
    dialog().selectRipToEncRow(c.ripToEncoderRow);
    dialog().cmdChoose_Click(1);
    const size_t before = prompter->boxes().size();
    for (size_t i = 0; i < c.boxes; ++i) prompter->answerBox(Answer::OK);
    for (int t : c.ticks) clickCheckBox(t);
    EXPECT_EQ(ticked(), c.left) << c.ripToEncoderRow;
    ASSERT_EQ(prompter->boxes().size() - before, c.boxes);
    if (c.boxes) {
      EXPECT_EQ(prompter->boxes().back().text, "Insufficient Disk Space!!\r\nDe-Selected Track");
    }
  }
}

TEST_F(SourceTest, TickingWeighsTheFreeBytesAgainstTheBytesOfTheWaveFile) {
  // 150 sectors rip to a WAV file of 44 + 150 x 2,352 = 352,844 bytes.
  discs({{150}});
  openCdPanel();
  struct Case {
    int ripToEncoderRow;
    uint64_t freeBytes;
    bool kept;
  };
  for (const Case& c : {Case{0, 352'843, false}, Case{0, 352'844, true}, Case{1, 352'843, false},
                        Case{1, 352'844, true}}) {
    SCOPED_TRACE(std::to_string(c.ripToEncoderRow) + " " + std::to_string(c.freeBytes));
    disc().FreeBytes = c.freeBytes;
    dialog().selectRipToEncRow(c.ripToEncoderRow);
    dialog().cmdChoose_Click(1);
    const size_t before = prompter->boxes().size();
    if (!c.kept) prompter->answerBox(Answer::OK);
    clickCheckBox(1);
    EXPECT_EQ(ticked(), c.kept ? std::vector<int>{1} : std::vector<int>{});
    EXPECT_EQ(prompter->boxes().size() - before, c.kept ? 0u : 1u);
  }
}

TEST_F(SourceTest, SelectRemoveAndTheScanTickWithoutTheFreeSpaceCheck) {
  discs({{150, 150, 300}});
  openCdPanel();
  disc().FreeBytes = 1;
  dialog().cmdRefresh_Click();
  EXPECT_EQ(ticked(), (std::vector<int>{1, 2, 3}));
  dialog().cmdChoose_Click(1);
  EXPECT_TRUE(ticked().empty());
  dialog().cmdChoose_Click(0);
  EXPECT_EQ(ticked(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(prompter->boxes().empty());
}

TEST_F(SourceTest, RescanAfterADeviceChangeWaitsWhileARunIsActive) {
  discs({{90, 90}});
  openCdPanel();
  dialog().cmdCancel_Click(0);
  // A run goes on: the dialog is hidden and RunBusy is set.
  run().RunBusy = true;
  dialog().ListView1->clear();
  source.rescanSoon();
  EXPECT_TRUE(dialog().tmrCDScan->isActive());
  dialog().tmrCDScan_Timer();
  EXPECT_FALSE(dialog().tmrCDScan->isActive());
  EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0);
  // The run has ended; the next showing does the rescan.
  run().RunBusy = false;
  source.showModeless();
  EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 2);

  // A rip or an encode under way holds it back even with the dialog open.
  for (bool ripping : {true, false}) {
    window().RipRunning = ripping;
    run().EncodeRunning = !ripping;
    dialog().ListView1->clear();
    dialog().tmrCDScan_Timer();
    EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0) << ripping;
  }
  window().RipRunning = false;
  run().EncodeRunning = false;

  // While the dialog is open and nothing runs, the timer rescans at once.
  dialog().tmrCDScan_Timer();
  EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 2);
}

// A run owns the drive it reads: a scan asked for meanwhile (Refresh, a
// drive chosen) opens no device and leaves the list alone; the dialog's next
// showing scans.
TEST_F(SourceTest, AScanDuringARunOpensNoDevice) {
  discs({{90, 90}});
  openCdPanel();
  dialog().ListView1->clear();
  std::vector<std::string> sent;
  {
    const Rest::Hold running(Rest::Work::Run);
    platform::setMciObserver([&](const std::string& command, uint32_t) { sent.push_back(command); });
    dialog().cmdRefresh_Click();
    dialog().selectCdDrive(0);
    platform::setMciObserver(nullptr);
  }
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0);
  source.showModeless();
  EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 2);
}
