// The main program's rest, as a table of its states against what can happen
// in them: a hand-over, the menu commands and the other doors that start or
// change work, and the way the state ends (its window closed without a run,
// its pass ended without a run, its run ended). A hand-over waits in every
// state but rest, and the return to rest takes it, once. Every nested wait
// of the program is such a state, and so is any wait that no code marks.
#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/handover.h"
#include "engine/console_encoder.h"
#include "engine/frmLame.h"
#include "engine/online_lookup_window.h"
#include "engine/rest.h"
#include "platform/waits.h"
#include "sound_fixture.h"
#include "sources/frmRecSet.h"
#include "support/encoder_choice.h"
#include "support/event_loop.h"
#include "support/fake_windows.h"
#include "tagging/frmFreedb.h"
#include "tagging/lookup_env.h"
#include "tagging/tag_link.h"

using namespace corvane;
using platform::Answer;
namespace fs = std::filesystem;

namespace {

// Runs `f` from the event loop, as a handler.
void later(std::function<void()> f) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

class RestTest : public SoundTest, public tagtest::LookupWorld {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    discs({{150, 150}});  // drive E:, its device table, LAME, the output folder
    window();
    app().MainFormActive = true;
    testsupport::useConsoleEncoder(false, "-b 128");
    x = wav("x.wav", 4410);
  }

  void TearDown() override {
    setOnlineLookup(nullptr);
    if (frmFreedbLoaded()) delete &frmFreedb();
    SoundTest::TearDown();
  }

  // The source dialog's lookups, from here on, go to a server that holds
  // the query; once it holds it, `whileHeld` runs, and then the user closes
  // the lookup window, which ends the lookup.
  void lookupHeld(const std::function<void()>& whileHeld) {
    settings().AutoFreedb = true;
    setOnlineLookup(&onlineLookup_);
    serveSilentThen([&whileHeld] {
      whileHeld();
      frmFreedb().close();
    });
  }
  // The source dialog's lookups, from here on, go to a server that knows
  // two discs for any query: the user chooses the first in the lookup
  // control's window, and once the lookup window asks "Accept or Retry",
  // `whileAsked` runs and the user presses Stop.
  void choiceAsked(const std::function<void()>& whileAsked) {
    settings().AutoFreedb = true;
    setOnlineLookup(&onlineLookup_);
    server = std::make_unique<testsupport::HttpServer>([](const testsupport::HttpRequest& r) {
      if (r.cmd.rfind("cddb query ", 0) == 0)
        return testsupport::HttpResponse::ok(
            "211 Found inexact matches\r\nrock 0a000202 Ann / Red\r\n"
            "blues 0b000202 Bo / Green\r\n.\r\n");
      return testsupport::HttpResponse::ok(testsupport::readReply(
          "rock", "0a000202", testsupport::xmcdEntry("Ann", "Red", {"r1", "r2"})));
    });
    lookupSettings({"server=" + server->hostPort()});
    prompter->answerModal([](QWidget& w) {
      auto& choice = static_cast<platform::MatchChoice&>(w);
      choice.lstMatches->setCurrentRow(0);
      choice.cmdOK->click();
    });
    decideWhenAsked(2, [&whileAsked](class frmFreedb&) { whileAsked(); });
  }
  // No further lookups; the server had `requests` of them.
  void lookupsEnd(size_t requests = 1) {
    settings().AutoFreedb = false;
    setOnlineLookup(nullptr);
    EXPECT_EQ(commands().size(), requests);
  }

  // The main window again, as the extra instance of drive 1 ("-newinst-1").
  void extraInstance() {
    delete &window();
    app().NewInstance = true;
    app().InstanceNumber = "1";
    window();
    app().MainFormActive = true;
  }

  // Record in the file panel: the record settings dialog gives the name
  // through its save dialog, one file or a series, and the time limit.
  void record(const std::string& name, int files, int seconds) {
    prompter->answerModal([=](QWidget&) {
      class frmRecSet& r = frmRecSet();
      r.cdmGetFile->click();
      if (r.chkMultipleRec->isChecked() != (files > 0)) r.chkMultipleRec->click();
      if (files > 0) r.VScroll1->setValue(files);
      r.HScroll1->setValue(seconds);
      r.cmdBegin->click();
    });
    prompter->answerSave(name);
    dialog().cmdRecord->click();
  }

  // The menus that are enabled, in one text.
  std::string menus() {
    class frmEncoder& w = window();
    std::string text;
    auto add = [&](const char* name, QAction* menu) {
      if (menu->isEnabled()) text += std::string(text.empty() ? "" : " ") + name;
    };
    add("CD", w.mnuRip);
    add("Files", w.mnuEnc);
    add("Stop", w.mnuStop);
    add("Encoder", w.mnuSetEnc);
    add("Options", w.mnuOptions);
    return text;
  }

  // A stand-in for lame, found before the real one, that starts the real one
  // only once the test lets it: a run goes on until then.
  void gatedLame() {
    gate = root() + "gate";
    const std::string path = appFolder() + "lame";
    testsupport::writeFile(path, "#!/bin/sh\nwhile [ ! -e '" + gate +
                                     "' ]; do sleep 0.01; done\nexec lame \"$@\"\n");
    fs::permissions(path, fs::perms::owner_all);
  }
  void openGate() { testsupport::writeFile(gate, ""); }

  bool runEnded() {
    return !rest().busy(Rest::Work::Run) &&
           window().lbFileTotal->text() == " Ripping/Encoding FINISHED";
  }

  // Tagging by the tag editor, which the test answers.
  void tagging(bool on) {
    settings().TagFiles = on;
    settings().TagInternally = on;
  }

  // The tag editor's Cancel Run, the jobs not kept.
  static void cancelRun(QWidget& editor) {
    run().TagCancelled = true;
    tagEditorLink()->dropRun();
    editor.hide();
  }

  std::string x;
  std::string gate;
  OnlineLookupWindow onlineLookup_;
};

class RestTable;

struct RestCase {
  const char* state;
  const char* menus;  // the menus enabled in the state
  // Puts the program into the state, runs `inside` there, and ends the state.
  std::function<void(RestTable&, const std::function<void()>& inside)> enterAndLeave;
  // The state ends with the program: what waits is taken at its next start.
  bool programEnds = false;
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << c.state; }

// The table's states reach the fixture through this class.
class RestTable : public RestTest, public ::testing::WithParamInterface<RestCase> {
 public:
  using RestTest::advance;
  using RestTest::cancelRun;
  using RestTest::wav;
  using RestTest::window;
  using RestTest::gatedLame;
  using RestTest::openGate;
  using RestTest::runEnded;
  using RestTest::tagging;
  using RestTest::dialog;
  using RestTest::panel;
  using RestTest::record;
  using RestTest::folder;
  using RestTest::prompter;
  using RestTest::clock;
  using RestTest::lookupHeld;
  using RestTest::lookupsEnd;
  using RestTest::choiceAsked;
  using RestTest::extraInstance;

  // The source dialog on the panel that `menu` opens, with `inside` run while
  // it is shown; then the panel's Close.
  void insideSourceDialog(QAction* menu, int panel, const std::function<void()>& inside) {
    menu->trigger();
    ASSERT_TRUE(dialog().isVisible());
    inside();
    dialog().cmdCancel[panel]->click();
  }

  // A dialog of the settings that a menu opens, with `inside` run in it.
  void insideDialogOf(QAction* menu, const std::function<void()>& inside) {
    testsupport::FakeSettingsDialogs dialogs;
    prompter->answerModal([&](QWidget& w) {
      inside();
      w.hide();
    });
    menu->trigger();
  }

  // A pass of the disc in E:, tagged and looked up online, with
  // `whileLooking` run while the lookup waits; the tag editor that follows
  // is left with Cancel Run, so the pass ends without a run.
  void passWithLookup(const std::function<void()>& whileLooking) {
    tagging(true);
    settings().RipToEncoder = true;
    settings().AutoFreedb = true;
    testsupport::FakeTagEditor editor;
    testsupport::FakeOnlineLookup online;
    online.found = false;
    online.whileLooking = [&] {
      online.whileLooking = nullptr;
      whileLooking();
    };
    prompter->answerModal([&](QWidget& w) {
      tagging(false);
      cancelRun(w);
    });
    ASSERT_TRUE(appendHandOver("E:\\"));
    window().collectIt();
    EXPECT_EQ(online.lookups, std::vector<std::string>{"E:"});
  }
};

const RestCase kStates[] = {
    {"idle", "CD Files Encoder Options",
     [](RestTable&, const std::function<void()>& inside) { inside(); }},
    {"source dialog, CD panel", "CD Files",
     [](RestTable& r, const std::function<void()>& inside) {
       r.insideSourceDialog(r.window().mnuRip, 0, inside);
     }},
    {"source dialog, file panel", "CD Files",
     [](RestTable& r, const std::function<void()>& inside) {
       r.insideSourceDialog(r.window().mnuEnc, 1, inside);
     }},
    {"Options", "",
     [](RestTable& r, const std::function<void()>& inside) {
       r.insideDialogOf(r.window().mnuOptions, inside);
     }},
    {"Encoder Setup", "",
     [](RestTable& r, const std::function<void()>& inside) {
       r.insideDialogOf(r.window().mnuSetEnc, inside);
     }},
    {"tag editor", "",
     [](RestTable& r, const std::function<void()>& inside) {
       r.tagging(true);
       testsupport::FakeTagEditor editor;
       r.prompter->answerModal([&](QWidget& w) {
         inside();
         r.tagging(false);
         RestTable::cancelRun(w);
       });
       ASSERT_TRUE(appendHandOver(r.wav("a.wav", 4410)));
       r.window().collectIt();
     }},
    {"online lookup waiting", "",
     [](RestTable& r, const std::function<void()>& inside) {
       r.passWithLookup(inside);
     }},
    {"Accept-or-Retry panel", "",
     [](RestTable& r, const std::function<void()>& inside) {
       QDialog choice;
       r.prompter->answerModal([&](QWidget& w) {
         inside();
         w.hide();
       });
       r.passWithLookup([&] { platform::prompter().showModal(choice); });
     }},
    {"run", "Stop",
     [](RestTable& r, const std::function<void()>& inside) {
       r.gatedLame();
       ASSERT_TRUE(appendHandOver(r.wav("a.wav", 4410)));
       r.window().collectIt();
       ASSERT_TRUE(testsupport::spinUntil(ConsoleEncoderRunning));
       inside();
       r.openGate();
       ASSERT_TRUE(testsupport::spinUntil([&] { return r.runEnded(); }));
     }},
    {"recording", "CD Files",
     [](RestTable& r, const std::function<void()>& inside) {
       r.panel();
       r.dialog().show();
       r.record(r.folder + "take.wav", 0, 60);
       ASSERT_TRUE(r.dialog().Recording);
       r.advance(1000, "newav", 1000);
       inside();
       r.dialog().cmdStop->click();
       ASSERT_TRUE(fs::exists(r.folder + "take.wav"));
       r.dialog().cmdCancel[1]->click();
     }},
    // The nested waits of the program.
    {"source dialog opening, its lookup waiting", "",
     [](RestTable& r, const std::function<void()>& inside) {
       r.lookupHeld(inside);
       r.window().mnuRip->trigger();
       r.lookupsEnd();
       ASSERT_TRUE(r.dialog().isVisible());
       r.dialog().cmdCancel[0]->click();
     }},
    {"source dialog opening, its Accept-or-Retry panel waiting", "",
     [](RestTable& r, const std::function<void()>& inside) {
       r.choiceAsked(inside);
       r.window().mnuRip->trigger();
       r.lookupsEnd(2);
       ASSERT_TRUE(r.dialog().isVisible());
       r.dialog().cmdCancel[0]->click();
     }},
    {"Refresh's lookup waiting", "",
     [](RestTable& r, const std::function<void()>& inside) {
       r.window().mnuRip->trigger();
       ASSERT_TRUE(r.dialog().isVisible());
       r.lookupHeld(inside);
       r.dialog().cmdRefresh->click();
       r.lookupsEnd();
       r.dialog().cmdCancel[0]->click();
     }},
    {"encoder's help gathered for its output window", "",
     [](RestTable& r, const std::function<void()>& inside) {
       r.gatedLame();
       later([&] {
         inside();
         r.openGate();
       });
       ShowConsoleOutput(app().AppFolder, "lame --help");
       EXPECT_NE(frmLame().txtLame->toPlainText().indexOf("LAME"), -1);
     }},
    {"extra instance's pause as it closes", "",
     [](RestTable& r, const std::function<void()>& inside) {
       r.extraInstance();
       later([&] {
         later(inside);
         r.clock->stepEachRead(3000);  // the three seconds pass at once
         r.window().mnuExit_Click();
         r.clock->stepEachRead(0);
       });
       ASSERT_TRUE(testsupport::spinUntil([] { return !EncoderLoaded(); }));
     },
     true},
    // Waits that no code marks: they are work by themselves.
    {"nested event loop", "",
     [](RestTable&, const std::function<void()>& inside) {
       QEventLoop loop;
       later([&] {
         inside();
         loop.quit();
       });
       loop.exec();
     }},
    {"pumpMessages", "",
     [](RestTable&, const std::function<void()>& inside) {
       later(inside);
       platform::pumpMessages();
     }},
};

}  // namespace

TEST_P(RestTable, AHandOverWaitsForRestAndTheReturnToRestTakesItOnce) {
  const RestCase& c = GetParam();
  const bool idle = std::string(c.state) == "idle";
  bool insideRan = false;
  int cameToRest = 0;
  QObject counting;
  QObject::connect(&rest(), &Rest::cameToRest, &counting, [&] { ++cameToRest; });
  c.enterAndLeave(*this, [&] {
    insideRan = true;
    EXPECT_EQ(cameToRest, 0) << "no return to rest while the state was entered";
    class frmEncoder& w = window();
    EXPECT_EQ(rest().atRest(), idle);
    EXPECT_EQ(menus(), c.menus);
    // Every door that starts or changes work, tried while it is closed: none
    // opens a window or starts a run (an unexpected box or window fails).
    const bool dialogShown = dialog().isVisible();
    if (!w.mnuRip->isEnabled()) w.mnuRip_Click();
    if (!w.mnuEnc->isEnabled()) w.mnuEnc_Click();
    if (!w.mnuSetEnc->isEnabled()) w.mnuSetEnc_Click();
    if (!w.mnuOptions->isEnabled()) w.mnuOptions_Click();
    if (!idle) w.tmrCDdetect_Timer();  // a disc put in
    EXPECT_EQ(dialog().isVisible(), dialogShown);
    // A hand-over, as a second start brings it: it waits but at rest.
    ASSERT_TRUE(appendHandOver(x));
    w.collectIt();
    EXPECT_EQ(handOverWaits(), !idle);
  });
  ASSERT_TRUE(insideRan);
  if (c.programEnds) {
    EXPECT_FALSE(EncoderLoaded());
    EXPECT_TRUE(handOverWaits()) << "for the next start";
    EXPECT_FALSE(fs::exists(out + "x.mp3"));
    return;
  }
  // The state has ended: the return to rest has taken the hand-over, and
  // encoded it once.
  ASSERT_TRUE(testsupport::spinUntil(
      [&] { return fs::exists(out + "x.mp3") && !handOverWaits() && runEnded(); }));
  EXPECT_TRUE(rest().atRest());
  EXPECT_EQ(menus(), "CD Files Encoder Options");
  EXPECT_FALSE(fs::exists(out + "xTmp01.mp3"));
  EXPECT_FALSE(fs::exists(folder + "x.ogg"));
}

INSTANTIATE_TEST_SUITE_P(States, RestTable, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<RestCase>& info) {
                           std::string name;
                           for (const char* p = info.param.state; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// "Close program when done": the program closes when the run's end brings it
// back to rest with nothing waiting; a hand-over that came during the run is
// taken first, also when it makes no job.
TEST_F(RestTest, CloseProgramWhenDoneClosesAtRestWithNothingWaiting) {
  for (const std::string& waiting : {std::string(), x, folder + "x.flac"}) {
    SCOPED_TRACE(waiting);
    fs::remove_all(out);
    fs::create_directories(out);
    window();
    testsupport::useConsoleEncoder(false, "-b 128");
    settings().CloseAtEnd = true;
    gatedLame();
    ASSERT_TRUE(appendHandOver(wav("a.wav", 4410)));
    window().collectIt();
    ASSERT_TRUE(testsupport::spinUntil(ConsoleEncoderRunning));
    if (!waiting.empty()) {
      ASSERT_TRUE(appendHandOver(waiting));
    }
    // The box that names what makes no job.
    if (waiting.ends_with(".flac")) prompter->answerBox(Answer::OK);
    openGate();
    ASSERT_TRUE(testsupport::spinUntil([] { return !EncoderLoaded(); }));
    EXPECT_TRUE(run().CloseRequested);
    EXPECT_FALSE(handOverWaits());
    EXPECT_TRUE(fs::exists(out + "a.mp3"));
    EXPECT_EQ(fs::exists(out + "x.mp3"), waiting == x);
    fs::remove(gate);
  }
}

// Start on the CD panel while the file panel records the rip's own first name
// into the output folder: the run is refused with a box; once the take is
// saved, Start rips, and neither file takes the other's place.
TEST_F(RestTest, ARipCannotStartWhileARecordingGoesOn) {
  settings().OutputFolder = folder;
  panel();
  dialog().show();
  record(folder + "Track01.wav", 0, 60);
  ASSERT_TRUE(dialog().Recording);
  advance(1000, "newav", 1000);
  window().mnuRip->trigger();  // the CD panel, the recording going on behind it
  ASSERT_TRUE(dialog().fraCDripping->isVisible());
  dialog().selectRipToEncRow(0);  // "As Wave files"
  dialog().cmdChoose_Click(0);     // every track
  prompter->answerBox(Answer::OK);
  dialog().cmdOK[0]->click();
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, "A recording is under way.\r\nStop it before you press Start.");
  EXPECT_TRUE(dialog().isVisible());
  EXPECT_FALSE(rest().busy(Rest::Work::Run));
  EXPECT_TRUE(dialog().Recording);

  window().mnuEnc->trigger();
  dialog().cmdStop->click();
  const std::string take = testsupport::readFile(folder + "Track01.wav");
  ASSERT_EQ(take.size(), 44u + 44100 * 4);
  window().mnuRip->trigger();
  dialog().cmdOK[0]->click();
  ASSERT_TRUE(testsupport::spinUntil([&] { return runEnded(); }));
  EXPECT_EQ(testsupport::readFile(folder + "Track01.wav"), take) << "the take stays";
  EXPECT_EQ(fs::file_size(folder + "Track01Tmp01.wav"), 44u + 150 * 2352) << "the rip";
  EXPECT_EQ(fs::file_size(folder + "Track02.wav"), 44u + 150 * 2352);
}

// "Close program when done" with the run ending inside a nested wait that no
// code marks, under the program's main loop: the program stays open while
// the wait goes on, and closes at the main loop's first turn after it, the
// return to rest told once.
TEST_F(RestTest, CloseProgramWhenDoneWaitsForTheEndOfANestedWait) {
  settings().CloseAtEnd = true;
  gatedLame();
  ASSERT_TRUE(appendHandOver(wav("a.wav", 4410)));
  window().collectIt();
  ASSERT_TRUE(testsupport::spinUntil(ConsoleEncoderRunning));
  int cameToRest = 0;
  QObject counting;
  QObject::connect(&rest(), &Rest::cameToRest, &counting, [&] { ++cameToRest; });
  bool endedInside = false, closedInside = true, closedUnderMainLoop = false;
  int cameInside = -1;
  QEventLoop main;
  later([&] {
    QEventLoop wait;
    later([&] {
      openGate();
      endedInside = testsupport::spinUntil([] { return !rest().busy(Rest::Work::Run); });
      // Whatever the run's end queued has run by the time this does.
      bool turned = false;
      later([&] { turned = true; });
      testsupport::spinUntil([&] { return turned; });
      closedInside = !EncoderLoaded() || run().CloseRequested;
      cameInside = cameToRest;
      wait.quit();
    });
    wait.exec();
    closedUnderMainLoop = testsupport::spinUntil([] { return run().CloseRequested; });
    main.quit();
  });
  platform::runMainLoop([&] { return main.exec(); });
  EXPECT_TRUE(closedUnderMainLoop);
  EXPECT_TRUE(endedInside);
  EXPECT_FALSE(closedInside);
  EXPECT_EQ(cameInside, 0);
  ASSERT_TRUE(testsupport::spinUntil([] { return !EncoderLoaded(); }));
  EXPECT_TRUE(run().CloseRequested);
  EXPECT_EQ(cameToRest, 1);
  EXPECT_TRUE(fs::exists(out + "a.mp3"));
}
