// The multimedia commands the recorder sends, in order: reading the disc, and
// recording one track, a later track and a range, from where the disc says
// each track starts.
#include <gtest/gtest.h>

#include "recorder_fixture.h"

namespace recordertest {
namespace {

using Commands = std::vector<std::string>;

TEST_F(RecorderTest, RefreshReadsTheTracksLengthsAndStarts) {
  disc({4000, 3000, 5000, 6000, 2000, 7000, 8000, 1000, 1000, 1000, 1000, 61000});
  class linecatch::frm1& window = load();
  Commands expected = {"open  E: type cdaudio alias cd", "status cd number of tracks",
                       "set cd time format hms"};
  for (int n = 1; n <= 12; ++n) expected.push_back("status cd length track " + std::to_string(n));
  expected.push_back("set cd time format milliseconds");
  for (int n = 1; n <= 12; ++n) {
    expected.push_back("status cd length track " + std::to_string(n));
    expected.push_back("status cd position track " + std::to_string(n));
  }
  expected.push_back("close cd");
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(window.lblNumTracks->text(), "12");
  EXPECT_EQ(window.lstTracks->item(0)->text(), "Track  1 - 00:00:04");
  EXPECT_EQ(window.lstTracks->item(11)->text(), "Track 12 - 00:01:01");
  EXPECT_EQ(window.lstTracks->item(11)->data(Qt::UserRole).toInt(), 12);
  EXPECT_EQ(window.TrackStarts[11], 39000);

  // Every refresh puts the base name back.
  window.txtFile->setText("Concert");
  window.cmdRefresh_Click();
  EXPECT_EQ(window.txtFile->text(), "Track");

  // A drive without a readable disc leaves the list empty, and says nothing.
  cd.openError = platform::kMciDeviceNotReady;
  window.cmdRefresh_Click();
  EXPECT_EQ(window.lstTracks->count(), 0);
  EXPECT_EQ(window.lblNumTracks->text(), "");
}

// The commands of one file: the sound input and the disc opened and started,
// one tick while the file goes on (the disc plays, the input records), and
// the tick that ends and saves it.
Commands recording(const std::string& play, const std::string& file) {
  return {
      "open new type waveaudio alias capture",
      "set capture bitspersample 16 bytespersec 176400 samplespersec 44100 channels 2 alignment 4",
      "open  E: type cdaudio alias cd",
      "set cd time format milliseconds",
      "record capture overwrite",
      play,
      "status cd position",
      "status cd current track",
      "status cd mode",
      "status capture mode",
      "status cd position",
      "status cd current track",
      "status capture mode",
      "stop capture",
      "stop cd",
      "save capture \"" + file + "\" new",
      "close capture",
      "close cd"};
}

TEST_F(RecorderTest, EachFilePlaysFromWhereTheDiscSaysItsFirstTrackStarts) {
  struct Row {
    const char* what;
    int32_t firstStart;  // where track 1 begins
    bool oneFile;
    std::initializer_list<int> tracks;
    const char* play;
    const char* file;
    int32_t end;  // where the file ends
  } rows[] = {
      // Track 1 at sector 150 (00:02:00), where the device counts positions from.
      {"track 1", 0, false, {1}, "play cd", "Track01.wav", 4000},
      {"track 2", 0, false, {2}, "play cd from 4000", "Track02.wav", 7000},
      {"tracks 3 to 7", 0, true, {3, 4, 5, 6, 7}, "play cd from 7000", "Track03-07.wav", 35000},
      // A disc whose first track begins 2 s later: every file moves with it.
      {"track 1, 2 s in", 2000, false, {1}, "play cd from 2000", "Track01.wav", 6000},
      {"track 2, 2 s in", 2000, false, {2}, "play cd from 6000", "Track02.wav", 9000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    disc({4000, 3000, 5000, 6000, 2000, 7000, 8000}, row.firstStart);
    class linecatch::frm1& window = load();
    window.chkAllTracks->setChecked(row.oneFile);
    select(row.tracks);
    sent();
    window.cmdStart_Click();
    tick(row.end - 1);
    EXPECT_EQ(window.lblStatus->text().toStdString().substr(0, 6), "Track ");
    tick(row.end);
    EXPECT_EQ(sent(), recording(row.play, waveFolder() + row.file));
    EXPECT_EQ(window.lblStatus->text(), "Finished");
    EXPECT_FALSE(window.running());
    delete &window;
    std::filesystem::remove(waveFolder() + row.file);
  }
}

TEST_F(RecorderTest, TheFormatListSetsTheCaptureFormat) {
  const char* commands[] = {
      "set capture bitspersample 16 bytespersec 176400 samplespersec 44100 channels 2 alignment 4",
      "set capture bitspersample 16 bytespersec 88200 samplespersec 22050 channels 2 alignment 4",
      "set capture bitspersample 16 bytespersec 88200 samplespersec 44100 channels 1 alignment 2",
      "set capture bitspersample 16 bytespersec 44100 samplespersec 22050 channels 1 alignment 2",
  };
  class linecatch::frm1& window = load();
  ASSERT_EQ(window.cmbRate->count(), 4);
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(window.cmbRate->itemText(row).toStdString());
    window.cmbRate->setCurrentIndex(row);
    select({1});
    sent();
    window.cmdStart_Click();
    EXPECT_EQ(sent().at(1), commands[row]);
    tick(4000);
    std::filesystem::remove(waveFolder() + "Track01.wav");
  }
  EXPECT_EQ(window.cmbRate->itemText(0), "44,100hz Stereo");
  EXPECT_EQ(window.cmbRate->itemText(3), "22,050hz Mono");
}

TEST_F(RecorderTest, TheProgressShowsTheTrackAndHowFarTheFileHasCome) {
  disc({4000, 3000, 0});
  class linecatch::frm1& window = load();
  select({2, 3});
  window.cmdStart_Click();
  EXPECT_EQ(window.lblStatus->text(), "Track 02");
  tick(5499);
  EXPECT_EQ(window.lblStatus->text(), "Track 2  -  49%");
  tick(7000);
  EXPECT_EQ(window.lblStatus->text(), "Track 03");
  // A track of no length is whole at once, and ends at the first tick.
  tick(7000);
  EXPECT_EQ(input.statusAtStop, (std::vector<std::string>{"Track 3  -  100%", "Track 3  -  100%"}));
  EXPECT_EQ(window.lblStatus->text(), "Finished");
  EXPECT_FALSE(window.running());
  EXPECT_EQ(testsupport::filesIn(waveFolder()),
            (std::vector<std::string>{"Track02.wav", "Track03.wav"}));
}

}  // namespace
}  // namespace recordertest
