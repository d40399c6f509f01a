// The collector's automatic online lookup through the real lookup window,
// against a CDDB server of the test and a disc image in E:: the titles reach
// the jobs' records, a pass looks the disc up once, and closing the main
// window during the lookup stops it and starts no run.
#include <filesystem>
#include <gtest/gtest.h>

#include "engine/online_lookup_window.h"
#include "engine_fixture.h"
#include "tagging/frmFreedb.h"
#include "tagging/lookup_env.h"

using corvane::lookup;
using corvane::run;
using corvane::settings;
using testsupport::HttpResponse;

namespace {

class CollectorLookup : public EngineTest, public tagtest::LookupWorld {
 protected:
  // The disc image is put in E: before the settings name it as device 1. The settings are written
  // before window() first builds the window. The tagging and rip-to-encoder flags are set on the
  // live settings after it. The lookup window is registered last, so the collector's lookup goes
  // through it.
  void SetUp() override {
    EngineTest::SetUp();
    cd = testsupport::PutLookupDisc(root(), "E:", {75, 75, 75});
    writeSettings({"[options]", "enc_disp=LAME", "auto_freedb=1", "saveto_cdini=1",
                   "[devices]", "num=1", "logical_1=E", "device_name_1=Disc image lookup.bin",
                   "device_id_1=1"});
    window();
    settings().TagFiles = true;
    settings().TagInternally = true;
    settings().RipToEncoder = true;
    corvane::setOnlineLookup(&online_);
    cdIni = windowsFolder() + "cdplayer.ini";
  }

  // The lookup window is unregistered before the fixture's own teardown. The shared frmFreedb form
  // is deleted only if a test loaded it, so the next test starts without one.
  void TearDown() override {
    corvane::setOnlineLookup(nullptr);
    if (corvane::frmFreedbLoaded()) delete &corvane::frmFreedb();
    EngineTest::TearDown();
  }

  // Answers the disc's query with one exact match and its read with three titles, so the lookup
  // needs no choice from the user.
  void serveExact() {
    serve({{cd.query, HttpResponse::ok(crlf("200 rock 09000303 Ann / Blue"))},
           {"cddb read rock 09000303",
            HttpResponse::ok(testsupport::readReply(
                "rock", "09000303", testsupport::xmcdEntry("Ann", "Blue", {"One", "Two", "Three"})))}});
  }

  corvane::OnlineLookupWindow online_;
  testsupport::FakeTagEditor editor;
  testsupport::FakeRunSteps steps;
  std::string cdIni;
};

TEST_F(CollectorLookup, ADiscNotInCdPlayerIniGetsTheLookedUpTitles) {
  serveExact();
  prompter->answerModal([](QWidget& w) { w.hide(); });  // the tag editor
  handOver("E:\\\r\n");
  window().collectIt();
  EXPECT_TRUE(prompter->boxes().empty());
  EXPECT_TRUE(lookup().FreedbValid);
  EXPECT_EQ(editor.titles, (std::vector<std::string>{"One", "Two", "Three"}));
  const std::vector<corvane::TrackTag>& r = corvane::tables().trackTags;
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[0].Title, "One");
  EXPECT_EQ(r[2].Title, "Three");
  EXPECT_EQ(r[0].Artist, "Ann");
  EXPECT_EQ(r[0].Album, "Blue");
  EXPECT_EQ(editor.action, 2) << "titles were found: tag and rename";
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"OpenCD E:\\", "ripWave E:\\Track01.cda"}));
  // saveto_cdini=1 makes the looked-up disc go into cdplayer.ini with its track count and artist.
  EXPECT_NE(testsupport::readFile(cdIni).find("[900]\r\nnumtracks=3\r\nartist=Ann"),
            std::string::npos);
  EXPECT_FALSE(corvane::frmFreedb().isVisible());
}

TEST_F(CollectorLookup, APassOfTracksLooksTheDiscUpOnce) {
  serveExact();
  prompter->answerModal([](QWidget& w) { w.hide(); });
  // Three tracks of one disc arrive in one pass; commands() must then show one query and one read,
  // not one of each per track.
  handOver("E:\\Track01.cda\r\nE:\\Track02.cda\r\nE:\\Track03.cda\r\n");
  window().collectIt();
  EXPECT_EQ(commands(), (std::vector<std::string>{cd.query, "cddb read rock 09000303"}));
  EXPECT_EQ(editor.titles, (std::vector<std::string>{"One", "Two", "Three"}));
}

TEST_F(CollectorLookup, ClosingTheMainWindowDuringTheLookupStopsItAndStartsNoRun) {
  // The server never answers, and while the lookup waits the callback closes the main window, so
  // the query is the only command sent.
  serveSilentThen([this] { window().close(); });
  handOver("E:\\\r\n");
  window().collectIt();
  EXPECT_EQ(commands().size(), 1u);
  EXPECT_FALSE(corvane::frmFreedb().lookupRunning());
  EXPECT_FALSE(lookup().FreedbValid);
  EXPECT_TRUE(steps.calls.empty()) << "no run starts";
  EXPECT_TRUE(prompter->records().empty()) << "no box, no tag editor";
  // Nothing was looked up, so cdplayer.ini is never created.
  EXPECT_FALSE(std::filesystem::exists(cdIni));
}

}  // namespace
