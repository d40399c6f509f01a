// A signal that ends linecatch from outside (a logout's SIGTERM, a closed
// terminal's SIGHUP, Ctrl+C's SIGINT) during a take ends it as Close does:
// the take is saved under the track's name, and nothing is left in the
// capture folder.
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/acm_wave.h"
#include "platform/mci_wave.h"
#include "support/cd_image.h"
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

TEST_F(EndingSignalTest, ASignalThatEndsTheProgramSavesTheTake) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  const std::string waves = root() + "waves/";
  fs::create_directories(waves);
  testsupport::writeFile(appFolder() + "corvane.ini",
                         "[options]\r\ndestination_folder=" + waves + "\r\n");
  // One track of a minute, which the signal cuts short.
  const testsupport::CdImage image = testsupport::WriteCdImage(root(), "disc", {4500});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORVANE_DRIVES", QString::fromStdString("E:=" + image.cuePath));
    environment.insert("CORVANE_AUDIO_IN", "sine:440");
    environment.insert("CORVANE_AUDIO_OUT", "null");
    program.setProcessEnvironment(environment);
    program.start(CORVANE_TAKE_PROBE, {});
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
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "it ended as Close ends it";
    EXPECT_EQ(program.exitCode(), 0);

    ASSERT_EQ(testsupport::filesIn(waves), std::vector<std::string>{"Track01.wav"});
    const std::string saved = testsupport::readFile(waves + "Track01.wav");
    ASSERT_GE(saved.size(), 44u + 176400);
    EXPECT_EQ(saved.substr(0, 44),
              platform::WaveHeader(platform::PcmFmtPayload({44100, 2, 16}),
                                   static_cast<uint32_t>(saved.size() - 44)));
    EXPECT_TRUE(testsupport::filesIn(platform::CaptureFolder()).empty()) << "nothing is left";
    fs::remove(waves + "Track01.wav");
  }
}

}  // namespace
