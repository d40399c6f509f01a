// The first start of corvane, with nothing in its settings folder: the
// encoder settings dialog comes up before the main window; Ogg Vorbis chosen
// there encodes the next file handed over with the real oggenc.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "common/settings.h"
#include "engine/engine_fixture.h"
#include "engine/start.h"
#include "option_dialogs/frmEncSet2.h"
#include "support/wav_writer.h"

namespace {

class FirstStartTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    corvane::setRunSteps(&steps);
    corvane::setEncoderSettingsDialog(&encoderSettings);
  }

  void TearDown() override {
    if (corvane::frmEncSet2Loaded()) delete &corvane::frmEncSet2();
    corvane::setEncoderSettingsDialog(nullptr);
    EngineTest::TearDown();
    corvane::setRunSteps(nullptr);
  }

  corvane::EncoderRunSteps steps;
  corvane::EncoderSettings encoderSettings;
};

TEST_F(FirstStartTest, OggChosenInTheDialogEncodesAHandedOverFile) {
  ASSERT_TRUE(testsupport::filesIn(appFolder()).empty());
  const std::string docs = root() + "docs/";  // the output folder of a first start
  std::filesystem::create_directories(docs);
  const std::string wave = testsupport::writeToneWav(root() + "song.wav", 1.0);

  bool mainWindowShown = true;
  prompter->answerModal([&](QWidget& w) {
    mainWindowShown = corvane::EncoderLoaded() && corvane::frmEncoder().isVisible();
    auto& d = static_cast<class corvane::frmEncSet2&>(w);
    d.cmbEncInst->setCurrentIndex(1);
    d.cmbOggExeType->setCurrentIndex(0);
    d.cmbOggQual->setCurrentIndex(d.cmbOggQual->findText("5 Default"));
    d.cmdOK->click();
  });

  // Once the main window is up, a second start hands the WAV file over; when
  // its Ogg file is there and the run has ended, the window is closed.
  QObject context;
  QProcess second;
  QTimer poll, watchdog;
  std::string shownEncoder;
  QObject::connect(&poll, &QTimer::timeout, &context, [&] {
    if (!std::filesystem::exists(docs + "song.ogg") || corvane::run().RunBusy) return;
    poll.stop();
    shownEncoder = corvane::frmEncoder().lblCurrEnc->text().toStdString();
    corvane::frmEncoder().close();
  });
  QObject::connect(&watchdog, &QTimer::timeout, &context, [] { QCoreApplication::exit(-1); });
  QTimer::singleShot(0, &context, [&] {
    second.start(CORVANE_PROGRAM, {QString::fromStdString(wave)});
    poll.start(50);
  });
  watchdog.setSingleShot(true);
  watchdog.start(120000);
  const int status = corvane::Main({});
  second.waitForFinished(15000);

  EXPECT_EQ(status, 0);
  EXPECT_FALSE(mainWindowShown) << "the dialog comes before the main window";
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(shownEncoder, "Encoder is Ogg Vorbis, set to: 5 Default Stereo");
  const std::string settings = corvane::app().SettingsFile;
  EXPECT_EQ(corvane::ReadIniValue("options", "enc_type", settings), "2");
  EXPECT_EQ(corvane::ReadIniValue("ogg_exe_options", "options_command", settings), "-q 5");
  EXPECT_EQ(testsupport::readFile(docs + "song.ogg").substr(0, 4), "OggS");
  EXPECT_TRUE(std::filesystem::exists(wave)) << "the source stays";
}

}  // namespace
