// The editor's online lookup against a CDDB server of the test on loopback:
// one drive or a batch of drives, the decide buttons, Stop, closing the
// window while the lookup pauses or waits, and what reaches cdplayer.ini.
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "cddb_editor/frmMain.h"
#include "common/cdplayer_ini.h"
#include "editor_env.h"
#include "support/event_loop.h"
#include "support/fake_cddb.h"
#include "support/fake_clock.h"
#include "support/fake_net.h"
#include "support/fake_secret_store.h"
#include "support/http_server.h"

using platform::Answer;
using testsupport::HttpResponse;
using testsupport::writeFile;

namespace {

std::string crlf(const std::string& line) { return line + "\r\n"; }

class Lookup : public edtest::EditorEnv {
 protected:
  void SetUp() override {
    EditorEnv::SetUp();
    clock.stepEachRead(1000);  // each pause of 3 seconds passes in a few looks
  }

  void TearDown() override {
    for (QPointer<QTimer>& t : timers) delete t.data();
    EditorEnv::TearDown();
    server.reset();
  }

  // Discs of three tracks of different lengths in E:, F:, ... (one per
  // length), and the server answering each with one exact match "Artist N /
  // Album N", or with `replies` when given.
  void discs(int count, std::map<std::string, HttpResponse> replies = {}) {
    std::vector<std::pair<std::string, std::string>> drives;
    for (int n = 0; n < count; ++n) {
      const std::string drive = std::string(1, static_cast<char>('E' + n)) + ":";
      const int32_t len = 75 + 10 * n;
      testsupport::LookupDisc d =
          testsupport::PutLookupDisc(root() + "d" + std::to_string(n), drive, {len, len, len});
      drives.emplace_back(drive, d.image.cuePath);
      if (replies.empty() || n > 0) {
        const std::string discId = d.toc.substr(0, 8);
        const std::string name = std::to_string(n + 1);
        replies.emplace(d.query, HttpResponse::ok(crlf("200 rock " + discId + " Artist " + name +
                                                       " / Album " + name)));
        replies.emplace("cddb read rock " + discId,
                        HttpResponse::ok(testsupport::readReply(
                            "rock", discId,
                            testsupport::xmcdEntry("Artist " + name, "Album " + name,
                                                   {"a" + name, "b" + name, "c" + name}))));
      }
      cds.push_back(d);
    }
    testsupport::SetDrives(drives);
    cddb = testsupport::cddbReplies(replies);
    server = std::make_unique<testsupport::HttpServer>(cddb);
    settings({"server=" + server->hostPort(), "tool_tips=0"});
  }

  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const testsupport::HttpRequest& r : server->requests()) out.push_back(r.cmd);
    return out;
  }

  // Each time the window waits for a decision, the next of these acts runs
  // (it presses a decide button).
  QPointer<QTimer> decisions(edtest::MainWindow& w, std::vector<std::function<void()>> acts) {
    auto queue = std::make_shared<std::deque<std::function<void()>>>(acts.begin(), acts.end());
    return every(&w, [&w, queue] {
      if (queue->empty() || !w.cmdDecide[3]->isEnabled() || w.DecisionMade ||
          !w.waits().waiting())
        return;
      auto act = std::move(queue->front());
      queue->pop_front();
      act();
    });
  }

  // Each status the window shows, in order.
  void recordStatus(edtest::MainWindow& w) {
    every(&w, [this, &w] {
      const std::string s = w.lblWarn->text().toStdString();
      if (statuses.empty() || statuses.back() != s) statuses.push_back(s);
    });
  }

  QPointer<QTimer> every(QObject* owner, std::function<void()> step) {
    auto* t = new QTimer(owner);
    timers.emplace_back(t);
    QObject::connect(t, &QTimer::timeout, step);
    t->start(1);
    return t;
  }

  // The server holds each query until the test opens the gate.
  struct QueryGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false, open = false;
    void openIt() {
      const std::lock_guard lock(mutex);
      open = true;
      changed.notify_all();
    }
  };
  std::shared_ptr<QueryGate> holdQueries() {
    auto gate = std::make_shared<QueryGate>();
    server->serve([gate, answers = cddb](const testsupport::HttpRequest& r) {
      if (r.cmd.starts_with("cddb query")) {
        std::unique_lock lock(gate->mutex);
        gate->asked = true;
        gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate->open; });
      }
      return answers(r);
    });
    return gate;
  }

  // Looks the disc in E: up and runs `act` once at the wait named (one of
  // kWaits): a pause of the collection, the server slow to answer, or the
  // decision, which Accept then ends unless `act` ended the lookup.
  void lookUpActingAt(edtest::MainWindow& w, const std::string& wait, std::function<void()> act) {
    std::shared_ptr<QueryGate> gate;
    if (wait == kWaits[1]) gate = holdQueries();
    clock.stepEachRead(wait == kWaits[0] ? 0 : 1000);  // a clock standing still never ends a pause
    bool acted = false;
    const QPointer<QTimer> watcher = every(&w, [&] {
      if (acted) return;
      if (wait == kWaits[0] && w.waits().waiting() &&
          w.lblWarn->text() == "Checking for CD in drive E:") {
        acted = true;
        act();
        clock.stepEachRead(1000);
      } else if (gate) {
        {
          const std::lock_guard lock(gate->mutex);
          if (!gate->asked || gate->open) return;
        }
        acted = true;
        act();
        gate->openIt();
      }
    });
    const QPointer<QTimer> decision = decisions(w, {[&] {
      if (wait == kWaits[2]) {
        acted = true;
        act();
      }
      if (!w.DecisionMade) w.cmdDecide[0]->click();
    }});
    w.cmdLookup->click();
    if (gate) gate->openIt();
    // The watchers know this call's own state: they go with it.
    delete watcher.data();
    delete decision.data();
    EXPECT_TRUE(acted) << "the lookup came to " << wait;
  }
  static constexpr const char* kWaits[] = {"a pause", "the server's answer", "the decision"};

  bool saw(const std::string& status) const {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
  }

  testsupport::FakeClock clock;
  testsupport::ProxyEnvironment noProxy;
  testsupport::FakeSecretStore store;
  testsupport::FakeNetState online{true};
  testsupport::HttpServer::Handler cddb;  // the answers discs() set up
  std::unique_ptr<testsupport::HttpServer> server;
  std::vector<testsupport::LookupDisc> cds;
  std::vector<QPointer<QTimer>> timers;
  std::vector<std::string> statuses;
};

TEST_F(Lookup, AcceptTakesTheBoxesAsEditedAndAnExactMatchCannotBeRetried) {
  discs(1);
  writeFile(iniPath, edtest::section("A1", "Ann", "Blue", {"x"}));
  edtest::MainWindow& w = open();
  ASSERT_TRUE(w.cmdLookup->isEnabled()) << "the disc is not in the table";
  bool retryOffered = true, commandsOff = false;
  decisions(w, {[&] {
              retryOffered = w.cmdDecide[1]->isEnabled();
              commandsOff = !w.cmdEditini->isEnabled() && !w.cmdMerge->isEnabled() &&
                            !w.cmdOptions->isEnabled();
              EXPECT_EQ(w.cmbCDiniList[0]->currentText(), "Artist 1");
              EXPECT_EQ(w.lblDiskId->text().toStdString(), cds[0].cdId);
              EXPECT_EQ(w.lblWarn->text(), "Accept or Reject entry (or Retry)");
              w.cmbCDiniList[0]->lineEdit()->setText("Edited");
              w.cmdDecide[0]->click();
            }});
  w.cmdLookup->click();
  EXPECT_FALSE(retryOffered);
  EXPECT_TRUE(commandsOff) << "Raw Edit, Merge INI and Options wait for the decision";
  EXPECT_TRUE(w.cmdEditini->isEnabled());
  const auto& entries = corvane::tables().cdEntries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].ID, cds[0].cdId);
  EXPECT_EQ(entries[1].Artist, "Edited");
  EXPECT_EQ(entries[1].Title, "Album 1");
  EXPECT_EQ(entries[1].Tracks, (std::vector<std::string>{"a1", "b1", "c1"}));
  EXPECT_EQ(entries[1].NumTracks, "3");
  EXPECT_EQ(w.lblWarn->text(), "CD entry found for drive E:")
      << "the status after an accepted disc";
  EXPECT_EQ(w.CurrentEntry, 1);
  EXPECT_TRUE(w.saveMarked());
  EXPECT_TRUE(w.cmdLookup->isEnabled());
  for (QPushButton* b : w.cmdDecide) EXPECT_FALSE(b->isEnabled());
}

TEST_F(Lookup, ADiscAcceptedHasItsEntryAndCannotBeAddedAgain) {
  discs(1);
  writeFile(iniPath, edtest::section("A1", "Ann", "Blue", {"x"}));
  edtest::MainWindow& w = open();
  ASSERT_TRUE(w.cmdNewEnt->isEnabled());
  ASSERT_TRUE(w.cmdCopyEnt->isEnabled());
  decisions(w, {[&] { w.cmdDecide[0]->click(); }});
  w.cmdLookup->click();
  ASSERT_EQ(corvane::tables().cdEntries.size(), 2u);
  EXPECT_FALSE(w.cmdNewEnt->isEnabled());
  EXPECT_FALSE(w.cmdCopyEnt->isEnabled());
  EXPECT_EQ(w.lblWarn->text(), "CD entry found for drive E:")
      << "the status after an accepted disc";
}

// Once a lookup has ended, the status line tells how: a disc declined has
// no info; after Accept or Stop it tells of the drive's disc, as choosing
// the drive does. The question of the decision never stays.
TEST_F(Lookup, TheStatusLineTellsHowALookupEnded) {
  struct Case {
    const char* name;
    int decision;
    std::string status;
  } cases[] = {
      {"Accept", 0, "CD entry found for drive E:"},
      {"Decline", 2, "No CD info found at freedb for this CD, Add manually"},
      {"Stop", 3, "No CD ID entry for drive E: - Add entry, Copy entry, or Lookup freedb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    cds.clear();
    discs(1);
    writeFile(iniPath, edtest::section("A1", "Ann", "Blue", {"x"}));
    edtest::MainWindow& w = open();
    decisions(w, {[&] { w.cmdDecide[c.decision]->click(); }});
    w.cmdLookup->click();
    EXPECT_EQ(w.lblWarn->text().toStdString(), c.status);
  }
}

// A match waiting for the decision is no entry yet: no entry number stands
// beside its ID, not even that of the disc accepted before it in a batch.
TEST_F(Lookup, AMatchAwaitingTheDecisionShowsNoEntryNumber) {
  discs(2);
  writeFile(iniPath, edtest::section("A1", "Ann", "Blue", {"x"}));
  edtest::MainWindow& w = open();
  w.chkAllDrives->click();
  every(&w, [&w] {
    if (w.BatchRunning && w.lblWarn->text() == "2 CD's added to batch lookup")
      w.cmdLookup->click();
  });
  std::vector<std::string> numbers, ids;
  auto accept = [&] {
    numbers.push_back(w.lblCurEntry->text().toStdString());
    ids.push_back(w.lblDiskId->text().toStdString());
    w.cmdDecide[0]->click();
  };
  decisions(w, {accept, accept});
  w.cmdLookup->click();
  EXPECT_EQ(numbers, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ids, (std::vector<std::string>{cds[0].cdId, cds[1].cdId}));
  EXPECT_EQ(corvane::tables().cdEntries.size(), 3u);
}

// While a match waits for the decision, the boxes hold the looked-up disc,
// not the entry shown before: nothing may write them into that entry or
// replace them with another entry's text.
TEST_F(Lookup, TheEntryCommandsWaitForTheDecision) {
  struct Case {
    const char* name;
    std::function<void(edtest::MainWindow&)> act;
  } cases[] = {
      {"typing, then Apply",
       [](edtest::MainWindow& w) {
         w.cmbCDiniList[0]->lineEdit()->setText("Edited");
         emit w.cmbCDiniList[0]->lineEdit()->textEdited("Edited");
         EXPECT_FALSE(w.applyMarked());
         w.cmdApplyEd->click();
       }},
      {"a line of the artist list",
       [](edtest::MainWindow& w) {
         w.cmbCDiniList[0]->setCurrentIndex(0);
         emit w.cmbCDiniList[0]->activated(0);
         w.cmbCDiniList[0]->lineEdit()->setText("Edited");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    cds.clear();
    discs(1);
    writeFile(iniPath, edtest::section("A1", "Ann", "Blue", {"x"}));
    edtest::MainWindow& w = open();
    std::vector<std::string> live;
    decisions(w, {[&] {
      for (QWidget* b : std::initializer_list<QWidget*>{w.cmdApplyEd, w.cmdDelEntry, w.cmdNewEnt,
                                                        w.cmdCopyEnt, w.vscrEnt, w.cmbDrives})
        if (b->isEnabled()) live.push_back(b->objectName().toStdString());
      c.act(w);
      w.cmdDecide[0]->click();
    }});
    w.cmdLookup->click();
    EXPECT_EQ(live, std::vector<std::string>{}) << "live during the decision";
    const auto& entries = corvane::tables().cdEntries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].ID, "A1");
    EXPECT_EQ(entries[0].Artist, "Ann");
    EXPECT_EQ(entries[0].Tracks, (std::vector<std::string>{"x"}));
    EXPECT_EQ(entries[1].ID, cds[0].cdId);
    EXPECT_EQ(entries[1].Artist, "Edited");
    EXPECT_EQ(entries[1].Tracks, (std::vector<std::string>{"a1", "b1", "c1"}));
    EXPECT_TRUE(w.vscrEnt->isEnabled());
    EXPECT_TRUE(w.cmbDrives->isEnabled());
  }
}

// Nothing adds, removes or shows another entry from the first step of a
// lookup to its decision: clicks while the server is slow to answer change
// nothing, and the disc accepted is in the file once, as looked up.
TEST_F(Lookup, TheEntryCommandsWaitForTheWholeLookup) {
  discs(1);
  writeFile(iniPath, edtest::section("A1", "Ann", "Blue", {"x"}));
  // The server holds the query until the test has tried the commands.
  const std::shared_ptr<QueryGate> gate = holdQueries();
  auto openGate = [gate] { gate->openIt(); };
  edtest::MainWindow& w = open();
  ASSERT_TRUE(w.cmdNewEnt->isEnabled() && w.cmdCopyEnt->isEnabled() && w.cmdDelEntry->isEnabled());

  bool inside = false, tried = false;
  std::string waitStatus;
  std::set<std::string> live;
  every(&w, [&] {
    if (!inside) return;
    for (QWidget* b : std::initializer_list<QWidget*>{w.cmdApplyEd, w.cmdDelEntry, w.cmdNewEnt,
                                                      w.cmdCopyEnt, w.vscrEnt, w.cmbDrives})
      if (b->isEnabled())
        live.insert(b->objectName().toStdString() + " at \"" + w.lblWarn->text().toStdString() +
                    "\"");
    bool serverHolds = false;
    {
      const std::lock_guard lock(gate->mutex);
      serverHolds = gate->asked && !gate->open;
    }
    if (!serverHolds || tried) return;
    tried = true;
    waitStatus = w.lblWarn->text().toStdString();
    w.cmdNewEnt->click();
    w.cmdCopyEnt->click();
    w.cmdDelEntry->click();
    openGate();
  });
  decisions(w, {[&] { w.cmdDecide[0]->click(); }});
  inside = true;
  w.cmdLookup->click();
  inside = false;
  openGate();

  EXPECT_TRUE(tried);
  EXPECT_EQ(waitStatus, "Looking up CD at freedb, please wait");
  EXPECT_EQ(live, std::set<std::string>{}) << "live during the lookup";
  const auto& entries = corvane::tables().cdEntries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].ID, "A1");
  EXPECT_EQ(entries[1].ID, cds[0].cdId);
  EXPECT_EQ(entries[1].Tracks, (std::vector<std::string>{"a1", "b1", "c1"}));
  EXPECT_TRUE(w.cmdDelEntry->isEnabled() && w.vscrEnt->isEnabled() && w.cmbDrives->isEnabled());
  EXPECT_FALSE(w.cmdNewEnt->isEnabled()) << "the disc has its entry";
  prompter->answerBox(Answer::No);  // no backup copy
  w.cmdSave->click();
  const std::string file = ini();
  EXPECT_EQ(file.find("[" + cds[0].cdId + "]"), file.rfind("[" + cds[0].cdId + "]"));
  EXPECT_NE(file.find("[" + cds[0].cdId + "]\r\nnumtracks=3\r\nartist=Artist 1\r\n"),
            std::string::npos);
}

// Every command of the window that changes the list or the boxes, tried at
// each wait of a lookup (a pause of the collection, the server slow to
// answer, the decision) while another program appends discs to the file:
// none of them runs, and the disc accepted is stored as looked up.
TEST_F(Lookup, EveryCommandThatChangesTheListOrTheBoxesWaitsForTheWholeLookup) {
  discs(1);
  writeFile(iniPath, edtest::section("AAA1", "Old", "Old album", {"Old One"}));
  const std::shared_ptr<QueryGate> gate = holdQueries();
  auto openGate = [gate] { gate->openIt(); };
  edtest::MainWindow& w = open();
  // A change applied, so that "Save to file" is offered.
  w.cmbCDiniList[3]->lineEdit()->setText("1999");
  emit w.cmbCDiniList[3]->lineEdit()->textEdited("1999");
  w.cmdApplyEd->click();
  ASSERT_TRUE(w.saveMarked());

  struct Command {
    const char* name;
    QWidget* control;
    std::function<void()> act;  // what the user does with it while it is offered
  };
  const Command commands[] = {
      {"Apply", w.cmdApplyEd, [&] { w.cmdApplyEd->click(); }},
      {"Delete", w.cmdDelEntry,
       [&] {
         prompter->answerBox(Answer::OK);
         w.cmdDelEntry->click();
       }},
      {"Add entry", w.cmdNewEnt, [&] { w.cmdNewEnt->click(); }},
      {"Copy entry", w.cmdCopyEnt,
       [&] {
         prompter->answerBox(Answer::OK);  // the copy gets the disc's track count
         w.cmdCopyEnt->click();
       }},
      {"Merge INI", w.cmdMerge,
       [&] {
         prompter->answerOpen("");
         w.cmdMerge->click();
       }},
      {"Save to file", w.cmdSave,
       [&] {
         prompter->answerBox(Answer::Yes);  // add the other program's new discs
         prompter->answerBox(Answer::No);   // no backup copy
         w.cmdSave->click();
       }},
      {"Raw Edit INI", w.cmdEditini, nullptr},
      {"Options", w.cmdOptions, nullptr},
      {"Batch lookup", w.chkAllDrives, nullptr},
      {"the scroll bar", w.vscrEnt,
       [&] { w.vscrEnt->triggerAction(QAbstractSlider::SliderToMinimum); }},
      {"the drive box", w.cmbDrives,
       [&] {
         w.cmbDrives->setCurrentIndex(0);
         emit w.cmbDrives->activated(0);
       }},
      // Offered throughout, since the match is edited in the boxes: a line
      // chosen gives its text to its own box, as typing would, and shows no
      // other entry. The box gets its text back.
      {"a line of the artist list", nullptr,
       [&] {
         const QString typed = w.cmbCDiniList[0]->currentText();
         w.cmbCDiniList[0]->setCurrentIndex(0);
         emit w.cmbCDiniList[0]->activated(0);
         w.cmbCDiniList[0]->setEditText(typed);
       }},
  };
  std::set<std::string> live;
  std::vector<std::string> tried;
  auto tryEveryCommand = [&](const std::string& wait) {
    tried.push_back(wait);
    // Another program (the main program's lookup) appends a disc meanwhile.
    corvane::FreedbInfo other;
    other.Artist = "Other";
    other.Album = "Elsewhere";
    other.Tracks = {"", "o1"};
    EXPECT_TRUE(corvane::AppendCdPlayerIni(iniPath, "B" + std::to_string(tried.size()), other));
    for (const Command& c : commands) {
      if (c.control && !c.control->isEnabled()) continue;
      if (c.control) live.insert(std::string(c.name) + " at " + wait);
      if (c.act) c.act();
    }
  };

  clock.stepEachRead(0);  // the pauses last until the commands were tried
  bool inside = false;
  every(&w, [&] {
    if (!inside) return;
    if (tried.empty() && w.waits().waiting() &&
        w.lblWarn->text() == "Checking for CD in drive E:") {
      tryEveryCommand("a pause");
      clock.stepEachRead(1000);
      return;
    }
    bool serverHolds = false;
    {
      const std::lock_guard lock(gate->mutex);
      serverHolds = gate->asked && !gate->open;
    }
    if (tried.size() == 1 && serverHolds) {
      tryEveryCommand("the server's answer");
      openGate();
    }
  });
  decisions(w, {[&] {
    tryEveryCommand("the decision");
    w.cmdDecide[0]->click();
  }});
  inside = true;
  w.cmdLookup->click();
  inside = false;
  openGate();

  EXPECT_EQ(tried, (std::vector<std::string>{"a pause", "the server's answer", "the decision"}));
  EXPECT_EQ(live, std::set<std::string>{}) << "offered during the lookup";
  const auto& entries = corvane::tables().cdEntries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].ID, "AAA1");
  EXPECT_EQ(entries[0].Artist, "Old");
  EXPECT_EQ(entries[0].Year, "1999");
  EXPECT_EQ(entries[1].ID, cds[0].cdId);
  EXPECT_EQ(entries[1].Artist, "Artist 1");
  EXPECT_EQ(entries[1].Title, "Album 1");
  EXPECT_EQ(entries[1].Tracks, (std::vector<std::string>{"a1", "b1", "c1"}));
  EXPECT_EQ(entries[1].NumTracks, "3");
  EXPECT_TRUE(w.saveMarked()) << "offered again once the lookup is over";

  // The save takes in the other program's discs then.
  prompter->answerBox(Answer::Yes);
  prompter->answerBox(Answer::No);
  w.cmdSave->click();
  const std::string file = ini();
  EXPECT_NE(file.find("[AAA1]\r\nnumtracks=1\r\nartist=Old\r\ntitle=Old album\r\nyear=1999\r\n"
                      "0=Old One\r\n"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("[" + cds[0].cdId + "]\r\nnumtracks=3\r\nartist=Artist 1\r\n"),
            std::string::npos)
      << file;
  for (const char* id : {"[B1]", "[B2]", "[B3]"}) EXPECT_NE(file.find(id), std::string::npos) << id;
}

// A disc whose section keeps the values of the retain boxes, as files
// written on Windows have them, and a second one.
const std::string kE1 =
    "[E1]\r\nnumtracks=2\r\nartist=Ann\r\ntitle=Blue\r\nentrytype=1\r\norder=0 1\r\n"
    "numplay=2\r\n0=one\r\n1=two\r\n\r\n";
const std::string kB2 = edtest::section("B2", "Bo", "Red", {"x"});

// From the first step of a lookup to its last decision the editing area is
// held as a whole: every control in it, found by walking it (so that one
// added later counts too), is off at each wait, and the user's clicks on
// the retain boxes change nothing. Afterwards the area is offered again.
TEST_F(Lookup, TheEditingAreaIsHeldAsAWholeAtEveryWait) {
  for (const char* wait : kWaits) {
    SCOPED_TRACE(wait);
    restart();
    cds.clear();
    discs(1);
    writeFile(iniPath, kE1 + kB2);
    edtest::MainWindow& w = open();
    ASSERT_TRUE(w.chkRetain[0]->isEnabled()) << "E1 has an entry type";
    std::set<std::string> walked, live;
    lookUpActingAt(w, wait, [&] {
      for (QWidget* control : w.fraEntry->findChildren<QWidget*>()) {
        if (control->window() != &w) continue;  // a list's pop-up is a window of its own
        const std::string name = control->objectName().isEmpty()
                                     ? control->metaObject()->className()
                                     : control->objectName().toStdString();
        walked.insert(name);
        if (control->isEnabled()) live.insert(name);
      }
      for (QCheckBox* box : w.chkRetain) {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::mouseClick(box, Qt::LeftButton);
      }
      EXPECT_FALSE(w.applyMarked());
    });
    EXPECT_EQ(live, std::set<std::string>{}) << "offered during the lookup";
    for (const char* name : {"lblDiskId", "cmbCDiniList(0)", "cmbCDiniList(3)", "vscrEnt",
                             "chkRetain(0)", "chkRetain(2)", "txtTrack", "List1", "cmdApplyEd",
                             "cmdClip", "cmdDelEntry"})
      EXPECT_TRUE(walked.count(name)) << name << " is in the editing area";
    ASSERT_EQ(corvane::tables().cdEntries.size(), 3u) << "the disc accepted";
    w.vscrEnt->setValue(0);
    EXPECT_TRUE(w.chkRetain[0]->isEnabled() && w.cmbCDiniList[0]->isEnabled() &&
                w.txtTrack->isEnabled() && w.cmdDelEntry->isEnabled())
        << "offered again after the lookup";
    EXPECT_EQ(corvane::tables().cdEntries[0].EntryType, "1");
    EXPECT_FALSE(w.applyMarked());
  }
}

// Closing at any wait of a lookup ends the lookup first, and what the close
// then offers to save is only what the user changed before it: neither the
// user's clicks on the retain boxes during the lookup nor an edit marked
// then write the lookup's boxes into the disc shown before it.
TEST_F(Lookup, ClosingAtAnyWaitSavesOnlyWhatTheUserChangedBeforeTheLookup) {
  struct Way {
    const char* name;
    std::function<void(edtest::MainWindow&)> close;
  } ways[] = {
      {"Close", [](edtest::MainWindow& w) { w.cmdClose->click(); }},
      {"the title-bar close", [](edtest::MainWindow& w) { w.close(); }},
  };
  struct Act {
    const char* name;
    std::function<void(edtest::MainWindow&)> run;
  } acts[] = {
      {"the retain boxes clicked",
       [](edtest::MainWindow& w) {
         for (QCheckBox* box : w.chkRetain) {
           QTest::mouseClick(box, Qt::LeftButton);
           QTest::mouseClick(box, Qt::LeftButton);
         }
       }},
      {"an edit marked", [](edtest::MainWindow& w) { emit w.fraEntry->edited(); }},
  };
  for (const char* wait : kWaits) {
    for (const Way& way : ways) {
      for (const Act& act : acts) {
        SCOPED_TRACE(std::string(wait) + ", " + act.name + ", " + way.name);
        restart();
        cds.clear();
        discs(1);
        writeFile(iniPath, kE1 + kB2);
        QPointer<edtest::MainWindow> w = &open();
        // A change applied before the lookup; then E1 is shown.
        w->vscrEnt->setValue(1);
        w->cmbCDiniList[0]->lineEdit()->setText("Zed");
        w->fraEntry->cmbCDiniList_Typed(0);
        w->cmdApplyEd->click();
        w->vscrEnt->setValue(0);
        prompter->answerBox(Answer::Yes);  // "Changes not Saved"
        prompter->answerBox(Answer::No);   // no backup copy
        lookUpActingAt(*w, wait, [&] {
          act.run(*w);
          way.close(*w);
        });
        EXPECT_TRUE(testsupport::spinUntil([&] { return w.isNull(); })) << "the window is gone";
        EXPECT_EQ(ini(), kE1 + edtest::section("B2", "Zed", "Red", {"x"}));
      }
    }
  }
}

TEST_F(Lookup, RetryOffersTheNextOfSeveralMatches) {
  testsupport::LookupDisc probe = testsupport::PutLookupDisc(root() + "d0", "E:", {75, 75, 75});
  const std::string id = probe.toc.substr(0, 8);
  discs(1, {{probe.query,
             HttpResponse::ok(crlf("211 Found inexact matches") + crlf("rock " + id + " Ann / Red") +
                              crlf("blues " + id + " Bo / Green") + crlf("."))},
            {"cddb read rock " + id,
             HttpResponse::ok(testsupport::readReply(
                 "rock", id, testsupport::xmcdEntry("Ann", "Red", {"r1", "r2", "r3"})))},
            {"cddb read blues " + id,
             HttpResponse::ok(testsupport::readReply(
                 "blues", id, testsupport::xmcdEntry("Bo", "Green", {"g1", "g2", "g3"})))}});
  edtest::MainWindow& w = open();
  for (int k = 0; k < 2; ++k)
    prompter->answerModal([](QWidget& window) {
      auto& choice = static_cast<platform::MatchChoice&>(window);
      choice.cmdOK->click();  // the row the control selected
    });
  bool retryOffered = false;
  decisions(w, {[&] {
                  retryOffered = w.cmdDecide[1]->isEnabled();
                  EXPECT_EQ(w.cmbCDiniList[0]->currentText(), "Ann");
                  w.cmdDecide[1]->click();
                },
                [&] {
                  EXPECT_EQ(w.cmbCDiniList[0]->currentText(), "Bo");
                  w.cmdDecide[0]->click();
                }});
  recordStatus(w);
  w.cmdLookup->click();
  EXPECT_TRUE(retryOffered);
  ASSERT_EQ(corvane::tables().cdEntries.size(), 1u) << "the empty table takes the disc";
  EXPECT_EQ(corvane::tables().cdEntries[0].Artist, "Bo");
  EXPECT_EQ(corvane::tables().cdEntries[0].Tracks,
            (std::vector<std::string>{"g1", "g2", "g3"}));
}

TEST_F(Lookup, NoMatchAndDeclineAddNothing) {
  struct Case {
    const char* name;
    bool matched;
  } cases[] = {{"no match", false}, {"Decline", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    cds.clear();
    testsupport::LookupDisc probe = testsupport::PutLookupDisc(root() + "d0", "E:", {75, 75, 75});
    if (c.matched)
      discs(1);
    else
      discs(1, {{probe.query, HttpResponse::ok(crlf("202 No match found"))}});
    edtest::MainWindow& w = open();
    decisions(w, {[&] { w.cmdDecide[2]->click(); }});
    w.cmdLookup->click();
    EXPECT_EQ(corvane::tables().cdEntries.size(), 1u);
    EXPECT_TRUE(corvane::tables().cdEntries[0].ID.empty());
    EXPECT_EQ(w.lblWarn->text(), "No CD info found at freedb for this CD, Add manually");
    EXPECT_FALSE(w.saveMarked());
  }
}

TEST_F(Lookup, StopOnTheSecondOfThreeDiscsLooksUpNoMore) {
  discs(3);
  edtest::MainWindow& w = open();
  recordStatus(w);
  w.chkAllDrives->click();
  ASSERT_TRUE(w.cmdLookup->isEnabled());
  every(&w, [&w] {
    if (w.BatchRunning && w.lblWarn->text() == "3 CD's added to batch lookup")
      w.cmdLookup->click();
  });
  decisions(w, {[&] { w.cmdDecide[0]->click(); }, [&] { w.cmdDecide[3]->click(); }});
  w.cmdLookup->click();

  EXPECT_TRUE(saw("TOC added to batch for drive G:"));
  const std::vector<std::string> asked = commands();
  EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                          [](const std::string& c) { return c.starts_with("cddb query"); }),
            2);
  ASSERT_EQ(corvane::tables().cdEntries.size(), 1u);
  EXPECT_EQ(corvane::tables().cdEntries[0].ID, cds[0].cdId);
  EXPECT_EQ(w.cmdLookup->text(), "Start lookup");
}

// At the end of a batch the status line speaks of the drive shown and the
// entry shown, never of the last disc of the batch, which lies in another
// drive: with E:'s disc accepted and F:'s declined, E:'s new entry shows
// with its own line, not under "No CD info found at freedb for this CD".
TEST_F(Lookup, AtTheEndOfABatchTheStatusLineSpeaksOfTheEntryShown) {
  struct Case {
    const char* name;
    int first, second;  // the decisions on E:'s disc and F:'s
    std::string status;
    int entry;  // the entry shown
  } cases[] = {
      {"Accept, Decline", 0, 2, "CD entry found for drive E:", 1},
      {"Decline, Decline", 2, 2,
       "No CD ID entry for drive E: - Add entry, Copy entry, or Lookup freedb", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    cds.clear();
    discs(2);
    writeFile(iniPath, edtest::section("A1", "Ann", "Blue", {"x"}));
    edtest::MainWindow& w = open();
    ASSERT_EQ(w.cmbDrives->currentText().left(2), "E:");
    w.chkAllDrives->click();
    every(&w, [&w] {
      if (w.BatchRunning && w.lblWarn->text() == "2 CD's added to batch lookup")
        w.cmdLookup->click();
    });
    decisions(w, {[&] { w.cmdDecide[c.first]->click(); }, [&] { w.cmdDecide[c.second]->click(); }});
    w.cmdLookup->click();
    ASSERT_EQ(corvane::tables().cdEntries.size(), c.first == 0 ? 2u : 1u);
    EXPECT_EQ(w.lblWarn->text().toStdString(), c.status);
    EXPECT_EQ(w.CurrentEntry, c.entry);
  }
}

TEST_F(Lookup, ABatchOfKnownDiscsEndsWithNothingToLookUp) {
  discs(1);
  std::string ini;
  for (int k = 1; k <= 4; ++k) ini += edtest::section("K" + std::to_string(k), "k", "", {"1"});
  writeFile(iniPath, ini + edtest::section(cds[0].cdId, "Known", "", {"1", "2", "3"}));
  edtest::MainWindow& w = open();
  EXPECT_FALSE(w.cmdLookup->isEnabled()) << "the disc in the drive is known";
  recordStatus(w);
  w.chkAllDrives->click();
  every(&w, [&w] {
    if (w.BatchRunning && w.lblWarn->text() == "0 CD's added to batch lookup") {
      EXPECT_EQ(w.cmdLookup->text(), "Continue lookup");
      w.cmdLookup->click();
    }
  });
  w.cmdLookup->click();
  EXPECT_TRUE(saw("Checking for CD in drive E:"));
  EXPECT_TRUE(saw("Entry already exists at entry 5 for CD in drive E:"));
  EXPECT_EQ(w.lblWarn->text(), "No new CD's to lookup");
  EXPECT_EQ(w.CurrentEntry, 4) << "the known disc's entry is shown";
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(w.cmdLookup->text(), "Start lookup");
}

TEST_F(Lookup, ABatchScanOfAnEmptyDriveGoesRoundUntilTheSecondClick) {
  discs(1);
  testsupport::SetDrives({{"E:", root() + "none.cue"}});
  edtest::MainWindow& w = open();
  recordStatus(w);
  w.chkAllDrives->click();
  every(&w, [&] {
    if (w.BatchRunning &&
        std::count(statuses.begin(), statuses.end(), "0 CD's added to batch lookup") == 3)
      w.cmdLookup->click();
  });
  w.cmdLookup->click();
  EXPECT_TRUE(saw("No CD in drive E:"));
  EXPECT_GE(std::count(statuses.begin(), statuses.end(), "Checking for CD in drive E:"), 2)
      << "the scan starts again";
  EXPECT_EQ(w.lblWarn->text(), "No new CD's to lookup");
}

TEST_F(Lookup, ClosingDuringAPauseOrADecisionEndsTheLookupAndTheWindow) {
  for (bool decision : {false, true}) {
    SCOPED_TRACE(decision ? "waiting for a decision" : "in a pause");
    restart();
    cds.clear();
    discs(1);
    clock.stepEachRead(decision ? 1000 : 0);  // a clock standing still never ends a pause
    QPointer<QWidget> w = &open();
    bool closed = false;
    every(w, [&] {
      const QString s = static_cast<edtest::MainWindow*>(w.data())->lblWarn->text();
      if (!closed && s == (decision ? "Accept or Reject entry (or Retry)"
                                    : "Checking for CD in drive E:")) {
        closed = true;
        w->close();
      }
    });
    static_cast<edtest::MainWindow*>(w.data())->cmdLookup->click();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(testsupport::spinUntil([&] { return w.isNull(); })) << "the window is gone";
    EXPECT_EQ(commands().size(), decision ? 2u : 0u);
    EXPECT_TRUE(corvane::tables().cdEntries[0].ID.empty()) << "nothing accepted";
  }
}

// A close at the decision ends the lookup; when the close is then cancelled
// (its save did not happen), the window stays without the lookup's question.
TEST_F(Lookup, AClosingThatIsCancelledLeavesNoQuestionInTheStatusLine) {
  discs(1);
  writeFile(iniPath, kE1 + kB2);
  QPointer<edtest::MainWindow> w = &open();
  w->cmbCDiniList[0]->lineEdit()->setText("Zed");
  w->fraEntry->cmbCDiniList_Typed(0);
  w->cmdApplyEd->click();
  prompter->answerBox(Answer::Yes);  // "Changes not Saved"
  prompter->answerBox(Answer::Yes);  // a backup copy ...
  prompter->answerSave("");          // ... whose dialog is cancelled
  prompter->answerBox(Answer::OK);   // "No Backup Created"
  bool closed = false;
  decisions(*w, {[&] {
    closed = true;
    w->close();
  }});
  w->cmdLookup->click();
  ASSERT_TRUE(closed);
  ASSERT_TRUE(testsupport::spinUntil([&] {
    return prompter->boxes().size() == 3u && !w.isNull() && w->cmdLookup->isEnabled();
  }));
  ASSERT_FALSE(w.isNull()) << "the close was cancelled";
  EXPECT_EQ(w->lblWarn->text(), "");
  EXPECT_NE(w->lblCurEntry->text(), "") << "an entry is shown again";
  EXPECT_TRUE(w->saveMarked()) << "the change is still to be saved";
}

TEST_F(Lookup, LookedUpTextIsPlainAndStaysOneLineInTheFile) {
  testsupport::LookupDisc probe = testsupport::PutLookupDisc(root() + "d0", "E:", {75, 75, 75});
  const std::string id = probe.toc.substr(0, 8);
  discs(1, {{probe.query, HttpResponse::ok(crlf("200 rock " + id + " <i>A</i> / [X]"))},
            {"cddb read rock " + id,
             HttpResponse::ok(testsupport::readReply(
                 "rock", id,
                 testsupport::xmcdEntry("<i>A</i>", "[X]", {"A\\n[X]<b>", "two", "three"})))}});
  edtest::MainWindow& w = open();
  decisions(w, {[&] {
    EXPECT_EQ(w.List1->item(0)->text(), "1: A [X]<b>");
    w.cmdDecide[0]->click();
  }});
  w.cmdLookup->click();
  EXPECT_EQ(w.cmbCDiniList[0]->currentText(), "<i>A</i>");
  w.cmdSave->click();
  EXPECT_EQ(ini(), "[" + cds[0].cdId + "]\r\nnumtracks=3\r\nartist=<i>A</i>\r\ntitle=[X]\r\n"
                   "genre=rock\r\n0=A [X]<b>\r\n1=two\r\n2=three\r\n\r\n");
}

TEST_F(Lookup, AServerFailureIsShownWithItsNumber) {
  testsupport::LookupDisc probe = testsupport::PutLookupDisc(root() + "d0", "E:", {75, 75, 75});
  discs(1, {{probe.query, HttpResponse::ok(crlf("403 Database entry is corrupt"))}});
  edtest::MainWindow& w = open();
  prompter->answerBox(Answer::OK);
  w.cmdLookup->click();
  EXPECT_EQ(lastBox(), "403:  Database entry is corrupt");
  EXPECT_EQ(prompter->boxes().back().title, "Discledger");
  EXPECT_EQ(w.lblWarn->text(), "No CD info found at freedb for this CD, Add manually");
}

TEST_F(Lookup, AProxyPasswordThatIsNotKeptIsAskedForOncePerRun) {
  discs(1);
  settings({"server=" + server->hostPort(), "proxy_on=1", "proxy_server=127.0.0.1",
            "proxy_port=9", "auth_on=1", "auth_1=ann", "auth_2="});
  edtest::MainWindow& w = open();
  prompter->answerPassword("pw");
  prompter->answerBox(Answer::OK);  // the proxy refuses the connection
  w.cmdLookup->click();
  EXPECT_EQ(w.qmrFREEDB1->ProxyUser, "ann");
  EXPECT_EQ(w.qmrFREEDB1->ProxyPassword, "pw");
  prompter->answerBox(Answer::OK);
  w.cmdLookup->click();
  int asked = 0;
  for (const auto& r : prompter->records()) {
    if (r.kind == "password") ++asked;
    EXPECT_EQ(r.text.find("pw\""), std::string::npos);
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(testsupport::readFile(appFolder() + "tovrlook.ini").find("=pw"), std::string::npos);
}

}  // namespace
