// The main settings file as the main window reads it at start and writes it
// back at close.
#include <filesystem>
#include <gtest/gtest.h>

#include "engine/settings_values.h"
#include "engine_fixture.h"
#include "platform/launcher.h"
#include "platform/path_text.h"
#include "support/wav_writer.h"

using corvane::app;
using corvane::encoder;
using corvane::settings;
using testsupport::readFile;

// Settings tests on the engine fixture. docs() is root() plus "docs/", the folder that a missing
// settings file falls back to for output.
class SettingsTest : public EngineTest {
 protected:
  std::string docs() { return root() + "docs/"; }
};

// The cases fix how numericValue reads a leading number. Leading blanks and a plus sign are
// skipped, and reading stops where the number ends, so "0x10" gives 0 and "1e3" gives 1. A
// fraction is rounded with halves going to the even neighbour: 2.5 gives 2, 3.5 gives 4, and ".6"
// gives 1. No number at all gives 0.
TEST(SettingsValues, NumericValueReadsTheNumberAtTheStart) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0},   {"x1", 0},   {"1", 1},     {" 12abc", 12}, {"-2", -2},  {"2.5", 2},
      {"3.5", 4}, {"0x10", 0}, {"1e3", 1},  {"+7", 7},      {".6", 1},   {"-", 0},
  };
  // Streaming the text into each check names the failing input in the report.
  for (const auto& [text, value] : cases) EXPECT_EQ(corvane::numericValue(text), value) << text;
}

// With no settings file, the window opens the encoder dialog, answered here by hiding it, and
// keeps every default. There is no encoder and ripping is to wave only. The documents folder is
// the output and is made on the spot. The normalize level is 98, and the window stays at (0, 0).
TEST_F(SettingsTest, NoFileStartsWithoutAnEncoderAndDefaults) {
  testsupport::FakeSettingsDialogs dialogs;
  testsupport::FakeSourceDialog source;
  // The modal answer checks that the dialog shown is the one named frmEncSet2 before hiding it, so
  // any other dialog fails the test.
  prompter->answerModal([](QWidget& w) {
    EXPECT_EQ(w.objectName().toStdString(), "frmEncSet2");
    w.hide();
  });
  window();
  const corvane::Settings& s = settings();
  EXPECT_EQ(encoder().EncoderKind, 0);
  EXPECT_EQ(encoder().EncoderDisplayText, "");
  EXPECT_EQ(s.OutputFolder, docs());
  EXPECT_TRUE(std::filesystem::is_directory(docs())) << "the documents folder is made";
  EXPECT_TRUE(s.RipToWaveOnly);
  EXPECT_FALSE(s.RipToEncoder);
  EXPECT_TRUE(s.TagInternally);
  EXPECT_FALSE(s.TagFiles);
  EXPECT_EQ(s.NormalizePercent, 98);
  EXPECT_TRUE(s.ShowStartTips);
  EXPECT_FALSE(s.CDPolling);
  // The mixer default depends on whether SndVolExists finds the volume program. When it does not,
  // the command stays empty and the settings dialog has its mixer disabled.
  EXPECT_EQ(s.MixerCommand, corvane::SndVolExists() ? "pavucontrol" : "");
  EXPECT_EQ(dialogs.mixerDisabled, !corvane::SndVolExists());
  EXPECT_EQ(source.readModeRow, 0);
  EXPECT_EQ(window().pos(), QPoint(0, 0));
  EXPECT_EQ(window().lblDest->text().toStdString(), "Output Folder: " + docs());
  EXPECT_EQ(window().lblCurrEnc->text().toStdString(), "First Set Encoder to be used for all files");
  EXPECT_FALSE(corvane::FileExists(app().SettingsFile)) << "reading creates nothing";
}

// Every key is set once, to show that each reaches its variable. enc_type=2 chooses the Ogg
// console encoder, options_command is trimmed from "  -q 5  " to "-q 5", and to_tagnplay=0 leaves
// internal tagging on.
TEST_F(SettingsTest, FullFileSetsEveryVariable) {
  writeSettings({"[options]", "mixer=amixer -c 1", "open_top=1500", "open_left=3000",
                 "enc_type=2", "enc_disp=Ogg Vorbis q5", "cd_to_mp3=1", "delete_wav=1",
                 "mp_to_tag=1", "auto_fill=1", "to_tagnplay=0", "to_play=1", "rip_mode=2",
                 "destination_folder=" + root() + "out/", "close_end=1", "boot_end=1",
                 "show_dest=1", "make_pl=1", "saveto_cdini=1", "auto_freedb=1", "normalize=1",
                 "normalize_percent=90", "tool_tips=0", "bad_file_char=_", "no_start_tips=1",
                 "[ogg_exe_options]", "options_command=  -q 5  ", "[devices]", "polling=1"});
  testsupport::FakeSourceDialog source;
  window();
  const corvane::Settings& s = settings();
  const corvane::EncoderState& e = encoder();
  EXPECT_EQ(s.MixerCommand, "amixer -c 1");
  // Positions are stored in twips at 15 to a pixel, so open_left=3000 gives x 200 and
  // open_top=1500 gives y 100.
  EXPECT_EQ(window().pos(), QPoint(200, 100));
  EXPECT_EQ(e.EncoderKind, 2);
  EXPECT_TRUE(e.UseExeEncoder);
  EXPECT_TRUE(e.IsOggEncoder);
  EXPECT_EQ(e.OutputExt, ".ogg");
  EXPECT_EQ(e.EncoderExe, "oggenc");
  EXPECT_EQ(e.OggOptions, "-q 5");
  EXPECT_EQ(e.EncoderOptions, "-q 5");
  EXPECT_EQ(e.EncoderDisplayText, "Ogg Vorbis q5");
  EXPECT_EQ(window().lblCurrEnc->text().toStdString(), "Ogg Vorbis q5");
  EXPECT_TRUE(s.RipToEncoder);
  EXPECT_FALSE(s.RipToWaveOnly);
  // delete_wav and rip_mode also reach the source dialog, as its delete setting and its selected
  // read-mode row.
  EXPECT_EQ(source.deleteWave, 1);
  EXPECT_TRUE(source.autoTag);
  EXPECT_TRUE(s.TagFiles);
  EXPECT_TRUE(s.AutoFill);
  EXPECT_TRUE(s.TagInternally);
  EXPECT_TRUE(s.HandToPlayer);
  EXPECT_EQ(s.ReadMode, 2);
  EXPECT_EQ(source.readModeRow, 2);
  EXPECT_EQ(s.OutputFolder, root() + "out/");
  EXPECT_FALSE(std::filesystem::exists(root() + "out")) << "a chosen folder is not made";
  EXPECT_TRUE(s.CloseAtEnd);
  EXPECT_TRUE(s.RebootAtEnd);
  EXPECT_TRUE(s.ShowOutputFolder);
  EXPECT_TRUE(s.MakePlayList);
  EXPECT_TRUE(s.SaveToCdPlayerIni);
  EXPECT_TRUE(s.AutoFreedb);
  EXPECT_TRUE(s.NormalizeWaves);
  EXPECT_EQ(s.NormalizePercent, 90);
  EXPECT_EQ(s.BadCharReplacement, "_");
  EXPECT_FALSE(s.ShowStartTips);
  EXPECT_TRUE(s.CDPolling);
}

// The -14 case shows the sign is judged on the stored twips. Divided by 15 it would truncate to 0,
// yet the window stays put, while 14 moves it to 0 and 150 moves it to 10.
TEST_F(SettingsTest, StoredPositionMovesTheWindowUnlessNegative) {
  // Twips, 15 to a pixel; a negative value leaves the window where it is.
  const std::vector<std::pair<std::string, QPoint>> cases = {
      {"-1", {40, 70}}, {"-14", {40, 70}}, {"-15", {40, 70}}, {"-3000", {40, 70}},
      {"0", {0, 0}},    {"14", {0, 0}},    {"150", {10, 10}},
  };
  for (const auto& [stored, at] : cases) {
    writeSettings({"[options]", "enc_disp=x", "open_top=" + stored, "open_left=" + stored});
    // Moving the window first makes an unmoved window visible as (40, 70) after the load.
    window().move(40, 70);
    window().loadSettings();
    EXPECT_EQ(window().pos(), at) << stored;
  }
}

// Each console encoder reads options only from its own section, trimmed of spaces and tabs. The
// other encoder's options stay empty even though its section is in the file.
TEST_F(SettingsTest, ConsoleEncoderTakesItsOwnOptions) {
  struct Case {
    const char* kind;
    const char* ext;
    const char* exe;
    bool ogg;
  };
  for (const Case& c : std::vector<Case>{{"1", ".mp3", "lame", false},
                                         {"2", ".ogg", "oggenc", true}}) {
    writeSettings({"[options]", "enc_disp=x", std::string("enc_type=") + c.kind,
                   "[lame_exe_options]", "options_command= -b 192 ", "[ogg_exe_options]",
                   "options_command=\t-q 5"});
    // Each case resets the state and sets the settings path again before loading, so it starts
    // fresh and reads the file just written.
    corvane::resetState();
    app().SettingsFile = appFolder() + "corvane.ini";
    window().loadSettings();
    const corvane::EncoderState& e = encoder();
    EXPECT_TRUE(e.UseExeEncoder) << c.kind;
    EXPECT_EQ(e.OutputExt, c.ext);
    EXPECT_EQ(e.EncoderExe, c.exe);
    EXPECT_EQ(e.IsOggEncoder, c.ogg);
    EXPECT_EQ(e.EncoderOptions, c.ogg ? "-q 5" : "-b 192");
    EXPECT_EQ(c.ogg ? e.OggOptions : e.LameOptions, e.EncoderOptions);
    EXPECT_EQ(c.ogg ? e.LameOptions : e.OggOptions, "") << "the other encoder's options";
  }
}

// For enc_type=3 the ACM section sets the indexes. codec=0, rate=-2 and a missing type give the
// defaults 1, 2 and 1. A missing or empty is_PRO leaves low rates only on, while is_PRO=2 turns it
// off. wav_ext=2 gives .wav while 0 keeps .mp3, and enc_in is kept as text with its comma.
TEST_F(SettingsTest, AcmEncoderIndexesAndFlags) {
  struct Case {
    std::vector<std::string> acm;
    int driver, tag, format;
    bool lowRatesOnly;
    std::string ext;
  };
  const std::vector<Case> cases = {
      {{"codec=0", "rate=-2"}, 1, 2, 1, true, ".mp3"},
      {{"codec=3", "type=4", "rate=7", "is_PRO=2", "wav_ext=2"}, 3, 4, 7, false, ".wav"},
      {{"is_PRO=", "wav_ext=0"}, 1, 2, 1, true, ".mp3"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = {"[options]", "enc_type=3", "enc_disp=ACM",
                                      "[acm_options]", "enc_in=22,050"};
    lines.insert(lines.end(), c.acm.begin(), c.acm.end());
    writeSettings(lines);
    corvane::resetState();
    app().SettingsFile = appFolder() + "corvane.ini";
    window().loadSettings();
    const corvane::EncoderState& e = encoder();
    EXPECT_TRUE(e.AcmCodecPresent);
    EXPECT_FALSE(e.UseExeEncoder);
    EXPECT_EQ(e.AcmDriverIndex, c.driver);
    EXPECT_EQ(e.AcmFormatTagIndex, c.tag);
    EXPECT_EQ(e.AcmFormatIndex, c.format);
    EXPECT_EQ(e.AcmLowRatesOnly, c.lowRatesOnly);
    EXPECT_EQ(e.OutputExt, c.ext);
    EXPECT_EQ(e.AcmInputRate, "22,050");
  }
}

// Across these cases, internal tagging is on when to_tagnplay is 0 or the run is a new instance,
// and off otherwise, whatever mp_to_tag says. For example, 1 and 1 turn it off, but the same
// values with NewInstance turn it on.
TEST_F(SettingsTest, TaggingByThePlayerProgram) {
  struct Case {
    const char* toTagnplay;
    const char* mpToTag;
    bool newInstance;
    bool tagInternally;
  };
  const std::vector<Case> cases = {
      {"1", "1", false, false}, {"1", "1", true, true}, {"1", "0", false, false},
      {"0", "0", false, true},  {"2", "1", false, false},
  };
  for (const Case& c : cases) {
    writeSettings({"[options]", "enc_disp=x", std::string("to_tagnplay=") + c.toTagnplay,
                   std::string("mp_to_tag=") + c.mpToTag});
    corvane::resetState();
    app().SettingsFile = appFolder() + "corvane.ini";
    // NewInstance is set after the reset so that the load sees it.
    app().NewInstance = c.newInstance;
    window().loadSettings();
    EXPECT_EQ(settings().TagInternally, c.tagInternally)
        << c.toTagnplay << " " << c.mpToTag << " " << c.newInstance;
  }
}

// Levels from 1 to 100 stand. 0, 101, -5 and text, which reads as 0, all become 98.
TEST_F(SettingsTest, NormalizeLevelOutsideItsRangeIsTakenAs98) {
  for (const auto& [stored, level] : std::vector<std::pair<std::string, int>>{
           {"0", 98}, {"1", 1}, {"100", 100}, {"101", 98}, {"-5", 98}, {"abc", 98}, {"50", 50}}) {
    writeSettings({"[options]", "enc_disp=x", "normalize_percent=" + stored});
    window().loadSettings();
    EXPECT_EQ(settings().NormalizePercent, level) << stored;
  }
}

// An extra instance numbered "2" works in a subfolder TmpDrv02 of the stored folder, made on load.
// It keeps the stored folder as BaseOutputFolder and turns playing, rebooting and start tips off
// whatever the file says.
TEST_F(SettingsTest, ExtraInstanceWorksInItsOwnFolderAndSavesTheBase) {
  writeSettings({"[options]", "enc_disp=x", "destination_folder=" + root() + "Rips/", "to_play=1",
                 "boot_end=1", "no_start_tips=0"});
  app().NewInstance = true;
  app().InstanceNumber = "2";
  window();
  EXPECT_EQ(settings().OutputFolder, root() + "Rips/TmpDrv02/");
  EXPECT_TRUE(corvane::FileExists(root() + "Rips/TmpDrv02"));
  EXPECT_EQ(app().BaseOutputFolder, root() + "Rips/");
  EXPECT_FALSE(settings().HandToPlayer);
  EXPECT_FALSE(settings().RebootAtEnd);
  EXPECT_FALSE(settings().ShowStartTips);
  // Saving writes the base folder, not the instance's subfolder, so the shared file keeps pointing
  // at Rips/.
  window().saveSettings();
  EXPECT_NE(readFile(app().SettingsFile).find("destination_folder=" + root() + "Rips/\r\n"),
            std::string::npos);
}

// Saving rewrites only the keys it owns, with CRLF endings. Existing keys change in place and
// missing ones are appended at the end of their section. The comment line, mixer, template and
// [devices] stay as written. The window at (30, 60) is stored as open_left=450 and open_top=900,
// the folder gains a trailing slash, and TagFiles=false becomes mp_to_tag=0.
TEST_F(SettingsTest, SaveWritesExactlyItsKeys) {
  writeSettings({"; kept", "[options]", "open_top=0", "mixer=keep me", "enc_disp=old",
                 "template=%a - %t", "[acm_options]", "codec=1", "[devices]", "num=1"});
  testsupport::FakeSourceDialog source;
  window();
  settings().OutputFolder = root() + "out";
  settings().RipToEncoder = true;
  settings().ReadMode = 1;
  settings().TagFiles = false;
  encoder().EncoderDisplayText = "LAME 192";
  encoder().AcmInputRate = "44,100";
  // The delete choice lives on the source dialog and is saved from there as delete_wav=1.
  source.deleteWave = 1;
  window().move(30, 60);
  window().saveSettings();
  EXPECT_EQ(readFile(app().SettingsFile),
            "; kept\r\n[options]\r\nopen_top=900\r\nmixer=keep me\r\nenc_disp=LAME 192\r\n"
            "template=%a - %t\r\ndestination_folder=" + root() + "out/\r\nopen_left=450\r\n"
            "delete_wav=1\r\ncd_to_mp3=1\r\nrip_mode=1\r\nmp_to_tag=0\r\n"
            "[acm_options]\r\ncodec=1\r\nenc_in=44,100\r\n[devices]\r\nnum=1\r\n");
}

// The output folder goes from corvane.ini to the encoder as the bytes saved:
// a name that Windows-1252 cannot hold, beside a line another program wrote
// in Windows-1252, and a name that is not UTF-8. Texts come back whole too.
class SettingsRunTest : public RunFixture {};

// Each folder name is saved, cleared from memory and loaded back, and must return as the same
// bytes. The label shows the name through shownPathText, and a tone wave encoded with lame lands
// in that folder as tone.mp3 alone.
TEST_F(SettingsRunTest, TheSavedOutputFolderComesBackAsItsBytesAndTakesTheEncodes) {
  const std::string check = "\xE2\x9C\x93";  // "✓"
  for (const std::string name : {"\xE5\x87\xBA\xE5\x8A\x9B", "d\xE9st"}) {
    SCOPED_TRACE(name);
    const std::string folder = root() + name + "/";
    std::filesystem::create_directories(folder);
    // enc_type=1 with its lame options section chooses the console encoder that the run below
    // uses.
    writeSettings({"[options]", "artist=Caf\xE9", "enc_type=1", "enc_disp=x", "[lame_exe_options]",
                   "options_command=-b 128"});
    window();
    settings().OutputFolder = folder;
    encoder().EncoderDisplayText = "lame " + check;
    window().saveSettings();
    // Clearing the folder makes the following load the only source of the value checked.
    settings().OutputFolder.clear();
    window().loadSettings();
    EXPECT_EQ(settings().OutputFolder, folder);
    EXPECT_EQ(encoder().EncoderDisplayText, "lame " + check);
    EXPECT_EQ(window().lblDest->text(), "Output Folder: " + platform::shownPathText(folder));
    startFileRun({testsupport::writeToneWav(root() + "tone.wav", 0.5)});
    ASSERT_TRUE(runFinished());
    EXPECT_EQ(testsupport::filesIn(folder), std::vector<std::string>{"tone.mp3"});
  }
}

// A mixer command holding a byte that is not UTF-8 is kept exactly as stored, not converted.
TEST_F(SettingsTest, AStoredMixerIsItsBytes) {
  writeSettings({"[options]", "enc_disp=x", "mixer=/opt/m\xE9x/mixer -r"});
  window();
  EXPECT_EQ(settings().MixerCommand, "/opt/m\xE9x/mixer -r");
}
