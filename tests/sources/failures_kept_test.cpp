// The failure line keeps every failure until the user starts work again:
// Start in the source dialog (opened by a menu, or by a disc put in) begins
// it anew; a pass of the collector adds to it, whether its hand-over waited
// for the end of a run or came while the program was at rest; and "Close
// program when done" closes only when nothing failed since the user last
// started work. Whole runs of real files with lame, held at its start until
// the test lets it go.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/handover.h"
#include "engine/console_encoder.h"
#include "engine/rest.h"
#include "source_fixture.h"
#include "support/encoder_choice.h"
#include "support/event_loop.h"
#include "support/wav_writer.h"

using namespace corvane;
using platform::Answer;
namespace fs = std::filesystem;

namespace {

class FailuresKeptTest : public SourceTest {
 protected:
  // Drive E: with a one-second track, lame chosen, and a lame that waits for
  // the gate before it encodes.
  void prepare(bool closeAtEnd, bool normalize) {
    discs({{75}});
    window();
    testsupport::useConsoleEncoder(false, "-b 64");
    settings().OutputFolder = out;
    settings().CloseAtEnd = closeAtEnd;
    settings().NormalizeWaves = normalize;
    gate = root() + "gate";
    const std::string lame = appFolder() + "lame";
    testsupport::writeFile(lame, "#!/bin/sh\nwhile [ ! -e '" + gate +
                                     "' ]; do sleep 0.01; done\nexec lame \"$@\"\n");
    chmod(lame.c_str(), 0755);
  }

  void openGate() { testsupport::writeFile(gate, ""); }

  // The paths one a line, as a second start hands them over.
  static std::string lines(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) text += path + "\r\n";
    return text;
  }

  std::string gate;
};

}  // namespace

TEST_F(FailuresKeptTest, AFailureStaysInViewUntilTheUserStartsWorkAgain) {
  enum class Failure { Normalize, Stop };
  enum class Next { HandOverDuringTheRun, HandOverAtRest, StartOnADiscPutIn, EncodeMenu };
  struct Case {
    const char* what;
    Failure failure;
    Next next;
    bool closeAtEnd;
  };
  const Case cases[] = {
      {"normalize, hand-over during the run", Failure::Normalize, Next::HandOverDuringTheRun, false},
      {"normalize, hand-over during the run, close", Failure::Normalize, Next::HandOverDuringTheRun, true},
      {"normalize, hand-over at rest", Failure::Normalize, Next::HandOverAtRest, false},
      {"normalize, hand-over at rest, close", Failure::Normalize, Next::HandOverAtRest, true},
      {"normalize, Start", Failure::Normalize, Next::StartOnADiscPutIn, false},
      {"normalize, Start, close", Failure::Normalize, Next::StartOnADiscPutIn, true},
      {"normalize, menu", Failure::Normalize, Next::EncodeMenu, false},
      {"normalize, menu, close", Failure::Normalize, Next::EncodeMenu, true},
      {"stop, hand-over during the run", Failure::Stop, Next::HandOverDuringTheRun, false},
      {"stop, hand-over during the run, close", Failure::Stop, Next::HandOverDuringTheRun, true},
      {"stop, hand-over at rest", Failure::Stop, Next::HandOverAtRest, false},
      {"stop, hand-over at rest, close", Failure::Stop, Next::HandOverAtRest, true},
      {"stop, Start", Failure::Stop, Next::StartOnADiscPutIn, false},
      {"stop, Start, close", Failure::Stop, Next::StartOnADiscPutIn, true},
      {"stop, menu", Failure::Stop, Next::EncodeMenu, false},
      {"stop, menu, close", Failure::Stop, Next::EncodeMenu, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const bool normalize = c.failure == Failure::Normalize;
    prepare(c.closeAtEnd, normalize);
    const std::string quiet = root() + "quiet.wav", a = root() + "a.wav",
                      gone = root() + "nothere.wav", ok = root() + "ok.wav";
    testsupport::writeWav(quiet, std::vector<int16_t>(44100 * 2, 0));  // silence: no normalize
    testsupport::writeToneWav(a);
    testsupport::writeToneWav(ok);
    const std::vector<std::string> first = normalize ? std::vector<std::string>{quiet}
                                                     : std::vector<std::string>{a, gone};
    const std::string failed = normalize
                                   ? "Cannot normalize quiet.wav: encoding it as it is"
                                   : "nothere.wav: Invalid source file cannot decode.; "
                                     "Ripping/Encoding STOPPED: invalid source file";
    const QString firstEnd = normalize ? " Ripping/Encoding FINISHED with failures"
                                       : " Ripping/Encoding STOPPED: invalid source file";
    QPointer<class frmEncoder> shown(&window());

    handOver(lines(first));
    window().collectIt();
    ASSERT_TRUE(run().RunBusy);
    if (c.next == Next::HandOverDuringTheRun) {
      // A second start while lame holds the first job: the path waits.
      ASSERT_TRUE(waitFor(ConsoleEncoderRunning));
      ASSERT_TRUE(appendHandOver(ok));
      window().collectIt();
      openGate();
    } else {
      openGate();
      ASSERT_TRUE(waitFor([&] {
        return !run().RunBusy && !rest().busy(Rest::Work::Run) &&
               window().lbFileTotal->text() == firstEnd;
      }));
      testsupport::spinFor(50);
      ASSERT_FALSE(run().CloseRequested) << "a failure keeps the program open";
      switch (c.next) {
        case Next::HandOverAtRest:
          ASSERT_TRUE(appendHandOver(ok));
          window().collectIt();  // as the collector's timer does
          break;
        case Next::StartOnADiscPutIn:
          window().tmrCDdetect_Timer();
          ASSERT_TRUE(dialog().isVisible());
          dialog().cmdChoose_Click(0);
          dialog().cmdOK[0]->click();
          break;
        case Next::EncodeMenu: {
          window().mnuEnc->trigger();
          ASSERT_TRUE(dialog().isVisible());
          dialog().lstWaveDo->clear();
          auto* item = new QListWidgetItem(QString::fromStdString(ok), dialog().lstWaveDo);
          item->setData(frmSource::kPathRole, QByteArray::fromStdString(ok));
          dialog().cmdOK[1]->click();
          break;
        }
        case Next::HandOverDuringTheRun:
          break;
      }
    }

    // The user's Start begins the line anew: nothing failed since, and the
    // program closes when asked to. Any hand-over adds to what failed before.
    const bool userStarted = c.next == Next::StartOnADiscPutIn || c.next == Next::EncodeMenu;
    const std::string made = c.next == Next::StartOnADiscPutIn ? "Track01.wav" : "ok.mp3";
    ASSERT_TRUE(waitFor([&] {
      return run().CloseRequested ||
             (shown && !run().RunBusy && !rest().busy(Rest::Work::Run) && fs::exists(out + made) &&
              shown->lbFileTotal->text().startsWith(" Ripping/Encoding FINISHED"));
    }));
    if (c.closeAtEnd && userStarted) {
      EXPECT_TRUE(waitFor([] { return run().CloseRequested; }));
      EXPECT_TRUE(fs::exists(out + made));
      continue;
    }
    testsupport::spinFor(50);
    EXPECT_FALSE(run().CloseRequested) << "closed over a failure";
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->lblError->text().toStdString(), userStarted ? "" : failed);
    EXPECT_EQ(shown->lbFileTotal->text().toStdString(),
              userStarted ? " Ripping/Encoding FINISHED" : " Ripping/Encoding FINISHED with failures");
    EXPECT_TRUE(fs::exists(out + made));
  }
}
