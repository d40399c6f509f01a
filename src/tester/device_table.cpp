// The CD device table: the CD drives by letter and the CD extraction
// control's devices by number, written into section "devices" of the main
// program's settings file.
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "common/settings.h"
#include "platform/drives.h"
#include "platform/textfile.h"
#include "tester/cd_control.h"
#include "tester/frmTovrtest.h"
#include "tester/test_log.h"
#include "tester/texts.h"

namespace tovrtest {

// Writes the drive letters under "num" and "logical_N", then each named device of the CD control
// under "device_name_F" and "device_id_F", then compares the two counts. For example, one letter
// and one device leaves the settings written and logs no failure.
void frmTovrtest::DetectDrives() {
  cdLetters = platform::CdDriveLetters();
  const auto write = [this](const std::string& key, const std::string& value) {
    corvane::WriteIniValue("devices", key, value, SettingsFile);
  };
  const int num = static_cast<int>(cdLetters.size());
  write("num", std::to_string(num));
  for (int n = 1; n <= num; ++n) {
    const std::string& letter = cdLetters[static_cast<size_t>(n - 1)];
    AddLog(" CD Letter " + letter, kNote);
    write("logical_" + std::to_string(n), letter);
  }
  // A control that reports itself not ready is set up before its devices are counted.
  if (!ACD1->IsAspiReady()) ACD1->InitAspi();
  const int count = ACD1->GetDeviceCount();
  for (int f = 1; f <= count; ++f) {
    std::string name = ACD1->GetDeviceName(static_cast<int16_t>(f));
    // Tabs become spaces before the trim, so a name made only of tabs ends up empty and is
    // skipped. A skipped number leaves a gap in the keys: if devices 1 and 3 have names, only "_1"
    // and "_3" are written.
    std::replace(name.begin(), name.end(), '\t', ' ');
    name = std::string(platform::trimChars(name, " "));
    if (name.empty()) continue;
    AddLog(" CD Name " + name, kNote);
    AddLog(" CD ID " + std::to_string(f), kNote);
    write("device_name_" + std::to_string(f), name);
    write("device_id_" + std::to_string(f), std::to_string(f));
  }
  // Equal counts end the check. Otherwise both counts are logged, each under a failure heading.
  if (count == num) return;
  AddLog(" Windows Drive count", kFailure);
  AddLog(" " + std::to_string(num) + " logical CD drive/s found in windows", kNote);
  AddLog(" ASPI Drive count", kFailure);
  AddLog(" " + std::to_string(count) + " CD drive device/s found by ASPI", kNote);
  // The IDE drivers are checked only when the control found no device at all. Two letters with one
  // device stop here, after the counts are logged.
  if (count != 0) return;
  // The platform flag picks which IDE driver check runs. A passing check leaves only non-IDE
  // drives to explain the missing devices, so the notes point to the line-catch program.
  if (IsNT ? CheckIdeDriversNT() : CheckIdeDrivers9x()) {
    AddLog(" NOTE: Only IDE and SCSI CD drives can be used for Digital Ripping", kNote);
    AddLog(" For NON IDE CD drives use the provided Linecatch program.", kNote);
    return;
  }
  AddLog(" Microsoft Primary / Secondary IDE drivers provided with the OS are not in use.",
         kFailure);
  // When the drivers check fails, Next is enabled and the fix report is shown with the reinstall
  // advice.
  cmdNext->setEnabled(true);
  frmFixReport->setEnabled(true);
  frmFixReport->show();
  frmFixReport->raise();
  txtFixReport->setPlainText(QString::fromStdString(joinLines(
      {"Microsoft Primary / Secondary IDE drivers provided with the OS are not in use.",
       "IDE Device drivers used that are NOT the original Microsoft ones may NOT give ASPI layer "
       "miniport access to CD drives.",
       "",
       "If there is no specific reason the Original Microsoft IDE drivers are NOT being used for "
       "Disk Drives",
       "Then you can reinstate the original Microsoft Pimary / Secondary IDE channel drivers that "
       "come with your Windows install.",
       "",
       "NOTE: Consider this action very carefully and only perfrom it if you are fully familar "
       "with the procedure.",
       "",
       "Be aware that the Primary / Secondary IDE drivers are what gives Windows and you access "
       "to your Hard Disc drives.",
       "Be sure you DO NOT remove NON Microsoft IDE drivers that are required for a particular "
       "Hard Disc drive you are using.",
       "",
       "Above ALL, if you are unsure about doing this or do not know how to, then get advice "
       "from someone who can do it for you.",
       "",
       "After reinstating IDE controller and Primary / Secondary IDE channel drivers with it, "
       "restart the computer.",
       "",
       "When your computer starts run Corvane, go to options dialogue box and run this tester "
       "again from there to complete setup."})));
}

}  // namespace tovrtest
