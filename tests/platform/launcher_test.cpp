#include "platform/launcher.h"

#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "platform/end_signals.h"
#include "platform/ending.h"
#include "support/event_loop.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::writeFile;
using Words = std::vector<std::string>;

TEST(SplitCommandLine, WindowsQuotingRules) {
  struct Case {
    std::string text;
    Words words;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"prog a  b\tc ", {"prog", "a", "b", "c"}},
      {"prog \"a b;c\" d", {"prog", "a b;c", "d"}},
      {"prog a\" b\"c", {"prog", "a bc"}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
      {"\"C:\\a b\\p.exe\"x y", {"C:\\a b\\p.exe", "x", "y"}},
      {"C:\\dir\\\"x y", {"C:\\dir\\\"x", "y"}},  // no backslash rules in the program word
      {"prog a\\\\\\b", {"prog", "a\\\\\\b"}},      // backslashes without a quote stay
      {"prog a\\\"b c", {"prog", "a\"b", "c"}},     // \" is a literal quote
      {"prog a\\\\\"b c\" d", {"prog", "a\\b c", "d"}},  // \\" is \ and a quote
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},            // \\\" is \ and a literal quote
      {"prog \"ab\\\"c\" \"\\\\\" d", {"prog", "ab\"c", "\\", "d"}},
      // "" within quotes is a literal quote and ends the quoted stretch, so the
      // next quote opens a new one.
      {"prog \"a\"\"b c\"", {"prog", "a\"b", "c"}},
      {"prog \"a\"\"b\" c", {"prog", "a\"b c"}},
      {"prog \"a\"\"\"b c\"", {"prog", "a\"b c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.text), c.words) << c.text;
}

TEST(SplitArguments, TheFirstWordFollowsTheArgumentRules) {
  EXPECT_EQ(splitArguments("-b 128 --tt \"My Song; Live\""),
            (Words{"-b", "128", "--tt", "My Song; Live"}));
  EXPECT_EQ(splitArguments("\"a\\\"b\" c"), (Words{"a\"b", "c"}));
  EXPECT_EQ(splitArguments(""), Words{});
}

class LauncherTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    launchRecords().clear();
  }
  // An executable script in AppFolder, found by ProgramPath before PATH.
  std::string script(const std::string& name, const std::string& body) {
    std::string path = appFolder() + name;
    writeFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(LauncherTest, AProgramThatCannotStartIsReported) {
  EXPECT_FALSE(runCommandLine(appFolder() + "no-such-program.exe"));
  EXPECT_FALSE(runCommandLine(""));
  writeFile(appFolder() + "not-executable", "#!/bin/sh\n");
  EXPECT_FALSE(runCommandLine(appFolder() + "not-executable"));
  EXPECT_FALSE(startProgram(appFolder() + "not-executable", {}));
}

// A program in a folder whose name is not UTF-8 (a custom mixer, say) starts,
// and gets its arguments as their bytes.
TEST_F(LauncherTest, AProgramGetsItsPathAndArgumentsAsTheirBytes) {
  const std::string folder = root() + "m\xE9x/";
  fs::create_directories(folder);
  const std::string said = root() + "said";
  const std::string program = folder + "mixer";
  writeFile(program, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > '" + said + ".part'\nmv '" + said +
                         ".part' '" + said + "'\n");
  chmod(program.c_str(), 0755);
  ASSERT_TRUE(runCommandLine("\"" + program + "\" -r caf\xE9"));
  ASSERT_TRUE(testsupport::spinUntil([&] { return fs::exists(said); }, 60000));
  EXPECT_EQ(testsupport::readFile(said), program + "|-r|caf\xE9|");
}

// A program started with an end to wait for tells its end on the event loop
// once it has ended.
TEST_F(LauncherTest, AStartedProgramTellsItsEnd) {
  const std::string gate = root() + "gate", ended = root() + "ended";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  bool told = false;
  const std::string program =
      script("held", "read line < '" + gate + "'\ntouch '" + ended + "'\n");
  ASSERT_TRUE(startProgram(program, {}, [&] { told = fs::exists(ended); }));
  writeFile(gate, "go\n");  // the program holds until this line comes
  ASSERT_TRUE(testsupport::spinUntil([&] { return told; }, 60000));
}

TEST_F(LauncherTest, WindowsProgramsMapToDesktopCounterpartsOnlyRecordedInADryRun) {
  const std::string folder = root() + "My Music/";
  const std::string text = root() + "tips file.txt";
  fs::create_directories(folder);
  writeFile(text, "tips");
  const std::string lp = script("lp", "exit 0\n");
  const std::string mixer = script("pavucontrol", "exit 0\n");
  struct Case {
    std::string commandLine;
    LaunchRecord record;
  };
  const std::vector<Case> cases = {
      {"Explorer " + folder, {"document", {folder}}},
      {"explorer.exe \"" + folder + "\"", {"document", {folder}}},
      {"C:\\WINDOWS\\EXPLORER.EXE " + folder, {"document", {folder}}},
      {"Notepad.exe " + text, {"document", {text}}},
      {"Notepad.exe /p" + text, {"program", {lp, text}}},
      {"notepad /P \"" + text + "\"", {"program", {lp, text}}},
      {"Sndvol32.exe /r", {"program", {mixer, "--tab=4"}}},
      {"\"C:\\WINDOWS\\System32\\Sndvol32.exe\"", {"program", {mixer}}},
  };
  for (const Case& c : cases) {
    launchRecords().clear();
    EXPECT_TRUE(runCommandLine(c.commandLine)) << c.commandLine;
    EXPECT_EQ(launchRecords(), std::vector<LaunchRecord>{c.record}) << c.commandLine;
  }
}

// Outside a dry run, a print is told when the print command has ended: one
// that cannot print (no default printer) fails the print as a missing one
// does. The lp here is the test's own, found in AppFolder before any other.
TEST_F(LauncherTest, APrintCommandThatFailsIsAFailedPrint) {
  const std::string text = root() + "tips file.txt";
  writeFile(text, "tips");
  const std::string session = std::getenv("CORVANE_SESSION");
  setenv("CORVANE_SESSION", "desktop", 1);
  for (const int status : {0, 1}) {
    const std::string lp =
        script("lp", "printf '%s|' \"$@\" >> \"$0.ran\"\nexit " + std::to_string(status) + "\n");
    fs::remove(lp + ".ran");
    auto printed = std::make_shared<std::optional<bool>>();
    EXPECT_TRUE(printFile(text, [printed](bool done) { *printed = done; }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return printed->has_value(); })) << status;
    EXPECT_EQ(**printed, status == 0) << status;
    EXPECT_EQ(testsupport::readFile(lp + ".ran"), text + "|") << "it ran before the answer";
  }
  setenv("CORVANE_SESSION", session.c_str(), 1);
  EXPECT_TRUE(launchRecords().empty());
}

TEST_F(LauncherTest, MissingTargetsAndCounterpartsCannotStart) {
  const std::string text = root() + "a.txt";
  writeFile(text, "x");
  const std::string savedPath = std::getenv("PATH");
  setenv("PATH", root().c_str(), 1);  // no lp, no pavucontrol, wherever this runs
  EXPECT_FALSE(runCommandLine("Notepad.exe /p" + text));
  EXPECT_FALSE(runCommandLine("Sndvol32.exe /r"));
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_FALSE(runCommandLine("Explorer " + root() + "missing"));
  EXPECT_FALSE(runCommandLine("Notepad.exe " + root() + "missing.txt"));
  EXPECT_TRUE(launchRecords().empty());
}

TEST_F(LauncherTest, WebPagesNeedAnAddressWithAScheme) {
  EXPECT_TRUE(openWebPage("https://corvane.example/"));
  EXPECT_FALSE(openWebPage(""));
  EXPECT_FALSE(openWebPage("--help"));
  EXPECT_FALSE(openWebPage("no address"));
  EXPECT_EQ(launchRecords(),
            (std::vector<LaunchRecord>{{"page", {"https://corvane.example/"}}}));
}

// Once the program has begun to end, by a signal or by the answers of its
// main window's close, the launcher starts nothing and opens nothing,
// whatever code runs after a question answered unseen: every door says
// false, nothing is recorded and no program runs, in a dry run and on a
// desktop alike.
TEST_F(LauncherTest, OnceTheEndingHasBegunNothingStarts) {
  enum class Begun { Term, Hup, Answers };
  const std::string text = root() + "tips file.txt";
  writeFile(text, "tips");
  const std::string session = std::getenv("CORVANE_SESSION");
  const std::string ran = root() + "ran";
  // Every stand-in notes that it ran; xdg-open and lp are found here first.
  const std::string program = script("tool", "echo \"$0\" >> '" + ran + "'\n");
  for (const char* name : {"xdg-open", "lp", "pavucontrol"})
    script(name, "echo \"$0\" >> '" + ran + "'\n");
  for (const Begun begun : {Begun::Term, Begun::Hup, Begun::Answers}) {
    for (const char* mode : {"dry-run", "desktop"}) {
      SCOPED_TRACE(std::string(mode) + " " + std::to_string(static_cast<int>(begun)));
      setenv("CORVANE_SESSION", mode, 1);
      launchRecords().clear();
      EndingSignals endingSignals;
      auto ending = std::make_unique<Ending>(endingSignals);
      QWidget window;
      Closing closing(window, {}, true);
      EXPECT_FALSE(Ending::begun());
      switch (begun) {
        case Begun::Term: std::raise(SIGTERM); break;
        case Begun::Hup: std::raise(SIGHUP); break;
        case Begun::Answers: closing.request(); break;  // nothing asked: the program ends
      }
      ASSERT_TRUE(testsupport::spinUntil([] { return Ending::begun(); }));
      bool told = false;
      EXPECT_FALSE(startProgram(program, {"a"}, [&] { told = true; }));
      EXPECT_FALSE(startDesktopProgram(program, {"a"}));
      EXPECT_FALSE(openDocument(text));
      EXPECT_FALSE(openWebPage("https://corvane.example/"));
      EXPECT_FALSE(runCommandLine(program + " a"));
      EXPECT_FALSE(runCommandLine("Explorer " + root()));
      EXPECT_FALSE(runCommandLine("Notepad.exe /p" + text));
      EXPECT_FALSE(runCommandLine("Sndvol32.exe"));
      EXPECT_FALSE(printFile(text, [&](bool) { told = true; }));
      testsupport::spinFor(50);  // a program or an answer that came late would be seen
      EXPECT_FALSE(told);
      EXPECT_TRUE(launchRecords().empty());
      EXPECT_FALSE(fs::exists(ran)) << testsupport::readFile(ran);
      ending.reset();
      EXPECT_FALSE(Ending::begun()) << "the ending is over with the program's";
    }
  }
  setenv("CORVANE_SESSION", session.c_str(), 1);
}
