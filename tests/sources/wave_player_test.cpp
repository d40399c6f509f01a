// Playing a file of the file panel: Play, the position timer and the end,
// Pause, the slider, and a machine without a sound server.
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

#include "sound_fixture.h"
#include "sources/frmRecSet.h"

using namespace corvane;
using platform::Answer;

TEST_F(SoundTest, PlayingToTheEndReturnsThePanelToRest) {
  const std::string song = wav("song.wav", 132301);  // 3000 ms
  panel();
  clickFile("song.wav");
  // Calling sent() empties the record of commands, so the next check sees only what Play sends.
  sent();
  dialog().cmdPlayWave->click();
  EXPECT_EQ(sent(), (std::vector<std::string>{"open \"" + song + "\" alias plawav", "set plawav time format ms",
                                              "status plawav length", "play plawav"}));
  EXPECT_TRUE(dialog().Playing);
  EXPECT_EQ(dialog().PlayLength, 3000);
  EXPECT_EQ(dialog().Slider1->maximum(), 3000);
  // The page step is a tenth of the length and the single step a hundredth: 3000 gives 300 and 30.
  EXPECT_EQ(dialog().Slider1->pageStep(), 300);
  EXPECT_EQ(dialog().Slider1->singleStep(), 30);
  EXPECT_EQ(enabled(), "Pause Stop Start Slider");
  EXPECT_TRUE(dialog().tmrPlay->isActive());

  // The clock moves 1000 ms and the alias reports position 1000; the tick then asks for the
  // position and shows it on the counter and the slider.
  advance(1000, "plawav", 1000);
  dialog().tmrPlay_Timer();
  EXPECT_EQ(sent(), std::vector<std::string>{"status plawav position"});
  EXPECT_EQ(dialog().lblCounter->text(), "00:01");
  EXPECT_EQ(dialog().Slider1->value(), 1000);

  // A tick that finds the position at the length (3000) closes the device and puts the counter and
  // the slider back to zero.
  advance(2100, "plawav", 3000);
  dialog().tmrPlay_Timer();
  EXPECT_EQ(sent(), (std::vector<std::string>{"status plawav position", "close plawav"}));
  EXPECT_FALSE(dialog().Playing);
  EXPECT_FALSE(dialog().tmrPlay->isActive());
  EXPECT_EQ(dialog().lblCounter->text(), "00:00");
  EXPECT_EQ(dialog().Slider1->value(), 0);
  EXPECT_EQ(enabled(), "Play Record Start Slider") << "the slider stays, at 0";
  EXPECT_TRUE(prompter->boxes().empty());
}

TEST_F(SoundTest, AnMp3FileEndsWithoutGivingRecordBack) {
  makeMp3(folder + "tone.mp3");
  wav("empty.wav", 0);
  panel();
  // Choosing the second source format and running its handler lists the MP3 file for clicking.
  dialog().cmbSrcFormat->setCurrentIndex(1);
  dialog().cmbSrcFormat_Click();
  clickFile("tone.mp3");
  dialog().cmdPlayWave->click();
  ASSERT_TRUE(dialog().Playing);
  advance(2000, "plawav", dialog().PlayLength);
  dialog().tmrPlay_Timer();
  EXPECT_FALSE(dialog().Playing);
  // After an MP3 file ends, Record stays disabled, unlike at the end of a WAV file.
  EXPECT_EQ(enabled(), "Play Start Slider");

  // A file without length ends at the first tick.
  dialog().cmbSrcFormat->setCurrentIndex(0);
  dialog().cmbSrcFormat_Click();
  clickFile("empty.wav");
  dialog().cmdPlayWave->click();
  ASSERT_TRUE(dialog().Playing);
  // Emptying the record first means the one tick's commands are checked on their own.
  sent();
  dialog().tmrPlay_Timer();
  EXPECT_EQ(sent(), (std::vector<std::string>{"status plawav position", "close plawav"}));
  EXPECT_FALSE(dialog().Playing);
  EXPECT_EQ(enabled(), "Play Record Start Slider");
}

TEST_F(SoundTest, PauseHoldsThePlaceAndPlayGoesOnFromIt) {
  wav("song.wav", 132301);
  panel();
  clickFile("song.wav");
  dialog().cmdPlayWave->click();
  advance(1000, "plawav", 1000);
  sent();
  dialog().cmdPause->click();
  EXPECT_EQ(sent(), std::vector<std::string>{"pause plawav"});
  EXPECT_TRUE(dialog().Paused);
  EXPECT_FALSE(dialog().tmrPlay->isActive());
  // Twenty seconds pass while paused, yet resuming sends a plain "play" with no position.
  clock->advance(20000);
  dialog().cmdPause->click();
  EXPECT_EQ(sent(), std::vector<std::string>{"play plawav"});
  EXPECT_FALSE(dialog().Paused);
  EXPECT_TRUE(dialog().tmrPlay->isActive());
  advance(500, "plawav", 1500);

  // Stop after a pause: the next playing's first Pause pauses.
  dialog().cmdPause->click();
  // Stop after a pause clears Paused, so the next playing's first Pause sends "pause" and not
  // "play".
  dialog().cmdStop->click();
  EXPECT_EQ(sent(), (std::vector<std::string>{"pause plawav", "stop plawav", "close plawav"}));
  EXPECT_FALSE(dialog().Paused);
  EXPECT_EQ(enabled(), "Play Record Start");
  dialog().cmdPlayWave->click();
  sent();
  dialog().cmdPause->click();
  EXPECT_EQ(sent(), std::vector<std::string>{"pause plawav"});
}

TEST_F(SoundTest, TheSliderSeeksAndPlaysOnFromWhereItIsLeft) {
  wav("song.wav", 132301);
  panel();
  clickFile("song.wav");
  dialog().cmdPlayWave->click();
  advance(1000, "plawav", 1000);
  dialog().tmrPlay_Timer();
  dialog().cmdPause->click();
  ASSERT_TRUE(dialog().Paused);
  sent();

  // A key moves it by a hundredth; its release plays from there, and the
  // playing is no longer paused.
  QSlider* slider = dialog().Slider1;
  // The key moves the slider by its single step, 30, from 1000 to 1030, and the counter follows
  // while the key is down.
  QTest::keyPress(slider, Qt::Key_Right);
  EXPECT_EQ(dialog().lblCounter->text(), "00:01");
  QTest::keyRelease(slider, Qt::Key_Right);
  EXPECT_EQ(sent(), (std::vector<std::string>{"pause plawav", "play plawav from 1030"}));
  EXPECT_EQ(dialog().PlayPosition, 1030);
  EXPECT_FALSE(dialog().Paused);
  EXPECT_TRUE(dialog().tmrPlay->isActive());
  dialog().cmdPause->click();
  EXPECT_EQ(sent(), std::vector<std::string>{"pause plawav"}) << "the next Pause pauses";
  dialog().cmdPause->click();
  sent();

  // The mouse: the counter follows the drag, the playing starts where it ends.
  slider->setFocus();
  // Pressing at the right end stops the timer, so ticks cannot move the slider during the drag.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, slider->height() / 2));
  EXPECT_FALSE(dialog().tmrPlay->isActive());
  // The value reached during the press is where the playing starts again: 2400 ms shows as 00:02.
  slider->setValue(2400);
  EXPECT_EQ(dialog().lblCounter->text(), "00:02");
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, slider->height() / 2));
  EXPECT_EQ(sent(), (std::vector<std::string>{"pause plawav", "play plawav from 2400"}));
  // From 2400 the remaining 600 ms reach the end at 3000.
  advance(600, "plawav", 3000);
}

TEST_F(SoundTest, WithoutASoundServerPlayAndRecordSayWhyAndThePanelStaysUsable) {
  // Both sound ends are sent to a server socket path that does not exist, so opening fails with a
  // refused connection.
  setenv("CORVANE_AUDIO_OUT", "pulse", 1);
  setenv("CORVANE_AUDIO_IN", "pulse", 1);
  setenv("PULSE_SERVER", "unix:/nonexistent", 1);
  wav("song.wav", 44100);
  panel();
  clickFile("song.wav");
  // The OK answer is queued before the click, so the error box is answered when it appears.
  prompter->answerBox(Answer::OK);
  dialog().cmdPlayWave->click();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "Play Error: The sound output cannot be opened.\r\nThe sound server says: Connection refused");
  EXPECT_FALSE(dialog().Playing);
  EXPECT_EQ(enabled(), "Play Record Start");

  // The record settings window is answered by picking a file (named by the save answer below) and
  // beginning.
  prompter->answerModal([&](QWidget&) {
    frmRecSet().cdmGetFile->click();
    frmRecSet().cmdBegin->click();
  });
  prompter->answerSave(folder + "take.wav");
  prompter->answerBox(Answer::OK);
  dialog().cmdRecord->click();
  ASSERT_EQ(prompter->boxes().size(), 2u);
  EXPECT_EQ(prompter->boxes()[1].text,
            "Record Error: The sound input cannot be opened.\r\nThe sound server says: Connection refused");
  EXPECT_FALSE(dialog().Recording);
  EXPECT_EQ(enabled(), "Play Record Start");

  // With an output, the same panel plays.
  setenv("CORVANE_AUDIO_OUT", "null", 1);
  // Only the output is switched to null, so Play works while the input would still fail.
  dialog().cmdPlayWave->click();
  EXPECT_TRUE(dialog().Playing);
}
