// The lookup control against a CDDB server of the test on 127.0.0.1: the
// requests it sends, the outcomes of every kind of reply, the choice window,
// time limits, Stop, redirects and proxies; and the table of contents it
// reads from a disc image.
#include "platform/lookup.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

#include "support/cd_image.h"
#include "support/fake_cddb.h"
#include "support/http_server.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

using testsupport::HttpResponse;
using testsupport::HttpServer;

namespace {

constexpr char kToc[] = "09000303 3 150 225 300 5";
constexpr char kQuery[] = "cddb query 09000303 3 150 225 300 5";
constexpr char kFirstRequest[] =
    "/~cddb/cddb.cgi?cmd=cddb+query+09000303+3+150+225+300+5"
    "&hello=anonymous+localhost+Quillmoor_Corvane+1.0.0&proto=6";

const std::string kEntry =
    "# xmcd\r\nDISCID=09000303\r\nDTITLE=Ann / Blue\r\nDYEAR=1999\r\nDGENRE=Jazz\r\n"
    "TTITLE0=One\r\nTTITLE1=Two\r\nTTITLE2=Three\r\n";

std::string crlf(const std::string& line) { return line + "\r\n"; }

HttpResponse reply(const std::string& body) { return HttpResponse::ok(body); }

struct Failure {
  int number;
  std::string text;
};

class LookupControl : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    control.ClientName = "Quillmoor Corvane";
    control.ClientVersion = "1.0.0";
    QObject::connect(&control, &platform::qmrFREEDB::LookupError,
                     [this](int n, const std::string& text) { failures.push_back({n, text}); });
  }

  // Serves the table's replies and points the control at the server.
  void serve(std::map<std::string, HttpResponse> replies) {
    server = std::make_unique<HttpServer>(testsupport::cddbReplies(std::move(replies)));
    ASSERT_TRUE(server->listening());
    control.ServerHost = server->hostPort();
  }

  int32_t lookUp(std::string toc = kToc) { return control.LookupToc(toc); }

  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const testsupport::HttpRequest& r : server->requests()) out.push_back(r.cmd);
    return out;
  }

  // The user picks row `row` of the choice window and presses OK.
  void chooseRow(int row) {
    prompter.answerModal([row](QWidget& w) {
      auto& choice = static_cast<platform::MatchChoice&>(w);
      choice.lstMatches->setCurrentRow(row);
      choice.cmdOK->click();
    });
  }

  testsupport::ProxyEnvironment noProxy;
  testsupport::ScriptedPrompter prompter;
  platform::qmrFREEDB control;
  std::unique_ptr<HttpServer> server;
  std::vector<Failure> failures;
};

TEST_F(LookupControl, AnExactMatchIsReadAndReturnsTwo) {
  serve({{kQuery, reply(crlf("200 jazz 09000303 Ann / Blue"))},
         {"cddb read jazz 09000303", reply(testsupport::readReply("jazz", "09000303", kEntry))}});
  EXPECT_EQ(lookUp(), 2);
  const std::vector<testsupport::HttpRequest> requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, kFirstRequest);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_FALSE(requests[0].absoluteForm);
  EXPECT_EQ(requests[0].header("Proxy-Authorization"), "");
  EXPECT_EQ(requests[1].target,
            "/~cddb/cddb.cgi?cmd=cddb+read+jazz+09000303"
            "&hello=anonymous+localhost+Quillmoor_Corvane+1.0.0&proto=6");
  const platform::LookupResult& m = control.CurrentMatch;
  EXPECT_EQ(m.Artist, "Ann");
  EXPECT_EQ(m.Title, "Blue");
  EXPECT_EQ(m.Genre, "Jazz");
  EXPECT_EQ(m.Year, "1999");
  EXPECT_EQ(m.Category, "jazz");
  EXPECT_EQ(m.DiscId, 0x09000303u);
  EXPECT_EQ(m.TrackCount, 3);
  EXPECT_EQ(m.TrackTitles, (std::vector<std::string>{"", "One", "Two", "Three"}));
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(prompter.records().empty()) << "no window for a single match";
}

TEST_F(LookupControl, SeveralMatchesOfferAChoiceAndTheChosenOneIsRead) {
  for (const char* code : {"210 Found exact matches", "211 Found inexact matches"}) {
    SCOPED_TRACE(code);
    serve({{kQuery, reply(crlf(code) + crlf("rock 09000303 Ann / Red") +
                          crlf("blues 0a000303 Bo / Green") + crlf("."))},
           {"cddb read blues 0a000303",
            reply(testsupport::readReply("blues", "0a000303", "DTITLE=Bo / Green\r\n"))}});
    control.DialogLeft = 1500;
    control.DialogTop = 3000;
    prompter.answerModal([](QWidget& w) {
      auto& choice = static_cast<platform::MatchChoice&>(w);
      std::vector<std::string> rows;
      for (int i = 0; i < choice.lstMatches->count(); ++i)
        rows.push_back(choice.lstMatches->item(i)->text().toStdString());
      EXPECT_EQ(rows, (std::vector<std::string>{"rock / Ann / Red", "blues / Bo / Green"}));
      EXPECT_EQ(choice.lstMatches->currentRow(), 0);
      EXPECT_EQ(choice.pos(), QPoint(100, 200)) << "at DialogLeft and DialogTop";
      choice.lstMatches->setCurrentRow(1);
      choice.cmdOK->click();
    });
    EXPECT_EQ(lookUp(), 1);
    EXPECT_EQ(commands(), (std::vector<std::string>{kQuery, "cddb read blues 0a000303"}));
    EXPECT_EQ(control.CurrentMatch.Artist, "Bo");
    EXPECT_EQ(control.CurrentMatch.Genre, "blues");
    EXPECT_TRUE(failures.empty());
    server.reset();
    std::string other = "0b000303 3 150 225 300 5";  // the next lookup starts afresh
    control.LookupToc(other);
    failures.clear();
  }
}

// A list offers only the rows a read can ask for, and both replies may begin
// with a byte-order mark.
TEST_F(LookupControl, AListOffersOnlyRowsThatCanBeReadAndBothRepliesMayBeginWithAMark) {
  const std::string mark = "\xEF\xBB\xBF";
  serve({{kQuery, reply(mark + crlf("211 Found inexact matches") +
                        crlf("../../etc 4400200c A / B") + crlf("rock zzzz D") +
                        crlf("blues 0a000303 Bo / Green") + crlf("."))},
         {"cddb read blues 0a000303",
          reply(mark + testsupport::readReply("blues", "0a000303", "DTITLE=Bo / Green\r\n"))}});
  prompter.answerModal([](QWidget& w) {
    auto& choice = static_cast<platform::MatchChoice&>(w);
    ASSERT_EQ(choice.lstMatches->count(), 1);
    EXPECT_EQ(choice.lstMatches->item(0)->text(), "blues / Bo / Green");
    choice.cmdOK->click();
  });
  EXPECT_EQ(lookUp(), 1);
  EXPECT_EQ(control.CurrentMatch.Artist, "Bo");
  EXPECT_TRUE(failures.empty()) << failures[0].text;
}

TEST_F(LookupControl, AListOfOneIsStillAChoice) {
  serve({{kQuery, reply(crlf("211 Found inexact matches") + crlf("rock 09000303 Ann / Blue") +
                        crlf("."))},
         {"cddb read rock 09000303", reply(testsupport::readReply("rock", "09000303", kEntry))}});
  chooseRow(0);
  EXPECT_EQ(lookUp(), 1);
  EXPECT_EQ(control.CurrentMatch.Title, "Blue");
}

TEST_F(LookupControl, TheSameTableOfContentsAfterAChoiceOffersTheListAgainWithoutAQuery) {
  serve({{kQuery, reply(crlf("211 Found inexact matches") + crlf("rock 09000303 Ann / Red") +
                        crlf("blues 0a000303 Bo / Green") + crlf("."))},
         {"cddb read rock 09000303", reply(testsupport::readReply("rock", "09000303", kEntry))},
         {"cddb read blues 0a000303",
          reply(testsupport::readReply("blues", "0a000303", "DTITLE=Bo / Green\r\n"))}});
  chooseRow(0);
  EXPECT_EQ(lookUp(), 1);
  EXPECT_EQ(control.CurrentMatch.Artist, "Ann");
  prompter.answerModal([](QWidget& w) {
    auto& choice = static_cast<platform::MatchChoice&>(w);
    EXPECT_EQ(choice.lstMatches->currentRow(), 1) << "the next match is offered";
    choice.cmdOK->click();
  });
  EXPECT_EQ(lookUp(), 1);
  EXPECT_EQ(control.CurrentMatch.Artist, "Bo");
  EXPECT_EQ(commands(), (std::vector<std::string>{kQuery, "cddb read rock 09000303",
                                                  "cddb read blues 0a000303"}));
}

TEST_F(LookupControl, CancelInTheChoiceWindowReadsNothing) {
  serve({{kQuery, reply(crlf("211 Found") + crlf("rock 09000303 A") + crlf("."))}});
  prompter.answerModal([](QWidget& w) {
    static_cast<platform::MatchChoice&>(w).cmdCancel->click();
  });
  EXPECT_EQ(lookUp(), 0);
  EXPECT_EQ(commands(), (std::vector<std::string>{kQuery}));
  EXPECT_TRUE(failures.empty());
  // A Cancel ends the offer: the next lookup asks the server again.
  prompter.answerModal([](QWidget& w) {
    static_cast<platform::MatchChoice&>(w).cmdCancel->click();
  });
  EXPECT_EQ(lookUp(), 0);
  EXPECT_EQ(commands().size(), 2u);
}

TEST_F(LookupControl, FailuresReturnZeroAndTellWhy) {
  struct Case {
    const char* name;
    std::map<std::string, HttpResponse> replies;
    int number;
    size_t requests;
  } cases[] = {
      {"no match", {{kQuery, reply(crlf("202 No match found."))}}, -1, 1},
      {"corrupt entry", {{kQuery, reply(crlf("403 Database entry is corrupt."))}}, 403, 1},
      {"no handshake", {{kQuery, reply(crlf("409 No handshake."))}}, 409, 1},
      {"server error", {{kQuery, reply(crlf("500 Command syntax error."))}}, 500, 1},
      {"HTTP 404", {{kQuery, [] { HttpResponse r = reply("gone"); r.status = 404; return r; }()}},
       404, 1},
      {"read: no such entry",
       {{kQuery, reply(crlf("200 rock 09000303 Ann / Blue"))},
        {"cddb read rock 09000303", reply(crlf("401 rock 09000303 No such CD entry."))}},
       401, 2},
      {"read: server error",
       {{kQuery, reply(crlf("200 rock 09000303 Ann / Blue"))},
        {"cddb read rock 09000303", reply(crlf("402 Server error."))}},
       402, 2},
      {"read without its \".\"",
       {{kQuery, reply(crlf("200 rock 09000303 Ann / Blue"))},
        {"cddb read rock 09000303", reply(crlf("210 rock 09000303 follows") + kEntry)}},
       0, 2},
      {"list without its \".\"", {{kQuery, reply(crlf("211 Found") + crlf("rock 09000303 A"))}},
       0, 1},
      {"a body cut short",
       {{kQuery, [] {
           HttpResponse r = reply(crlf("211 Found") + crlf("rock 09000303 A"));
           r.cutAfter = r.body.size() / 2;
           return r;
         }()}},
       0, 1},
      {"a category that would change the address",
       {{kQuery, reply(crlf("200 ../x 09000303 Ann / Blue"))}}, 0, 1},
      {"an ID that would change the address",
       {{kQuery, reply(crlf("200 rock 0900030&cmd=x Ann / Blue"))}}, 0, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    failures.clear();
    serve(std::move(c.replies));
    EXPECT_EQ(lookUp(), 0);
    EXPECT_EQ(server->requests().size(), c.requests) << "no read after a bad match";
    if (c.number < 0) {
      EXPECT_TRUE(failures.empty());
    } else {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures[0].number, c.number);
      EXPECT_FALSE(failures[0].text.empty());
    }
  }
}

TEST_F(LookupControl, AReplyOverOneMebibyteIsRefused) {
  std::string big = crlf("211 Found inexact matches");
  while (big.size() < (2u << 20)) big += crlf("rock 09000303 Ann / Blue, a title of some length");
  big += crlf(".");
  serve({{kQuery, reply(big)}});
  EXPECT_EQ(lookUp(), 0);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].number, 0);
  EXPECT_EQ(failures[0].text, "The server's reply is larger than 1 MiB");
}

TEST_F(LookupControl, ASilentServerFailsWithinTheTimeLimit) {
  serve({{kQuery, HttpResponse::silence()}});
  control.TimeoutMs = 800;
  EXPECT_EQ(lookUp(), 0);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].number, 0);
  EXPECT_NE(failures[0].text.find("timed out"), std::string::npos) << failures[0].text;
}

TEST_F(LookupControl, StopEndsALookupAtOnceWithoutAFailure) {
  // Stop comes while the server holds the request; a lookup that went on
  // waiting would end only at its time limit, with a failure.
  server = std::make_unique<HttpServer>(testsupport::silenceThen([this] { control.Abort(); }));
  control.ServerHost = server->hostPort();
  control.TimeoutMs = 30000;
  EXPECT_EQ(lookUp(), 0);
  EXPECT_EQ(server->requests().size(), 1u);
  EXPECT_TRUE(failures.empty());
  EXPECT_FALSE(control.Busy());
}

TEST_F(LookupControl, StopClosesTheChoiceWindow) {
  serve({{kQuery, reply(crlf("211 Found") + crlf("rock 09000303 A") + crlf("."))}});
  prompter.answerModal([this](QWidget& w) {
    control.Abort();
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_EQ(lookUp(), 0);
  EXPECT_EQ(commands().size(), 1u);
  EXPECT_TRUE(failures.empty());
}

TEST_F(LookupControl, ALookupDuringALookupReturnsAtOnce) {
  int inner = -1;
  server = std::make_unique<HttpServer>(testsupport::silenceThen([&] {
    inner = lookUp();
    control.Abort();
  }));
  control.ServerHost = server->hostPort();
  control.TimeoutMs = 30000;
  EXPECT_EQ(lookUp(), 0);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(LookupControl, RedirectsAreFewAndStayOnHttp) {
  // The first query is sent on with `hops` more redirects to come; a fourth
  // redirect fails, and so does one to another scheme.
  const std::string entryReply = testsupport::readReply("rock", "09000303", kEntry);
  std::string firstHop;
  server = std::make_unique<HttpServer>([&](const testsupport::HttpRequest& r) {
    if (r.cmd != kQuery) return reply(entryReply);
    const std::string hops = testsupport::queryValue(r.path, "hops");
    const std::string again = "http://" + server->hostPort() + kFirstRequest + "&hops=";
    if (hops.empty()) return HttpResponse::redirect(firstHop.empty() ? "" : again + firstHop);
    if (hops != "0") return HttpResponse::redirect(again + std::to_string(std::stoi(hops) - 1));
    return reply(crlf("200 rock 09000303 Ann / Blue"));
  });
  control.ServerHost = server->hostPort();
  struct Case {
    const char* name;
    const char* firstHop;  // "" sends the first redirect to a file instead
    int32_t result;
  } cases[] = {{"three redirects", "2", 2}, {"four redirects", "3", 0}, {"to a file", "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    failures.clear();
    firstHop = c.firstHop;
    if (firstHop.empty()) {
      server->serve([](const testsupport::HttpRequest&) {
        return HttpResponse::redirect("file:///etc/passwd");
      });
    }
    EXPECT_EQ(lookUp(), c.result);
    EXPECT_EQ(failures.size(), c.result ? 0u : 1u);
  }
}

TEST_F(LookupControl, AProxyGetsTheRequestInAbsoluteFormWithBasicAuthorization) {
  // The test's server stands in for the proxy; the lookup server's name is
  // only in the request it forwards.
  const std::string target = "freedb.localhost:1";
  server = std::make_unique<HttpServer>(testsupport::cddbReplies(
      {{kQuery, reply(crlf("200 rock 09000303 Ann / Blue"))},
       {"cddb read rock 09000303", reply(testsupport::readReply("rock", "09000303", kEntry))}}));
  control.ServerHost = target;
  control.ProxyHost = "127.0.0.1";
  control.ProxyPort = std::to_string(server->port());
  control.ProxyUser = "ann";
  control.ProxyPassword = "s3cret:pw";
  EXPECT_EQ(lookUp(), 2);
  const std::vector<testsupport::HttpRequest> requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].absoluteForm);
  EXPECT_EQ(requests[0].target, "http://" + target + kFirstRequest);
  // "ann:s3cret:pw" in Base64.
  EXPECT_EQ(requests[0].header("Proxy-Authorization"), "Basic YW5uOnMzY3JldDpwdw==");
  for (const testsupport::HttpRequest& r : requests)
    EXPECT_EQ(r.target.find("s3cret"), std::string::npos) << "the password is in no address";
  EXPECT_TRUE(prompter.records().empty());
}

TEST_F(LookupControl, AProxyChosenInTheSettingsIsNotBypassedByTheEnvironmentsNoProxy) {
  server = std::make_unique<HttpServer>(testsupport::cddbReplies(
      {{kQuery, reply(crlf("202 No match found."))}}));
  control.ServerHost = "freedb.localhost:1";
  control.ProxyHost = "127.0.0.1";
  control.ProxyPort = std::to_string(server->port());
  for (const char* bypass : {"freedb.localhost", "*"}) {
    SCOPED_TRACE(bypass);
    testsupport::ProxyEnvironment environment({{"no_proxy", bypass}, {"NO_PROXY", bypass}});
    const size_t before = server->requests().size();
    EXPECT_EQ(lookUp(), 0);
    ASSERT_EQ(server->requests().size(), before + 1) << "the request went past the proxy";
    EXPECT_TRUE(server->requests().back().absoluteForm);
  }
}

TEST_F(LookupControl, WithoutAProxyHostTheEnvironmentsProxyIsUsed) {
  server = std::make_unique<HttpServer>(testsupport::cddbReplies(
      {{kQuery, reply(crlf("202 No match found."))}}));
  const std::string proxy = "http://127.0.0.1:" + std::to_string(server->port());
  control.ServerHost = "freedb.localhost:1";
  {
    testsupport::ProxyEnvironment environment({{"http_proxy", proxy}});
    EXPECT_EQ(lookUp(), 0);
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_TRUE(server->requests()[0].absoluteForm);
  }
  {
    // no_proxy names the lookup server: the request goes straight to it,
    // and nothing listens on its port.
    testsupport::ProxyEnvironment environment(
        {{"http_proxy", proxy}, {"no_proxy", "freedb.localhost"}});
    EXPECT_EQ(lookUp(), 0);
    EXPECT_EQ(server->requests().size(), 1u);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].number, 0);
  }
}

TEST_F(LookupControl, AProxyPortThatIsNoPortFails) {
  serve({{kQuery, reply(crlf("202 No match found."))}});
  control.ProxyHost = "127.0.0.1";
  control.ProxyPort = "80x";
  EXPECT_EQ(lookUp(), 0);
  EXPECT_TRUE(server->requests().empty());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].number, 0);
}

TEST_F(LookupControl, NothingIsSentForABadServerOrTableOfContents) {
  serve({});
  control.ServerHost = "freedb.localhost:" + std::to_string(server->port()) + "/x?";
  EXPECT_EQ(lookUp(), 0);
  control.ServerHost = server->hostPort();
  EXPECT_EQ(lookUp("09000303 3 150 225 300"), 0);
  EXPECT_TRUE(server->requests().empty());
  EXPECT_EQ(failures.size(), 2u);
}

TEST_F(LookupControl, TheTableOfContentsOfADiscImage) {
  const testsupport::CdImage audio = testsupport::WriteCdImage(root(), "audio", {75, 75, 75});
  const testsupport::CdImage mixed = testsupport::WriteCdImage(
      root(), "mixed", {75, 75, 75}, testsupport::DataTrack::Last);
  const testsupport::CdImage data =
      testsupport::WriteCdImage(root(), "data", {300}, testsupport::DataTrack::First);
  testsupport::SetDrives({{"E:", audio.cuePath}, {"F:", mixed.cuePath}, {"G:", data.cuePath}});
  std::string id = "stale";
  EXPECT_EQ(control.GetDiscToc("E", &id), kToc);
  EXPECT_EQ(id, "900");
  EXPECT_EQ(control.GetDiscToc("F"), kToc) << "the data track counts too";
  EXPECT_EQ(control.GetDiscToc("G", &id), "");
  EXPECT_EQ(id, "");
  EXPECT_EQ(control.GetDiscToc("H", &id), "") << "no such drive";
}

}  // namespace

namespace {

// The server of build/bin/fake-cddb, which serves a folder of entries: what
// the control finds there is what the entries hold.
TEST_F(LookupControl, TheFolderServerAnswersAsAServiceDoes) {
  const std::string folder = root() + "cddb/";
  testsupport::writeFile(folder + "rock/09000303", kEntry);
  server = std::make_unique<HttpServer>(testsupport::cddbFolder(folder));
  control.ServerHost = server->hostPort();
  EXPECT_EQ(lookUp(), 2);
  EXPECT_EQ(control.CurrentMatch.Title, "Blue");
  EXPECT_EQ(control.CurrentMatch.TrackTitles.back(), "Three");

  testsupport::writeFile(folder + "jazz/09000303", "DTITLE=Cy / Gold\r\nTTITLE0=G\r\n");
  chooseRow(0);
  EXPECT_EQ(lookUp(), 1);
  EXPECT_EQ(control.CurrentMatch.Artist, "Cy") << "jazz comes before rock";

  std::string other = "0a000303 3 150 225 300 5";
  EXPECT_EQ(control.LookupToc(other), 0);
  EXPECT_TRUE(failures.empty()) << "not there: no match, no failure";
}

}  // namespace
