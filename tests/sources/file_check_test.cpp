// A click on a file of the file panel: its format and length through the
// multimedia interface, an MP3 file's frame header, and the sound editor.
#include <QComboBox>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/launcher.h"
#include "sound_fixture.h"
#include "support/event_loop.h"
#include "tagging/mp3info.h"

using namespace corvane;
using platform::Answer;
namespace fs = std::filesystem;

namespace {

// The exact commands a click on a WAV file sends to the multimedia interface, in order: open the
// quoted path under the alias checkwave, switch to milliseconds, ask length, format tag, channels,
// rate and bits, then close.
std::vector<std::string> waveCheck(const std::string& path) {
  return {"open \"" + path + "\" alias checkwave",
          "set checkwave time format ms",
          "status checkwave length",
          "status checkwave format tag",
          "status checkwave channels",
          "status checkwave samplespersec",
          "status checkwave bitspersample",
          "close checkwave"};
}

}  // namespace

// The totals follow length over rate: 22050*95 samples at 22050 Hz is 95 seconds, shown "01:35",
// and 4410 at 44100 Hz is a tenth of a second, shown "00:00" because only whole seconds show.
TEST_F(SoundTest, WaveFilesShowTheirFormatAndLength) {
  const std::string song = wav("song one.wav", 132301);
  const std::string voice = wav("voice.wav", 22050 * 95, 1, 22050, 8);
  const std::string mono = wav("mono.wav", 4410, 1, 44100, 16);
  struct Row {
    std::string name, path, format, total;
  } rows[] = {
      {"song one.wav", song, "PCM 44Khz 16 Bit Stereo", "00:03"},
      {"voice.wav", voice, "PCM 22Khz 8 Bit Mono", "01:35"},
      {"mono.wav", mono, "PCM 44Khz 16 Bit Mono", "00:00"},
  };
  panel();
  for (const Row& row : rows) {
    // Calling sent() empties the command log, so the comparison below sees only this click's
    // commands.
    sent();
    clickFile(row.name);
    EXPECT_EQ(sent(), waveCheck(row.path)) << row.name;
    EXPECT_EQ(dialog().txtFileName->text().toStdString(), row.name);
    EXPECT_EQ(dialog().lblWavFmt->text().toStdString(), row.format);
    EXPECT_EQ(dialog().lblTotal->text().toStdString(), row.total);
    // enabled() lists the captions of the buttons that are on; a readable WAV file turns on Play,
    // Record and Start.
    EXPECT_EQ(enabled(), "Play Record Start");
  }
  EXPECT_TRUE(prompter->boxes().empty());
}

TEST_F(SoundTest, AFileThatCannotBeOpenedSaysWhyAndCannotBePlayed) {
  const std::string song = wav("song.wav", 4410);
  const std::string bytes = testsupport::readFile(song);
  // Only the first 30 bytes are kept, so the header ends inside its fmt chunk, as the expected
  // message says.
  testsupport::writeFile(folder + "cut.wav", bytes.substr(0, 30));
  testsupport::writeFile(folder + "say \"hi\".wav", bytes);
  panel();
  clickFile("song.wav");
  ASSERT_EQ(enabled(), "Play Record Start");
  sent();
  prompter->answerBox(Answer::OK);
  clickFile("cut.wav");
  // The log shows each command's return code after "->"; a failed open is still followed by a
  // close.
  EXPECT_EQ(sent(), (std::vector<std::string>{"open \"" + folder + "cut.wav\" alias checkwave -> 296",
                                              "close checkwave -> 263"}));
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "File Opening " + folder +
                "cut.wav Error: The specified file cannot be played on the specified MCI device. The file may "
                "be corrupt or not in the correct format.\r\nIt ends inside its fmt chunk.");
  EXPECT_EQ(prompter->boxes()[0].title, "Corvane");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Critical);
  // After a file that cannot be opened, Play goes off while Record and Start stay on.
  EXPECT_EQ(enabled(), "Record Start");

  // A name holding a double quote cannot be named to the interface.
  prompter->answerBox(Answer::OK);
  clickFile("say \"hi\".wav");
  ASSERT_EQ(prompter->boxes().size(), 2u);
  // Only the start is compared: 13 characters of "File Opening ", then the folder, then the 12
  // characters of the quoted name.
  EXPECT_EQ(prompter->boxes()[1].text.substr(0, 13 + folder.size() + 12),
            "File Opening " + folder + "say \"hi\".wav");
  EXPECT_EQ(enabled(), "Record Start");

  // A file that has gone since the list was filled: the list is filled again.
  fs::remove(song);
  sent();
  clickFile("song.wav");
  // No command is sent for a file that has gone; the list is refilled instead, leaving cut.wav and
  // the quoted name.
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(dialog().FileWav->count(), 2);
}

TEST_F(SoundTest, AFileThatCannotBeOpenedIsNamedAsTheListShowsIt) {
  // The name's bytes on disk are not valid UTF-8; the test clicks it by the converted name the
  // list shows and expects the box to use that same name.
  testsupport::writeFile(folder + "\xE9t\xE9.wav", "RIFF");
  panel();
  prompter->answerBox(Answer::OK);
  clickFile("\xC3\xA9t\xC3\xA9.wav");
  ASSERT_EQ(prompter->boxes().size(), 1u);
  const std::string named = "File Opening " + folder + "\xC3\xA9t\xC3\xA9.wav Error: ";
  EXPECT_EQ(prompter->boxes()[0].text.substr(0, named.size()), named);
}

TEST_F(SoundTest, Mp3FilesShowTheirFrameHeader) {
  makeMp3(folder + "tone.mp3");
  // 4000 copies of one byte hold no frame header, so the file must show as "Invalid mp3" with
  // every button off and no box.
  testsupport::writeFile(folder + "noise.mp3", std::string(4000, '\x5a'));
  panel();
  // Row 1 of the source format list shows MP3 files; the handler is called by hand because the
  // signal is not relied on here.
  dialog().cmbSrcFormat->setCurrentIndex(1);
  dialog().cmbSrcFormat_Click();
  EXPECT_EQ(enabled(), "Start") << "recordings are WAV files";

  clickFile("tone.mp3");
  // For an MP3 file only the length is asked of the interface; the format comes from the frame
  // header and the total from mp3().Mp3Duration.
  EXPECT_EQ(sent(), (std::vector<std::string>{"open \"" + folder + "tone.mp3\" alias checkwave",
                                              "set checkwave time format ms", "status checkwave length",
                                              "close checkwave"}));
  EXPECT_EQ(dialog().lblWavFmt->text().toStdString(), "128 kps 44,100 Hz J-Stereo");
  EXPECT_EQ(dialog().lblTotal->text().toStdString(), FormatDuration(mp3().Mp3Duration));
  EXPECT_EQ(enabled(), "Play Start");

  clickFile("noise.mp3");
  EXPECT_EQ(dialog().lblWavFmt->text().toStdString(), "Invalid mp3");
  EXPECT_EQ(enabled(), "") << "nothing in it can be played";
  EXPECT_TRUE(prompter->boxes().empty());

  // A valid file after an invalid one turns Play back on.
  clickFile("tone.mp3");
  EXPECT_EQ(enabled(), "Play Start");
}

// The Mixer button starts the mixer that the settings name; with none set
// (the system mixer is missing, or a custom one was chosen without a path) a
// box says so whole.
TEST_F(SoundTest, TheMixerButtonStartsTheMixerOrSaysThatNoneIsSet) {
  const std::string mixer = appFolder() + "mixer", ran = root() + "mixer.ran";
  testsupport::writeFile(mixer, "#!/bin/sh\ntouch '" + ran + "'\n");
  fs::permissions(mixer, fs::perms::owner_all);
  panel();
  // An empty command and one of blanks alike count as no mixer; each gives one box, so two boxes
  // in all.
  for (const char* none : {"", "  "}) {
    settings().MixerCommand = none;
    prompter->answerBox(Answer::OK);
    dialog().cmdMixer_Click();
    ASSERT_FALSE(prompter->boxes().empty());
    EXPECT_EQ(prompter->boxes().back().title, "Mixer");
    EXPECT_EQ(prompter->boxes().back().text,
              "No mixer is set.\r\n\r\nInstall pavucontrol for the system mixer, or choose a "
              "custom mixer in Options.");
  }
  EXPECT_EQ(prompter->boxes().size(), 2u);
  settings().MixerCommand = mixer;
  dialog().cmdMixer_Click();
  // With a path set, no further box shows and the script's marker file appears, waited for up to a
  // minute.
  EXPECT_TRUE(testsupport::spinUntil([&] { return fs::exists(ran); }, 60000));
  EXPECT_EQ(prompter->boxes().size(), 2u);
}

TEST_F(SoundTest, AnMp3FileInTheOutputFolderWouldBeOverwritten) {
  makeMp3(out + "tone.mp3");
  folder = out;
  panel();
  dialog().cmbSrcFormat->setCurrentIndex(1);
  dialog().cmbSrcFormat_Click();
  prompter->answerBox(Answer::OK);
  clickFile("tone.mp3");
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].title, "Decode Overwrite Warning");
  EXPECT_EQ(prompter->boxes()[0].text,
            "Do not re-encode mp3 files to the same folder\r\nas the output path set on the main face\r\n" + out +
                "\r\nor the old file will be over-written\r\n\r\nSelect an alternative output path or place "
                "the source mp3\r\nfile in a different folder than the output path folder");
  // Only Play stays on, so the file cannot be started into the folder it would overwrite.
  EXPECT_EQ(enabled(), "Play");
}

// A file in the output folder is checked first, as anywhere else: an MP3
// file shows its format and gets the warning, with Start off; one that is no
// MP3 file says so, with Play off too, and is not warned of. The warning
// shows the folder as the main window does.
TEST_F(SoundTest, AnMp3FileInTheOutputFolderIsCheckedBeforeItIsWarnedOf) {
  struct Case {
    const char* name;
    std::string folder, shownFolder;
    bool mp3;
    std::string format, enabled;
  } cases[] = {
      {"an MP3 file", out, out, true, "128 kps 44,100 Hz J-Stereo", "Play"},
      {"random bytes", out, out, false, "Invalid mp3", ""},
      {"a folder that is not UTF-8", out + "\xE9t\xE9/", out + "\xC3\xA9t\xC3\xA9/", true,
       "128 kps 44,100 Hz J-Stereo", "Play"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.folder);
    const std::string file = c.folder + "x.mp3";
    if (c.mp3)
      makeMp3(file);
    else
      testsupport::writeFile(file, std::string(4000, '\x5a'));
    settings().OutputFolder = c.folder;
    folder = c.folder;
    panel();
    dialog().cmbSrcFormat->setCurrentIndex(1);
    dialog().cmbSrcFormat_Click();
    const size_t boxes = prompter->boxes().size();
    // No answer is queued for the random bytes, since that case expects no box.
    if (c.mp3) prompter->answerBox(Answer::OK);
    bool startDuringBox = false;
    // The hook runs while the box is showing, so it sees whether Start is already off at that
    // moment.
    prompter->onBox = [&](const testsupport::PromptRecord&) {
      startDuringBox = dialog().cmdOK[1]->isEnabled();
    };
    clickFile("x.mp3");
    // The hook is cleared before the captured local goes out of scope, so no later box can call
    // it.
    prompter->onBox = nullptr;
    EXPECT_FALSE(startDuringBox) << "Start is off while the warning shows";
    EXPECT_EQ(dialog().lblWavFmt->text().toStdString(), c.format);
    EXPECT_EQ(enabled(), c.enabled);
    ASSERT_EQ(prompter->boxes().size(), boxes + (c.mp3 ? 1 : 0));
    if (c.mp3)
      EXPECT_EQ(prompter->boxes().back().text,
                "Do not re-encode mp3 files to the same folder\r\nas the output path set on the "
                "main face\r\n" + c.shownFolder +
                    "\r\nor the old file will be over-written\r\n\r\nSelect an alternative output "
                    "path or place the source mp3\r\nfile in a different folder than the output "
                    "path folder");
    // Removing the file leaves the folder with only the next case's file.
    fs::remove(file);
  }
}

TEST_F(SoundTest, TheSoundEditorGetsThePathAsOneArgument) {
  wav("a song.wav", 441);
  makeMp3(folder + "b song.mp3");
  // A stand-in editor that writes down its arguments.
  const std::string editor = appFolder() + "clipsmith";
  const std::string args = root() + "editor-args";
  // The script writes each argument on its own line, so a single line holding the whole path with
  // its space shows it came as one argument.
  testsupport::writeFile(editor, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + args + "\"\n");
  fs::permissions(editor, fs::perms::owner_all);
  panel();

  // With EditorPresent false the click shows the not-installed box instead of starting anything.
  app().EditorPresent = false;
  clickFile("a song.wav");
  prompter->answerBox(Answer::OK);
  dialog().cmdEdit_Click();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].title, "Clipsmith not installed");

  app().EditorPresent = true;
  encoder().AcmCodecPresent = false;
  dialog().cmdEdit_Click();  // a WAV file needs no codec
  // The editor runs as its own process, so its output file is polled for up to ten seconds.
  EXPECT_TRUE(waitFor([&] { return testsupport::readFile(args) == folder + "a song.wav\n"; }, 10000));

  dialog().cmbSrcFormat->setCurrentIndex(1);
  dialog().cmbSrcFormat_Click();
  clickFile("b song.mp3");
  prompter->answerBox(Answer::OK);
  // AcmCodecPresent is still false from above, so an MP3 file gets the codec box instead of
  // opening the editor.
  dialog().cmdEdit_Click();
  ASSERT_EQ(prompter->boxes().size(), 2u);
  EXPECT_EQ(prompter->boxes()[1].title, "No ACM for Clipsmith");
  EXPECT_EQ(prompter->boxes()[1].text,
            "ACM mp3 codec must be installed to open mp3 files in Clipsmith for editing.\r\n\r\n"
            "Decode file to Wav in Spindeck or install an ACM codec.");

  // With nothing chosen, nothing starts.
  dialog().FileWav->clearSelection();
  dialog().cmdEdit_Click();
  // The count stays at two: with no file chosen there is neither a box nor an editor.
  EXPECT_EQ(prompter->boxes().size(), 2u);
}
