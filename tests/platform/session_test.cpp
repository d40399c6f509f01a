/*
 * Checks that with CORVANE_SESSION set to dry-run, ending the session only records each request in
 * order, and that any other value turns the dry run off.
 */
#include "platform/session.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform {
namespace {

TEST(Session, DryRunOnlyRecordsTheRequests) {
  ASSERT_TRUE(sessionDryRun()) << "tests must run with CORVANE_SESSION=dry-run";
  clearRecordedSessionEnds();
  EXPECT_TRUE(endSession(SessionEnd::Reboot));
  EXPECT_TRUE(endSession(SessionEnd::LogOff));
  EXPECT_EQ(recordedSessionEnds(),
            (std::vector<SessionEnd>{SessionEnd::Reboot, SessionEnd::LogOff}));
  // In dry run the reboot check answers "yes".
  EXPECT_EQ(canReboot(), "yes");
  clearRecordedSessionEnds();
  EXPECT_TRUE(recordedSessionEnds().empty());
}

TEST(Session, OnlyTheExactDryRunValueCounts) {
  const std::string saved = std::getenv("CORVANE_SESSION");
  setenv("CORVANE_SESSION", "dry", 1);
  EXPECT_FALSE(sessionDryRun());
  // Restores the saved value so later tests still run dry.
  setenv("CORVANE_SESSION", saved.c_str(), 1);
  EXPECT_TRUE(sessionDryRun());
}

}  // namespace
}  // namespace platform
