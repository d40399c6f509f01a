/*
 * Wraps the platform's registry and file version calls into the small readers and writers the ASPI
 * test uses. Path-based readers open their own key through readValue and turn a missing key or
 * value into 0, false or an empty text. The writers build string and REG_DWORD data for a key
 * already open for writing. The repair and install functions go through openForWriting, which
 * creates a missing key only when asked, and each stops at its first failed write.
 */
#include "tester/aspi_layer.h"

#include <optional>

#include "platform/pe_version.h"

namespace tovrtest {
namespace {

using platform::RegAccess;

std::optional<platform::RegValue> readValue(const RegKey& root, const std::string& key,
                                            const std::string& name) {
  auto opened = platform::regOpenKey(root, key, RegAccess::Read);
  return opened ? platform::regQueryValue(*opened, name) : std::nullopt;
}

// Registry strings carry their terminating NUL; the text ends at the first NUL, or is kept whole
// when there is none.
std::string cutAtNul(const std::string& data) { return data.substr(0, data.find('\0')); }

// Opens a key below HKEY_LOCAL_MACHINE for writing, creating it when `create`.
std::optional<RegKey> openForWriting(const std::string& key, bool create) {
  auto opened = platform::regOpenKey(HKEY_LOCAL_MACHINE, key, RegAccess::Write);
  // Creation is tried only after the open fails, so an existing key is opened rather than created.
  if (!opened && create) opened = platform::regCreateKey(HKEY_LOCAL_MACHINE, key);
  return opened;
}

bool setEmptyExcludeMiniports(const std::string& key, bool create) {
  auto opened = openForWriting(key, create);
  return opened && RegSetString(*opened, "ExcludeMiniports", "");
}

}  // namespace

std::string GetFileVersion(const std::string& path) {
  auto version = platform::ReadFileVersion(path);
  if (!version) return "N/A";
  // Each part is one 16-bit half of a version word read as signed, so 0xFFFF shows as -1; for
  // example a most significant word of 0x0004003C gives "4.60". The low half of the least
  // significant word is left out.
  const auto part = [](uint32_t word, int shift) {
    return std::to_string(static_cast<int16_t>(static_cast<uint16_t>(word >> shift)));
  };
  return part(version->mostSignificant, 16) + "." + part(version->mostSignificant, 0) + "." +
         part(version->leastSignificant, 16);
}

uint32_t RegReadDword(const RegKey& root, const std::string& key, const std::string& name) {
  auto value = readValue(root, key, name);
  // The bytes are read lowest first; data longer than four bytes gives 0 just like a missing
  // value, and shorter data fills only the low bytes.
  if (!value || value->data.size() > 4) return 0;
  uint32_t number = 0;
  for (size_t i = 0; i < value->data.size(); ++i)
    number |= static_cast<uint32_t>(static_cast<unsigned char>(value->data[i])) << (8 * i);
  return number;
}

bool RegDwordExists(const RegKey& root, const std::string& key, const std::string& name) {
  auto value = readValue(root, key, name);
  // A value with more than four bytes of data counts as not existing.
  return value && value->data.size() <= 4;
}

bool RegStringExists(const RegKey& root, const std::string& key, const std::string& name) {
  auto value = readValue(root, key, name);
  return value && !value->data.empty();
}

std::string RegReadString(const RegKey& root, const std::string& key, const std::string& name) {
  auto value = readValue(root, key, name);
  return value ? cutAtNul(value->data) : std::string();
}

long RegEnumSubKey(const RegKey& key, int index, std::string& name) {
  const std::vector<std::string> names = platform::regSubKeys(key);
  // The sub-key names are listed afresh on every call; a negative or too large index gives
  // kNoMoreItems and leaves name unchanged.
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return kNoMoreItems;
  name = cutAtNul(names[static_cast<size_t>(index)]);
  return 0;
}

bool RegQueryString(const RegKey& key, const std::string& name, std::string& text) {
  auto value = platform::regQueryValue(key, name);
  // text is set in every case, empty on a failed query; the return value tells a missing value
  // from an empty one.
  text = value ? cutAtNul(value->data) : std::string();
  return value.has_value();
}

bool RegSetString(const RegKey& key, const std::string& name, const std::string& text) {
  return platform::regSetValue(key, name, platform::regStringValue(text));
}

bool RegSetDword(const RegKey& key, const std::string& name, uint32_t number) {
  std::string data;
  // Four bytes, lowest first, the same order RegReadDword reads them in.
  for (int i = 0; i < 4; ++i) data += static_cast<char>((number >> (8 * i)) & 0xFF);
  return platform::regSetValue(key, name, {platform::REG_DWORD, data});
}

bool ClearAspiExcludeMiniports() { return setEmptyExcludeMiniports(kAspiParametersKey, false); }

bool AddAspiExcludeMiniports() { return setEmptyExcludeMiniports(kAspiParametersKey, true); }

bool ClearApixExcludeMiniports() { return setEmptyExcludeMiniports(kApixKey, false); }

bool AddApixExcludeMiniports() { return setEmptyExcludeMiniports(kApixKey, true); }

bool InstallAspiRegistryNT() {
  // ExcludeMiniports is written first; when that fails the ASPI32 key is not touched.
  if (!setEmptyExcludeMiniports(kAspiParametersKey, true)) return false;
  auto aspi = openForWriting(kAspiKey, true);
  return aspi && RegSetDword(*aspi, "ErrorControl", 1) && RegSetDword(*aspi, "Start", 1) &&
         RegSetDword(*aspi, "Type", 1);
}

bool InstallAspiRegistry9x() {
  if (!setEmptyExcludeMiniports(kApixKey, true)) return false;
  auto aspiEnum = openForWriting(kAspiEnumKey, true);
  return aspiEnum && RegSetDword(*aspiEnum, "Start", 0) &&
         RegSetString(*aspiEnum, "StaticVxD", "ASPIENUM.VXD");
}

}  // namespace tovrtest
