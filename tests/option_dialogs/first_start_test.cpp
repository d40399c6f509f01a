// The first start of corvane, with nothing in its settings folder: the
// encoder settings dialog comes up before the main window; Ogg Vorbis chosen
// there encodes the next file handed over with the real oggenc.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <filesystem>

#include "common/settings.h"
#include "engine/engine_fixture.h"
#include "engine/start.h"
#include "option_dialogs/frmEncSet2.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "support/modal_boxes.h"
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

// A signal that ends the program (a logout, kill) while the encoder settings
// run an encoder's help that takes long, at a first start or from the menu:
// the help is ended, the dialog closes, and the program ends as Exit ends
// it, its settings saved; at a first start the main window never shows. A
// second signal meanwhile is heard too.
TEST_F(FirstStartTest, ASignalWhileExeHelpRunsEndsTheProgram) {
  const std::string lame = lameWithSlowHelp();
  prompter.reset();  // the real dialog, run in its own loop
  for (const bool firstStart : {true, false}) {
    SCOPED_TRACE(firstStart ? "first start" : "from the menu");
    std::filesystem::remove(appFolder() + "corvane.ini");
    std::filesystem::remove(lame + ".helping");
    if (!firstStart)
      writeSettings({"[options]", "enc_type=1", "enc_list=0", "enc_disp=LAME 128",
                     "no_start_tips=1"});
    platform::EndingSignals endingSignals;
    platform::Ending ending(endingSignals);
    testsupport::ModalBoxes boxes;
    bool helpReturned = false, mainWindowShown = false;
    QTimer signal;
    QObject::connect(&signal, &QTimer::timeout, [&] {
      // Once the help runs: two signals, as a logout may send them.
      if (!std::filesystem::exists(lame + ".helping")) return;
      signal.stop();
      std::raise(SIGTERM);
      std::raise(SIGHUP);
    });
    boxes.then([&](QWidget& w) {
      auto& d = static_cast<class corvane::frmEncSet2&>(w);
      d.cmbEncInst->setCurrentIndex(0);  // LAME
      signal.start(5);
      d.cmdExehelp->click();
      helpReturned = true;
      mainWindowShown = corvane::frmEncoder().isVisible();
    });
    QTimer menu;
    if (!firstStart) {
      QObject::connect(&menu, &QTimer::timeout, [&menu] {
        menu.stop();
        corvane::frmEncoder().mnuSetEnc->trigger();
      });
      menu.start(0);
    }
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(120000);
    const int status = corvane::Main({});
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(helpReturned);
    EXPECT_EQ(mainWindowShown, !firstStart);
    EXPECT_FALSE(corvane::EncoderLoaded()) << "the program ended";
    EXPECT_FALSE(corvane::frmEncSet2Loaded() && corvane::frmEncSet2().isVisible());
    EXPECT_NE(testsupport::readFile(appFolder() + "corvane.ini").find("destination_folder="),
              std::string::npos)
        << "the settings are saved as Exit saves them";
    corvane::ReleaseInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
