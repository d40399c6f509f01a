// The test of the CD access layer's driver files and registry entries, the
// repairs it offers, and the IDE driver checks of the device table.
#include <algorithm>
#include <array>

#include "common/helpers.h"
#include "platform/admin.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "tester/aspi_layer.h"
#include "tester/frmTovrtest.h"
#include "tester/test_log.h"
#include "tester/texts.h"

namespace tovrtest {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// Prefix that turns the relative key paths below into full paths in boxes and log lines.
const std::string kHklm = "HKEY_LOCAL_MACHINE\\";

// A file inside the simulated Windows folder, its folders and name matched
// without regard to case.
std::string windowsFile(const std::string& folder, std::initializer_list<std::string> parts) {
  // Each part is looked up inside the path built so far, so case is matched level by level: the
  // folder, then "system", then the file.
  std::string path = folder;
  for (const std::string& part : parts) path = platform::FindNoCase(path, part);
  return path;
}

std::string upper(std::string text) {
  // Each char goes through unsigned char before toupper, which toupper requires for bytes above
  // 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// `what` names the failed step and `how` the manual action, such as "cleared" or "added".
void failedFixBox(const std::string& what, const std::string& how) {
  box(what + " failed\r\n" + "The entry will need to be " + how + " manually for ASPI to work",
      "Fix Entry failed", Icon::Critical);
}

}  // namespace

bool frmTovrtest::builtInCdLayer() const {
  // Any one of these files, or either service key below, means some layer is installed; the
  // built-in layer is assumed only when none of them exists.
  const std::array<std::string, 7> files = {
      windowsFile(WindowsFolder, {"system", "winaspi.dll"}),
      windowsFile(WindowsFolder, {"system", "wowpost.exe"}),
      windowsFile(SystemFolder, {"drivers", "aspi32.sys"}),
      windowsFile(SystemFolder, {"wnaspi32.dll"}),
      windowsFile(SystemFolder, {"wnaspi32.dll"}),
      windowsFile(SystemFolder, {"winaspi.dll"}),
      windowsFile(SystemFolder, {"iosubsys", "apix.vxd"})};
  for (const std::string& file : files)
    if (corvane::FileExists(file)) return false;
  // Opening the key for reading is enough to count it as present.
  for (const char* key : {kAspiKey, kApixKey})
    if (platform::regOpenKey(HKEY_LOCAL_MACHINE, key, platform::RegAccess::Read)) return false;
  return true;
}

void frmTovrtest::TestAspiDrivers() {
  // Without any driver file or entry of the layer, the platform's own CD
  // access serves the CD extraction control.
  if (builtInCdLayer()) {
    // Both flags are set because this case needs no driver files or entries at all.
    AddLog(" Built-in CD access layer found", kOk);
    DriversOk = true;
    RegistryOk = true;
    return;
  }
  // Each test checks the files first and goes on to its registry test only when the files pass.
  if (IsNT) testDriversNT();
  else testDrivers9x();
}

void frmTovrtest::testDriversNT() {
  struct DriverFile {
    std::string name;
    std::string path;
    bool found;
    std::string version;
  };
  // The references below take these entries by index 0 to 3, so this order must stay.
  std::array<DriverFile, 4> files = {
      DriverFile{"winaspi.dll", windowsFile(WindowsFolder, {"system", "winaspi.dll"}), false, ""},
      DriverFile{"wowpost.exe", windowsFile(WindowsFolder, {"system", "wowpost.exe"}), false, ""},
      DriverFile{"aspi32.sys", windowsFile(SystemFolder, {"drivers", "aspi32.sys"}), false, ""},
      DriverFile{"wnaspi32.dll", windowsFile(SystemFolder, {"wnaspi32.dll"}), false, ""}};
  for (DriverFile& file : files) {
    // Every file is checked and logged before any verdict, so the log lists each one as found or
    // missing.
    file.found = corvane::FileExists(file.path);
    if (file.found) {
      file.version = GetFileVersion(file.path);
      AddLog(" Found " + file.name + " " + file.version, kOk);
    } else {
      AddLog(" " + file.name + " NOT found", kFailure);
    }
  }
  const DriverFile& winaspi = files[0];
  const DriverFile& wowpost = files[1];
  const DriverFile& aspi32 = files[2];
  const DriverFile& wnaspi32 = files[3];
  // Adaptec47Found is reset only when wnaspi32.dll exists; otherwise it keeps whatever value it
  // had.
  if (wnaspi32.found) {
    Adaptec47Found = false;
    // A plain substring test on the version text, so "4.71.0" sets the flag as well.
    if (contains(wnaspi32.version, "4.7")) {
      AddLog(" NOTE: Found Adaptec 4.7 update", kNote);
      Adaptec47Found = true;
    }
  }
  const bool allFound = std::all_of(files.begin(), files.end(), [](auto& f) { return f.found; });
  // The pairs are wowpost.exe with winaspi.dll and wnaspi32.dll with aspi32.sys; two "N/A"
  // versions count as equal.
  const bool differ = wowpost.version != winaspi.version || wnaspi32.version != aspi32.version;
  // A mismatch is reported only when all four files exist; with one missing, the missing-files
  // branch below runs instead, and neither branch tests the registry.
  if (allFound && differ) {
    AddLog(" ASPI drivers", kFailure);
    AddLog(" DRIVER FILES VERSION", kFailure);
    for (const char* line :
         {" These 2 files must be the same", " version as each other:", " aspi32.sys",
          " wnaspi32.dll", " These 2 files must be the same", " version as each other:",
          " winaspi.dll", " wowpost.exe", " The reason for odd files in most case",
          " is other programs installing one or", " another of its own ASPI drivers",
          " instead of using proper Adaptec drivers.", " Adaptec now distribute them freely",
          " SOLUTION: Use Get ASPI Drivers button next"})
      AddLog(line, kNote);
    DriversOk = false;
    return;
  }
  // Reached with any file missing, whether or not the versions found differ.
  if (!allFound) {
    for (const char* line : {" Requires ASPI driver files", " winaspi.dll", " wowpost.exe",
                             " aspi32.sys", " wnaspi32.dll",
                             " SOLUTION: Use Get ASPI Drivers button next"})
      AddLog(line, kNote);
    DriversOk = false;
    return;
  }
  // Only all four files with matching pairs lead on to the registry test.
  AddLog(" Adaptec ASPI Drivers found", kOk);
  DriversOk = true;
  AddLog(" ASPI REGISTRY ENTRIES TEST:", kHeading);
  testRegistryNT();
}

// Only a warning: the fix is still tried afterwards, and a failed write shows its own box.
void frmTovrtest::adminWarningUnlessAdmin() {
  if (platform::IsAdmin()) return;
  box(joinLines({"NOTE: Detected you are not logged into this computer as Administrator",
                 "You may need to be logged as Admin or you may not have rights to fix ASPI "
                 "entries.",
                 "",
                 "If following fix returns an error message you will have to log in as Admin",
                 "and run tester again from Corvane general options to allow it to fix the "
                 "registry entry."}),
      kProgramTitle, Icon::Exclamation);
}

void frmTovrtest::checkExcludeMiniports(const std::string& key, bool nt, bool& present,
                                        bool& filled) {
  // present means the value exists with some data; a value with no data at all counts as missing.
  present = RegStringExists(HKEY_LOCAL_MACHINE, key, "ExcludeMiniports");
  filled = false;
  if (!present) {
    AddLog(" [ExcludeMiniports] entry NOT found", kFailure);
    return;
  }
  AddLog(" Found [ExcludeMiniports] entry", kOk);
  const std::string value = RegReadString(HKEY_LOCAL_MACHINE, key, "ExcludeMiniports");
  // An empty text, a value holding only its NUL included, is the wanted state and leaves filled
  // false.
  if (value.empty()) return;
  // The log wording depends on the system; on NT a value of exactly ATAPI gets its own lines, and
  // every other filled value is named in the log.
  if (!nt) {
    AddLog(" [ExcludeMiniports] entry value is not empty as it should be", kFailure);
    AddLog(" The entry " + value + " may need to be removed", kNote);
  } else if (value == "ATAPI") {
    AddLog(" ExcludeMiniports entry value is not empty", kFailure);
    AddLog(" The ATAPI entry may need to be removed", kFailure);
  } else {
    AddLog(" ExcludeMiniports entry value is not empty as it should be", kFailure);
    AddLog(" The entry " + value + " may need to be removed", kFailure);
  }
  filled = true;
  // The fix is offered right after detection; answering No leaves filled true so the caller
  // reports it.
  const Answer answer =
      box(joinLines({"[ExcludeMiniports] entry value is not empty as it should be", "",
                     "Do you want this program to clear the ExcludeMiniports entry in the registry "
                     "to fix this issue ?",
                     "", "They key is:", kHklm + key, "", "The value that should be empty is:",
                     "ExcludeMiniports"}),
          "Fix ExcludeMiniports entry ?", Icon::Question, Buttons::YesNo);
  if (answer != Answer::Yes) return;
  // The admin warning is shown only on NT, before the write is tried.
  if (nt) adminWarningUnlessAdmin();
  if (nt ? ClearAspiExcludeMiniports() : ClearApixExcludeMiniports()) {
    AddLog(" Cleared ExcludeMiniports reg entry.", kOk);
    // After a successful clear filled drops back to false so the caller does not report the entry;
    // FixPending records that the registry was changed.
    filled = false;
    FixPending = true;
  } else {
    failedFixBox("Clearing of ExcludeMiniports registry entry", "cleared");
    AddLog(" Did not clear ExcludeMiniports entries", kFailure);
  }
}

// Returns true only when the user agreed and the key and value were written; callers take the
// result as the new present.
bool frmTovrtest::offerAddExcludeMiniports(bool nt) {
  const Answer answer =
      box(joinLines({"The reg entry required for the ASPI drivers is MISSING",
                     "Do you want this program to add the entry to the registry ?", "",
                     "They key to be added is:", kHklm + (nt ? kAspiParametersKey : kApixKey), "",
                     "The value heading to be added is:", "ExcludeMiniports="}),
          "Fix ASPI reg entry ?", Icon::Question, Buttons::YesNo);
  if (answer != Answer::Yes) return false;
  if (nt) adminWarningUnlessAdmin();
  if (nt ? AddAspiExcludeMiniports() : AddApixExcludeMiniports()) {
    AddLog(" Fixed ASPI reg entry.", kOk);
    FixPending = true;
    return true;
  }
  failedFixBox("Addition of registry entry", "added");
  AddLog(" Did not Fix Reg entries", kFailure);
  return false;
}

void frmTovrtest::testRegistryNT() {
  // All three DWORDs are checked and logged before any verdict, and ExcludeMiniports is checked
  // even when one is missing, so its log lines and clear offer come first.
  bool dwordsFound = true;
  for (const char* name : {"ErrorControl", "Start", "Type"}) {
    if (RegDwordExists(HKEY_LOCAL_MACHINE, kAspiKey, name)) {
      AddLog(std::string(" Found [") + name + "] entry", kOk);
    } else {
      AddLog(std::string(" [") + name + "] entry NOT found", kFailure);
      dwordsFound = false;
    }
  }
  bool present = false;
  bool filled = false;
  checkExcludeMiniports(kAspiParametersKey, true, present, filled);
  // Missing DWORDs end the test with RegistryOk false before any offer to add ExcludeMiniports.
  if (!dwordsFound) {
    AddLog(" Missing Registry entries must be set", kFailure);
    AddLog(" SOLUTION: Get ASPI Drivers next window", kNote);
    RegistryOk = false;
    return;
  }
  // RegistryOk is set true here and turned false below by an entry still missing or still filled.
  RegistryOk = true;
  if (!present) present = offerAddExcludeMiniports(true);
  if (!present) {
    AddLog(" Missing Registry entry must be set", kFailure);
    AddLog(" Missing Key: " + kHklm + kAspiParametersKey, kFailure);
    AddLog(" Missing Entry: ExcludeMiniports=\"", kFailure);
    RegistryOk = false;
  }
  if (filled) {
    AddLog(" Filled Registry entry must be cleared (no string value set)", kFailure);
    AddLog(" Key: " + kHklm + kAspiParametersKey, kFailure);
    AddLog(" Filled Entry: ExcludeMiniports=\"", kFailure);
    RegistryOk = false;
  }
}

void frmTovrtest::testDrivers9x() {
  // The shared ending of every failing 9x path: the fix hint in the log and DriversOk false.
  const auto toFix = [this] {
    for (const char* line : {" TO FIX: install ASPI drivers:", " wnaspi32.dll", " winaspi.dll",
                             " apix.vxd", " SOLUTION: Use Get ASPI Drivers button next"})
      AddLog(line, kNote);
    DriversOk = false;
  };
  const std::string wnaspi32 = windowsFile(SystemFolder, {"wnaspi32.dll"});
  const bool wnaspi32Found = corvane::FileExists(wnaspi32);
  std::string w;
  if (wnaspi32Found) {
    w = GetFileVersion(wnaspi32);
    // This path never runs testRegistry9x, so RegistryOk is set here when the version text
    // contains 1.0.0.
    if (contains(w, "1.0.0")) RegistryOk = true;
    AddLog(" Found wnaspi32.dll " + w, kOk);
  } else {
    AddLog(" wnaspi32.dll NOT found", kFailure);
  }
  const std::string winaspi = windowsFile(SystemFolder, {"winaspi.dll"});
  const bool winaspiFound = corvane::FileExists(winaspi);
  if (winaspiFound) AddLog(" Found winaspi.dll " + GetFileVersion(winaspi), kOk);
  else AddLog(" winaspi.dll NOT found", kFailure);

  // With this library only winaspi.dll is needed besides it; apix.vxd is not looked at.
  if (wnaspi32Found && contains(w, "1.0.0")) {  // Windows' own ASPI library
    if (winaspiFound) {
      AddLog(" Windows(OEM) ASPI Drivers found", kOk);
      DriversOk = true;
    } else {
      AddLog(" one driver missing", kFailure);
      toFix();
    }
    return;
  }
  // From here on wnaspi32.dll exists and its version text does not contain 1.0.0.
  if (!wnaspi32Found) {
    AddLog(" Drivers missing", kFailure);
    toFix();
    return;
  }
  const std::string apix = windowsFile(SystemFolder, {"iosubsys", "apix.vxd"});
  const bool apixFound = corvane::FileExists(apix);
  std::string a;
  if (apixFound) {
    a = GetFileVersion(apix);
    AddLog(" Found apix.vxd " + a, kOk);
  } else {
    AddLog(" apix.vxd NOT found", kFailure);
  }
  // A version mismatch counts only when apix.vxd exists; without it the missing-drivers ending
  // below runs.
  if (apixFound && a != w) {
    AddLog(" FAIL: ASPI drivers", kFailure);
    AddLog(" DRIVER FILES VERSION ERROR:", kFailure);
    for (const char* line :
         {" These 2 files must be the same version:", " wnaspi32.dll", " apix.vxd",
          " The reason for odd files in most case", " is other programs installing one or",
          " another of its own ASPI drivers", " instead of using proper Adaptec drivers.",
          " Adaptec now distribute them freely", " SOLUTION: Use Get ASPI Drivers button next"})
      AddLog(line, kNote);
    DriversOk = false;
    return;
  }
  // The registry is tested only when all three files exist and the two versions match.
  if (winaspiFound && apixFound) {
    AddLog(" Adaptec ASPI Drivers found", kOk);
    DriversOk = true;
    testRegistry9x();
    return;
  }
  AddLog(" ASPI drivers missing", kFailure);
  toFix();
}

void frmTovrtest::testRegistry9x() {
  bool present = false;
  bool filled = false;
  // 9x has no DWORD checks, so the ExcludeMiniports result alone decides RegistryOk.
  checkExcludeMiniports(kApixKey, false, present, filled);
  if (!present) present = offerAddExcludeMiniports(false);
  if (present) {
    RegistryOk = true;
  } else {
    AddLog(" Missing Registry entry must be set", kFailure);
    AddLog(" Missing Key: " + kHklm + kApixKey, kFailure);
    AddLog(" Missing Entry: ExcludeMiniports=\"", kFailure);
    RegistryOk = false;
  }
  if (filled) {
    AddLog(" Filled Registry entry must be cleared (no string value set)", kFailure);
    AddLog(" Key: " + kHklm + kApixKey, kFailure);
    AddLog(" Filled Entry: ExcludeMiniports=\"", kFailure);
    RegistryOk = false;
  }
}

bool frmTovrtest::CheckIdeDriversNT() {
  const std::string atapi = "SYSTEM\\CurrentControlSet\\Services\\atapi";
  // ImagePath must equal this text exactly, letter case included; any other path, or none, ends
  // the check.
  if (RegReadString(HKEY_LOCAL_MACHINE, atapi, "ImagePath") != "System32\\DRIVERS\\atapi.sys") {
    AddLog(" ATAPI driver(atapi.sys) entry not found.", kFailure);
    return false;
  }
  AddLog(" Found ATAPI driver.", kOk);
  const uint32_t count = RegReadDword(HKEY_LOCAL_MACHINE, atapi + "\\Enum", "Count");
  // Count is read as signed, so 0, a missing value, or a value with the top bit set all end the
  // check.
  if (static_cast<int32_t>(count) <= 0) {
    AddLog(" No IDE ATAPI Device count listed.", kFailure);
    return false;
  }
  AddLog(std::to_string(count) + " IDE ATAPI Devices listed.", kOk);
  // Devices are checked in turn and the first one missing an entry or from another provider ends
  // the whole check with false; the log numbers adapters from 1.
  for (uint32_t k = 0; k < count; ++k) {
    // The Enum key holds values named "0", "1" and so on, whose text is appended to the Enum path
    // to find the device.
    const std::string device =
        RegReadString(HKEY_LOCAL_MACHINE, atapi + "\\Enum", std::to_string(k));
    const std::string driver = RegReadString(
        HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\" + device, "Driver");
    if (driver.empty()) {
      AddLog(" IDE Driver for Device found in registy is not listed.", kFailure);
      return false;
    }
    const std::string cls = "SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver;
    const std::string description = RegReadString(HKEY_LOCAL_MACHINE, cls, "DriverDesc");
    const std::string adapter = " Adapter " + std::to_string(k + 1);
    if (description.empty()) {
      AddLog(adapter + " Description is not listed.", kFailure);
      return false;
    }
    AddLog(adapter + " " + description, kOk);
    const std::string provider = RegReadString(HKEY_LOCAL_MACHINE, cls, "ProviderName");
    if (provider.empty()) {
      AddLog(" Provider entry for Device Driver is not listed.", kFailure);
      return false;
    }
    // The provider is upper-cased first, so any letter case of the name passes.
    if (upper(provider) != "MICROSOFT") {
      AddLog(" IDE Device Driver listed is NOT from Microsoft.", kFailure);
      return false;
    }
    AddLog(" Device Driver is Microsoft", kOk);
    const std::string date = RegReadString(HKEY_LOCAL_MACHINE, cls, "DriverDate");
    if (date.empty()) {
      AddLog(" Driver Date entry for Device Driver is not listed.", kFailure);
      return false;
    }
    AddLog(" Device Driver Date " + date, kOk);
  }
  return true;
}

bool frmTovrtest::CheckIdeDrivers9x() {
  using platform::RegAccess;
  // A missing Enum\MF key means nothing to check and counts as passed.
  auto mf = platform::regOpenKey(HKEY_LOCAL_MACHINE, "Enum\\MF", RegAccess::Read);
  if (!mf) return true;
  // The loop ends only through a return: running out of sub-keys gives true, and an empty
  // description, empty provider or other provider gives false.
  for (int i = 0;; ++i) {
    std::string name;
    if (RegEnumSubKey(*mf, i, name) != 0) return true;
    auto device = platform::regOpenKey(*mf, name, RegAccess::Read);
    std::string first;
    // Only the first instance sub-key of each device is read; a device without one is skipped.
    if (!device || RegEnumSubKey(*device, 0, first) != 0) continue;
    auto instance = platform::regOpenKey(*device, first, RegAccess::Read);
    std::string cls;
    std::string driver;
    // Devices whose Class is not exactly "hdc", or that have no Driver value, are skipped.
    if (!instance || !RegQueryString(*instance, "Class", cls) || cls != "hdc" ||
        !RegQueryString(*instance, "Driver", driver))
      continue;
    auto entry = platform::regOpenKey(
        HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Class\\" + driver,
        RegAccess::Read);
    if (!entry) continue;
    std::string text;
    // A missing DriverDesc is passed over, but one that is present and empty fails the check; the
    // adapter number is the MF sub-key index plus 1, so skipped devices leave gaps.
    if (RegQueryString(*entry, "DriverDesc", text)) {
      if (text.empty()) {
        AddLog(" Driver Description " + std::to_string(i + 1) + " is not listed.", kFailure);
        return false;
      }
      AddLog(" Adapter " + std::to_string(i + 1) + " " + text, kNote);
    }
    if (RegQueryString(*entry, "ProviderName", text)) {
      if (text.empty()) {
        AddLog(" Provider entry for Device Driver is not listed.", kFailure);
        return false;
      }
      if (upper(text) != "MICROSOFT") {
        AddLog(" IDE Device Driver listed is NOT from Microsoft.", kFailure);
        return false;
      }
      AddLog(" IDE Device Driver is Microsoft", kNote);
      // The date is read only after a provider was accepted, and an empty date is logged without
      // failing the check.
      if (RegQueryString(*entry, "DriverDate", text)) {
        if (!text.empty()) AddLog(" Driver Date " + text, kNote);
        else AddLog(" Driver Date entry is not listed.", kFailure);
      }
    }
  }
}

}  // namespace tovrtest
