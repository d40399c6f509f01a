// The device table: which device of the CD extraction control stands behind
// which drive letter, as the tester stored it in section "devices".
#include <QString>

#include "common/settings.h"
#include "common/shell.h"
#include "engine/frmEncoder.h"
#include "engine/services.h"
#include "engine/settings_values.h"
#include "platform/cdextract.h"
#include "platform/profile.h"
#include "platform/prompter.h"

namespace corvane {
namespace {

// One drive letter per device at most: a count outside 0 to 26 is no table.
constexpr int kMostDrives = 26;

// The device table's section of the settings file as it is now, read once.
class StoredDevices {
 public:
  // Takes one snapshot of the settings file, so every read of this object sees the same contents.
  StoredDevices() : file_(app().SettingsFile) {}
  std::string read(const std::string& key) const { return file_.readString("devices", key); }
  int count() const {
    // A missing or non-numeric "num" presumably reads as 0; a value outside 0 to 26, such as 30,
    // also yields 0, which callers treat as no table.
    const int n = numericValue(read("num"));
    return n >= 0 && n <= kMostDrives ? n : 0;
  }

 private:
  platform::ProfileSnapshot file_;
};

// Compares only the first characters, ignoring case, so "d:" matches "D"; an empty string on
// either side never matches.
bool sameLetter(const std::string& logical, const std::string& drive) {
  return !logical.empty() && !drive.empty() &&
         std::toupper(static_cast<unsigned char>(logical[0])) ==
             std::toupper(static_cast<unsigned char>(drive[0]));
}

}  // namespace

bool frmEncoder::readDeviceTable() {
  std::vector<DeviceEntry>& devices = tables().deviceList;
  // Slot 0 stays an empty entry, so stored entries are numbered from 1. When there is no table,
  // the list holds only that slot.
  devices.assign(1, DeviceEntry{});
  const StoredDevices stored;
  const int count = stored.count();
  if (count <= 0) return false;
  devices.resize(static_cast<size_t>(count) + 1);
  for (int k = 1; k <= count; ++k) {
    DeviceEntry& entry = devices[k];
    const std::string n = std::to_string(k);
    entry.Logical = stored.read("logical_" + n);
    entry.DeviceName = stored.read("device_name_" + n);
    entry.DeviceId = stored.read("device_id_" + n);
    // Makes every drive letter end in a colon: "E" becomes "E:". An empty letter stays empty.
    if (!entry.Logical.empty() && entry.Logical.back() != ':') entry.Logical += ':';
    // Each drive is offered to the source dialog and the tag editor, but only to those that exist.
    if (SourceDialog* source = sourceDialog()) source->addCdDrive(entry.Logical);
    if (TagEditor* editor = tagEditor()) editor->addLookupDrive(entry.Logical);
  }
  // Only a table with at least one entry marks the devices as loaded.
  disc().DevicesLoaded = true;
  return true;
}

void frmEncoder::loadDevices() {
  if (readDeviceTable()) return;
  platform::prompter().messageBox(
      "Corvane needs to run ASPI tester and create settings to begin with.\r\n\r\n"
      "This is only run once to initialise settings and also find potential ripping "
      "faults.\r\n\r\n"
      "ASPI tester will run anytime drive settings are not found or ASPI layer is not "
      "working.",
      "Device Detect and Set", platform::Icon::Information, platform::Buttons::OK);
  // Without a table, the tester is started, ripping straight to the encoder is switched off, and
  // the devices stay unloaded.
  startTester();
  settings().RipToEncoder = false;
  disc().DevicesLoaded = false;
}

bool frmEncoder::resetDriveArr(const std::string& drive, int mciTracks) {
  const int count = StoredDevices().count();
  if (count <= 0) return false;
  int found = -1;
  std::string name;
  // Scans from the highest device number down. The first device that opens (returns 0) and has
  // exactly `mciTracks` tracks wins.
  for (int d = ACD1->GetDeviceCount(); d >= 0; --d) {
    if (ACD1->OpenDevice(static_cast<int16_t>(d)) == 0 && ACD1->GetTrackCount() == mciTracks) {
      found = d;
      // Tabs in the device name become spaces before trimming. A name that ends up empty fails the
      // whole reset.
      name = Trimmed(ACD1->GetDeviceName(static_cast<int16_t>(d)).replace('\t', ' ').toStdString());
      break;
    }
  }
  if (found < 0 || name.empty()) return false;
  std::vector<DeviceEntry>& devices = tables().deviceList;
  // Only entries within both the loaded list and the stored count are checked. The first entry
  // whose letter matches is rewritten, in memory and in the settings file.
  for (size_t k = 1; k < devices.size() && k <= static_cast<size_t>(count); ++k) {
    DeviceEntry& entry = devices[k];
    if (!sameLetter(entry.Logical, drive)) continue;
    const std::string id = std::to_string(found);
    const bool storedIsNumber = !entry.DeviceId.empty() &&
                                entry.DeviceId.find_first_not_of("0123456789") == std::string::npos;
    // Returns true only when the stored id was not all digits, or named another device. For
    // example, a stored "2" with device 2 found gives false, and an empty stored id gives true.
    const bool changed = !storedIsNumber || numericValue(entry.DeviceId) != found;
    entry.DeviceName = name;
    WriteIniValue("devices", "device_name_" + std::to_string(k), name, app().SettingsFile);
    entry.DeviceId = id;
    WriteIniValue("devices", "device_id_" + std::to_string(k), id, app().SettingsFile);
    return changed;
  }
  return false;
}

int frmEncoder::deviceOfDrive(const std::string& drive) const {
  const std::vector<DeviceEntry>& devices = tables().deviceList;
  for (size_t k = 1; k < devices.size(); ++k)
    if (sameLetter(devices[k].Logical, drive)) return numericValue(devices[k].DeviceId);
  // Returns 0 when no entry matches the drive.
  return 0;
}

}  // namespace corvane
