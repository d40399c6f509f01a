// The tester's tests: a temporary suite folder and Windows folder, the main
// program "installed" in it, a PATH that finds nothing else, a scripted
// prompter, a CD extraction control of the test's own and helpers that set up
// the simulated Windows layer and read the test log back.
#pragma once

#include <QPushButton>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/registry.h"
#include "support/fake_cd_control.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"
#include "tester/frmTovrtest.h"

namespace testertest {

// One line of the log: its level and its text.
using LogLine = std::pair<int, std::string>;

// The lines of a log body (or of a whole page's list), level and text, with
// the HTML entities read back.
std::vector<LogLine> ParseLog(const std::string& items);

// The lines joined by CR LF, as the boxes and pages hold them.
std::string Lines(std::initializer_list<std::string> lines);

// What a text box shows for a text whose lines are joined by CR LF.
std::string Shown(std::initializer_list<std::string> lines);

constexpr char kStamp[] = "01/02/2003 04:05";

// The clock in use while it lives. It stands still, unless a step is set (it
// then moves on by it at each read), so that a pause ends only when it is
// stopped; `atFirstPause` runs once, at its first read on the interface
// thread: as the first pause begins.
class PauseClock : public platform::Clock {
 public:
  PauseClock();
  ~PauseClock() override;
  int64_t nowMs() const override;

  std::function<void()> atFirstPause;
  std::atomic<int64_t> step{0};
  mutable std::atomic<int64_t> now{0};
};

class TesterTest : public testsupport::TempEnv {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes `name` an executable shell script in the suite's folder that
  // appends its arguments to `name`.ran.
  void program(const std::string& name);
  // A file of the simulated Windows folder ("system32/wnaspi32.dll") holding
  // a PE image with the version, or plain text when there is none.
  void windowsFile(const std::string& relative, std::optional<std::array<uint16_t, 4>> version);
  // Registry values under HKEY_LOCAL_MACHINE (keys made when missing).
  void setDword(const std::string& key, const std::string& name, uint32_t value);
  void setString(const std::string& key, const std::string& name, const std::string& text);
  std::optional<std::string> readString(const std::string& key, const std::string& name);
  // The simulated 9x platform.
  void windows9x();
  // The RunOnce value `name` of the current user, as stored.
  std::optional<std::string> runOnceValue(const std::string& name);

  // The wizard, loaded, with the test's control and a fixed log stamp.
  class tovrtest::frmTovrtest& window();
  // The titles of the boxes shown so far.
  std::vector<std::string> boxTitles() const;
  // The log lines added since `from` characters of the log body.
  std::vector<LogLine> logSince(size_t from);

  testsupport::ScriptedPrompter prompter;
  testsupport::FakeCdControl cd;

 private:
  std::string savedPath_;
};

}  // namespace testertest
