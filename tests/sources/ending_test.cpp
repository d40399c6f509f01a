// A signal that ends the program from outside (a logout's SIGTERM, a closed
// terminal's SIGHUP, Ctrl+C's SIGINT) ends a recording corvane as Exit does:
// the take is saved under its name, and nothing is left in the capture folder.
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/acm_wave.h"
#include "platform/mci_wave.h"
#include "support/event_loop.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The bytes of sound in the capture folder's take; 0 while there is none.
uint64_t soundCaptured(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return 0;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().starts_with(".corvane-take-")) {
      const uintmax_t size = entry.file_size(ec);
      return !ec && size > 44 ? size - 44 : 0;
    }
  return 0;
}

class EndingSignalTest : public testsupport::TempEnv {};

TEST_F(EndingSignalTest, ASignalThatEndsTheProgramSavesTheTakeBeingRecorded) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  const std::string folder = root() + "music/";
  fs::create_directories(folder);
  testsupport::writeFile(appFolder() + "corvane.ini",
                         "[options]\r\nenc_disp=LAME 128 kbit/s\r\nno_start_tips=1\r\n"
                         "destination_folder=" + folder + "\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string take = folder + "take " + c.name + ".wav";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORVANE_AUDIO_IN", "sine:440");
    environment.insert("CORVANE_AUDIO_OUT", "null");
    program.setProcessEnvironment(environment);
    program.start(CORVANE_RECORD_PROBE, {QString::fromStdString(take)});
    ASSERT_TRUE(program.waitForStarted());
    // A second of sound at 44,100 Hz in stereo has come.
    const bool recording = testsupport::waitUntil(
        [&] { return soundCaptured(platform::CaptureFolder()) >= 176400 ||
                     program.state() == QProcess::NotRunning; });
    ASSERT_TRUE(recording && program.state() == QProcess::Running)
        << program.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), c.signal), 0);
    const bool ended = program.waitForFinished(60000);
    if (!ended) program.kill();
    ASSERT_TRUE(ended) << "the program goes on";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "it ended as Exit ends it";
    EXPECT_EQ(program.exitCode(), 0);

    ASSERT_TRUE(fs::exists(take)) << "the take is saved under its name";
    const std::string saved = testsupport::readFile(take);
    ASSERT_GE(saved.size(), 44u + 176400);
    EXPECT_EQ(saved.substr(0, 44),
              platform::WaveHeader(platform::PcmFmtPayload({44100, 2, 16}),
                                   static_cast<uint32_t>(saved.size() - 44)));
    EXPECT_TRUE(testsupport::filesIn(platform::CaptureFolder()).empty()) << "nothing is left";
  }
}

}  // namespace
