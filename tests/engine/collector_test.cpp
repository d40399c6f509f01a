// Collector passes: the hand-over file taken, the checks a pass makes, the
// tag editor shown before the run, and the first step of the run.
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/handover.h"
#include "engine/rest.h"
#include "platform/drives.h"
#include "platform/single_instance.h"
#include "tagging/tag_link.h"
#include "support/event_loop.h"
#include "engine_fixture.h"
#include "support/cd_image.h"
#include "support/wav_writer.h"

using corvane::run;
using corvane::settings;
using platform::Answer;
using testsupport::readFile;

class CollectorTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    encoderChosen();
    one = root() + "one.wav";
    two = root() + "two.wav";
    testsupport::writeWav(one, std::vector<int16_t>(200, 0));
    testsupport::writeWav(two, std::vector<int16_t>(200, 0));
    window();  // loads the settings before the tests set theirs
  }

  // A disc image as drive E: and the tester's device table for it.
  void driveE() {
    image = testsupport::WriteCdImage(root(), "disc", {300, 400});
    testsupport::SetDrives({{"E:", image.cuePath}});
    writeSettings({"[options]", "enc_disp=LAME", "[devices]", "num=1", "logical_1=E",
                   "device_name_1=Disc image disc.bin", "device_id_1=1"});
  }

  // Drive E:, its tracks tagged in the tag editor, looked up online.
  void taggedDiscLookedUp() {
    driveE();
    settings().TagFiles = true;
    settings().TagInternally = true;
    settings().RipToEncoder = true;
    settings().AutoFreedb = true;
  }

  bool handOverExists() { return corvane::FileExists(corvane::HandOverFile()); }

  // Stop, its question answered, and the end of the step it stopped, which
  // ends the run.
  void stop(Answer answer) {
    prompter->answerBox(answer);
    window().mnuStop->trigger();
    window().nextFile();
    ASSERT_FALSE(run().RunBusy);
  }

  // A stand-in tester that stays open until releaseTester(), the first time
  // it is started; later starts end at once. Each start is noted as
  // standInTester's are.
  void heldTester() {
    gate = root() + "tester-gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    testsupport::writeFile(appFolder() + "tovrtest",
                           "#!/bin/sh\necho started >> \"$0.ran\"\n"
                           "[ \"$(wc -l < \"$0.ran\")\" -gt 1 ] || read line < '" + gate + "'\n");
    std::filesystem::permissions(appFolder() + "tovrtest", std::filesystem::perms::owner_all);
  }
  // With "Close program when done" and no device table: a CD path and a file
  // handed over; the file's run has ended, the held tester is open.
  void fileRunBesideACdPathThatWaitsForTheTester() {
    heldTester();
    settings().CloseAtEnd = true;
    prompter->answerBox(Answer::OK);  // "Device Detect and Set"
    handOver("E:\\Track01.cda\r\n" + one + "\r\n");
    window().collectIt();
    ASSERT_EQ(steps.calls, std::vector<std::string>{"EncWave " + one});
    window().nextFile();  // the run's end
    ASSERT_TRUE(testsupport::spinUntil([this] { return testerStarts() == 1; }));
  }

  // Lets the held tester close; it closes without writing the device table.
  void releaseTester() {
    testsupport::writeFile(gate, "closed\n");
    gate.clear();
  }

  void TearDown() override {
    // A test that failed before it let the held tester go still ends it.
    if (!gate.empty()) {
      const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, "closed\n", 7);
        ::close(fd);
      }
    }
    EngineTest::TearDown();
  }

  testsupport::FakeRunSteps steps;
  std::string one, two, gate;
  testsupport::CdImage image;
};

// Away from rest (work under way, or a box of the program's own open) a pass
// leaves the file; the return to rest takes it.
TEST_F(CollectorTest, BusyPassLeavesTheFile) {
  using Work = corvane::Rest::Work;
  for (const Work work : {Work::SourceDialog, Work::Pass, Work::Run, Work::Recording}) {
    SCOPED_TRACE(static_cast<int>(work));
    handOver(one + "\r\n");
    {
      const corvane::Rest::Hold busy(work);
      window().collectIt();
      EXPECT_TRUE(handOverExists());
      EXPECT_TRUE(jobs().empty());
      EXPECT_TRUE(steps.calls.empty());
    }
    ASSERT_TRUE(testsupport::spinUntil([&] { return !steps.calls.empty(); }));
    EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + one});
    EXPECT_FALSE(handOverExists());
    steps.calls.clear();
    window().nextFile();  // the run's end
  }
  handOver(one + "\r\n");
  prompter->onBox = [&](const testsupport::PromptRecord&) {
    window().collectIt();
    EXPECT_TRUE(handOverExists());
  };
  prompter->answerBox(Answer::OK);
  platform::prompter().messageBox("a box", "Corvane", platform::Icon::None, platform::Buttons::OK);
  ASSERT_TRUE(testsupport::spinUntil([&] { return !steps.calls.empty(); }));
  EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + one});
}

// The jobs a Stop kept wait for the next start of the program, through every
// pass and every return to rest until then; what is handed over after them is
// taken at once.
TEST_F(CollectorTest, CancelledRunLeavesTheSavedList) {
  handOver(one + "\r\n");
  window().collectIt();
  stop(Answer::Yes);
  window().collectIt();
  EXPECT_EQ(readFile(corvane::HandOverFile()), one + "\r\n");
  EXPECT_TRUE(jobs().empty());

  corvane::appendHandOver(two);
  window().collectIt();
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + two});
  EXPECT_EQ(readFile(corvane::HandOverFile()), one + "\r\n");
  window().nextFile();  // the run's end, a return to rest
  testsupport::spinFor(50);
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"EncWave " + one, "EncWave " + two}));
  EXPECT_EQ(readFile(corvane::HandOverFile()), one + "\r\n");
}

// Cancel in Stop's question takes the Stop back: the run goes on to its end,
// which finishes it and closes the program that was to close when done. A run
// that Stop ended says so, whether its list was dropped or kept, and the
// program stays open.
TEST_F(CollectorTest, AStoppedRunSaysSoAndACancelledStopTakesNothingBack) {
  struct Case {
    const char* what;
    Answer answer;
    const char* end;  // the run line once the run has ended
    bool closes;
  } cases[] = {
      {"the Stop taken back", Answer::Cancel, " Ripping/Encoding FINISHED", true},
      {"the list dropped", Answer::No, " Ripping/Encoding CANCELLED", false},
      {"the list kept", Answer::Yes, " Ripping/Encoding CANCELLED", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    settings().CloseAtEnd = true;
    handOver(one + "\r\n");
    window().collectIt();
    prompter->answerBox(c.answer);
    window().mnuStop->trigger();
    window().nextFile();  // the end of the step under way
    ASSERT_FALSE(run().RunBusy);
    EXPECT_EQ(window().lbFileTotal->text().toStdString(), c.end);
    if (c.closes) EXPECT_TRUE(testsupport::spinUntil([] { return run().CloseRequested; }));
    else EXPECT_FALSE(run().CloseRequested);
  }
}

// After a Stop only a saved list waits (for the next start of the program);
// any other hand-over starts its run at the next pass, also one that came
// after the saved list.
TEST_F(CollectorTest, AfterAStopOnlyASavedListWaits) {
  handOver(one + "\r\n");
  window().collectIt();
  stop(Answer::No);
  handOver(two + "\r\n");
  window().collectIt();
  EXPECT_FALSE(handOverExists());
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + two});
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"EncWave " + one, "EncWave " + two}));

  stop(Answer::Yes);
  EXPECT_EQ(readFile(corvane::HandOverFile()), two + "\r\n");
  corvane::appendHandOver(one);  // a later start hands a file over
  window().collectIt();
  EXPECT_EQ(readFile(corvane::HandOverFile()), two + "\r\n");
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + one});
  EXPECT_EQ(steps.calls.size(), 3u);

  // A run built in the source dialog does not end the wait either, and a
  // later No keeps nothing more.
  stop(Answer::No);
  run().RunCancelled = false;
  window().collectIt();
  EXPECT_EQ(readFile(corvane::HandOverFile()), two + "\r\n");
  corvane::appendHandOver(one);
  window().collectIt();
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + one});
  EXPECT_EQ(readFile(corvane::HandOverFile()), two + "\r\n");
  EXPECT_EQ(steps.calls.size(), 4u);
}

TEST_F(CollectorTest, WaveFilesNeedNoDrivesAndStartTheEncode) {
  settings().TagFiles = true;
  settings().TagInternally = true;
  testsupport::FakeTagEditor editor;
  prompter->answerModal([](QWidget& w) { w.hide(); });
  handOver(one + "\r\n\r\n" + two + "\r\n");

  window().collectIt();
  EXPECT_FALSE(handOverExists()) << "the pass takes the file";
  EXPECT_TRUE(prompter->boxes().empty()) << "no device table needed";
  EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + one, "1 " + two}));
  EXPECT_EQ(shownJobs(), (std::vector<std::string>{"one.wav", "two.wav"}));
  EXPECT_EQ(editor.files, (std::vector<testsupport::FakeTagEditor::FileRow>{{"one.wav", 0},
                                                                            {"two.wav", 1}}));
  EXPECT_EQ(editor.titles, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(editor.action, 0);
  EXPECT_EQ(editor.destFolder, settings().OutputFolder);
  EXPECT_EQ(window().lbFileTotal->text().toStdString(), " > 01 of 02");
  EXPECT_TRUE(window().mnuStop->isEnabled());
  EXPECT_FALSE(window().mnuRip->isEnabled());
  EXPECT_FALSE(window().mnuEnc->isEnabled());
  EXPECT_FALSE(window().mnuOptions->isEnabled());
  EXPECT_FALSE(window().mnuSetEnc->isEnabled());
  EXPECT_TRUE(run().RunBusy);
  EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + one});
}

TEST_F(CollectorTest, CancelledTagEditorStartsNoRun) {
  settings().TagFiles = true;
  settings().TagInternally = true;
  testsupport::FakeTagEditor editor;
  prompter->answerModal([](QWidget& w) {
    run().TagCancelled = true;
    w.hide();
  });
  handOver(one + "\r\n");
  window().collectIt();
  EXPECT_TRUE(steps.calls.empty());
  EXPECT_FALSE(run().RunBusy);
}

TEST_F(CollectorTest, DriveRootStartsTheRipWithTheTagEditorForTheDisc) {
  taggedDiscLookedUp();
  testsupport::FakeTagEditor editor;
  testsupport::FakeOnlineLookup online;
  online.result.Tracks = {"", "A", "B"};
  prompter->answerModal([](QWidget& w) { w.hide(); });
  handOver("E:\\\r\n");

  window().collectIt();
  EXPECT_TRUE(prompter->boxes().empty());
  EXPECT_EQ(jobs(), (std::vector<std::string>{"0 E:\\Track01.cda", "0 E:\\Track02.cda"}));
  EXPECT_EQ(editor.action, 2) << "titles were found: tag and rename";
  EXPECT_EQ(editor.lookupDrives, std::vector<std::string>{"E:"});
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"OpenCD E:\\", "ripWave E:\\Track01.cda"}));
  EXPECT_TRUE(run().RunBusy);
}

TEST_F(CollectorTest, RunStartsByTheKindOfItsFirstJob) {
  driveE();
  handOver(one + "\r\nE:\r\n");
  window().collectIt();
  EXPECT_EQ(jobs().size(), 3u);
  EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + one});
}

// Without the device table the CD paths wait in the file (the user is told
// once, and the tester starts), and the files go on. The paths are taken
// once the tester has written the table.
TEST_F(CollectorTest, MissingDeviceTableKeepsTheCdPathsWaitingAndEncodesTheFiles) {
  standInTester();
  handOver("E:\\Track01.cda\r\n" + one + "\r\n");
  prompter->answerBox(Answer::OK);  // "Device Detect and Set"
  settings().RipToEncoder = true;

  window().collectIt();
  const auto boxes = prompter->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Device Detect and Set");
  EXPECT_EQ(boxes[0].icon, platform::Icon::Information);
  EXPECT_EQ(boxes[0].text.rfind("Corvane needs to run ASPI tester", 0), 0u);
  EXPECT_TRUE(testsupport::spinUntil([this] { return testerStarts() == 1; })) << "the tester starts";
  EXPECT_FALSE(settings().RipToEncoder);
  EXPECT_EQ(readFile(corvane::HandOverFile()), "E:\\Track01.cda\r\n") << "the CD path waits";
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + one});
  EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + one});

  // The run's end and later passes leave the CD path waiting, without a word,
  // while there is still no table; a file handed over meanwhile goes on.
  window().nextFile();
  window().tmrCheckCollect_Timer();
  ASSERT_TRUE(corvane::appendHandOver(two));
  window().collectIt();
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"EncWave " + one, "EncWave " + two}));
  EXPECT_EQ(readFile(corvane::HandOverFile()), "E:\\Track01.cda\r\n");
  window().nextFile();
  testsupport::spinFor(50);
  EXPECT_EQ(prompter->boxes().size(), 1u) << "told once";
  EXPECT_EQ(testerStarts(), 1);

  // The tester has written the table: the next pass rips the track.
  driveE();
  window().tmrCheckCollect_Timer();
  EXPECT_FALSE(handOverExists());
  EXPECT_EQ(jobs(), std::vector<std::string>{"0 E:\\Track01.cda"});
  EXPECT_EQ(steps.calls.back(), "ripWave E:\\Track01.cda");
}

// With no device table, one tester at a time: a CD path handed over while
// the tester is open only waits for it, with no box and no second tester.
// Once the tester has closed without a table, the paths wait on in the file,
// and a CD path handed over after that starts the tester again.
TEST_F(CollectorTest, OneTesterAtATimeForCdPathsWithoutADeviceTable) {
  heldTester();
  prompter->answerBox(Answer::OK);  // "Device Detect and Set"
  handOver("E:\\Track01.cda\r\n");
  window().collectIt();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  ASSERT_TRUE(testsupport::spinUntil([this] { return testerStarts() == 1; }));

  ASSERT_TRUE(corvane::appendHandOver("E:\\Track02.cda"));
  window().collectIt();
  EXPECT_EQ(prompter->boxes().size(), 1u) << "the new line only waits";
  EXPECT_EQ(readFile(corvane::HandOverFile()), "E:\\Track01.cda\r\nE:\\Track02.cda\r\n");
  EXPECT_TRUE(steps.calls.empty());

  // Closed without a table: the waiting paths wait on, and a new one starts
  // the tester again.
  releaseTester();
  ASSERT_TRUE(testsupport::spinUntil([this] { return !window().testerOpen(); }));
  window().collectIt();
  EXPECT_EQ(prompter->boxes().size(), 1u);
  prompter->answerBox(Answer::OK);
  ASSERT_TRUE(corvane::appendHandOver("E:\\Track03.cda"));
  window().collectIt();
  EXPECT_EQ(prompter->boxes().size(), 2u);
  EXPECT_TRUE(testsupport::spinUntil([this] { return testerStarts() == 2; }));
  EXPECT_EQ(readFile(corvane::HandOverFile()),
            "E:\\Track01.cda\r\nE:\\Track02.cda\r\nE:\\Track03.cda\r\n");
}

// A tester that runs already (left by an earlier start that was killed, or
// started by hand) is the one that a start of the tester brings to the front:
// the program waits for that one to close, as for one it started itself.
TEST_F(CollectorTest, ATesterThatRunsAlreadyIsTheOneWaitedFor) {
  standInTester();  // it ends at once, as a start that finds a tester running does
  platform::SingleInstance left("tovrtest");
  ASSERT_FALSE(left.anotherRuns()) << "the tester left running holds the claim";
  auto* server = left.findChild<QLocalServer*>();
  ASSERT_NE(server, nullptr);
  window().startTester();
  ASSERT_TRUE(window().testerOpen());
  ASSERT_TRUE(testsupport::spinUntil([&] {
    return !window().testerOpen() || !server->findChildren<QLocalSocket*>().empty();
  }));
  EXPECT_EQ(testerStarts(), 1);
  EXPECT_TRUE(window().testerOpen()) << "the tester left running is followed";
  window().startTester();
  EXPECT_EQ(testerStarts(), 1) << "one tester at a time";
  left.release();
  EXPECT_TRUE(testsupport::spinUntil([&] { return !window().testerOpen(); }));
}

// "Close program when done" waits while the tester is open, and closes once
// it has closed without writing the device table: the CD paths that waited
// for it then wait in the file for the next start, as kept jobs do.
TEST_F(CollectorTest, CloseAtEndClosesOnceTheTesterClosedWithoutATable) {
  fileRunBesideACdPathThatWaitsForTheTester();
  testsupport::spinFor(50);  // the return to rest has been judged
  EXPECT_FALSE(run().CloseRequested) << "the tester may still write the table";

  releaseTester();
  EXPECT_TRUE(testsupport::spinUntil([] { return run().CloseRequested; }));
  EXPECT_EQ(readFile(corvane::HandOverFile()), "E:\\Track01.cda\r\n");
  EXPECT_EQ(prompter->boxes().size(), 1u);
}

// A tester that wrote the device table as it closed: the CD path that waited
// for it is ripped at once, before "Close program when done" closes.
TEST_F(CollectorTest, TheCdPathsThatWaitedAreRippedOnceTheTesterWroteTheTable) {
  fileRunBesideACdPathThatWaitsForTheTester();
  driveE();  // what the tester writes
  releaseTester();
  ASSERT_TRUE(testsupport::spinUntil(
      [this] { return !steps.calls.empty() && steps.calls.back() == "ripWave E:\\Track01.cda"; }));
  EXPECT_FALSE(run().CloseRequested);
  EXPECT_FALSE(handOverExists());
}

// With a.wav and b.wav kept for the next start, a hand-over of a.wav is a new
// one: the lines are compared as lists, copies counted, so the extra a.wav is
// taken at rest, once, and the file keeps only a.wav and b.wav for the next
// start.
TEST_F(CollectorTest, AHandOverOfAKeptPathIsANewOneTakenOnce) {
  handOver(one + "\r\n" + two + "\r\n");
  window().collectIt();
  stop(Answer::Yes);
  ASSERT_EQ(readFile(corvane::HandOverFile()), one + "\r\n" + two + "\r\n");

  ASSERT_TRUE(corvane::appendHandOver(one));
  window().collectIt();
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + one});
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"EncWave " + one, "EncWave " + one}));
  EXPECT_EQ(readFile(corvane::HandOverFile()), one + "\r\n" + two + "\r\n");
  window().nextFile();  // the run's end, a return to rest
  window().collectIt();
  EXPECT_EQ(steps.calls.size(), 2u) << "taken once";
  EXPECT_EQ(readFile(corvane::HandOverFile()), one + "\r\n" + two + "\r\n");
}

TEST_F(CollectorTest, NothingAcceptedStartsNothing) {
  prompter->answerBox(Answer::OK);
  handOver("song.mp3\r\n\r\n");
  window().collectIt();
  ASSERT_EQ(prompter->boxes().size(), 1u) << "what is not taken is told";
  EXPECT_EQ(prompter->boxes()[0].text.rfind("Cannot encode\r\nsong.mp3\r\n\r\n", 0), 0u);
  EXPECT_TRUE(jobs().empty());
  EXPECT_TRUE(window().mnuRip->isEnabled());
  EXPECT_FALSE(window().mnuStop->isEnabled());
  EXPECT_TRUE(steps.calls.empty());
}

TEST_F(CollectorTest, DropAppendsFilesAndOpensTheFilesPanelAtAFolder) {
  driveE();
  testsupport::FakeSourceDialog source;
  const std::string folder = root() + "music";
  testsupport::writeFile(folder + "/x.wav", "");
  window().dropFiles({one, folder, two});
  EXPECT_EQ(readFile(corvane::HandOverFile()), one + "\r\n" + two + "\r\n");
  EXPECT_EQ(corvane::app().SourceFolder, folder);
  EXPECT_EQ(source.calls, (std::vector<std::string>{"toglFrames 1", "show"}));
  EXPECT_EQ(source.filesAt, folder);
  EXPECT_TRUE(run().RunBusy);
  EXPECT_FALSE(window().tmrCollect->isActive()) << "the files wait for a later pass";
}

TEST_F(CollectorTest, DropOfFilesCollectsHalfASecondLater) {
  window().tmrCheckCollect->start();
  window().dropFiles({one});
  EXPECT_TRUE(window().tmrCollect->isActive());
  EXPECT_FALSE(window().tmrCheckCollect->isActive());
  window().tmrCollect_Timer();
  EXPECT_FALSE(window().tmrCollect->isActive());
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + one});
}

TEST_F(CollectorTest, DragAndDropTakesOnlyLocalFiles) {
  struct Case {
    std::vector<QUrl> urls;
    bool taken;
  };
  const QUrl local = QUrl::fromLocalFile(QString::fromStdString(one));
  const QUrl web("https://example.com/one.wav");
  const std::vector<Case> cases = {
      {{local}, true}, {{web}, false}, {{local, web}, false}, {{}, false}};
  for (const Case& c : cases) {
    QMimeData data;
    data.setUrls(QList<QUrl>(c.urls.begin(), c.urls.end()));
    const std::string name = data.text().toStdString();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken) << name;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &drop);
    EXPECT_EQ(drop.isAccepted(), c.taken) << name;
    EXPECT_EQ(handOverExists(), c.taken) << name;
    EXPECT_EQ(window().tmrCollect->isActive(), c.taken) << name;
    window().tmrCollect->stop();
    std::remove(corvane::HandOverFile().c_str());
  }
}

TEST_F(CollectorTest, ExtraInstanceFirstPassOpensItsDrive) {
  driveE();
  corvane::app().NewInstance = true;
  corvane::app().InstanceNumber = "2";
  testsupport::FakeSourceDialog source;
  handOver(one + "\r\n");
  window().collectIt();
  EXPECT_EQ(source.calls, (std::vector<std::string>{"toglFrames 0", "select 2", "show"}));
  EXPECT_TRUE(handOverExists()) << "the first pass reads no file";
  run().RunBusy = false;
  window().collectIt();
  window().tmrCollect_Timer();
  EXPECT_TRUE(handOverExists()) << "nor does a later one: hand-overs are the first instance's";
  EXPECT_TRUE(jobs().empty());
  EXPECT_TRUE(steps.calls.empty());
}

// Stop, "Save List" in an extra instance: the list waits for the next start
// of the first instance, as one kept by the first instance itself does; a
// first instance that runs meanwhile takes what else is handed over.
TEST_F(CollectorTest, AListKeptByAnExtraInstanceWaitsForTheNextStartOfTheFirst) {
  corvane::app().NewInstance = true;
  corvane::app().InstanceNumber = "1";
  window();
  for (const std::string& path : {one, two}) {
    window().addJob(0, path, corvane::kJobFile);
    window().lstPath->addItem(QString::fromStdString(path));
  }
  run().JobIndex = 0;
  run().JobCount = 2;
  run().RunBusy = true;
  window().runBegins(corvane::frmEncoder::RunStart::ByUser);
  stop(Answer::Yes);
  ASSERT_EQ(readFile(corvane::HandOverFile()), one + "\r\n" + two + "\r\n");
  delete &window();

  // The first instance, running.
  corvane::app().NewInstance = false;
  window();
  window().collectIt();
  EXPECT_TRUE(jobs().empty());
  EXPECT_EQ(readFile(corvane::HandOverFile()), one + "\r\n" + two + "\r\n");
  const std::string three = root() + "three.wav";
  testsupport::writeWav(three, std::vector<int16_t>(200, 0));
  ASSERT_TRUE(corvane::appendHandOver(three));
  window().collectIt();
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + three});
  window().nextFile();  // the run's end, a return to rest
  testsupport::spinFor(50);
  EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + three});
  EXPECT_EQ(readFile(corvane::HandOverFile()), one + "\r\n" + two + "\r\n");
  delete &window();

  // Its next start takes the list.
  corvane::releaseKeptHandOvers();
  window().collectIt();
  EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + one, "1 " + two}));
  EXPECT_FALSE(handOverExists());
}

// A hand-over reaches the program when it is at rest: a second start while the
// tag editor of a pass is open waits for the run of that pass, then forms the
// next run.
TEST_F(CollectorTest, AHandOverWhileTheTagEditorIsOpenWaitsForTheRun) {
  settings().TagFiles = true;
  settings().TagInternally = true;
  testsupport::FakeTagEditor editor;
  const std::string three = root() + "three.wav";
  testsupport::writeWav(three, std::vector<int16_t>(200, 0));
  prompter->answerModal([&](QWidget& w) {
    ASSERT_TRUE(corvane::appendHandOver(three));  // a second start...
    window().collectIt();                         // ...brings the window forward
    w.hide();
  });
  handOver(one + "\r\n" + two + "\r\n");
  window().collectIt();
  EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + one, "1 " + two}));
  EXPECT_EQ(editor.titles, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + one});
  EXPECT_EQ(readFile(corvane::HandOverFile()), three + "\r\n") << "the hand-over waits";

  // The run's end; its next pass takes the waiting path.
  run().JobIndex = 1;
  window().nextFile();
  ASSERT_FALSE(run().RunBusy);
  ASSERT_TRUE(window().tmrCheckCollect->isActive());
  prompter->answerModal([](QWidget& w) { w.hide(); });
  window().tmrCheckCollect_Timer();
  EXPECT_EQ(jobs(), std::vector<std::string>{"1 " + three});
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"EncWave " + one, "EncWave " + three}));
}

// No pass starts inside the pass that waits for the online lookup: the disc is
// looked up once and its tracks are listed once, with their titles.
TEST_F(CollectorTest, AHandOverDuringTheOnlineLookupWaitsForThePass) {
  taggedDiscLookedUp();
  testsupport::FakeTagEditor editor;
  testsupport::FakeOnlineLookup online;
  online.result.Album = "Blue";
  online.result.Tracks = {"", "A", "B"};
  online.whileLooking = [&] {
    online.whileLooking = nullptr;
    ASSERT_TRUE(corvane::appendHandOver("E:\\"));
    window().collectIt();
  };
  prompter->answerModal([](QWidget& w) { w.hide(); });
  handOver("E:\\\r\n");
  window().collectIt();
  EXPECT_EQ(online.lookups, std::vector<std::string>{"E:"});
  EXPECT_EQ(jobs(), (std::vector<std::string>{"0 E:\\Track01.cda", "0 E:\\Track02.cda"}));
  EXPECT_EQ(editor.titles, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(corvane::tables().trackTags.size(), 2u);
  EXPECT_EQ(corvane::tables().trackTags[1].Album, "Blue");
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"OpenCD E:\\", "ripWave E:\\Track01.cda"}));
  EXPECT_EQ(readFile(corvane::HandOverFile()), "E:\\\r\n") << "the hand-over waits";
}

// A pass that ends without a run (the tag editor's Cancel Run) leaves what was
// handed over meanwhile to a pass of its own, also when the user kept the
// pass's list for the next start, which then waits for it.
TEST_F(CollectorTest, APassThatStartsNoRunCollectsTheHandOverThatWaits) {
  settings().TagFiles = true;
  settings().TagInternally = true;
  testsupport::FakeTagEditor editor;
  for (const bool listKept : {false, true}) {
    SCOPED_TRACE(listKept ? "list kept" : "list dropped");
    run().ListSaved = false;
    prompter->answerModal([&](QWidget& w) {
      ASSERT_TRUE(corvane::appendHandOver(two));
      window().collectIt();
      // The editor's Cancel Run, the list kept or not.
      if (listKept) corvane::tagEditorLink()->saveRemainingJobs();
      run().TagCancelled = true;
      corvane::tagEditorLink()->dropRun();
      w.hide();
    });
    handOver(one + "\r\n");
    window().collectIt();
    EXPECT_TRUE(steps.calls.empty());
    const std::string kept = listKept ? one + "\r\n" : std::string();
    EXPECT_EQ(readFile(corvane::HandOverFile()), kept + two + "\r\n");
    // The return to rest takes what was handed over; a list kept stays.
    prompter->answerModal([](QWidget& w) { w.hide(); });
    ASSERT_TRUE(testsupport::spinUntil([&] { return !steps.calls.empty(); }));
    EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + two});
    window().nextFile();
    testsupport::spinFor(50);
    EXPECT_EQ(steps.calls.size(), 1u);
    EXPECT_EQ(readFile(corvane::HandOverFile()), kept);
    steps.calls.clear();
  }
}

// "Close program when done" waits for a hand-over that came during the run:
// it is encoded first, and the end of its run closes the program.
TEST_F(CollectorTest, CloseAtEndEncodesAHandOverThatCameDuringTheRun) {
  settings().CloseAtEnd = true;
  handOver(one + "\r\n");
  window().collectIt();
  ASSERT_TRUE(run().RunBusy);
  ASSERT_TRUE(corvane::appendHandOver(two));
  window().nextFile();
  // The return to rest takes the waiting path first.
  ASSERT_TRUE(testsupport::spinUntil([&] { return steps.calls.size() == 2; }));
  EXPECT_FALSE(run().CloseRequested) << "the program stays";
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"EncWave " + one, "EncWave " + two}));
  window().nextFile();
  EXPECT_TRUE(testsupport::spinUntil([] { return run().CloseRequested; }));
}

// "Close program when done" closes also when what came during the run makes
// no job: the pass that takes it ends, and the program is at rest.
TEST_F(CollectorTest, CloseAtEndClosesAfterAHandOverThatMakesNoJob) {
  settings().CloseAtEnd = true;
  handOver(one + "\r\n");
  window().collectIt();
  ASSERT_TRUE(corvane::appendHandOver(root() + "x.flac"));
  prompter->answerBox(Answer::OK);  // x.flac is not taken
  window().nextFile();
  EXPECT_TRUE(testsupport::spinUntil([] { return run().CloseRequested; }));
  EXPECT_FALSE(handOverExists());
  EXPECT_EQ(steps.calls, std::vector<std::string>{"EncWave " + one});
}

// "Close program when done" keeps the program open when what came during a
// run that went well makes no job and fails: the failure stays in view.
TEST_F(CollectorTest, CloseAtEndStaysWhenAHandOverThatCameDuringTheRunFails) {
  driveE();
  settings().CloseAtEnd = true;
  platform::EjectDevice(image.cuePath);
  handOver(one + "\r\n");
  window().collectIt();
  ASSERT_TRUE(run().RunBusy);
  ASSERT_TRUE(corvane::appendHandOver("E:\\"));
  window().nextFile();  // the run's end
  ASSERT_TRUE(testsupport::spinUntil([&] { return !handOverExists(); }));
  testsupport::spinFor(50);
  EXPECT_FALSE(run().CloseRequested);
  EXPECT_EQ(window().lblError->text(), "No audio tracks in drive E:");
  EXPECT_EQ(window().lbFileTotal->text(), " Ripping/Encoding STOPPED: nothing to rip");
  platform::LoadDevice(image.cuePath);
}

// Jobs kept for the next start are not work that waits: "Close program when
// done" closes after a later run, and they wait in the file for the next start.
TEST_F(CollectorTest, CloseAtEndClosesWithAListKeptForTheNextStart) {
  settings().CloseAtEnd = true;
  handOver(one + "\r\n");
  window().collectIt();
  stop(Answer::Yes);
  ASSERT_TRUE(corvane::appendHandOver(two));
  window().collectIt();
  ASSERT_EQ(jobs(), std::vector<std::string>{"1 " + two});
  window().nextFile();  // a finished run
  EXPECT_TRUE(testsupport::spinUntil([] { return run().CloseRequested; }));
  EXPECT_EQ(readFile(corvane::HandOverFile()), one + "\r\n");
}

// Stop, "Save List": the list kept holds the run's jobs from the current one,
// then the paths handed over during the run.
TEST_F(CollectorTest, ASavedListKeepsTheHandOversWaitingBehindIt) {
  handOver(one + "\r\n" + two + "\r\n");
  window().collectIt();
  const std::string three = root() + "three.wav";
  ASSERT_TRUE(corvane::appendHandOver(three));
  run().JobIndex = 1;
  prompter->answerBox(Answer::Yes);
  window().mnuStop->trigger();
  EXPECT_EQ(readFile(corvane::HandOverFile()), two + "\r\n" + three + "\r\n");
}

// A path is used as given: blanks that begin or end a file's name are part of
// it, so that the file named is the one encoded, never another one whose name
// lacks them. Only a drive text loses the blanks around it.
TEST_F(CollectorTest, APathIsTakenAsGivenBlanksAndAll) {
  driveE();
  const std::string blank = root() + "take.wav ", plain = root() + "take.wav";
  testsupport::writeWav(blank, std::vector<int16_t>(200, 0));
  testsupport::writeWav(plain, std::vector<int16_t>(200, 0));
  handOver(blank + "\r\n" + root() + "gone.wav \r\n  E:\\Track02.cda \r\n");
  window().collectIt();
  EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + blank, "1 " + root() + "gone.wav ",
                                              "0 E:\\Track02.cda"}));
  EXPECT_EQ(shownJobs(), (std::vector<std::string>{"take.wav ", "gone.wav ", "Track02.cda"}));
}

// A dropped file whose name a hand-over line cannot hold is refused and told;
// the others go over.
TEST_F(CollectorTest, ADroppedFileWithALineBreakInItsNameIsRefused) {
  const std::string broken = root() + "nl\nx.wav";
  testsupport::writeWav(broken, std::vector<int16_t>(200, 0));
  prompter->answerBox(Answer::OK);
  window().dropFiles({one, broken, two});
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text.rfind("Cannot hand over\r\n" + root() + "nl?x.wav", 0), 0u);
  EXPECT_EQ(readFile(corvane::HandOverFile()), one + "\r\n" + two + "\r\n");
}
