#include "platform/console.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/event_loop.h"
#include "support/test_env.h"

using namespace platform;

using testsupport::spinUntil;

TEST(Console, CapturesMergedOutputExitStatusAndArgumentsUnchanged) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int exitCode;
    bool crashed;
  } cases[] = {
      {{"-c", "echo out; echo err >&2; echo out2; exit 3"}, "out\nerr\nout2\n", 3, false},
      // Each argument arrives as it was given: quotes, blanks, backslashes.
      {{"-c", "printf '[%s]' \"$@\"", "x", "a \"b\" c\\", "", "-t"}, "[a \"b\" c\\][][-t]", 0,
       false},
      {{"-c", "kill -9 $$"}, "", -1, true},
      // No standard input: a reader of stdin sees its end at once.
      {{"-c", "cat; echo done"}, "done\n", 0, false},
  };
  for (const Case& c : cases) {
    ConsoleResult r = runAndCapture("/bin/sh", c.args);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.output, c.output) << c.args[1];
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1];
    EXPECT_EQ(r.crashed, c.crashed) << c.args[1];
    EXPECT_EQ(r.succeeded(), c.exitCode == 0 && !c.crashed);
  }
}

class ConsoleEnv : public testsupport::TempEnv {};

TEST_F(ConsoleEnv, AddsEnvironmentAndWorkingFolder) {
  ConsoleOptions o;
  o.environment = {{"LC_ALL", "C"}, {"CORVANE_PROBE", "x y"}};
  o.workingFolder = root();
  ConsoleResult r = runAndCapture("/bin/sh", {"-c", "echo \"$LC_ALL|$CORVANE_PROBE|$(pwd)/\""}, o);
  EXPECT_EQ(r.output, "C|x y|" + root() + "\n");
}

TEST_F(ConsoleEnv, FileNameBytesReachTheChildUnchanged) {
  // Names that are not UTF-8 (Latin-1 "é" is the byte E9) in the program's
  // path, its arguments and its working folder.
  const std::string folder = root() + "caf\xe9/";
  std::filesystem::create_directories(folder);
  const std::string program = folder + "show\xe9";
  testsupport::writeFile(program, "#!/bin/sh\nprintf '%s|' \"$@\" \"$(pwd)\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  ConsoleOptions o;
  o.workingFolder = folder;
  const ConsoleResult r = runAndCapture(program, {"-b8.w\xe9v", "M\xc3\xb6t\xf6r"}, o);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.output, "-b8.w\xe9v|M\xc3\xb6t\xf6r|" + root() + "caf\xe9|");
}

TEST(Console, AProgramThatCannotStartEndsOnceWithoutOutput) {
  Console c;
  int ends = 0;
  QObject::connect(&c, &Console::finished, [&] { ++ends; });
  EXPECT_FALSE(c.start("/nonexistent/program", {"a"}));
  EXPECT_TRUE(spinUntil([&] { return ends > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(c.result().started);
  EXPECT_FALSE(c.result().succeeded());
  EXPECT_FALSE(runAndCapture("", {}).started);
}

TEST(Console, DeliversOutputWhileRunningAndEndsOnceWhenKilled) {
  Console c;
  int ends = 0;
  std::string seen;
  QObject::connect(&c, &Console::output, [&] { seen += c.readAvailable(); });
  QObject::connect(&c, &Console::finished, [&] { ++ends; });
  ASSERT_TRUE(c.start("/bin/sh", {"-c", "echo first; exec sleep 30"}));
  ASSERT_TRUE(spinUntil([&] { return seen == "first\n"; }));
  EXPECT_TRUE(c.running());
  EXPECT_EQ(c.readAvailable(), "");  // nothing new, and no waiting
  c.kill();
  EXPECT_TRUE(spinUntil([&] { return ends > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(c.result().crashed);
  EXPECT_EQ(c.result().output, "first\n");
}

// The state letter of process `pid` ('Z' once it has ended and waits to be
// reaped); ' ' once it is gone.
char processState(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return ' ';
  return line[line.rfind(')') + 2];
}

// An encoder named by a script that runs the real one as its child: ending
// the console ends the child's child too, whether by kill or by the end of
// the console itself.
TEST(Console, EndingTheChildEndsWhatItStarted) {
  for (const bool byDestructor : {false, true}) {
    SCOPED_TRACE(byDestructor ? "the console ends" : "kill");
    std::string seen;
    {
      Console c;
      QObject::connect(&c, &Console::output, [&] { seen += c.readAvailable(); });
      ASSERT_TRUE(c.start("/bin/sh", {"-c", "sleep 300 & echo $!; wait"}));
      ASSERT_TRUE(spinUntil([&] { return seen.find('\n') != std::string::npos; }));
      if (!byDestructor) {
        bool ended = false;
        QObject::connect(&c, &Console::finished, [&] { ended = true; });
        c.kill();
        ASSERT_TRUE(spinUntil([&] { return ended; }));
      }
    }
    const std::string grandchild = seen.substr(0, seen.find('\n'));
    EXPECT_TRUE(spinUntil([&] {
      const char state = processState(grandchild);
      return state == ' ' || state == 'Z';
    })) << "sleep " << grandchild << " runs on";
  }
}
