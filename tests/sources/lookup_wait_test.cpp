// The CD panel while its online lookup waits for a server that holds the
// query: the wait is work (nothing else starts, a hand-over waits), Exit and
// Close end the lookup and take effect once it has returned, and a run owns
// the drive it reads.
#include <QAction>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/handover.h"
#include "engine/intake.h"
#include "engine/online_lookup_window.h"
#include "engine/rest.h"
#include "platform/cdextract.h"
#include "source_fixture.h"
#include "tagging/frmFreedb.h"
#include "tagging/lookup_env.h"
#include "platform/drives.h"
#include "platform/lookup_protocol.h"
#include "support/fake_cddb.h"

using namespace corvane;
using testsupport::HttpResponse;

namespace {

class LookupWait : public SourceTest, public tagtest::LookupWorld {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    setOnlineLookup(&onlineLookup_);
  }

  void TearDown() override {
    setOnlineLookup(nullptr);
    if (frmFreedbLoaded()) delete &frmFreedb();
    SourceTest::TearDown();
  }

  // Disc images in E: (three tracks of 150 sectors) and F: (three of 300),
  // which cdplayer.ini does not know, looked up as the CD panel lists them.
  void twoDiscs() { discs({{150, 150, 150}, {300, 300, 300}}, testsupport::DataTrack::None, {"auto_freedb=1"}); }

  // The menus that start or change work, those enabled, in one text.
  std::string menusEnabled() {
    std::string text;
    for (QAction* menu : {window().mnuRip, window().mnuEnc, window().mnuSetEnc,
                          window().mnuOptions, window().mnuStop})
      if (menu->isEnabled()) text += (text.empty() ? "" : " ") + menu->objectName().toStdString();
    return text;
  }

  OnlineLookupWindow onlineLookup_;
};

// Exit while the CD panel's lookup waits for the server, the panel opening
// or its Refresh: the lookup ends, nothing is shown or asked, and the
// program closes once the lookup has returned, with no window destroyed
// while its code still waited.
TEST_F(LookupWait, ExitDuringTheLookupClosesOnceTheLookupHasReturned) {
  for (bool refresh : {false, true}) {
    SCOPED_TRACE(refresh ? "Refresh" : "opening");
    TearDown();
    SetUp();
    twoDiscs();
    window();
    if (refresh) {
      settings().AutoFreedb = false;
      openCdPanel();
      settings().AutoFreedb = true;
    }
    bool openInside = false;
    serveSilentThen([&] {
      window().mnuExit_Click();
      openInside = EncoderLoaded() && SourceLoaded();
    });
    if (refresh)
      dialog().cmdRefresh->click();
    else
      window().mnuRip->trigger();
    EXPECT_TRUE(openInside) << "nothing is destroyed under the wait";
    ASSERT_TRUE(EncoderLoaded());
    EXPECT_FALSE(frmFreedb().lookupRunning());
    EXPECT_FALSE(frmFreedb().isVisible());
    if (!refresh) {
      EXPECT_FALSE(dialog().isVisible()) << "the opening dialog stays hidden";
    }
    ASSERT_TRUE(testsupport::spinUntil([] { return !EncoderLoaded(); }));
    EXPECT_FALSE(SourceLoaded());
    EXPECT_EQ(commands().size(), 1u);
    EXPECT_TRUE(prompter->records().empty());
  }
}

// "CD to Encode" on E: with the query held, then a hand-over of F:\ from a
// second start: it waits while the lookup and then the dialog are under way,
// and is taken once the dialog closes, ripped from F:'s own disc.
TEST_F(LookupWait, AHandOverOfAnotherDriveWaitsAndIsRippedFromItsOwnDisc) {
  twoDiscs();
  bool waitedInside = false;
  std::string menusInside = "?";
  serveSilentThen([&] {
    ASSERT_TRUE(appendHandOver("F:\\"));
    window().collectIt();
    waitedInside = handOverWaits();
    menusInside = menusEnabled();
    frmFreedb().close();  // the user closes the lookup window
  });
  window().mnuRip->trigger();
  EXPECT_TRUE(waitedInside);
  EXPECT_EQ(menusInside, "");
  ASSERT_TRUE(dialog().isVisible());
  EXPECT_EQ(column(0), (std::vector<std::string>{"01", "02", "03"}));
  EXPECT_TRUE(handOverWaits()) << "the dialog is open";
  EXPECT_FALSE(rest().busy(Rest::Work::Run));

  settings().AutoFreedb = false;  // F:'s own lookup is another test's
  dialog().cmdCancel[0]->click();  // "As Wave files"
  ASSERT_TRUE(runFinished());
  EXPECT_FALSE(handOverWaits());
  EXPECT_EQ(testsupport::filesIn(out),
            (std::vector<std::string>{"Track01.wav", "Track02.wav", "Track03.wav"}));
  for (int t = 1; t <= 3; ++t)
    EXPECT_TRUE(testsupport::readFile(out + "Track0" + std::to_string(t) + ".wav") ==
                platform::CdWavHeader(300 * testsupport::kSectorBytes) +
                    testsupport::AudioBytes(t, 300))
        << "track " << t;
  EXPECT_EQ(commands().size(), 1u);
}

// Refresh with the query held, then Close: the lookup ends with the dialog
// that started it, the scan goes no further, and the program is back at rest.
TEST_F(LookupWait, ClosingTheDialogEndsItsLookup) {
  twoDiscs();
  window();
  settings().AutoFreedb = false;
  openCdPanel();
  settings().AutoFreedb = true;
  bool restInside = true;
  serveSilentThen([&] {
    restInside = rest().atRest();
    dialog().cmdCancel[0]->click();
  });
  dialog().cmdRefresh->click();
  EXPECT_FALSE(restInside);
  EXPECT_FALSE(dialog().isVisible());
  EXPECT_FALSE(frmFreedb().lookupRunning());
  EXPECT_FALSE(frmFreedb().isVisible());
  EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0) << "the scan went no further";
  EXPECT_TRUE(rest().atRest());
  EXPECT_TRUE(testsupport::spinUntil(
      [&] { return menusEnabled() == "mnuRip mnuEnc mnuSetEnc mnuOptions"; }));
  EXPECT_EQ(commands().size(), 1u);
  EXPECT_TRUE(prompter->records().empty());
}

// Another drive chosen while the lookup of the first waits: that lookup
// ends, and the list shows the drive chosen, as a scan of it once the first
// has ended.
TEST_F(LookupWait, ADriveChosenDuringTheLookupIsTheOneListed) {
  twoDiscs();
  cdPlayerEntry("F:", "Eff", "Known", {"f1", "f2", "f3"});
  serveSilentThen([&] { dialog().selectCdDrive(1); });
  openCdPanel();
  ASSERT_TRUE(dialog().isVisible());
  EXPECT_EQ(dialog().cmbCDlist->currentText(), "F:");
  EXPECT_EQ(column(1), (std::vector<std::string>{"f1", "f2", "f3"}));
  EXPECT_EQ(dialog().lblInfo[0]->text(), "Eff");
  EXPECT_FALSE(frmFreedb().lookupRunning());
  EXPECT_EQ(commands().size(), 1u) << "E:'s lookup only";
  EXPECT_TRUE(prompter->records().empty());
}

// E: listed, F: chosen, and Eject pressed while F:'s lookup waits for the
// server: F:'s tray opens and its lookup ends, as when another drive is
// chosen, and nothing of F: is listed. E: is left as it was: it lists its
// own disc with its own titles, and rips. Eject on F: closes F:'s tray and
// lists its disc.
TEST_F(LookupWait, EjectDuringALookupOpensTheTrayOfTheDriveShown) {
  twoDiscs();
  cdPlayerEntry("E:", "Eee", "Known", {"e1", "e2", "e3"});
  openCdPanel();
  ASSERT_EQ(column(1), (std::vector<std::string>{"e1", "e2", "e3"}));
  bool lookingUp = false;
  serveSilentThen([&] {
    lookingUp = frmFreedb().lookupRunning();
    dialog().cmdCDEject->click();
  });
  dialog().selectCdDrive(1);
  EXPECT_TRUE(lookingUp);
  EXPECT_FALSE(frmFreedb().lookupRunning());
  EXPECT_FALSE(frmFreedb().isVisible());
  EXPECT_FALSE(platform::ReadDriveToc("F:")) << "F:'s tray is open";
  EXPECT_TRUE(platform::ReadDriveToc("E:")) << "E:'s tray is not";
  EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0) << "nothing listed under F:'s open tray";
  EXPECT_EQ(dialog().lblInfo[0]->text(), "Artist") << "not E:'s artist";
  EXPECT_EQ(dialog().lblInfo[1]->text(), "Album");
  EXPECT_EQ(commands().size(), 1u);
  EXPECT_TRUE(prompter->records().empty());

  settings().AutoFreedb = false;
  dialog().cmdCDEject->click();  // F:'s tray closes, and F:'s disc is listed
  EXPECT_TRUE(platform::ReadDriveToc("F:"));
  EXPECT_EQ(column(0), (std::vector<std::string>{"01", "02", "03"}));
  EXPECT_EQ(dialog().lblInfo[0]->text(), "Artist");

  dialog().cmdCDEject->click();  // F:'s tray opens again, and E: is chosen
  EXPECT_FALSE(dialog().cmdRefresh->isEnabled());
  dialog().selectCdDrive(0);
  EXPECT_TRUE(dialog().cmdRefresh->isEnabled()) << "E:'s tray is closed";
  EXPECT_EQ(column(1), (std::vector<std::string>{"e1", "e2", "e3"}));
  EXPECT_EQ(dialog().lblInfo[0]->text(), "Eee");
  EXPECT_EQ(dialog().lblInfo[1]->text(), "Known");
  dialog().selectRipToEncRow(0);  // "As Wave files"
  dialog().cmdOK[0]->click();
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(testsupport::filesIn(out),
            (std::vector<std::string>{"Track01.wav", "Track02.wav", "Track03.wav"}));
  EXPECT_TRUE(testsupport::readFile(out + "Track02.wav") ==
              platform::CdWavHeader(150 * testsupport::kSectorBytes) +
                  testsupport::AudioBytes(2, 150));
  EXPECT_TRUE(prompter->records().empty());
}

// Eject takes the disc's artist and album with its tracks, whether it comes
// after the lookup that gave them or during a Refresh's lookup of the same
// disc: the lines show what they show before any disc is identified.
TEST_F(LookupWait, EjectTakesTheLookedUpTitlesWithTheTracks) {
  for (bool duringRefresh : {false, true}) {
    SCOPED_TRACE(duringRefresh ? "during Refresh" : "after the lookup");
    TearDown();
    SetUp();
    twoDiscs();
    const std::string toc = platform::CddbTocText(*platform::ReadDriveToc("E:"));
    const std::string id = toc.substr(0, 8);
    serve({{"cddb query " + toc, HttpResponse::ok(crlf("200 rock " + id + " Ann / Blue"))},
           {"cddb read rock " + id,
            HttpResponse::ok(testsupport::readReply(
                "rock", id, testsupport::xmcdEntry("Ann", "Blue", {"One", "Two", "Three"})))}});
    openCdPanel();
    ASSERT_EQ(column(1), (std::vector<std::string>{"One", "Two", "Three"}));
    ASSERT_EQ(dialog().lblInfo[0]->text(), "Ann");
    if (duringRefresh) {
      server->serve(testsupport::silenceThen([&] { dialog().cmdCDEject->click(); }));
      dialog().cmdRefresh->click();
      EXPECT_FALSE(frmFreedb().lookupRunning());
    } else {
      dialog().cmdCDEject->click();
    }
    EXPECT_FALSE(platform::ReadDriveToc("E:")) << "E:'s tray is open";
    EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(dialog().lblInfo[0]->text(), "Artist");
    EXPECT_EQ(dialog().lblInfo[1]->text(), "Album");
    EXPECT_TRUE(prompter->records().empty());
  }
}

// Start pressed while the CD panel's lookup waits for the server says why
// nothing starts; the run starts once the lookup has ended.
TEST_F(LookupWait, StartDuringTheLookupSaysWhy) {
  twoDiscs();
  window();
  settings().AutoFreedb = false;
  openCdPanel();
  settings().AutoFreedb = true;
  bool runInside = true;
  serveSilentThen([&] {
    prompter->answerBox(platform::Answer::OK);
    dialog().cmdOK[0]->click();
    runInside = rest().busy(Rest::Work::Run);
    frmFreedb().close();
  });
  dialog().cmdRefresh->click();
  EXPECT_FALSE(runInside);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text,
            "The CD is being looked up online.\r\nPress Start again when the lookup has ended.");
  EXPECT_EQ(prompter->boxes()[0].title, "Corvane");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Information);
  EXPECT_TRUE(dialog().isVisible());
  ASSERT_EQ(column(0), (std::vector<std::string>{"01", "02", "03"}));

  dialog().selectRipToEncRow(0);  // "As Wave files"
  dialog().cmdOK[0]->click();
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(testsupport::filesIn(out).size(), 3u);
}

// With tagging off, whether the hand-over of a drive looks its disc up is
// decided by that drive's disc, not by the disc the CD panel listed last.
TEST_F(LookupWait, AHandedOverDriveIsLookedUpByItsOwnDisc) {
  struct Case {
    const char* what;
    int listed;           // the row of the drive the CD panel listed last
    const char* handed;   // the drive handed over
    size_t lookups;
  } cases[] = {
      {"a known disc handed over after an unknown one was listed", 1, "E:\\", 0},
      {"an unknown disc handed over after a known one was listed", 0, "F:\\", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    twoDiscs();
    cdPlayerEntry("E:", "Eee", "Known", {"e1", "e2", "e3"});
    window();
    settings().TagFiles = false;
    settings().AutoFreedb = false;
    openCdPanel();
    dialog().selectCdDrive(c.listed);
    dialog().cmdCancel[0]->click();
    settings().AutoFreedb = true;
    serveSilentThen([] { frmFreedb().close(); });
    ASSERT_TRUE(appendHandOver(c.handed));
    window().collectIt();
    ASSERT_TRUE(runFinished());
    EXPECT_EQ(commands().size(), c.lookups);
    EXPECT_EQ(testsupport::filesIn(out).size(), 3u);
    EXPECT_TRUE(prompter->records().empty());
  }
}

// The disc in E: changes while its lookup waits for the server (a disc image
// sends no event when its file changes), and then the answer comes: it is
// the answer for the disc that was in E:, and none of its text goes to the
// disc now there. The scan lists the new disc as itself, with its own
// lookup's titles or, where the server knows none, as a disc of no titles.
TEST_F(LookupWait, ADiscChangedDuringItsLookupIsListedAsItself) {
  for (bool newDiscKnown : {true, false}) {
    SCOPED_TRACE(newDiscKnown ? "the new disc is known" : "the new disc is unknown");
    TearDown();
    SetUp();
    discs({{150}}, testsupport::DataTrack::None, {"auto_freedb=1"});
    // E: is a link to disc b (two tracks), then to disc c (four).
    const testsupport::CdImage b = testsupport::WriteCdImage(root(), "b", {150, 150});
    const testsupport::CdImage c = testsupport::WriteCdImage(root(), "c", {200, 200, 200, 200});
    const std::string shown = root() + "shown.cue";
    auto putIn = [shown](const testsupport::CdImage& image) {
      const std::string next = shown + ".next";
      std::filesystem::remove(next);
      std::filesystem::create_symlink(image.cuePath, next);
      std::filesystem::rename(next, shown);
    };
    testsupport::SetDrives({{"E:", shown}});
    putIn(c);
    const std::string tocC = platform::CddbTocText(*platform::ReadDriveToc("E:"));
    const std::string idC = tocC.substr(0, 8);
    putIn(b);
    const std::string tocB = platform::CddbTocText(*platform::ReadDriveToc("E:"));
    const std::string idB = tocB.substr(0, 8);
    ASSERT_NE(idB, idC);

    std::map<std::string, HttpResponse> replies{
        {"cddb query " + tocB, HttpResponse::ok(crlf("200 rock " + idB + " Bee / Bees"))},
        {"cddb read rock " + idB,
         HttpResponse::ok(testsupport::readReply(
             "rock", idB, testsupport::xmcdEntry("Bee", "Bees", {"T1_" + idB, "T2_" + idB})))}};
    if (newDiscKnown) {
      replies["cddb query " + tocC] = HttpResponse::ok(crlf("200 rock " + idC + " Cee / Cees"));
      replies["cddb read rock " + idC] = HttpResponse::ok(testsupport::readReply(
          "rock", idC, testsupport::xmcdEntry("Cee", "Cees", {"C1", "C2", "C3", "C4"})));
    }
    // Disc c is put in as b's query arrives, before the server answers it.
    auto answer = testsupport::cddbReplies(replies);
    auto swapped = std::make_shared<std::atomic<bool>>(false);
    server = std::make_unique<testsupport::HttpServer>(
        [=](const testsupport::HttpRequest& r) {
          if (r.cmd == "cddb query " + tocB && !swapped->exchange(true)) putIn(c);
          return answer(r);
        });
    lookupSettings({"server=" + server->hostPort()});
    if (!newDiscKnown) prompter->answerBox(platform::Answer::OK);

    openCdPanel();
    ASSERT_TRUE(dialog().isVisible());
    EXPECT_TRUE(swapped->load());
    EXPECT_EQ(column(0), (std::vector<std::string>{"01", "02", "03", "04"}));
    const std::vector<std::string> titles =
        newDiscKnown ? std::vector<std::string>{"C1", "C2", "C3", "C4"}
                     : std::vector<std::string>{"Track 01", "Track 02", "Track 03", "Track 04"};
    EXPECT_EQ(column(1), titles);
    EXPECT_EQ(dialog().lblInfo[0]->text(), newDiscKnown ? "Cee" : "Artist");
    EXPECT_EQ(dialog().lblInfo[1]->text(), newDiscKnown ? "Cees" : "Album");
    // What a rip of the list would tag its first track with.
    TrackTag tag;
    fillDiscFields(tag, 0, "Track01.cda");
    EXPECT_EQ(tag.Title, newDiscKnown ? "C1" : "Track01");
    EXPECT_EQ(tag.Artist, newDiscKnown ? "Cee" : "");
    EXPECT_EQ(tag.Album, newDiscKnown ? "Cees" : "");
    const std::vector<std::string> asked = commands();
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[2], "cddb query " + tocC) << "the new disc is looked up in its turn";
    if (newDiscKnown) {
      EXPECT_TRUE(prompter->records().empty());
    } else {
      ASSERT_EQ(prompter->boxes().size(), 1u);
      const std::string said = "No CD info found at freedb for this CD in the drive";
      EXPECT_EQ(prompter->boxes()[0].text.substr(0, said.size()), said);
    }
  }
}

}  // namespace
