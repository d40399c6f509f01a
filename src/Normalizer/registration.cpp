/*
 * Describes the control's registry entries as a fixed list of keys and string values, built from
 * constant ids and the library path. RegisterControl writes them one by one. UnregisterControl
 * removes them by deleting the five top keys that hold them all. Registration is all-or-nothing:
 * the first failed write deletes every key of the control, including keys that an earlier
 * registration left.
 */
#include "Normalizer/registration.h"

#include <filesystem>
#include <vector>

#include "Normalizer/norm_control.h"
#include "platform/registry.h"

namespace tovrnorm {
namespace {

using platform::HKEY_CLASSES_ROOT;

const std::string kClassId = kNormControlClassId;
const std::string kProgId = kNormControlProgId;
const std::string kLibraryId = "{88B50517-739E-11D6-9BCA-525400E4ADFF}";
const std::string kInterfaceId = "{88B50524-739E-11D6-9BCA-525400E4ADFF}";
const std::string kEventInterfaceId = "{88B50526-739E-11D6-9BCA-525400E4ADFF}";
const std::string kLibraryVersion = "1.0";
const std::string kLibraryLocale = "409";
const std::string kLibraryHelpString = "Quillmoor Software Normalizer Control";
// The standard marshaler of automation interfaces.
const std::string kAutomationProxy = "{00020424-0000-0000-C000-000000000046}";
// Recompose on resize, can't link inside, inside-out, activate when visible,
// set client site first.
const std::string kMiscStatus = "131473";  // 0x20191
const std::string kToolboxBitmap = "30000";

// The keys that belong to the control alone; every entry lies below one.
const std::vector<std::string>& ownKeys() {
  static const std::vector<std::string> keys = {
      kProgId, "CLSID\\" + kClassId, "Interface\\" + kInterfaceId,
      "Interface\\" + kEventInterfaceId, "TypeLib\\" + kLibraryId};
  return keys;
}

// One key below HKEY_CLASSES_ROOT and, unless `hasValue` is false, one of its
// string values ("" is the key's default value).
struct Entry {
  std::string key;
  std::string name;
  std::string value;
  bool hasValue = true;
};

// Builds the entries in the order they are written: 16 for the programmatic name, the class and
// the type library, then five for each of the two interfaces, 26 in all.
std::vector<Entry> entries(const std::string& libraryPath) {
  const std::string classKey = "CLSID\\" + kClassId;
  const std::string libraryKey = "TypeLib\\" + kLibraryId + "\\" + kLibraryVersion;
  // The library's directory becomes the help directory, so /opt/norm/libnorm.so gives /opt/norm;
  // the bitmap value is the path, a comma and the resource number.
  std::vector<Entry> out = {
      {kProgId, "", kProgId},
      {kProgId + "\\Clsid", "", kClassId},
      {classKey, "", kProgId},
      {classKey + "\\InprocServer32", "", libraryPath},
      {classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {classKey + "\\ProgID", "", kProgId},
      {classKey + "\\VERSION", "", kLibraryVersion},
      {classKey + "\\TypeLib", "", kLibraryId},
      {classKey + "\\Control", "", "", false},
      {classKey + "\\MiscStatus", "", "0"},
      {classKey + "\\MiscStatus\\1", "", kMiscStatus},
      {classKey + "\\ToolboxBitmap32", "", libraryPath + ", " + kToolboxBitmap},
      {libraryKey, "", kLibraryHelpString},
      {libraryKey + "\\" + kLibraryLocale + "\\win32", "", libraryPath},
      {libraryKey + "\\FLAGS", "", "0"},
      {libraryKey + "\\HELPDIR", "", std::filesystem::path(libraryPath).parent_path().string()},
  };
  // Each interface gets its name as default value, the automation marshaler under both proxy stub
  // keys, and its type library and version as two values of one TypeLib key.
  for (const auto& [id, name] : {std::pair{kInterfaceId, "_NormControl"},
                                 std::pair{kEventInterfaceId, "__NormControl"}}) {
    const std::string key = "Interface\\" + id;
    out.push_back({key, "", name});
    out.push_back({key + "\\ProxyStubClsid", "", kAutomationProxy});
    out.push_back({key + "\\ProxyStubClsid32", "", kAutomationProxy});
    out.push_back({key + "\\TypeLib", "", kLibraryId});
    out.push_back({key + "\\TypeLib", "Version", kLibraryVersion});
  }
  return out;
}

}  // namespace

bool RegisterControl(const std::string& libraryPath) {
  // An empty or relative path is refused before any key is touched, so an existing registration
  // stays as it was.
  if (libraryPath.empty() || libraryPath.front() != '/') return false;
  for (const Entry& e : entries(libraryPath)) {
    auto key = platform::regCreateKey(HKEY_CLASSES_ROOT, e.key);
    // An entry without a value only needs its key created. A failed create or set undoes, through
    // UnregisterControl, everything written so far and anything a previous registration left.
    if (!key || (e.hasValue && !platform::regSetValue(*key, e.name,
                                                      platform::regStringValue(e.value)))) {
      UnregisterControl();
      return false;
    }
  }
  return true;
}

bool UnregisterControl() {
  bool ok = true;
  for (const std::string& key : ownKeys()) {
    // Only keys that can be opened are deleted, and a key already gone is not a failure, so a
    // second call after a successful one still returns true.
    if (platform::regOpenKey(HKEY_CLASSES_ROOT, key, platform::RegAccess::Read) &&
        !platform::regDeleteTree(HKEY_CLASSES_ROOT, key))
      ok = false;
  }
  return ok;
}

}  // namespace tovrnorm
