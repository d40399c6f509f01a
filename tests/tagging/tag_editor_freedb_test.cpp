// The tag editor's "freedb" button on the real editor: the local entry
// offered first, the online lookup, the track picker, and what the records
// take; against a CDDB server of the test and a disc image.
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <tuple>

#include "common/cdplayer_ini.h"
#include "common/helpers.h"
#include "platform/paths.h"
#include "lookup_env.h"
#include "support/event_loop.h"
#include "tag_editor_env.h"

using namespace corvane;
using platform::Answer;
using testsupport::HttpResponse;
using testsupport::HttpServer;

namespace {

class TagEditorFreedb : public tagtest::TagEditorEnv, public tagtest::LookupWorld {
 protected:
  // A disc of `tracks` tracks in E:, the editor's lookup drive, with one
  // exact match at the server whose titles are "T1" ... .
  void discWithTitles(int tracks) {
    cd = testsupport::PutLookupDisc(root(), "E:", std::vector<int32_t>(tracks, 75));
    std::vector<std::string> titles;
    for (int i = 1; i <= tracks; ++i) titles.push_back("T" + std::to_string(i));
    const std::string id = cd.toc.substr(0, 8);
    serve({{cd.query, HttpResponse::ok(crlf("200 jazz " + id + " Ann / Blue"))},
           {"cddb read jazz " + id,
            HttpResponse::ok(testsupport::readReply(
                "jazz", id, testsupport::xmcdEntry("Ann", "Blue", titles, "1999", "Jazz")))}});
    editor().addLookupDrive("E:");
  }

  // Records of CD track files with comments, their file lines' item data the
  // tracks given.
  void filesOfTracks(const std::vector<int>& trackNumbers) {
    std::vector<TrackTag> records;
    for (int n : trackNumbers) {
      TrackTag t;
      t.FileName = "Track" + std::to_string(n) + ".cda";
      t.Title = "old " + std::to_string(n);
      t.Comment = "keep " + std::to_string(n);
      records.push_back(t);
    }
    fill(records, trackNumbers);
  }

  void pressFreedb() {
    ASSERT_TRUE(editor().cmdFDB->isVisible());
    ASSERT_TRUE(editor().cmdFDB->isEnabled());
    QTest::mouseClick(editor().cmdFDB, Qt::LeftButton);
  }
};

TEST_F(TagEditorFreedb, TheButtonShowsWhenALookupCanBeSetUp) {
  struct Case {
    const char* name;
    bool program;
    const char* server;
    bool shown;
  } cases[] = {
      {"nothing", false, "", false},
      {"an invalid server", false, "freedb", false},
      {"a valid server", false, "gnudb.gnudb.org", true},
      {"the CD database editor", true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(appFolder() + "tovrlook");
    if (c.program) testsupport::writeFile(appFolder() + "tovrlook", "#!/bin/sh\n");
    if (c.program)
      std::filesystem::permissions(appFolder() + "tovrlook", std::filesystem::perms::owner_all);
    lookupSettings({std::string("server=") + c.server});
    if (frmTagLoaded()) delete &frmTag();
    editor().show();
    EXPECT_EQ(editor().cmdFDB->isVisible(), c.shown);
  }
}

TEST_F(TagEditorFreedb, ALocalEntryIsOfferedFirst) {
  for (bool useLocal : {true, false}) {
    SCOPED_TRACE(useLocal ? "Yes" : "No");
    testsupport::writeFile(windowsFolder() + "cdplayer.ini",
                           "[900]\r\nnumtracks=3\r\nartist=Local\r\ntitle=Disc\r\n0=L1\r\n1=L2\r\n"
                           "2=L3\r\n");
    disc().CdPlayerIniLoaded = false;
    settings().SaveToCdPlayerIni = true;
    discWithTitles(3);
    filesOfTracks({1, 2, 3});
    editor().show();
    // The real question: Esc and its close boxes leave it open.
    prompter->tryClosingQuestions();
    prompter->answerBox(useLocal ? Answer::Yes : Answer::No);
    if (!useLocal) prompter->answerModal([](QWidget& w) {
      static_cast<class frmSortLookup&>(w).Command1->click();
    });
    pressFreedb();
    const testsupport::PromptRecord& asked = prompter->records().front();
    EXPECT_EQ(asked.title, "CD entry found");
    EXPECT_EQ(asked.text,
              "An entry for the CD in E: Drive already exists\r\nin CDplayer.ini file locally on "
              "your machine\r\n\r\nDo you wish to use the cdplayer.ini entry found ?\r\n\r\nPress NO "
              "will continue with freedb lookup online.");
    EXPECT_EQ(asked.buttons, platform::Buttons::YesNo);
    EXPECT_TRUE(prompter->closedOnlyByAnAnswer());
    if (useLocal) {
      EXPECT_TRUE(commands().empty()) << "no request";
      EXPECT_EQ(recordTitles(), (std::vector<std::string>{"L1", "L2", "L3"}));
    } else {
      EXPECT_EQ(commands().size(), 2u);
      EXPECT_EQ(recordTitles(), (std::vector<std::string>{"T1", "T2", "T3"}));
      EXPECT_EQ(tables().trackTags[0].Artist, "Ann");
    }
    EXPECT_TRUE(editor().cmdFDB->isEnabled());
    EXPECT_EQ(testsupport::readFile(windowsFolder() + "cdplayer.ini").find("Ann"),
              std::string::npos)
        << "a disc found locally is not appended";
    delete &frmTag();
    delete &frmFreedb();
    prompter.reset();
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }
}

TEST_F(TagEditorFreedb, TheTitlesOfTheFilesTracksReachTheirRecords) {
  discWithTitles(12);
  // Tracks 4, 5 and 9, and a file that is no CD track.
  filesOfTracks({4, 5, 9, 0});
  editor().show();
  prompter->answerModal([](QWidget& w) {
    auto& picker = static_cast<class frmSortLookup&>(w);
    EXPECT_EQ(picker.lstTracks->count(), 12);
    EXPECT_EQ(chosenRows(picker), (std::vector<int>{3, 4, 8}));
    EXPECT_EQ(picker.Label1[1]->text().toStdString(), "Files to tag =4 / Tags selected =3");
    picker.Command1->click();
  });
  pressFreedb();
  const std::vector<TrackTag>& r = tables().trackTags;
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"T4", "T5", "T9", "old 0"}));
  EXPECT_EQ(titleLines(), recordTitles());
  const int16_t positions[] = {4, 5, 9};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r[i].TrackPos, positions[i]);
    EXPECT_EQ(r[i].Comment, "") << "a file that gets a title loses its comment";
    EXPECT_EQ(r[i].Artist, "Ann");
    EXPECT_EQ(r[i].Album, "Blue");
    EXPECT_EQ(r[i].Year, "1999");
    EXPECT_EQ(r[i].Genre, GetGenreIndex("Jazz"));
    EXPECT_EQ(r[i].SubGenre, "");
    EXPECT_EQ(r[i].FileName, "Track" + std::to_string(positions[i]) + ".cda");
  }
  EXPECT_EQ(r[3].Comment, "keep 0");
  EXPECT_EQ(r[3].Artist, "");
  EXPECT_TRUE(prompter->boxes().empty());
  EXPECT_TRUE(tables().tagImport.empty());
  EXPECT_EQ(editor().lstFiles->currentRow(), 0);
}

// Two discs, in E: and F:. The editor looks up the disc of the drive its
// instance works on: the first instance the first drive, the extra instance
// of drive 1 ("-newinst-1") its own F:, never the first instance's disc.
TEST_F(TagEditorFreedb, FreedbLooksUpTheDiscOfTheInstancesDrive) {
  const testsupport::LookupDisc e =
      testsupport::PutLookupDisc(root() + "e/", "E:", {75, 75, 75});
  const testsupport::LookupDisc f =
      testsupport::PutLookupDisc(root() + "f/", "F:", {150, 75, 75, 75});
  testsupport::SetDrives({{"E:", e.image.cuePath}, {"F:", f.image.cuePath}});
  ASSERT_NE(e.query, f.query);
  std::map<std::string, HttpResponse> replies;
  // Each disc's titles are its letter and the track number: "E1" ... "F4".
  for (const auto& [disc, letter, count] : {std::tuple{&e, "E", 3}, std::tuple{&f, "F", 4}}) {
    const std::string id = disc->toc.substr(0, 8);
    std::vector<std::string> titles;
    for (int t = 1; t <= count; ++t) titles.push_back(letter + std::to_string(t));
    replies[disc->query] = HttpResponse::ok(crlf("200 jazz " + id + " " + letter + " / Disc"));
    replies["cddb read jazz " + id] = HttpResponse::ok(
        testsupport::readReply("jazz", id, testsupport::xmcdEntry(letter, "Disc", titles)));
  }
  serve(replies);
  const struct {
    const char* name;
    bool extra;
    const char* number;
    const testsupport::LookupDisc* disc;
    const char* drive;
  } cases[] = {
      {"the first instance", false, "", &e, "E:"},
      {"the extra instance of drive 1", true, "1", &f, "F:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app().NewInstance = c.extra;
    app().InstanceNumber = c.number;
    lookup().FreedbReady = false;  // the settings read afresh by the new lookup window
    editor().addLookupDrive("E:");
    editor().addLookupDrive("F:");
    filesOfTracks({1, 2, 3});
    EXPECT_EQ(editor().cmbCDlook->currentText().toStdString(), c.drive);
    EXPECT_EQ(disc().CurrentCDID, c.disc->cdId);
    editor().show();
    prompter->answerModal([](QWidget& w) {
      static_cast<class frmSortLookup&>(w).Command1->click();
    });
    const size_t asked = commands().size();
    pressFreedb();
    ASSERT_GT(commands().size(), asked);
    EXPECT_EQ(commands()[asked], c.disc->query);
    const std::string letter(c.drive, 1);
    EXPECT_EQ(recordTitles(), (std::vector<std::string>{letter + "1", letter + "2", letter + "3"}));
    EXPECT_EQ(tables().trackTags[0].Artist, letter);
    EXPECT_TRUE(prompter->boxes().empty());
    delete &frmTag();
    delete &frmFreedb();
    prompter.reset();
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }
}

TEST_F(TagEditorFreedb, NoMatchChangesNoRecord) {
  cd = testsupport::PutLookupDisc(root(), "E:", {75, 75, 75});
  serve({{cd.query, HttpResponse::ok(crlf("202 No match found."))}});
  editor().addLookupDrive("E:");
  filesOfTracks({1, 2, 3});
  editor().show();
  prompter->answerBox(Answer::OK);
  prompter->answerBox(Answer::OK);
  pressFreedb();
  const std::vector<testsupport::PromptRecord> boxes = prompter->boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "No CD info found at freedb for this CD in the drive");
  EXPECT_EQ(boxes[1].text, "No matches found for CD");
  EXPECT_EQ(boxes[1].title, "Online CD Lookup");
  EXPECT_EQ(boxes[1].icon, platform::Icon::Information);
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"old 1", "old 2", "old 3"}));
  EXPECT_TRUE(editor().cmdFDB->isEnabled());
}

// Cancel in the choice among several matches, or Stop in the lookup window,
// is the user's answer: the editor tells of no missing match, and no record
// changes.
TEST_F(TagEditorFreedb, EndingTheLookupIsAnAnswerNotANoMatch) {
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Cancel among the matches" : "Stop");
    lookup().FreedbReady = false;  // the new lookup window reads its settings
    cd = testsupport::PutLookupDisc(root(), "E:", {75, 75, 75});
    const std::string id = cd.toc.substr(0, 8);
    serve({{cd.query, HttpResponse::ok(crlf("211 Found inexact matches") +
                                       crlf("rock " + id + " Ann / Red") +
                                       crlf("blues " + id + " Bo / Green") + crlf("."))},
           {"cddb read rock " + id,
            HttpResponse::ok(testsupport::readReply(
                "rock", id, testsupport::xmcdEntry("Ann", "Red", {"r1", "r2", "r3"})))}});
    editor().addLookupDrive("E:");
    filesOfTracks({1, 2, 3});
    editor().show();
    prompter->answerModal([cancel](QWidget& w) {
      auto& choice = static_cast<platform::MatchChoice&>(w);
      if (cancel)
        choice.cmdCancel->click();
      else
        choice.cmdOK->click();
    });
    if (!cancel)
      prompter->answerModal([](QWidget& w) {
        static_cast<class frmFreedb&>(w).cmdDecide[2]->click();  // Stop
      });
    pressFreedb();
    EXPECT_TRUE(prompter->boxes().empty());
    EXPECT_EQ(recordTitles(), (std::vector<std::string>{"old 1", "old 2", "old 3"}));
    EXPECT_TRUE(editor().cmdFDB->isEnabled());
    delete &frmTag();
    delete &frmFreedb();
    prompter.reset();
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }
}

// "freedb" pressed while another lookup waits for its server: the editor's
// lookup asks nothing and says why; it does not report that the server found
// no match.
TEST_F(TagEditorFreedb, ALookupWhileAnotherWaitsSaysWhyNotNoMatch) {
  cd = testsupport::PutLookupDisc(root(), "E:", {75, 75, 75});
  serveSilentThen([&] {
    pressFreedb();
    frmFreedb().close();  // the first lookup ends
  });
  editor().addLookupDrive("E:");
  filesOfTracks({1, 2, 3});
  editor().show();
  prompter->answerBox(Answer::OK);
  frmFreedb().InitFreedbINI();
  frmFreedb().lookupFreedb("E:", false);
  const std::vector<testsupport::PromptRecord> boxes = prompter->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Another CD lookup is under way.\r\nTry again when it has ended.");
  EXPECT_EQ(commands().size(), 1u);
  EXPECT_EQ(recordTitles(), (std::vector<std::string>{"old 1", "old 2", "old 3"}));
  EXPECT_TRUE(editor().cmdFDB->isEnabled());
}

TEST_F(TagEditorFreedb, LeavingTheEditorEndsItsLookup) {
  // The editor is left while its lookup waits for the server, which answers
  // with the disc's one match once the editor is gone, or never. Nothing of
  // the lookup may follow: no box, no track picker, no record changed, no
  // disc appended to cdplayer.ini, no more requests.
  enum Leave { kCancel, kCloseBox, kStart };
  const struct {
    const char* name;
    Leave leave;
    bool answers;
  } cases[] = {
      {"Cancel", kCancel, true},
      {"the close box", kCloseBox, true},
      {"Start", kStart, true},
      {"Cancel with a silent server", kCancel, false},
  };
  // Holds the server's answers until the editor has been left.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  settings().SaveToCdPlayerIni = true;
  const std::string cdIni = windowsFolder() + "cdplayer.ini";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cd = testsupport::PutLookupDisc(root(), "E:", {75, 75, 75});
    const std::string id = cd.toc.substr(0, 8);
    const HttpServer::Handler replies = testsupport::cddbReplies(
        {{cd.query, HttpResponse::ok(crlf("200 jazz " + id + " Ann / Blue"))},
         {"cddb read jazz " + id,
          HttpResponse::ok(testsupport::readReply(
              "jazz", id, testsupport::xmcdEntry("Ann", "Blue", {"T1", "T2", "T3"})))}});
    auto gate = std::make_shared<Gate>();
    const bool answers = c.answers;
    server = std::make_unique<testsupport::HttpServer>(
        [gate, replies, answers](const testsupport::HttpRequest& request) {
          if (!answers) return HttpResponse::silence();
          std::unique_lock<std::mutex> lock(gate->mutex);
          // The ceiling only keeps a broken test from hanging.
          gate->opened.wait_for(lock, std::chrono::seconds(60), [&] { return gate->open; });
          return replies(request);
        });
    lookupSettings({"server=" + server->hostPort()});
    lookup().FreedbReady = false;  // this server's settings read afresh
    editor().addLookupDrive("E:");
    filesOfTracks({1, 2, 3});
    editor().show();
    run().TagCancelled = false;
    if (c.leave != kStart) {
      prompter->answerBox(Answer::No);
      prompter->answerBox(Answer::No);
    }

    // Once the request is at the server, the user leaves the editor.
    QTimer leaving;
    QObject::connect(&leaving, &QTimer::timeout, [&] {
      if (server->requests().empty()) return;
      leaving.stop();
      if (c.leave == kCancel) QTest::mouseClick(editor().cmdCancel, Qt::LeftButton);
      if (c.leave == kCloseBox) editor().close();
      if (c.leave == kStart) QTest::mouseClick(editor().cmdDone, Qt::LeftButton);
      std::lock_guard<std::mutex> lock(gate->mutex);
      gate->open = true;
      gate->opened.notify_all();
    });
    leaving.start(5);
    pressFreedb();
    // Cancel Run asks once the lookup has returned.
    if (c.leave != kStart)
      EXPECT_TRUE(testsupport::spinUntil([&] { return editor().isHidden(); }));

    EXPECT_FALSE(leaving.isActive()) << "the editor was left during the lookup";
    EXPECT_FALSE(frmFreedb().lookupRunning());
    EXPECT_TRUE(editor().isHidden());
    EXPECT_EQ(run().TagCancelled, c.leave != kStart);
    EXPECT_EQ(prompter->boxes().size(), c.leave == kStart ? 0u : 2u) << "only Cancel Run asks";
    EXPECT_EQ(recordTitles(), (std::vector<std::string>{"old 1", "old 2", "old 3"}));
    EXPECT_FALSE(lookup().FreedbValid);
    EXPECT_FALSE(std::filesystem::exists(cdIni));
    EXPECT_EQ(commands().size(), 1u) << "nothing read after";

    server.reset();
    delete &frmTag();
    delete &frmFreedb();
    prompter.reset();
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }
}

TEST_F(TagEditorFreedb, SettingsThatAreNotReadyOpenTheLookupOptions) {
  cd = testsupport::PutLookupDisc(root(), "E:", {75, 75, 75});
  const std::string program = appFolder() + "tovrlook";
  testsupport::writeFile(program, "#!/bin/sh\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  editor().addLookupDrive("E:");
  filesOfTracks({1, 2, 3});
  editor().show();
  prompter->answerBox(Answer::OK);
  prompter->answerBox(Answer::OK);
  pressFreedb();
  const std::vector<testsupport::PromptRecord> boxes = prompter->boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "freedb settings incomplete");
  EXPECT_EQ(boxes[1].text, "No matches found for CD");
  EXPECT_FALSE(lookup().FreedbReady);
}

}  // namespace
