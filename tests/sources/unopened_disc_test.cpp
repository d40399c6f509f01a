// A disc that cannot be opened is told the same way wherever its tracks are
// asked for: in the CD panel ("CD to Encode") and when its drive root is
// handed over (`corvane 'E:\'`). An empty drive is no broken disc and gets
// no box (a hand-over of one is told on the failure line).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/rest.h"
#include "platform/drives.h"
#include "support/cd_image.h"
#include "source_fixture.h"
#include "support/event_loop.h"

using namespace corvane;
using platform::Answer;

TEST_F(SourceTest, ADiscThatCannotBeOpenedIsToldWhereverItsTracksAreAskedFor) {
  enum class Fault { BinCutShort, BinMissing, TrayOpen };
  struct Case {
    const char* what;
    bool handedOver;  // else the CD panel
    Fault fault;
  };
  const Case cases[] = {
      {"CD panel, track past the BIN file", false, Fault::BinCutShort},
      {"hand-over, track past the BIN file", true, Fault::BinCutShort},
      {"CD panel, the sheet's BIN file missing", false, Fault::BinMissing},
      {"hand-over, the sheet's BIN file missing", true, Fault::BinMissing},
      {"CD panel, empty drive", false, Fault::TrayOpen},
      {"hand-over, empty drive", true, Fault::TrayOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    discs({{100, 100, 100}});
    std::string told;
    switch (c.fault) {
      case Fault::BinCutShort:
        // The third track starts at sector 200, past the end of the BIN file.
        std::filesystem::resize_file(images[0].binPath, 150 * testsupport::kSectorBytes);
        told = "Cannot Open CD\r\nErrorCode=3";
        break;
      case Fault::BinMissing:
        // The sheet names a file of another name, which is not there.
        testsupport::RenameImageData(images[0], "image data.bin");
        std::filesystem::remove(images[0].binPath);
        told = "Cannot Open CD\r\nErrorCode=4\r\n" + images[0].binPath +
               ": No such file or directory";
        break;
      case Fault::TrayOpen:
        platform::EjectDevice(images[0].cuePath);
        break;
    }
    if (!told.empty()) prompter->answerBox(Answer::OK);
    if (c.handedOver) {
      handOver("E:\\\r\n");
      window().collectIt();
    } else {
      openCdPanel();
      EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0);
    }
    if (!told.empty()) {
      ASSERT_EQ(prompter->boxes().size(), 1u);
      EXPECT_EQ(prompter->boxes()[0].text, told);
      EXPECT_EQ(prompter->boxes()[0].title, "Corvane");
      EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Critical);
    } else {
      EXPECT_TRUE(prompter->boxes().empty());
      platform::LoadDevice(images[0].cuePath);
    }
    EXPECT_EQ(window().cmbPath[0]->count(), 0) << "no job";
  }
}

// A sheet that names its BIN file otherwise than after itself lists the
// disc's tracks.
TEST_F(SourceTest, ADiscWhoseSheetNamesAnotherFileListsItsTracks) {
  discs({{100, 150, 200}});
  testsupport::RenameImageData(images[0], "image data.bin");
  openCdPanel();
  EXPECT_EQ(column(0), (std::vector<std::string>{"01", "02", "03"}));
  EXPECT_TRUE(prompter->boxes().empty());
}

// A drive handed over that lists no track rips nothing, and says so: the
// failure line names it, and an earlier run's FINISHED does not stay in
// view. Handed over with a drive that holds a disc, that disc is ripped and
// the run's failure line names the empty drive again, after the failure of
// the hand-over before, which is still in view.
TEST_F(SourceTest, AHandedOverDriveWithoutTracksIsToldAsAFailure) {
  discs({{100, 100}, {100}});
  auto atRest = [] { return testsupport::spinUntil([] { return rest().atRest(); }); };
  handOver("F:\\\r\n");
  window().collectIt();
  ASSERT_TRUE(runFinished());
  ASSERT_TRUE(atRest());
  platform::EjectDevice(images[0].cuePath);

  handOver("E:\\\r\n");
  window().collectIt();
  EXPECT_EQ(window().cmbPath[0]->count(), 0) << "no job";
  EXPECT_EQ(window().lblError->text(), "No audio tracks in drive E:");
  EXPECT_EQ(window().lbFileTotal->text(), " Ripping/Encoding STOPPED: nothing to rip");
  EXPECT_TRUE(prompter->boxes().empty());
  ASSERT_TRUE(atRest());

  handOver("E:\\\r\nF:\\\r\n");
  window().collectIt();
  ASSERT_TRUE(waitFor([&] {
    return !run().RunBusy && window().lbFileTotal->text().startsWith(" Ripping/Encoding");
  }));
  EXPECT_EQ(window().lblError->text(), "No audio tracks in drive E:; No audio tracks in drive E:");
  EXPECT_EQ(testsupport::filesIn(out).size(), 2u) << "F:'s track, ripped by each run";
  EXPECT_TRUE(prompter->boxes().empty());
  platform::LoadDevice(images[0].cuePath);
}
