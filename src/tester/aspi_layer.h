// What the tester reads and repairs of the CD access (ASPI) layer of the
// simulated Windows folder: file versions of the driver files, registry values
// under HKEY_LOCAL_MACHINE, and the registry entries that load the drivers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace tovrtest {

using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;
using platform::RegKey;

// The keys of the ASPI services, below HKEY_LOCAL_MACHINE.
inline constexpr char kAspiKey[] = "System\\CurrentControlSet\\Services\\ASPI32";
inline constexpr char kAspiParametersKey[] =
    "System\\CurrentControlSet\\Services\\ASPI32\\Parameters";
inline constexpr char kApixKey[] = "System\\CurrentControlSet\\Services\\VxD\\APIX";
inline constexpr char kAspiEnumKey[] = "System\\CurrentControlSet\\Services\\VxD\\ASPIENUM";

// "major.minor.build" of a file's fixed version record, each part a signed
// 16-bit number ("4.60.1021", "-1.0.0"); "N/A" when it has none or cannot be read.
std::string GetFileVersion(const std::string& path);

// Registry readers on a root key, a key path and a value name. Each opens and
// closes its own key; a missing key or value gives the empty result.
uint32_t RegReadDword(const RegKey& root, const std::string& key, const std::string& name);
// True when the value's data fit a 4-byte buffer.
bool RegDwordExists(const RegKey& root, const std::string& key, const std::string& name);
// True when the value exists with data (an empty string value has its NUL).
bool RegStringExists(const RegKey& root, const std::string& key, const std::string& name);
// The text of the value up to its first NUL; "" when it is missing.
std::string RegReadString(const RegKey& root, const std::string& key, const std::string& name);

// Readers on an open key. RegEnumSubKey: 0 and the name of the index-th
// sub-key (from 0), or kNoMoreItems. RegQueryString: true and the text of a
// value, or false and "".
constexpr long kNoMoreItems = 259;
long RegEnumSubKey(const RegKey& key, int index, std::string& name);
bool RegQueryString(const RegKey& key, const std::string& name, std::string& text);

// Writers on a key opened for writing; true on success.
bool RegSetString(const RegKey& key, const std::string& name, const std::string& text);
bool RegSetDword(const RegKey& key, const std::string& name, uint32_t number);

// Repairs: ExcludeMiniports set to the empty text in an existing key (Clear)
// or in a key made when missing (Add).
bool ClearAspiExcludeMiniports();
bool AddAspiExcludeMiniports();
bool ClearApixExcludeMiniports();
bool AddApixExcludeMiniports();

// The registry entries of a driver install, each stopping at the first
// failure: on NT ExcludeMiniports, then ErrorControl, Start and Type = 1; on
// 9x ExcludeMiniports, then ASPIENUM's Start = 0 and StaticVxD.
bool InstallAspiRegistryNT();
bool InstallAspiRegistry9x();

}  // namespace tovrtest
