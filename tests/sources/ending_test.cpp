// A signal that ends the program from outside (a logout's SIGTERM, a closed
// terminal's SIGHUP, Ctrl+C's SIGINT) ends a recording corvane as Exit does:
// the take is saved under its name, and nothing is left in the capture folder.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/mci_wave.h"
#include "support/processes.h"
#include "support/test_env.h"

namespace {

class EndingSignalTest : public testsupport::TempEnv {};

TEST_F(EndingSignalTest, ASignalThatEndsTheProgramSavesTheTakeBeingRecorded) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  const std::string folder = root() + "music/";
  std::filesystem::create_directories(folder);
  testsupport::writeFile(appFolder() + "corvane.ini",
                         "[options]\r\nenc_disp=LAME 128 kbit/s\r\nno_start_tips=1\r\n"
                         "destination_folder=" + folder + "\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string take = folder + "take " + c.name + ".wav";
    EXPECT_EQ(testsupport::recordUntilSignal(CORVANE_RECORD_PROBE, {take},
                                             {{"CORVANE_AUDIO_IN", "sine:440"},
                                              {"CORVANE_AUDIO_OUT", "null"}},
                                             c.signal),
              "");
    EXPECT_TRUE(testsupport::isSavedTake(take));
    EXPECT_TRUE(testsupport::filesIn(platform::CaptureFolder()).empty()) << "nothing is left";
  }
}

}  // namespace
