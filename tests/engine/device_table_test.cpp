// Pairing a drive letter again with the CD extraction control's device that
// holds the disc seen in that drive.
#include <gtest/gtest.h>

#include "common/settings.h"
#include "engine_fixture.h"
#include "support/cd_image.h"

using corvane::app;
using corvane::ReadIniValue;

class DeviceTableTest : public EngineTest {
 protected:
  std::string stored(const std::string& key) {
    return ReadIniValue("devices", key, app().SettingsFile);
  }
};

TEST_F(DeviceTableTest, TheHighestDeviceHoldingTheTrackCountWins) {
  const auto a = testsupport::WriteCdImage(root(), "a", {300, 400});
  const auto b = testsupport::WriteCdImage(root(), "b", {500, 200});
  const auto c = testsupport::WriteCdImage(root(), "c", {500, 200, 100});
  testsupport::SetDrives({{"E:", a.cuePath}, {"F:", b.cuePath}, {"G:", c.cuePath}});
  writeSettings({"[options]", "enc_disp=x", "[devices]", "num=3", "logical_1=E:",
                 "device_name_1=Disc image a.cue", "device_id_1=1", "logical_2=F:",
                 "device_id_2=2", "logical_3=G:", "device_id_3=3"});
  window().loadDevices();
  EXPECT_TRUE(window().resetDriveArr("E:", 2));
  EXPECT_EQ(stored("device_id_1"), "2");
  EXPECT_EQ(stored("device_name_1"), "Disc image b.cue");
  EXPECT_EQ(window().deviceOfDrive("E:"), 2);
  EXPECT_EQ(stored("device_id_2"), "2") << "only the drive asked for is paired again";
}

TEST_F(DeviceTableTest, AStoredDeviceNumberThatIsNoNumberCountsAsChanged) {
  const auto disc = testsupport::WriteCdImage(root(), "disc", {300, 400});
  testsupport::SetDrives({{"E:", disc.cuePath}});
  struct Case {
    const char* storedId;
    bool changed;
  } cases[] = {{"1", false}, {"01", false}, {"1x", true}, {"", true}, {"2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedId);
    writeSettings({"[options]", "enc_disp=x", "[devices]", "num=1", "logical_1=E:",
                   std::string("device_id_1=") + c.storedId});
    window().loadDevices();
    EXPECT_EQ(window().resetDriveArr("E:", 2), c.changed);
    EXPECT_EQ(stored("device_id_1"), "1");
  }
}

TEST_F(DeviceTableTest, WithoutATableNothingIsPairedOrWritten) {
  const auto disc = testsupport::WriteCdImage(root(), "disc", {300, 400});
  testsupport::SetDrives({{"E:", disc.cuePath}});
  writeSettings({"[options]", "enc_disp=x", "[devices]", "num=0", "logical_1=E:"});
  EXPECT_FALSE(window().resetDriveArr("E:", 2));
  EXPECT_EQ(stored("device_id_1"), "");
  EXPECT_EQ(stored("device_name_1"), "");
}
