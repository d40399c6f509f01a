// The main window's own commands: the half-height toggle, CD arrival, the
// options command and the closing sequence.
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "common/handover.h"
#include "common/settings.h"
#include "engine/start.h"
#include "platform/atomic_file.h"
#include "platform/fileio.h"
#include "platform/path_text.h"
#include "platform/prompter.h"
#include "platform/single_instance.h"
#include "support/cd_image.h"
#include "engine_fixture.h"

using corvane::app;
using corvane::run;
using corvane::settings;

class WindowTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    encoderChosen();
  }
};

TEST_F(WindowTest, MenusAndCaptions) {
  EXPECT_EQ(window().windowTitle().toStdString(), "Corvane");
  EXPECT_EQ(window().mnuRip->text().toStdString(), "&CD to Encode");
  EXPECT_EQ(window().mnuEnc->text().toStdString(), "&Files to Encode");
  EXPECT_EQ(window().mnuStop->text().toStdString(), "&Stop");
  EXPECT_FALSE(window().mnuStop->isEnabled());
  EXPECT_EQ(window().mnuSetEnc->text().toStdString(), "Set &Encoder");
  EXPECT_EQ(window().mnuOptions->text().toStdString(), "&Options");
  EXPECT_EQ(window().mnuAbout->text().toStdString(), "&About");
  EXPECT_EQ(window().mnuExit->text().toStdString(), "E&xit");
  EXPECT_EQ(window().lblTimer->text().toStdString(),
            "Select CD (Rip) to Encode, or Files (only) to Encode");
  EXPECT_FALSE(window().cmbPath[0]->isVisibleTo(&window()));
}

TEST_F(WindowTest, GenresGoToTheTagEditorWithTheirNumbers) {
  testsupport::FakeTagEditor editor;
  window();
  ASSERT_EQ(editor.genres.size(), 126u);
  EXPECT_EQ(editor.genres[12], (std::pair<std::string, int>{"Other", 12}));
  EXPECT_EQ(editor.genres[125], (std::pair<std::string, int>{"Dance Hall", 125}));
}

TEST_F(WindowTest, ScrollBarHalvesAndRestoresTheHeight) {
  window().show();
  window().initForm();
  app().FullHeight = 400;
  window().VScrDisplay->setValue(0);
  EXPECT_EQ(window().height(), 200);
  window().VScrDisplay->setValue(1);
  EXPECT_EQ(window().height(), 400);
}

TEST_F(WindowTest, CdArrivalOpensTheDialogOrRescansIt) {
  testsupport::FakeSourceDialog source;
  window().DeviceArrival();
  EXPECT_FALSE(window().tmrCDdetect->isActive()) << "CD polling is off";

  settings().CDPolling = true;
  corvane::disc().OpenTrays = {"E:", "F:"};
  window().DeviceArrival();
  EXPECT_TRUE(corvane::disc().OpenTrays.empty());
  EXPECT_TRUE(window().tmrCDdetect->isActive());
  window().tmrCDdetect->stop();

  run().RunBusy = true;
  window().DeviceArrival();
  window().DeviceRemovalComplete();
  EXPECT_FALSE(window().tmrCDdetect->isActive());
  EXPECT_EQ(source.calls, (std::vector<std::string>{"rescanSoon", "rescanSoon"}));
}

TEST_F(WindowTest, OptionsListEachDeviceOnce) {
  writeSettings({"[options]", "enc_disp=x", "[devices]", "num=2", "logical_1=E",
                 "device_name_1=First drive", "logical_2=F:", "device_name_2=Second"});
  testsupport::FakeSettingsDialogs dialogs;
  prompter->answerModal([](QWidget& w) { w.hide(); });
  prompter->answerModal([](QWidget& w) { w.hide(); });
  window().mnuOptions_Click();
  window().mnuOptions_Click();
  EXPECT_EQ(dialogs.optionDevices,
            (std::vector<std::pair<std::string, std::string>>{{"First drive", "E:"},
                                                              {"Second", "F:"}}));
}

TEST_F(WindowTest, DeviceTableReadsLettersAndGaps) {
  writeSettings({"[options]", "enc_disp=x", "[devices]", "num=3", "logical_1=e",
                 "device_id_1=2"});
  testsupport::FakeSourceDialog source;
  testsupport::FakeTagEditor editor;
  window().loadDevices();
  EXPECT_TRUE(corvane::disc().DevicesLoaded);
  EXPECT_EQ(source.cdDrives, (std::vector<std::string>{"e:", "", ""}));
  EXPECT_EQ(editor.lookupDrives, source.cdDrives);
  EXPECT_EQ(window().deviceOfDrive("E:\\"), 2);
  EXPECT_EQ(window().deviceOfDrive("G:"), 0);
}

TEST_F(WindowTest, ClosingSavesAndKeepsWhatWaitsInTheHandOverFile) {
  testsupport::FakeRunSteps steps;
  handOver("/x.wav\r\n");
  run().EncodeRunning = true;
  window().close();
  QCoreApplication::sendPostedEvents();  // the close runs from the event loop
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(corvane::EncoderLoaded()) << "the window is unloaded";
  EXPECT_EQ(steps.calls, std::vector<std::string>{"stopEncode"});
  EXPECT_EQ(testsupport::readFile(corvane::HandOverFile()), "/x.wav\r\n")
      << "a path handed over is taken at the next start";
  EXPECT_NE(testsupport::readFile(app().SettingsFile).find("open_left="), std::string::npos);
  EXPECT_FALSE(app().MainFormActive);
}

TEST_F(WindowTest, ClosingKeepsASavedList) {
  handOver("/x.wav\r\n");
  run().ListSaved = true;
  window().mnuExit_Click();
  EXPECT_TRUE(corvane::FileExists(corvane::HandOverFile()));
}

TEST_F(WindowTest, ExtraInstanceMovesItsFilesBackAndRemovesItsEmptyFolder) {
  writeSettings({"[options]", "enc_disp=x", "destination_folder=" + root() + "Rips/"});
  app().NewInstance = true;
  app().InstanceNumber = "1";
  window();
  testsupport::writeFile(root() + "Rips/TmpDrv01/Track01.mp3", "mp3");
  corvane::NoteFinishedFile(root() + "Rips/TmpDrv01/Track01.mp3");
  window().close();
  QCoreApplication::sendPostedEvents();  // the close runs from the event loop
  EXPECT_EQ(testsupport::readFile(root() + "Rips/Track01.mp3"), "mp3");
  EXPECT_FALSE(corvane::FileExists(root() + "Rips/TmpDrv01"));
}

// An extra instance's Exit moves its finished files only: a temporary that a
// writer is still writing stays. A name taken in the base folder gives way to
// the next free one in the suite's style, and a box says so.
TEST_F(WindowTest, AnExtraInstanceMovesOnlyItsFinishedFilesAndSaysWhichTookAnotherName) {
  const std::string base = root() + "Rips/", own = base + "TmpDrv01/";
  writeSettings({"[options]", "enc_disp=x", "destination_folder=" + base});
  app().NewInstance = true;
  app().InstanceNumber = "1";
  window();
  testsupport::writeFile(base + "ni.wav", "the base folder's own");
  testsupport::writeFile(own + "ni.wav", "a take");
  testsupport::writeFile(own + "Track01.mp3", "mp3");
  testsupport::writeFile(own + "Artist/Album/Title.mp3", "tagged");
  for (const char* finished : {"ni.wav", "Track01.mp3", "Artist/Album/Title.mp3"})
    corvane::NoteFinishedFile(own + finished);
  const std::string writing = platform::ownName("tmp");
  testsupport::writeFile(own + writing, "an encode under way");
  prompter->answerBox(platform::Answer::OK);
  window().close();
  QCoreApplication::sendPostedEvents();  // the close runs from the event loop
  EXPECT_EQ(testsupport::filesIn(base),
            (std::vector<std::string>{"Artist", "TmpDrv01", "Track01.mp3", "ni.wav", "niTmp01.wav"}));
  EXPECT_EQ(testsupport::readFile(base + "ni.wav"), "the base folder's own");
  EXPECT_EQ(testsupport::readFile(base + "niTmp01.wav"), "a take");
  EXPECT_EQ(testsupport::readFile(base + "Artist/Album/Title.mp3"), "tagged");
  EXPECT_EQ(testsupport::filesIn(own), std::vector<std::string>{writing});
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, "These files were moved to " + root() + "Rips" +
                                           " under other names, since theirs were taken there:"
                                           "\r\nni.wav as niTmp01.wav");
}

// An extra instance works in its own folder by its name. In a shared output
// folder that others may write (no sticky bit), another user may rename that
// folder once the instance has found it and put under its name a link of
// theirs to a folder of the user's, or a folder of their own: no output is
// placed through it, the Exit moves nothing out of it and removes nothing,
// and a box says why and where the instance's files are. Only root can give
// an entry to another user.
TEST_F(WindowTest, AnExtraInstanceWorksInNoFolderThatTookItsOwnFoldersName) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving an entry to another user needs root";
  constexpr uid_t kOther = 65534;
  const passwd* other = ::getpwuid(kOther);
  const std::string otherName = other ? other->pw_name : std::to_string(kOther);
  struct Case {
    const char* name;
    bool link;  // another user's link to a folder of the user's, else their folder
  };
  int n = 0;
  for (const Case& c : {Case{"another user's link to a folder of the user's", true},
                        Case{"another user's folder", false}}) {
    SCOPED_TRACE(c.name);
    const std::string base = root() + "Shared" + std::to_string(++n) + "/";
    const std::string own = base + "TmpDrv01", moved = base + "TmpDrv01.x";
    const std::string music = root() + "Music" + std::to_string(n) + "/";
    std::filesystem::create_directories(base);
    std::filesystem::permissions(base, std::filesystem::perms::all);
    testsupport::writeFile(music + "Track01.wav", "the user's own");
    corvane::resetState();
    app().AppFolder = appFolder();
    app().SettingsFile = appFolder() + "corvane.ini";
    writeSettings({"[options]", "enc_disp=x", "destination_folder=" + base});
    app().NewInstance = true;
    app().InstanceNumber = "1";
    window();
    ASSERT_EQ(settings().OutputFolder, own + "/");
    testsupport::writeFile(own + "/Track01.wav", "the rip");
    corvane::NoteFinishedFile(own + "/Track01.wav");

    // The other user's swap.
    std::filesystem::rename(own, moved);
    std::string target = music;
    if (c.link) {
      std::filesystem::create_directory_symlink(music, own);
      ASSERT_EQ(::lchown(own.c_str(), kOther, kOther), 0);
    } else {
      target = own + "/";
      testsupport::writeFile(target + "Track01.wav", "theirs");
      for (const std::string& entry : {own, target + "Track01.wav"})
        ASSERT_EQ(::chown(entry.c_str(), kOther, kOther), 0);
    }
    const std::vector<std::string> before = testsupport::filesIn(target);
    const std::string told = platform::shownPath(own) + " belongs to another user (" + otherName + ")";

    // An output placed in the instance's folder, and a template's folder made there.
    platform::AtomicFileWriter output(settings().OutputFolder + "Track02.wav",
                                      [] { return std::string(); });
    EXPECT_FALSE(output.write(std::string_view("RIFF")) && output.commit());
    EXPECT_EQ(output.fault(), told);
    std::string fault;
    EXPECT_EQ(platform::ownFolder(settings().OutputFolder + "Artist", &fault), "");
    EXPECT_EQ(fault, told);
    EXPECT_EQ(platform::makeScratchFile(settings().OutputFolder + "Track03.mp3"), "");

    prompter->answerBox(platform::Answer::OK);
    window().close();
    QCoreApplication::sendPostedEvents();  // the close runs from the event loop
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(corvane::EncoderLoaded());

    EXPECT_EQ(testsupport::filesIn(target), before) << "nothing went into it or out of it";
    EXPECT_EQ(testsupport::readFile(target + "Track01.wav"),
              c.link ? "the user's own" : "theirs");
    EXPECT_EQ(testsupport::filesIn(base), (std::vector<std::string>{"TmpDrv01", "TmpDrv01.x"}))
        << "nothing was moved out, and what has the name stays";
    EXPECT_EQ(testsupport::readFile(moved + "/Track01.wav"), "the rip");
    ASSERT_EQ(prompter->boxes().size(), static_cast<size_t>(n));
    EXPECT_EQ(prompter->boxes().back().text,
              "What this instance finished was not moved to " + root() + "Shared" +
                  std::to_string(n) + ": " + told + ".\r\n\r\nIt is in " + moved +
                  ":\r\nTrack01.wav");
    EXPECT_NE(testsupport::readFile(corvane::InstanceFilesFile()).find(own + "/Track01.wav"),
              std::string::npos)
        << "still noted for the first instance's next start";
  }
}

// What an extra instance finished and never moved back (it was killed, or a
// move failed at its Exit) stays in its folder: the first instance's next
// start says where, and so does each later start until the user has seen the
// box (a start that a signal ends tells it again at the next). What an extra
// instance moved back at its Exit, and what one that runs now finished, is
// not told.
TEST_F(WindowTest, WhatAnExtraInstanceLeftIsToldAtTheFirstInstancesStartsUntilSeen) {
  const std::string base = root() + "Rips/";
  writeSettings({"[options]", "enc_disp=x", "destination_folder=" + base, "no_start_tips=1"});
  auto extraInstance = [&](const char* number, const std::vector<std::string>& finished) {
    corvane::resetState();
    app().AppFolder = appFolder();
    app().SettingsFile = appFolder() + "corvane.ini";
    app().NewInstance = true;
    app().InstanceNumber = number;
    window();
    for (const std::string& name : finished) {
      testsupport::writeFile(settings().OutputFolder + name, name);
      corvane::NoteFinishedFile(settings().OutputFolder + name);
    }
  };
  auto firstInstanceStarts = [&] {
    corvane::resetState();
    app().AppFolder = appFolder();
    app().SettingsFile = appFolder() + "corvane.ini";
    window().show();
    window().initForm();
    delete &window();
  };
  // Killed: its window goes without its Exit.
  extraInstance("1", {"Track01.mp3", "Track02.mp3"});
  delete &window();
  // One that ends by its Exit moves its files back.
  extraInstance("3", {"Track05.mp3"});
  window().close();
  QCoreApplication::sendPostedEvents();  // the close runs from the event loop
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(corvane::EncoderLoaded());
  ASSERT_EQ(testsupport::readFile(base + "Track05.mp3"), "Track05.mp3");
  // One that runs now.
  extraInstance("2", {"Track03.mp3"});
  delete &window();
  std::optional<platform::SingleInstance> second(std::in_place, corvane::ExtraInstanceKey("2"));
  ASSERT_FALSE(second->anotherRuns());

  const std::string told = "What an extra instance finished was not moved to the output folder. "
                           "It is in " + base + "TmpDrv01:\r\nTrack01.mp3\r\nTrack02.mp3";
  // A start that a signal ends before its box, or while it is open.
  platform::answerPromptsUnseen();
  firstInstanceStarts();
  platform::answerPromptsUnseen(false);
  EXPECT_TRUE(prompter->boxes().empty());
  // The next start tells it.
  prompter->answerBox(platform::Answer::OK);
  firstInstanceStarts();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, told);
  EXPECT_EQ(prompter->boxes()[0].title, "Corvane");
  // Seen: a later start says nothing of it.
  firstInstanceStarts();
  EXPECT_EQ(prompter->boxes().size(), 1u);
  // The instance that ran has ended without moving its file back.
  second.reset();
  prompter->answerBox(platform::Answer::OK);
  firstInstanceStarts();
  ASSERT_EQ(prompter->boxes().size(), 2u);
  EXPECT_EQ(prompter->boxes()[1].text,
            "What an extra instance finished was not moved to the output folder. It is in " +
                base + "TmpDrv02:\r\nTrack03.mp3");
  EXPECT_EQ(testsupport::filesIn(base + "TmpDrv01"),
            (std::vector<std::string>{"Track01.mp3", "Track02.mp3"}))
      << "left where they are";
}

TEST_F(WindowTest, DriveIsPairedAgainWithTheDeviceHoldingItsDisc) {
  const auto image = testsupport::WriteCdImage(root(), "disc", {300, 400});
  testsupport::SetDrives({{"E:", image.cuePath}});
  writeSettings({"[options]", "enc_disp=x", "[devices]", "num=1", "logical_1=E:",
                 "device_name_1=old", "device_id_1=0"});
  window().loadDevices();
  EXPECT_FALSE(window().resetDriveArr("E:", 5)) << "no device holds a disc of 5 tracks";
  EXPECT_FALSE(window().resetDriveArr("G:", 2)) << "a letter not in the table";
  EXPECT_EQ(corvane::ReadIniValue("devices", "device_id_1", app().SettingsFile), "0");

  EXPECT_TRUE(window().resetDriveArr("e:\\", 2));
  EXPECT_EQ(corvane::ReadIniValue("devices", "device_id_1", app().SettingsFile), "1");
  EXPECT_EQ(corvane::ReadIniValue("devices", "device_name_1", app().SettingsFile),
            "Disc image disc.cue");
  EXPECT_EQ(window().deviceOfDrive("E:"), 1);
  EXPECT_FALSE(window().resetDriveArr("E:", 2)) << "already paired so";
}
