#include "common/cd_id.h"

#include "support/cd_image.h"
#include "support/test_env.h"

using corvane::GetCDID;
using testsupport::SetDrives;
using testsupport::TempEnv;
using testsupport::WriteCdImage;

class CdIdTest : public TempEnv {};

TEST_F(CdIdTest, ImagesOfOneToTwelveTracksGiveTheirWindowsId) {
  // Expected sums worked out by hand from the track starts (LBA + 150 as M:S:F).
  struct Case {
    std::vector<int32_t> sectors;
    const char* id;
  } cases[] = {
      // Starts 0 and 300 (00:02:00, 00:06:00), 525 frames long.
      {{300, 225}, "A0D"},
      // One track at 00:02:00, 17000 frames long: 0x200 + 17000.
      {{17000}, "4468"},
      // Starts 00:02:00, 00:06:00, 01:08:50 (LBA 5000): 0x200 + 0x600 + 0x10832.
      {{300, 4700, 1000}, "11032"},
      // Twelve tracks of 1 minute each: track k starts at (k-1):02:00.
      {{4500, 4500, 4500, 4500, 4500, 4500, 4500, 4500, 4500, 4500, 4500, 4500}, "421800"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto image = WriteCdImage(root(), "disc" + std::to_string(++n), c.sectors);
    SetDrives({{"E:", image.cuePath}});
    EXPECT_EQ(GetCDID("E:"), c.id) << c.id;
    EXPECT_EQ(GetCDID("e:\\"), c.id);
    EXPECT_EQ(GetCDID("E:/"), c.id);
  }
}

TEST_F(CdIdTest, NoDiscNoDriveGivesTheEmptyText) {
  SetDrives({{"E:", root() + "missing.cue"}, {"F:", root() + "nothing"}});
  EXPECT_EQ(GetCDID("E:"), "");
  EXPECT_EQ(GetCDID("F:"), "");
  EXPECT_EQ(GetCDID("G:"), "");
  EXPECT_EQ(GetCDID("C:"), "");
  EXPECT_EQ(GetCDID(""), "");
}
