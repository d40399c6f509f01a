// The online lookup window: reading tovrlook.ini, the lookup with its
// choice panel, Stop, the notes it shows, and the disc it appends to
// cdplayer.ini, against a CDDB server of the test and a disc image.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "common/cdplayer_ini.h"
#include "lookup_env.h"
#include "support/event_loop.h"

using namespace corvane;
using platform::Answer;
using testsupport::HttpResponse;
using testsupport::readFile;

namespace {

// First line of the note shown when a lookup finds nothing; a known failure adds a second line
// after "\r\n", so tests check this text either whole or as a prefix.
constexpr char kNoInfo[] = "No CD info found at freedb for this CD in the drive";

// Fixture for the lookup window tests, using the server, prompter, settings, disc and folder
// helpers that LookupEnv provides.
class FreedbWindow : public tagtest::LookupEnv {
 protected:
  // Base setup must run first, since settings() and windowsFolder() are only ready after it.
  void SetUp() override {
    LookupEnv::SetUp();
    // Appending to cdplayer.ini is switched on here, so each lookup that ends in an accepted match
    // writes the file unless a test turns the option off.
    settings().SaveToCdPlayerIni = true;
    // Path that tests read back to see what the lookup appended; it need not exist before the
    // test.
    cdIni = windowsFolder() + "cdplayer.ini";
  }

  // A server with one exact match for the disc, "Ann / Blue".
  void serveExact(const std::string& entry = testsupport::xmcdEntry("Ann", "Blue",
                                                                     {"One", "Two", "Three"})) {
    // The "200" query reply names category "rock" and id "09000303"; the read command is keyed on
    // that same pair, so both must match the readReply arguments or the read finds no reply.
    serve({{cd.query, HttpResponse::ok(crlf("200 rock 09000303 Ann / Blue"))},
           {"cddb read rock 09000303",
            HttpResponse::ok(testsupport::readReply("rock", "09000303", entry))}});
  }

  // A server with two matches, "Ann / Red" and "Bo / Green".
  void serveTwo() { serve(twoMatches()); }
  // Kept apart from serveTwo so a test can wrap these same replies in a handler of its own, as the
  // Server wait case below does.
  std::map<std::string, HttpResponse> twoMatches() {
    // A "211" reply lists inexact matches and ends with "."; only the second match carries a year
    // (2001) and a genre (Blues), which later tests expect to see as year= and genre= lines.
    return {{cd.query,
             HttpResponse::ok(crlf("211 Found inexact matches") + crlf("rock 09000303 Ann / Red") +
                              crlf("blues 0a000303 Bo / Green") + crlf("."))},
            {"cddb read rock 09000303",
             HttpResponse::ok(testsupport::readReply(
                 "rock", "09000303", testsupport::xmcdEntry("Ann", "Red", {"r1", "r2", "r3"})))},
            {"cddb read blues 0a000303",
             HttpResponse::ok(testsupport::readReply(
                 "blues", "0a000303",
                 testsupport::xmcdEntry("Bo", "Green", {"g1", "g2", "g3"}, "2001", "Blues")))}};
  }

  // In the control's choice window: row `row`, then OK.
  void pickMatch(int row) {
    // The handler runs on the modal choice window the lookup control opens; choosing the row alone
    // decides nothing, and the OK click is what confirms it.
    prompter->answerModal([row](QWidget& w) {
      auto& choice = static_cast<platform::MatchChoice&>(w);
      choice.lstMatches->setCurrentRow(row);
      choice.cmdOK->click();
    });
  }

  // In the lookup window shown modally: acts, then presses `button`.
  void decideModal(int button, std::function<void(class frmFreedb&)> act = {}) {
    // Fails the test if the decision panel Frame1 is hidden when the window comes up. In these
    // tests button 0 accepts and button 1 retries.
    prompter->answerModal([button, act](QWidget& w) {
      auto& f = static_cast<class frmFreedb&>(w);
      EXPECT_TRUE(f.Frame1->isVisible());
      if (act) act(f);
      f.cmdDecide[button]->click();
    });
  }

  // A stand-in for the CD database editor in AppFolder that notes its
  // arguments in tovrlook.args.
  std::string fakeEditor() {
    // The script writes each argument it gets on its own line into tovrlook.args next to itself,
    // so a test can see how the editor was launched.
    const std::string program = appFolder() + "tovrlook";
    testsupport::writeFile(program,
                           "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/tovrlook.args\"\n");
    // Without the execute bit the launch of the script would fail and no args file would appear.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // Returns the path of the args file, not of the program.
    return appFolder() + "tovrlook.args";
  }

  // Full path of cdplayer.ini in the windows folder, set in SetUp.
  std::string cdIni;
};

// A valid server is a host name with a dot and an optional port, in any case, such as
// "freedb.localhost:8080". A missing dot, a space, a path, a user part or an empty value is
// refused. Each refusal shows a warning box and then launches the editor with /setup.
TEST_F(FreedbWindow, AServerIsValidOnlyAsAHostOfTheServiceWithAPort) {
  const std::string args = fakeEditor();
  struct Case {
    const char* server;
    bool valid;
  } cases[] = {
      {"FREEDB.x", true},        {"gnudb.gnudb.org", true}, {"freedb.localhost:8080", true},
      {"freedb", false},         {"free db.org", false},    {"freedb.org/x", false},
      {"u@freedb.org", false},   {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    lookupSettings({std::string("server=") + c.server});
    // Reset for each case, so a true result can only come from InitFreedbINI itself.
    lookup().FreedbReady = false;
    // Only invalid cases show a box, so only they queue an answer for it.
    if (!c.valid) prompter->answerBox(Answer::OK);
    frmFreedb().InitFreedbINI();
    EXPECT_EQ(lookup().FreedbReady, c.valid);
    if (c.valid) {
      EXPECT_EQ(frmFreedb().qmrFREEDB1->ServerHost, c.server);
      continue;
    }
    const testsupport::PromptRecord& box = prompter->records().back();
    EXPECT_EQ(box.title, "freedb settings incomplete");
    EXPECT_EQ(box.text,
              "Settings for freedb online lookups need to be created, select server and settings "
              "and try again");
    EXPECT_EQ(box.icon, platform::Icon::Exclamation);
    // The editor runs as a separate process, so the test waits for its file to appear and then for
    // the whole content, since the file may exist before it is fully written.
    ASSERT_TRUE(testsupport::spinUntil([&] { return std::filesystem::exists(args); }))
        << "the lookup options are opened";
    testsupport::spinUntil([&] { return readFile(args) == "/setup\n"; });
    EXPECT_EQ(readFile(args), "/setup\n");
    // Removed so the next invalid case cannot pass on the file this one left.
    std::filesystem::remove(args);
  }
}

// SubmitEmail falls back to the anonymous address and AllowSubmit is cleared when the address has
// no dot after the @, is empty, or is in the anonymous address's own domain. Otherwise
// allow_submit decides. The proxy settings reach the control in every case.
TEST_F(FreedbWindow, TheControlIsSetUpFromTheSettings) {
  struct Case {
    const char* email;
    const char* allow;
    const char* submitEmail;
    bool allowSubmit;
  } cases[] = {
      {"ann@example.org", "1", "ann@example.org", true},
      {"ann@example.org", "0", "ann@example.org", false},
      {"ann@example", "1", "anonymous@quillmoor.example", false},
      {"me@quillmoor.example", "1", "anonymous@quillmoor.example", false},
      {"", "1", "anonymous@quillmoor.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    lookupSettings({"server=gnudb.gnudb.org", std::string("sub_conf_email=") + c.email,
                    std::string("allow_submit=") + c.allow, "proxy_on=1",
                    "proxy_server=proxy.example", "proxy_port=3128"});
    frmFreedb().InitFreedbINI();
    const platform::qmrFREEDB& control = *frmFreedb().qmrFREEDB1;
    EXPECT_EQ(control.SubmitEmail, c.submitEmail);
    EXPECT_EQ(control.AllowSubmit, c.allowSubmit);
    EXPECT_EQ(control.ClientName, "Quillmoor Corvane");
    EXPECT_EQ(control.ClientVersion, "1.0.0");
    EXPECT_EQ(control.LookupMode, 1);
    EXPECT_EQ(control.LookupInterface, 0);
    EXPECT_EQ(control.ProxyHost, "proxy.example");
    EXPECT_EQ(control.ProxyPort, "3128");
    EXPECT_TRUE(lookup().ProxyOn);
    EXPECT_FALSE(lookup().ProxyAuthOn);
  }
  // Checked after all cases: setting up the control never shows a box.
  EXPECT_TRUE(prompter->records().empty());
}

// The warning box appears only with detect_connection=1 on a machine that is offline. The lookup
// is readied in every case. DialledByUs starts true, and the expected value works out to the
// machine's online state in these cases.
TEST_F(FreedbWindow, AMachineOfflineIsToldOnlyWhenConnectionsAreDetected) {
  struct Case {
    const char* detect;
    bool online;
    bool box;
  } cases[] = {{"1", false, true}, {"1", true, false}, {"0", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.detect) + (c.online ? " online" : " offline"));
    // Fakes the machine's network state for this case only, while the object lives.
    testsupport::FakeNetState state(c.online);
    lookupSettings({"server=gnudb.gnudb.org", std::string("detect_connection=") + c.detect});
    lookup().DialledByUs = true;
    // Queued only for the one case that expects a box.
    if (c.box) prompter->answerBox(Answer::OK);
    // Counted before the call, so the check below sees exactly the boxes this call added.
    const size_t before = prompter->records().size();
    frmFreedb().InitFreedbINI();
    EXPECT_TRUE(lookup().FreedbReady) << "the lookup is tried anyway";
    EXPECT_EQ(lookup().DialledByUs, c.online && !c.box) << "only ever cleared";
    EXPECT_EQ(prompter->records().size(), before + (c.box ? 1 : 0));
    if (c.box) {
      EXPECT_EQ(prompter->records().back().title, "Online CD lookup");
      EXPECT_EQ(prompter->records().back().text,
                "Ensure you are currently connected to the internet\r\nso the CD online lookup "
                "can be done\r\n\r\nPress OK when connected");
    }
  }
}

// With one exact match no choice is asked. The match goes into freedbInfo with an empty slot 0
// before the track titles, and a new cdplayer.ini gets a "[900]" section whose tracks are numbered
// from 0.
TEST_F(FreedbWindow, ASingleMatchIsTakenAndAppendedUnderTheDiscsId) {
  serveExact();
  ready();
  frmFreedb().lookupFreedb("E:", false);
  EXPECT_TRUE(lookup().FreedbValid);
  const FreedbInfo& info = lookup().freedbInfo;
  EXPECT_EQ(info.Artist, "Ann");
  EXPECT_EQ(info.Album, "Blue");
  // With no DGENRE in the entry, the genre falls back to the category from the query reply.
  EXPECT_EQ(info.Genre, "rock") << "no DGENRE: the category";
  EXPECT_EQ(info.Year, "");
  EXPECT_EQ(info.Tracks, (std::vector<std::string>{"", "One", "Two", "Three"}));
  EXPECT_EQ(readFile(cdIni),
            "\r\n[900]\r\nnumtracks=3\r\nartist=Ann\r\ntitle=Blue\r\ngenre=rock\r\n0=One\r\n"
            "1=Two\r\n2=Three\r\n\r\n")
      << "created with the one section; no year= for an empty year";
  // Appending does not mark cdplayer.ini as loaded.
  EXPECT_FALSE(disc().CdPlayerIniLoaded);
  EXPECT_TRUE(prompter->records().empty());
  EXPECT_FALSE(frmFreedb().isVisible());
  // Exactly one query and one read reach the server.
  EXPECT_EQ(commands(), (std::vector<std::string>{cd.query, "cddb read rock 09000303"}));
}

// Three phases. A disc the file already holds (CDFound true and a [900] section present) leaves
// the file as it was. With the option off nothing is written. With the option back on and CDFound
// false, the new section comes after the old content, which the rfind(..., 0) check tests as a
// prefix.
TEST_F(FreedbWindow, NothingIsAppendedForAKnownDiscOrWithoutTheOption) {
  serveExact();
  ready();
  const std::string known = "[OLD]\r\nnumtracks=1\r\n0=x\r\n\r\n[900]\r\nnumtracks=1\r\n0=mine\r\n";
  testsupport::writeFile(cdIni, known);
  disc().CDFound = true;
  frmFreedb().lookupFreedb("E:", true);
  EXPECT_TRUE(lookup().FreedbValid);
  EXPECT_EQ(readFile(cdIni), known) << "the disc the file holds keeps its one section";
  testsupport::writeFile(cdIni, "[OLD]\r\nnumtracks=1\r\n0=x\r\n");
  disc().CDFound = false;
  settings().SaveToCdPlayerIni = false;
  frmFreedb().lookupFreedb("E:", true);
  EXPECT_TRUE(lookup().FreedbValid);
  EXPECT_EQ(readFile(cdIni), "[OLD]\r\nnumtracks=1\r\n0=x\r\n");
  settings().SaveToCdPlayerIni = true;
  frmFreedb().lookupFreedb("E:", true);
  EXPECT_EQ(readFile(cdIni).rfind("[OLD]\r\nnumtracks=1\r\n0=x\r\n\r\n[900]\r\n", 0), 0u)
      << "appended after what was there";
}

// CDFound is set from the file when the lookup starts. otherProgram then rewrites the file at one
// wait point per case. The result must follow the file as it stands at the append: a [900] section
// present keeps only that one, and a [900] section removed gets the accepted match, "Red" from row
// 0.
TEST_F(FreedbWindow, WhetherTheDiscIsNewIsDecidedFromTheFileAsItIsAtTheAppend) {
  // Another program writes cdplayer.ini while the lookup waits: it adds the
  // disc (which then keeps its one section), or takes it out of a file that
  // held it when the lookup began (which then gets the accepted match).
  const std::string before = "[OLD]\r\nnumtracks=1\r\n0=x\r\n";
  FreedbInfo other;
  other.Artist = "Other";
  other.Album = "Prog";
  other.Tracks = {"", "o1", "o2", "o3"};
  const std::string theirs = before + FormatLookupSection("900", other);
  enum Wait { Server, Matches, DecisionShown, DecisionModal };
  const struct {
    const char* name;
    Wait wait;
    bool removes;
  } cases[] = {
      {"while the server answers", Server, false},
      {"at the choice of matches", Matches, false},
      {"at the decision in the window shown", DecisionShown, false},
      {"at the decision shown modally", DecisionModal, false},
      {"removed at the decision", DecisionShown, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window for each case, so no state from the last lookup carries over.
    if (frmFreedbLoaded()) delete &frmFreedb();
    testsupport::writeFile(cdIni, c.removes ? theirs : before);
    LoadCdPlayerIni();
    // Sets CDFound from the file as it is now; the ASSERT on the next line checks the starting
    // state each case expects.
    FindCdEntry("900");
    ASSERT_EQ(disc().CDFound, c.removes);
    const std::string written = c.removes ? before : theirs;
    auto otherProgram = [&] { testsupport::writeFile(cdIni, written); };
    serveTwo();
    // The file is written on the server's thread before the query is answered; the wrapped handler
    // then gives the usual two-match replies.
    if (c.wait == Server) {
      // Written on the server's thread before it answers the query.
      server->serve([handler = testsupport::cddbReplies(twoMatches()),
                     otherProgram](const testsupport::HttpRequest& r) {
        if (r.cmd.starts_with("cddb query")) otherProgram();
        return handler(r);
      });
      pickMatch(0);
      decideWhenAsked(0);
    } else if (c.wait == Matches) {
      // The file is written while the choice of matches is open, before row 0 is confirmed.
      prompter->answerModal([&](QWidget& w) {
        otherProgram();
        auto& choice = static_cast<platform::MatchChoice&>(w);
        choice.lstMatches->setCurrentRow(0);
        choice.cmdOK->click();
      });
      decideModal(0);
    } else {
      pickMatch(0);
      if (c.wait == DecisionShown) decideWhenAsked(0, [&](class frmFreedb&) { otherProgram(); });
      else decideModal(0, [&](class frmFreedb&) { otherProgram(); });
    }
    ready();
    // Only the Matches and DecisionModal cases decide through decideModal, so only they run the
    // window modally; the others use decideWhenAsked on the window shown normally.
    frmFreedb().lookupFreedb("E:", c.wait == Matches || c.wait == DecisionModal);
    ASSERT_TRUE(lookup().FreedbValid);
    EXPECT_EQ(lookup().freedbInfo.Album, "Red");
    EXPECT_EQ(readFile(cdIni), c.removes ? before + FormatLookupSection("900", lookup().freedbInfo)
                                         : theirs);
    EXPECT_TRUE(prompter->boxes().empty());
  }
}

// Retry shows the first match (Ann / Red, 3 tracks) and reopens the choice with the next row
// already selected. Accept then takes Bo / Green as the server sent it: edits in the window's
// fields are not kept. Both runs need only one query for two reads.
TEST_F(FreedbWindow, RetryThenAcceptTakesOnlyTheAcceptedMatchAsTheServerGaveIt) {
  for (bool modal : {true, false}) {
    SCOPED_TRACE(modal ? "modal" : "not modal");
    std::filesystem::remove(cdIni);
    // A new window: the control would offer the last lookup's matches again.
    if (frmFreedbLoaded()) delete &frmFreedb();
    serveTwo();
    ready();
    prompter->answerModal([](QWidget& w) {
      // Beside the lookup window: 100 twips to the right of and below it.
      EXPECT_EQ(w.pos(), frmFreedb().pos() + QPoint(6, 6));
      auto& choice = static_cast<platform::MatchChoice&>(w);
      choice.lstMatches->setCurrentRow(0);
      choice.cmdOK->click();
    });
    // Checks the window after the first match is read, then edits the artist; the final artist
    // must still be "Bo".
    auto retry = [](class frmFreedb& f) {
      EXPECT_EQ(f.txtArtist->text(), "Ann");
      EXPECT_EQ(f.txtAlbum->text(), "Red");
      EXPECT_EQ(f.List1->count(), 3);
      f.txtArtist->setText("Edited");  // not taken over
    };
    auto accept = [](class frmFreedb& f) {
      EXPECT_EQ(f.txtArtist->text(), "Bo");
      EXPECT_EQ(f.txtYear->text(), "2001");
      // This album edit must not reach freedbInfo either, which still ends with "Green".
      f.txtAlbum->setText("Edited");
    };
    if (modal) {
      decideModal(1, retry);
      prompter->answerModal([](QWidget& w) {
        auto& choice = static_cast<platform::MatchChoice&>(w);
        EXPECT_EQ(choice.lstMatches->currentRow(), 1) << "the next match";
        choice.cmdOK->click();
      });
      decideModal(0, accept);
      frmFreedb().lookupFreedb("E:", true);
    } else {
      // In the non-modal run the choice for the retry is queued first; the accept handler is
      // queued from inside the retry handler, so it answers the second decision.
      pickMatch(1);
      decideWhenAsked(1, [&](class frmFreedb& f) {
        retry(f);
        decideWhenAsked(0, accept);
      });
      frmFreedb().lookupFreedb("E:", false);
    }
    EXPECT_TRUE(lookup().FreedbValid);
    EXPECT_EQ(lookup().freedbInfo.Artist, "Bo");
    EXPECT_EQ(lookup().freedbInfo.Album, "Green");
    EXPECT_EQ(commands(), (std::vector<std::string>{cd.query, "cddb read rock 09000303",
                                                    "cddb read blues 0a000303"}))
        << "one query, two reads";
    // Only the accepted match is written, with year= and genre= taken from its entry.
    EXPECT_EQ(readFile(cdIni),
              "\r\n[900]\r\nnumtracks=3\r\nartist=Bo\r\ntitle=Green\r\nyear=2001\r\n"
              "genre=Blues\r\n0=g1\r\n1=g2\r\n2=g3\r\n\r\n");
    EXPECT_FALSE(frmFreedb().isVisible());
    EXPECT_FALSE(frmFreedb().Frame1->isVisible());
  }
}

// A track title holding "\n" escapes must not start a new section in cdplayer.ini. The escapes
// become spaces, so reading the file back finds one entry, 900.
TEST_F(FreedbWindow, ATitleCannotAddASection) {
  serveExact(testsupport::xmcdEntry("Ann", "Blue", {"x\\n[FF]\\nartist=y", "b", "c"}));
  ready();
  frmFreedb().lookupFreedb("E:", true);
  std::vector<CDEntry> entries;
  ASSERT_EQ(ReadCdPlayerIni(cdIni, entries), CdIniRead::Loaded);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].ID, "900");
  EXPECT_EQ(entries[0].Artist, "Ann");
  EXPECT_EQ(entries[0].Tracks[0], "x [FF] artist=y");
}

// A different disc image is put into E: while the decision is shown. The accepted titles still go
// under the disc first looked up: a [900] section exists and it is the last "[" in the file, so no
// other section was added.
TEST_F(FreedbWindow, TheDiscLookedUpGetsTheTitlesEvenWhenAnotherIsPutInMeanwhile) {
  serveTwo();
  ready();
  pickMatch(1);
  decideWhenAsked(0, [this](class frmFreedb&) {
    // Track lengths differ from the disc of the fixture, so the new disc would have a different
    // id.
    const testsupport::CdImage other = testsupport::WriteCdImage(root(), "other", {300, 300, 300});
    testsupport::SetDrives({{"E:", other.cuePath}});
  });
  frmFreedb().lookupFreedb("E:", false);
  EXPECT_TRUE(lookup().FreedbValid);
  EXPECT_NE(readFile(cdIni).find("[900]"), std::string::npos);
  EXPECT_EQ(readFile(cdIni).find("[900]"), readFile(cdIni).rfind("["));
}

// Each failure kind gives the same first line in an information box. An HTTP status or a CDDB
// error text goes on a second line, while "202" adds nothing. No cdplayer.ini is created in any
// case.
TEST_F(FreedbWindow, NoMatchSaysSoWithTheFailureOnASecondLine) {
  HttpResponse notFound = HttpResponse::ok("gone");
  notFound.status = 404;
  struct Case {
    const char* name;
    HttpResponse reply;
    std::string text;
  } cases[] = {
      {"not in the database", HttpResponse::ok(crlf("202 No match found.")), kNoInfo},
      {"HTTP 404", notFound, std::string(kNoInfo) + "\r\nThe server answered with HTTP status 404"},
      {"a CDDB error", HttpResponse::ok(crlf("403 Database entry is corrupt.")),
       std::string(kNoInfo) + "\r\nDatabase entry is corrupt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve({{cd.query, c.reply}});
    ready();
    // Set true beforehand to show that a failed lookup clears it.
    lookup().FreedbValid = true;
    prompter->answerBox(Answer::OK);
    frmFreedb().lookupFreedb("E:", false);
    EXPECT_FALSE(lookup().FreedbValid);
    const testsupport::PromptRecord& box = prompter->records().back();
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.title, "freedb lookup");
    EXPECT_EQ(box.icon, platform::Icon::Information);
    EXPECT_FALSE(frmFreedb().isVisible());
  }
  EXPECT_FALSE(std::filesystem::exists(cdIni));
}

// A server that never answers must give the no-info text followed by a timeout reason, not the
// bare text used when the database has no match.
TEST_F(FreedbWindow, AnUnreachableServerIsNotReportedAsMissingFromTheDatabase) {
  serve({{cd.query, HttpResponse::silence()}});
  ready();
  // A short timeout keeps the test from waiting for the default one.
  frmFreedb().qmrFREEDB1->TimeoutMs = 500;
  prompter->answerBox(Answer::OK);
  frmFreedb().lookupFreedb("E:", true);
  const std::string text = prompter->records().back().text;
  EXPECT_EQ(text.rfind(std::string(kNoInfo) + "\r\n", 0), 0u);
  EXPECT_NE(text.find("timed out"), std::string::npos) << text;
}

// Drive F: holds no audio disc here. The box names the drive, and no command reaches the server.
TEST_F(FreedbWindow, NoAudioDiscInTheDrive) {
  serveExact();
  ready();
  prompter->answerBox(Answer::OK);
  frmFreedb().lookupFreedb("F:", false);
  const testsupport::PromptRecord& box = prompter->records().back();
  EXPECT_EQ(box.text,
            "Must have an Audio CD inserted in drive F:\r\n\r\nIf there is an Audio CD in the "
            "drive ensure\r\nno other programs are accessing the CDrom\r\nincluding system CD "
            "player.");
  EXPECT_EQ(box.title, "freedb lookup");
  EXPECT_TRUE(commands().empty());
}

// when 0 closes the window during the transfer. when 1 closes the decision window shown normally,
// and when 2 closes it shown modally. when 3 stops the lookup from the choice window. Cases 1 and
// 2 have already read one match, so two commands reach the server; the other cases send only the
// query.
TEST_F(FreedbWindow, ClosingTheWindowStopsTheLookupAndAppendsNothing) {
  // Closed during the transfer and during the choice panel shown either way;
  // stopped (as the main window's unload does) during the control's own
  // choice window, while the lookup window is hidden.
  for (int when = 0; when < 4; ++when) {
    SCOPED_TRACE(when);
    // A new window each time, so a stopped state from the last case cannot carry over.
    if (frmFreedbLoaded()) delete &frmFreedb();
    if (when == 0) {
      serveSilentThen([] { frmFreedb().close(); });
    } else {
      serveTwo();
    }
    ready();
    const bool modal = when == 2 || when == 3;
    if (when == 1) {
      pickMatch(0);
      decideWhenAsked(0, [](class frmFreedb& f) {
        f.close();
        EXPECT_FALSE(f.isVisible());
      });
    } else if (when == 2) {
      pickMatch(0);
      prompter->answerModal([](QWidget& w) { w.close(); });
    } else if (when == 3) {
      prompter->answerModal([](QWidget&) { frmFreedb().stopLookup(); });
    }
    frmFreedb().lookupFreedb("E:", modal);
    EXPECT_FALSE(lookup().FreedbValid);
    EXPECT_FALSE(frmFreedb().lookupRunning());
    EXPECT_FALSE(std::filesystem::exists(cdIni));
    EXPECT_TRUE(prompter->boxes().empty());
    EXPECT_EQ(commands().size(), when == 1 || when == 2 ? 2u : 1u) << "nothing read after";
  }
}

// The nested call runs inside the first lookup, while that lookup waits on the server. The nested
// call returns false after one "under way" box, and lookupRunning is still true at that moment.
// The outer call returns true after the window is closed.
TEST_F(FreedbWindow, ALookupStartedDuringALookupSaysWhyAndAsksNothing) {
  // The second lookup comes while the server holds the first one's request.
  // It cannot wait for the first, which returns only after it: it says why it
  // asks nothing, and returns while the first still waits.
  bool innerAsked = true;
  bool firstStillWaiting = false;
  prompter->answerBox(Answer::OK);
  serveSilentThen([&] {
    innerAsked = frmFreedb().lookupFreedb("E:", false);
    firstStillWaiting = frmFreedb().lookupRunning();
    frmFreedb().close();
  });
  ready();
  // The nested lookup asks the server nothing, so exactly one command is sent.
  EXPECT_TRUE(frmFreedb().lookupFreedb("E:", false));
  EXPECT_FALSE(innerAsked);
  EXPECT_TRUE(firstStillWaiting);
  EXPECT_EQ(commands().size(), 1u);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, "Another CD lookup is under way.\r\nTry again when it has ended.");
  EXPECT_EQ(prompter->boxes()[0].title, "freedb lookup");
}

// Deleting the window while the query is held ends the lookup with no result, no box and no
// further commands; frmFreedbLoaded then reports the window as gone.
TEST_F(FreedbWindow, ALookupEndsWithItsWindow) {
  // The window goes while the server holds the query: the lookup returns at
  // once, touching nothing of the window.
  serveSilentThen([] { delete &frmFreedb(); });
  ready();
  frmFreedb().lookupFreedb("E:", false);
  EXPECT_FALSE(frmFreedbLoaded());
  EXPECT_FALSE(lookup().FreedbValid);
  EXPECT_EQ(commands().size(), 1u);
  EXPECT_TRUE(prompter->boxes().empty());
}

// Cancel in the choice among several matches is the user's answer: no note
// of a match not found follows, nothing is read or appended, and the caller
// learns that the lookup was ended.
TEST_F(FreedbWindow, CancelAmongSeveralMatchesIsAnAnswerNotANoMatch) {
  // Run modal and not modal, each in a new window. Cancel sets lookupStopped and sends nothing
  // after the query.
  for (bool modal : {true, false}) {
    SCOPED_TRACE(modal ? "modal" : "not modal");
    if (frmFreedbLoaded()) delete &frmFreedb();
    serveTwo();
    ready();
    prompter->answerModal([](QWidget& w) {
      static_cast<platform::MatchChoice&>(w).cmdCancel->click();
    });
    frmFreedb().lookupFreedb("E:", modal);
    EXPECT_TRUE(prompter->boxes().empty());
    EXPECT_FALSE(lookup().FreedbValid);
    EXPECT_TRUE(frmFreedb().lookupStopped());
    EXPECT_FALSE(frmFreedb().isVisible());
    EXPECT_FALSE(std::filesystem::exists(cdIni));
    EXPECT_EQ(commands(), std::vector<std::string>{cd.query});
  }
  // A lookup that finds nothing is no answer of the user's.
  serve({{cd.query, HttpResponse::ok(crlf("202 No match found."))}});
  ready();
  prompter->answerBox(Answer::OK);
  frmFreedb().lookupFreedb("E:", true);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  EXPECT_EQ(prompter->boxes()[0].text, kNoInfo);
  EXPECT_FALSE(frmFreedb().lookupStopped());
}

// An append that fails keeps the lookup's result and shows an exclamation box with the file path
// on its second line.
TEST_F(FreedbWindow, AFailedAppendIsToldAndTheResultStays) {
  serveExact();
  ready();
  // A plain file where the folder of cdplayer.ini belongs: the folder cannot be made.
  std::ofstream(root() + "plain") << "x";
  // The path puts cdplayer.ini inside a plain file, so neither the folder nor the file can be
  // made.
  disc().CdPlayerIniPath = root() + "plain/cdplayer.ini";
  prompter->answerBox(Answer::OK);
  frmFreedb().lookupFreedb("E:", true);
  EXPECT_TRUE(lookup().FreedbValid);
  EXPECT_EQ(lookup().freedbInfo.Album, "Blue");
  ASSERT_FALSE(prompter->records().empty());
  const testsupport::PromptRecord& box = prompter->records().back();
  EXPECT_EQ(box.text, "Could not add the CD to cdplayer.ini\r\n" + root() + "plain/cdplayer.ini");
  EXPECT_EQ(box.icon, platform::Icon::Exclamation);
}

// The proxy password cannot be kept because the store is unreachable, so it is asked once and
// reused for the second lookup. Two lookups of one query and one read each make four requests, and
// each carries the same Proxy-Authorization header. The password never appears in a prompt, a
// request target or the settings file.
TEST_F(FreedbWindow, AProxyPasswordNotKeptIsAskedOnceAndShownNowhere) {
  // The test's server stands in for the proxy.
  server = std::make_unique<testsupport::HttpServer>(testsupport::cddbReplies(
      {{cd.query, HttpResponse::ok(crlf("200 rock 09000303 Ann / Blue"))},
       {"cddb read rock 09000303",
        HttpResponse::ok(testsupport::readReply(
            "rock", "09000303", testsupport::xmcdEntry("Ann", "Blue", {"a", "b", "c"})))}}));
  store.reachable = false;
  lookupSettings({"server=freedb.localhost:1", "proxy_on=1", "proxy_server=127.0.0.1",
                  "proxy_port=" + std::to_string(server->port()), "auth_on=1", "auth_1=ann",
                  "auth_2=@secret-store"});
  ready();
  prompter->answerPassword("pw:42");
  frmFreedb().lookupFreedb("E:", true);
  frmFreedb().lookupFreedb("E:", true);  // asks no more
  ASSERT_EQ(prompter->records().size(), 1u);
  const testsupport::PromptRecord& asked = prompter->records()[0];
  EXPECT_EQ(asked.kind, "password");
  EXPECT_EQ(asked.title, "Proxy password");
  for (const testsupport::PromptRecord& r : prompter->records())
    EXPECT_EQ((r.text + r.title + r.initial).find("pw:42"), std::string::npos);
  ASSERT_EQ(server->requests().size(), 4u);
  for (const testsupport::HttpRequest& r : server->requests()) {
    EXPECT_EQ(r.header("Proxy-Authorization"), "Basic YW5uOnB3OjQy");  // "ann:pw:42"
    EXPECT_EQ(r.target.find("pw:42"), std::string::npos);
  }
  EXPECT_EQ(readFile(LookupSettingsFile()).find("pw:42"), std::string::npos);
}

}  // namespace
