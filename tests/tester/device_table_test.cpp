// The CD device table that the tester writes into the main program's
// settings file, from the CD drives of $CORVANE_DRIVES and the devices of the
// CD extraction control.
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>

#include "support/cd_image.h"
#include "tester/cd_control.h"
#include "tester_fixture.h"

using testertest::LogLine;
using testsupport::readFile;
using testsupport::SetDrives;
using testsupport::WriteCdImage;
using testsupport::writeFile;

namespace {

// `settings()` returns the whole settings file as bytes. `detect()` returns only the log lines
// that `DetectDrives` adds.
class DeviceTableTest : public testertest::TesterTest {
 protected:
  std::string settings() { return readFile(appFolder() + "corvane.ini"); }
  // Two disc images behind the drives `first` and `second`.
  void twoDrives(const std::string& first, const std::string& second) {
    // Image "a" is created with a one-element list and image "b" with a two-element list.
    const auto a = WriteCdImage(root(), "a", {300});
    const auto b = WriteCdImage(root(), "b", {300, 200});
    // Each drive letter is backed by one image; the letters are passed through as given.
    SetDrives({{first, a.cuePath}, {second, b.cuePath}});
  }
  std::vector<LogLine> detect() {
    auto& w = window();
    const size_t before = w.LogBody.size();
    w.DetectDrives();
    return logSince(before);
  }
};

// Device names are trimmed, and a tab inside a name becomes a blank. A device whose name is blank
// or space-only is left out of both the file and the log, but it keeps its place number, so the
// third device is written with id 3. The count lines appear when the device count differs from the
// drive count: 1 against 2 and 3 against 2 log them, while 2 against 2 does not.
TEST_F(DeviceTableTest, DrivesByLetterAndDevicesByNumber) {
  struct Case {
    const char* what;
    std::vector<std::string> names;  // of the control's devices
    std::string ini;
    std::vector<LogLine> log;
  };
  const std::vector<LogLine> letters = {{1, " CD Letter D:"}, {1, " CD Letter E:"}};
  const Case cases[] = {
      {"one device whose name has a tab",
       {"  Vendor\tModel  "},
       "[devices]\r\nnum=2\r\nlogical_1=D:\r\nlogical_2=E:\r\ndevice_name_1=Vendor Model\r\n"
       "device_id_1=1\r\n",
       {{1, " CD Letter D:"}, {1, " CD Letter E:"}, {1, " CD Name Vendor Model"},
        {1, " CD ID 1"}, {4, " Windows Drive count"},
        {1, " 2 logical CD drive/s found in windows"}, {4, " ASPI Drive count"},
        {1, " 1 CD drive device/s found by ASPI"}}},
      {"the second of two devices has no name",
       {"First <drive>", "\t "},
       "[devices]\r\nnum=2\r\nlogical_1=D:\r\nlogical_2=E:\r\ndevice_name_1=First <drive>\r\n"
       "device_id_1=1\r\n",
       {{1, " CD Letter D:"}, {1, " CD Letter E:"}, {1, " CD Name First <drive>"},
        {1, " CD ID 1"}}},
      {"three devices, the second without a name",
       {"One", "", "Three"},
       "[devices]\r\nnum=2\r\nlogical_1=D:\r\nlogical_2=E:\r\ndevice_name_1=One\r\n"
       "device_id_1=1\r\ndevice_name_3=Three\r\ndevice_id_3=3\r\n",
       {{1, " CD Letter D:"}, {1, " CD Letter E:"}, {1, " CD Name One"}, {1, " CD ID 1"},
        {1, " CD Name Three"}, {1, " CD ID 3"}, {4, " Windows Drive count"},
        {1, " 2 logical CD drive/s found in windows"}, {4, " ASPI Drive count"},
        {1, " 3 CD drive device/s found by ASPI"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the fixture so that each row starts from a new folder, settings file and window.
    TearDown();
    SetUp();
    // The lower-case "d:" is written and stored as "D:".
    twoDrives("d:", "E:");
    // A layer that is already ready must not be initialised again, which the `InitAspi` count
    // below checks.
    cd.ready = true;
    cd.names = c.names;
    EXPECT_EQ(detect(), c.log);
    EXPECT_EQ(settings(), c.ini);
    EXPECT_EQ(window().cdLetters, (std::vector<std::string>{"D:", "E:"}));
    EXPECT_EQ(std::count(cd.calls.begin(), cd.calls.end(), "InitAspi"), 0) << "it was ready";
  }
}

// With no drive and no device, no line is logged. The existing options section is kept, and a
// devices section with num=0 is appended after it.
TEST_F(DeviceTableTest, NoDriveAndNoDevice) {
  SetDrives({});
  writeFile(appFolder() + "corvane.ini", "[options]\r\nauto_freedb=1\r\n");
  cd.ready = false;
  EXPECT_EQ(detect(), std::vector<LogLine>{});
  EXPECT_EQ(settings(), "[options]\r\nauto_freedb=1\r\n[devices]\r\nnum=0\r\n");
  EXPECT_EQ(std::count(cd.calls.begin(), cd.calls.end(), "InitAspi"), 1)
      << "a layer that is not ready is initialised";
}

// Only `num` and the first two letters are rewritten; logical_3, logical_4 and polling stay. The
// device keys are appended after the keys that were already in the section.
TEST_F(DeviceTableTest, KeysOfALongerTableStayAndPollingIsNotTouched) {
  twoDrives("D:", "E:");
  writeFile(appFolder() + "corvane.ini",
            "[devices]\r\nnum=4\r\nlogical_1=G:\r\nlogical_2=H:\r\nlogical_3=I:\r\n"
            "logical_4=J:\r\npolling=1\r\n");
  cd.ready = true;
  cd.names = {"One", "Two"};
  detect();
  EXPECT_EQ(settings(),
            "[devices]\r\nnum=2\r\nlogical_1=D:\r\nlogical_2=E:\r\nlogical_3=I:\r\n"
            "logical_4=J:\r\npolling=1\r\ndevice_name_1=One\r\ndevice_id_1=1\r\n"
            "device_name_2=Two\r\ndevice_id_2=2\r\n");
}

TEST_F(DeviceTableTest, NoDeviceWhereDrivesAreAndNoMicrosoftIdeDriver) {
  twoDrives("D:", "E:");
  cd.ready = true;
  auto& w = window();
  // Disabled first, so the test shows that detection enables it again.
  w.cmdNext->setEnabled(false);
  EXPECT_EQ(detect(), (std::vector<LogLine>{
                          {1, " CD Letter D:"},
                          {1, " CD Letter E:"},
                          {4, " Windows Drive count"},
                          {1, " 2 logical CD drive/s found in windows"},
                          {4, " ASPI Drive count"},
                          {1, " 0 CD drive device/s found by ASPI"},
                          {4, " ATAPI driver(atapi.sys) entry not found."},
                          {4, " Microsoft Primary / Secondary IDE drivers provided with the OS "
                              "are not in use."},
                      }));
  EXPECT_TRUE(w.cmdNext->isEnabled());
  EXPECT_TRUE(w.frmFixReport->isEnabled());
  EXPECT_FALSE(w.frmFixReport->isHidden());
  EXPECT_EQ(
      w.txtFixReport->toPlainText().toStdString(),
      testertest::Shown(
          {"Microsoft Primary / Secondary IDE drivers provided with the OS are not in use.",
           "IDE Device drivers used that are NOT the original Microsoft ones may NOT give ASPI "
           "layer miniport access to CD drives.",
           "",
           "If there is no specific reason the Original Microsoft IDE drivers are NOT being used "
           "for Disk Drives",
           "Then you can reinstate the original Microsoft Pimary / Secondary IDE channel drivers "
           "that come with your Windows install.",
           "",
           "NOTE: Consider this action very carefully and only perfrom it if you are fully "
           "familar with the procedure.",
           "",
           "Be aware that the Primary / Secondary IDE drivers are what gives Windows and you "
           "access to your Hard Disc drives.",
           "Be sure you DO NOT remove NON Microsoft IDE drivers that are required for a "
           "particular Hard Disc drive you are using.",
           "",
           "Above ALL, if you are unsure about doing this or do not know how to, then get advice "
           "from someone who can do it for you.",
           "",
           "After reinstating IDE controller and Primary / Secondary IDE channel drivers with it, "
           "restart the computer.",
           "",
           "When your computer starts run Corvane, go to options dialogue box and run this "
           "tester again from there to complete setup."}));
}

// The registry chain that marks the driver as Microsoft's: the atapi service key has an Enum count
// and an instance path. That instance names a driver class key, and the class key holds the
// description, the provider and the date.
TEST_F(DeviceTableTest, NoDeviceWithMicrosoftIdeDrivers) {
  twoDrives("D:", "E:");
  const std::string atapi = "SYSTEM\\CurrentControlSet\\Services\\atapi";
  setString(atapi, "ImagePath", "System32\\DRIVERS\\atapi.sys");
  setDword(atapi + "\\Enum", "Count", 1);
  setString(atapi + "\\Enum", "0", "PCIIDE\\IDECHANNEL\\4&1");
  setString("SYSTEM\\CurrentControlSet\\Enum\\PCIIDE\\IDECHANNEL\\4&1", "Driver", "{4D36E96A}\\0001");
  const std::string cls = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A}\\0001";
  setString(cls, "DriverDesc", "Primary IDE Channel");
  setString(cls, "ProviderName", "Microsoft");
  setString(cls, "DriverDate", "7-1-2001");
  cd.ready = true;
  auto& w = window();
  const auto log = detect();
  // 13 lines: the first 6 are the two letters and the four count lines, and the other 7 come from
  // the ATAPI check.
  ASSERT_EQ(log.size(), 13u);
  EXPECT_EQ(std::vector<LogLine>(log.begin() + 6, log.end()),
            (std::vector<LogLine>{{3, " Found ATAPI driver."},
                                  {3, "1 IDE ATAPI Devices listed."},
                                  {3, " Adapter 1 Primary IDE Channel"},
                                  {3, " Device Driver is Microsoft"},
                                  {3, " Device Driver Date 7-1-2001"},
                                  {1, " NOTE: Only IDE and SCSI CD drives can be used for Digital "
                                      "Ripping"},
                                  {1, " For NON IDE CD drives use the provided Linecatch program."},
                                  }));
  // The fix report stays hidden when the Microsoft drivers are found.
  EXPECT_TRUE(w.frmFixReport->isHidden());
}

// The real CD extraction control on disc images: the names the main program
// will look for.
TEST_F(DeviceTableTest, TheRealControlNamesDiscImages) {
  // With the real control, each device is named "Disc image " followed by the file name of its cue
  // sheet.
  const auto a = WriteCdImage(root(), "first disc", {300});
  const auto b = WriteCdImage(root(), "second", {300, 200});
  SetDrives({{"E:", a.cuePath}, {"F:", b.cuePath}});
  tovrtest::CdExtractControl real;
  auto& w = window();
  // The real control replaces the test's fake for this window. It lives on the stack until the
  // test ends, which is after `DetectDrives` returns.
  w.ACD1 = &real;
  w.DetectDrives();
  EXPECT_EQ(settings(),
            "[devices]\r\nnum=2\r\nlogical_1=E:\r\nlogical_2=F:\r\n"
            "device_name_1=Disc image first disc.cue\r\ndevice_id_1=1\r\n"
            "device_name_2=Disc image second.cue\r\ndevice_id_2=2\r\n");
}

}  // namespace
