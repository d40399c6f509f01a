// A signal that ends linecatch from outside (a logout's SIGTERM, a closed
// terminal's SIGHUP, Ctrl+C's SIGINT) during a take ends it as Close does:
// the take is saved under the track's name, and nothing is left in the
// capture folder.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/mci_wave.h"
#include "support/cd_image.h"
#include "support/processes.h"
#include "support/test_env.h"

namespace {

class EndingSignalTest : public testsupport::TempEnv {};

TEST_F(EndingSignalTest, ASignalThatEndsTheProgramSavesTheTake) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  const std::string waves = root() + "waves/";
  std::filesystem::create_directories(waves);
  testsupport::writeFile(appFolder() + "corvane.ini",
                         "[options]\r\ndestination_folder=" + waves + "\r\n");
  // One track of a minute, which the signal cuts short.
  const testsupport::CdImage image = testsupport::WriteCdImage(root(), "disc", {4500});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testsupport::recordUntilSignal(CORVANE_TAKE_PROBE, {},
                                             {{"CORVANE_DRIVES", "E:=" + image.cuePath},
                                              {"CORVANE_AUDIO_IN", "sine:440"},
                                              {"CORVANE_AUDIO_OUT", "null"}},
                                             c.signal),
              "");
    EXPECT_EQ(testsupport::filesIn(waves), std::vector<std::string>{"Track01.wav"});
    EXPECT_TRUE(testsupport::isSavedTake(waves + "Track01.wav"));
    EXPECT_TRUE(testsupport::filesIn(platform::CaptureFolder()).empty()) << "nothing is left";
    std::filesystem::remove(waves + "Track01.wav");
  }
}

}  // namespace
