// The registry: keys holding named, typed values, kept in one text file per
// hive in the Windows folder ("registry/HKLM.reg" for HKEY_LOCAL_MACHINE,
// "registry/HKCU.reg" for HKEY_CURRENT_USER) in the REGEDIT4 format.
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes.
//
// Key paths are separated by "\" and match without regard to ASCII case, as do
// value names; "" names a key's default value. Every operation reads the hive
// file afresh; every change rewrites it under its lock through a temporary
// file, so the programs of the suite can share it. A line of the file that
// does not parse is passed over, and a rewrite keeps it as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Value types, numbered as Windows numbers them.
enum RegType : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
};

enum class RegHive { LocalMachine, CurrentUser };

// An open key: a hive, a path within it and the access it was opened with.
// Nothing needs closing. Operations on a key that has been deleted since it
// was opened fail.
struct RegKey {
  RegHive hive = RegHive::LocalMachine;
  std::string path;  // "" for the hive's root
  bool writable = true;
};

inline const RegKey HKEY_LOCAL_MACHINE{RegHive::LocalMachine, "", true};
inline const RegKey HKEY_CURRENT_USER{RegHive::CurrentUser, "", true};
inline const RegKey HKEY_CLASSES_ROOT{RegHive::LocalMachine, "Software\\Classes", true};

// A value: its type and its data bytes as Windows keeps them (a string value
// ends with its NUL byte; a REG_DWORD is four bytes, least significant first).
struct RegValue {
  uint32_t type = REG_NONE;
  std::string data;
};

// A REG_SZ value holding `text`.
inline RegValue regStringValue(const std::string& text) { return {REG_SZ, text + '\0'}; }

enum class RegAccess { Read, Write };

// Opens the existing key `subKey` below `parent`; never creates it.
std::optional<RegKey> regOpenKey(const RegKey& parent, const std::string& subKey,
                                 RegAccess access);

// Opens `subKey` below `parent` for writing, creating it and any missing key
// above it. std::nullopt when `parent` is missing or read-only, or the hive
// cannot be written.
std::optional<RegKey> regCreateKey(const RegKey& parent, const std::string& subKey);

// The value `name` of `key`; std::nullopt when the key or the value is missing.
std::optional<RegValue> regQueryValue(const RegKey& key, const std::string& name);

// Sets the value `name` of an existing key opened for writing.
bool regSetValue(const RegKey& key, const std::string& name, const RegValue& value);

// Deletes the value `name`; false when it, or the key, is missing.
bool regDeleteValue(const RegKey& key, const std::string& name);

// Deletes the key `subKey` below `parent`: regDeleteKey only a key without
// sub-keys (as Windows does), regDeleteTree the key with everything below it.
bool regDeleteKey(const RegKey& parent, const std::string& subKey);
bool regDeleteTree(const RegKey& parent, const std::string& subKey);

// The names of the sub-keys of `key` (in order of case-folded name) and of its
// values (in the order they were created). Empty when the key is missing.
std::vector<std::string> regSubKeys(const RegKey& key);
std::vector<std::string> regValueNames(const RegKey& key);

// The hive file of `hive`.
std::string regHivePath(RegHive hive);

}  // namespace platform
