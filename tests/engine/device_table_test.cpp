// Pairing a drive letter again with the CD extraction control's device that
// holds the disc seen in that drive.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "common/settings.h"
#include "engine_fixture.h"
#include "support/cd_image.h"

using corvane::app;
using corvane::ReadIniValue;
using platform::Answer;

// Settings checks go through stored(), which reads the [devices] section back from the settings
// file, so they see what was written to disk.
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
  // E: holds a.cue (device 1). The disc has two tracks, and b.cue (device 2) holds a two-track
  // disc too, while c.cue holds three; the highest match is 2, so E: moves from device 1 to 2 and
  // the call reports a change.
  EXPECT_TRUE(window().resetDriveArr("E:", 2));
  EXPECT_EQ(stored("device_id_1"), "2");
  EXPECT_EQ(stored("device_name_1"), "Disc image b.cue");
  EXPECT_EQ(window().deviceOfDrive("E:"), 2);
  // F:'s entry keeps its own id.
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
    // Even when nothing counts as changed ("01"), the id is expected back in its plain form.
    EXPECT_EQ(stored("device_id_1"), "1");
  }
}

TEST_F(DeviceTableTest, WithoutATableNothingIsPairedOrWritten) {
  const auto disc = testsupport::WriteCdImage(root(), "disc", {300, 400});
  testsupport::SetDrives({{"E:", disc.cuePath}});
  // num=0 leaves the logical_1 line without a table, so E: pairs with nothing.
  writeSettings({"[options]", "enc_disp=x", "[devices]", "num=0", "logical_1=E:"});
  EXPECT_FALSE(window().resetDriveArr("E:", 2));
  EXPECT_EQ(stored("device_id_1"), "");
  EXPECT_EQ(stored("device_name_1"), "");
}

TEST_F(DeviceTableTest, ACountOutsideZeroTo26IsNoTable) {
  standInTester();
  for (const char* num : {"27", "100000", "-1"}) {
    SCOPED_TRACE(num);
    writeSettings({"[options]", "enc_disp=x", "[devices]", std::string("num=") + num,
                   "logical_1=E:", "device_id_1=1"});
    // Queues the OK that answers the box this title names, one per bad count.
    prompter->answerBox(Answer::OK);  // "Device Detect and Set"
    window().loadDevices();
    EXPECT_FALSE(corvane::disc().DevicesLoaded);
    // With no table the list keeps just its first slot; the entries of a table start at index 1.
    EXPECT_EQ(corvane::tables().deviceList.size(), 1u);
    // 0 is what a drive with no pairing gets.
    EXPECT_EQ(window().deviceOfDrive("E:"), 0);
    EXPECT_FALSE(window().resetDriveArr("E:", 2));
    // One tester at a time: the next one starts once this one has closed.
    ASSERT_TRUE(testsupport::spinUntil([this] { return !window().testerOpen(); }));
  }
  ASSERT_EQ(prompter->boxes().size(), 3u);
  EXPECT_EQ(prompter->boxes()[2].title, "Device Detect and Set");
  EXPECT_TRUE(testsupport::spinUntil([this] { return testerStarts() == 3; }))
      << "the tester starts each time";
}

TEST_F(DeviceTableTest, TheTableIsReadFromTheFileOnce) {
  std::vector<std::string> lines = {"[options]", "enc_disp=x", "[devices]", "num=26"};
  for (int k = 1; k <= 26; ++k) {
    const std::string n = std::to_string(k);
    // k runs 1 to 26, so 'A' + k - 1 gives A to Z, written without a colon.
    lines.push_back("logical_" + n + "=" + static_cast<char>('A' + k - 1));
    lines.push_back("device_name_" + n + "=Drive " + n);
    lines.push_back("device_id_" + n + "=" + n);
  }
  writeSettings(lines);
  // Built before the watch is added, so its own read of the settings is not counted.
  window();  // built: its load has read the settings
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Closes are watched too: alike events in a row would count as one.
  ASSERT_GE(inotify_add_watch(watch, app().SettingsFile.c_str(), IN_OPEN | IN_CLOSE), 0);
  window().loadDevices();
  int opens = 0;
  // Aligned so the cast below reads each event header at a proper boundary.
  alignas(inotify_event) char events[4096];
  // The descriptor is nonblocking, so read fails once the queue is drained and the loop ends.
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      opens += (event->mask & IN_OPEN) != 0;
      // Each record is a header plus len bytes of name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  // All 26 × 3 keys come from a single open of the file.
  EXPECT_EQ(opens, 1);
  const auto& devices = corvane::tables().deviceList;
  // 26 entries plus the first slot gives 27.
  ASSERT_EQ(devices.size(), 27u);
  // The stored "Z" comes back with a colon.
  EXPECT_EQ(devices[26].Logical, "Z:");
  EXPECT_EQ(devices[26].DeviceName, "Drive 26");
  // A lowercase drive letter finds the same device.
  EXPECT_EQ(window().deviceOfDrive("z:"), 26);
}
