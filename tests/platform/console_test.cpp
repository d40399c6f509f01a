#include "platform/console.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// An encoder named by a script that leaves a process behind, in each way a
// script can: a child in its group, one in a session of its own, one forked
// twice, one that also ignores the signals that end a program. However the
// encode ends (the encoder exits 0 by itself, Stop kills it, the console
// goes with its window), nothing it left runs on, and nothing waits
// unreaped.
TEST_F(ConsoleEnv, NothingAnEncoderStartedOutlivesItsEnd) {
  const char* const leftovers[][2] = {
      {"in its group", "sh -c 'echo $$ > \"$0\"; exec sleep 1000' \"$1\" &"},
      {"in a session of its own", "setsid sh -c 'echo $$ > \"$0\"; exec sleep 1000' \"$1\" &"},
      {"forked twice", "( sh -c 'echo $$ > \"$0\"; exec sleep 1000' \"$1\" & )"},
      {"ignoring SIGTERM",
       "( trap '' TERM HUP INT; setsid sh -c 'echo $$ > \"$0\"; exec sleep 1000' \"$1\" & )"},
  };
  enum class End { ExitsByItself, Killed, ConsoleGoes };
  const std::pair<End, const char*> ends[] = {{End::ExitsByItself, "exits 0 by itself"},
                                              {End::Killed, "killed"},
                                              {End::ConsoleGoes, "the console goes"}};
  int row = 0;
  for (const auto& [leftover, launch] : leftovers) {
    for (const auto& [end, endName] : ends) {
      SCOPED_TRACE(std::string(leftover) + ", " + endName);
      const std::string pidFile = root() + "left" + std::to_string(++row);
      const std::string script = root() + "encoder" + std::to_string(row);
      // It waits until what it left has told its number, then ends or runs on.
      testsupport::writeFile(script, std::string("#!/bin/sh\n") + launch +
                                         "\nwhile [ ! -s \"$1\" ]; do sleep 0.01; done\n"
                                         "[ \"$2\" = stay ] && exec sleep 1000\nexit 0\n");
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
      std::string left;
      bool ended = false;
      {
        Console c;
        QObject::connect(&c, &Console::finished, [&] { ended = true; });
        ASSERT_TRUE(c.start(script, {pidFile, end == End::ExitsByItself ? "go" : "stay"}));
        ASSERT_TRUE(spinUntil([&] {
          left = testsupport::readFile(pidFile);
          return left.ends_with('\n');
        }));
        left.pop_back();
        if (end == End::ExitsByItself) {
          ASSERT_TRUE(spinUntil([&] { return ended; }));
          EXPECT_TRUE(c.result().succeeded()) << "its own end, as it ended";
        } else if (end == End::Killed) {
          c.kill();
          ASSERT_TRUE(spinUntil([&] { return ended; }));
          EXPECT_TRUE(c.result().crashed);
        }
      }
      const bool gone = spinUntil([&] { return processState(left) == ' '; });
      EXPECT_TRUE(gone) << "sleep " << left << " is there, state " << processState(left);
      if (!gone) ::kill(std::stoi(left), SIGKILL);
    }
  }
}

// The program that started an encoder is killed outright (SIGKILL, so no
// code of its own runs): the keeper ends everything it keeps all the same,
// the encoder and what it left in a session of its own, so nothing goes on
// writing the output that the encoder was given after the program is gone.
TEST_F(ConsoleEnv, AnEncoderEndsWithTheProgramThatStartedItKilledOutright) {
  const std::string told = root() + "pids", output = root() + "encoded";
  const std::string script = root() + "encoder";
  // It tells its keeper (its parent), itself and a child in a session of
  // its own, which writes the output late; then runs on.
  testsupport::writeFile(script,
                         "#!/bin/sh\n"
                         "setsid sh -c 'sleep 1000; echo late > \"$0\"' \"$2\" &\n"
                         "echo \"$PPID $$ $!\" > \"$1.part\" && mv \"$1.part\" \"$1\"\n"
                         "exec sleep 1000\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    Console c;
    if (!c.start(script, {told, output})) ::_exit(1);
    while (true) ::pause();
  }
  std::string pids;
  const bool started = testsupport::waitUntil([&] {
    pids = testsupport::readFile(told);
    return pids.ends_with('\n');
  });
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  ASSERT_TRUE(started) << "the encoder never told its processes";
  std::istringstream words(pids);
  for (std::string pid; words >> pid;) {
    const bool gone = testsupport::waitUntil([&] {
      const char state = processState(pid);
      return state == ' ' || state == 'Z';
    });
    EXPECT_TRUE(gone) << "process " << pid << " runs on, state " << processState(pid);
    if (!gone) ::kill(std::stoi(pid), SIGKILL);
  }
  EXPECT_FALSE(std::filesystem::exists(output)) << "written after the program was gone";
}
