// Finding the encoders: the codec's edition among the ACM drivers, and the
// version the installed lame reports.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "option_dialogs/encoder_detection.h"
#include "platform/acm.h"
#include "platform/console.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "scripted_acm.h"
#include "support/event_loop.h"
#include "support/test_env.h"

namespace {

using testsupport::kFullRateFormat;
using testsupport::kLowRateFormat;
// The aliases name the first format a scripted driver reports; in the cases below a "Fraunhofer"
// driver whose first format is kLow counts as the low-rate edition.
constexpr const char* kFull = kFullRateFormat;
constexpr const char* kLow = kLowRateFormat;

struct DriverSpec {
  std::string name;
  std::string firstFormat;
};

// Expected probe results for one driver list. index counts drivers from 1, so "low at 2, full at
// 5" expects 5 for the fifth entry.
struct ProbeCase {
  const char* title;
  std::vector<DriverSpec> drivers;
  bool found;
  int index;
  bool lowRatesOnly;
  std::string row;
  int neverAsked;  // a driver (from 1) the probe must not reach; 0 for none
};

// A full edition wins over an earlier low one, and the search stops at the first full edition, so
// "full at 2, low at 5" must never ask driver 5. With only low editions, the last one wins and its
// row gets "  (Low Rates only)". The match is case-sensitive, so a lower-case "fraunhofer" is not
// found.
TEST(CodecProbe, FindsTheEditionOfTheCodec) {
  const ProbeCase cases[] = {
      {"no driver", {}, false, 0, false, "", 0},
      {"only other drivers", {{"Microsoft PCM Converter", kFull}}, false, 0, false, "", 0},
      {"name in lower case only", {{"fraunhofer IIS MPEG Layer-3 Codec", kFull}}, false, 0, false, "", 0},
      {"low at 2, full at 5",
       {{"A", kFull}, {"Fraunhofer Low", kLow}, {"C", kFull}, {"D", kFull}, {"Fraunhofer Full", kFull}},
       true, 5, false, "Fraunhofer Full", 0},
      {"full at 2, low at 5",
       {{"A", kFull}, {"Fraunhofer Full", kFull}, {"C", kFull}, {"D", kFull}, {"Fraunhofer Low", kLow}},
       true, 2, false, "Fraunhofer Full", 5},
      {"low at 3 and 6",
       {{"A", kFull}, {"B", kFull}, {"Fraunhofer Three", kLow}, {"D", kFull}, {"E", kFull},
        {"Fraunhofer Six", kLow}},
       true, 6, true, "Fraunhofer Six  (Low Rates only)", 0},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.title);
    // One counter per driver, handed to the scripted driver as a pointer. It is declared before
    // acm, so it outlives the drivers that point into it.
    std::vector<int> asked(c.drivers.size(), 0);
    std::vector<std::unique_ptr<platform::AcmDriver>> drivers;
    for (size_t i = 0; i < c.drivers.size(); ++i)
      drivers.push_back(std::make_unique<testsupport::ScriptedAcmDriver>(
          c.drivers[i].name, std::vector<std::string>{c.drivers[i].firstFormat}, &asked[i]));
    platform::AcmControl acm(std::move(drivers));
    const corvane::CodecProbe probe = corvane::ProbeCodec(acm);
    EXPECT_EQ(probe.found, c.found);
    EXPECT_EQ(probe.driverIndex, c.index);
    EXPECT_EQ(probe.lowRatesOnly, c.lowRatesOnly);
    EXPECT_EQ(probe.rowText, c.row);
    // neverAsked counts from 1, hence the - 1 when indexing asked.
    if (c.neverAsked) {
      EXPECT_EQ(asked[c.neverAsked - 1], 0) << "driver " << c.neverAsked;
    }
  }
}

// Runs against the machine's own ACM drivers, so it passes only where driver 1 is the full
// Fraunhofer edition.
TEST(CodecProbe, TheRealCodecIsTheFullEditionOfDriverOne) {
  platform::AcmControl acm;
  const corvane::CodecProbe probe = corvane::ProbeCodec(acm);
  EXPECT_TRUE(probe.found);
  EXPECT_EQ(probe.driverIndex, 1);
  EXPECT_FALSE(probe.lowRatesOnly);
  EXPECT_EQ(probe.rowText, acm.GetNameACM(1));
  EXPECT_NE(probe.rowText.find("Fraunhofer"), std::string::npos);
}

class LameVersionTest : public testsupport::TempEnv {
 protected:
  std::string stub(const std::string& name, const std::string& script) {
    const std::string path = root() + name;
    testsupport::writeFile(path, "#!/bin/sh\n" + script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
};

// The version is read from the first line on stdout or on stderr. Later lines are ignored.
// Unreadable output, a non-zero exit or a missing program gives the plain row. The fourth script
// prints only when LC_ALL is C, so LameRowText must run lame with that setting.
TEST_F(LameVersionTest, RowTextFromWhatTheProgramSays) {
  const std::pair<std::string, std::string> cases[] = {
      {"echo 'LAME 64bits version 3.100 (http://lame.sf.net)'; echo second line",
       "L.A.M.E. EXE Encoder (lame) / 3.100"},
      {"echo 'LAME 32bits version 3.99.5 (http://lame.sf.net)' >&2",
       "L.A.M.E. EXE Encoder (lame) / 3.99.5"},
      {"echo 'garbage 1.2.3'", "L.A.M.E. EXE Encoder (lame)"},
      {"[ \"$LC_ALL\" = C ] && echo 'LAME 64bits version 3.100 (x)'", "L.A.M.E. EXE Encoder (lame) / 3.100"},
      {"exit 3", "L.A.M.E. EXE Encoder (lame)"},
  };
  // Numbers the stubs so that each case runs its own file: lame1, lame2 and so on.
  int n = 0;
  for (const auto& [script, row] : cases)
    EXPECT_EQ(corvane::LameRowText(stub("lame" + std::to_string(++n), script + "\n")), row) << script;
  EXPECT_EQ(corvane::LameRowText(root() + "missing"), "L.A.M.E. EXE Encoder (lame)");
}

// The version is printed at once, yet the plain row is expected, so output from a program that has
// not ended within the wait is dropped.
TEST_F(LameVersionTest, ALameThatNeverEndsGivesThePlainRow) {
  const std::string hanging = stub("lame", "echo 'LAME 64bits version 3.100'\nexec sleep 600\n");
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(corvane::LameRowText(hanging), "L.A.M.E. EXE Encoder (lame)");
  EXPECT_LT(timer.elapsed(), 60000) << "the version is waited for 5 s, not until the program ends";
}

// A child that never ends, waited for on the interface thread (the comment
// writer of a tag): a signal that ends the program ends the wait, the child
// goes, and the program ends.
TEST_F(LameVersionTest, AChildThatNeverEndsIsWaitedForOnlyUntilASignalEndsTheProgram) {
  struct Row {
    const char* name;
    std::function<std::string(const std::string&)> wait;  // what the wait gave
  } rows[] = {
      {"the comment writer",
       [](const std::string& program) {
         // A crash counts as no output, so an empty string means either a crash or nothing
         // captured.
         const platform::ConsoleResult r = platform::runAndCapture(program, {});
         return r.crashed ? std::string() : r.output;
       }},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string pidFile = root() + "pid" + std::to_string(++n);
    // The script records its own pid and sends TERM to this test process. exec keeps that pid for
    // the sleep, so the pid file names the child that must be gone afterwards.
    const std::string hanging =
        stub("never" + std::to_string(n),
             "echo 'LAME 64bits version 3.100'\necho $$ > \"" + pidFile + "\"\nkill -TERM " +
                 std::to_string(::getpid()) + "\nexec sleep 60\n");
    // These must exist before the child runs, so the TERM it sends is recorded as a request to end
    // instead of ending the test process.
    platform::EndingSignals endingSignals;
    platform::Ending ending(endingSignals);
    EXPECT_EQ(row.wait(hanging), "") << "the child was waited for until it ended";
    EXPECT_TRUE(testsupport::spinUntil([] { return platform::Ending::requested(); }))
        << "the program does not end";
    const std::string pid = testsupport::readFile(pidFile);
    ASSERT_FALSE(pid.empty());
    // kill with signal 0 only probes whether the process exists; a non-zero result means the child
    // is gone.
    EXPECT_NE(::kill(std::stoi(pid), 0), 0) << "the child runs on";
  }
}

// Depends on a lame 3.x on the PATH. rfind(…, 0) == 0 is a prefix test.
TEST(LameVersion, TheInstalledLame) {
  EXPECT_EQ(corvane::LameRowText("lame").rfind("L.A.M.E. EXE Encoder (lame) / 3.", 0), 0u)
      << corvane::LameRowText("lame");
}

}  // namespace
