// Reading and writing the suite's settings files and registry values.
//
// Settings files are INI files (corvane.ini, tovrlook.ini ...): values come back
// whole, trimmed and without one pair of enclosing quotes; a missing file,
// section or key reads as "". Registry values are REG_SZ strings unless said
// otherwise. Apart from a settings file that cannot be written, told once,
// no operation shows a message; failures show only in the results given
// below.
#pragma once

#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/registry.h"

namespace corvane {

using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;
using platform::RegKey;

// Writes `value`, without surrounding blanks and tabs, CR, LF and NUL, as `key` in
// `section` of `file`, creating the file and the section when missing. An
// empty value leaves "key=" in the file. The first write of the program that
// fails (a full or read-only settings folder) tells the user, once, that the
// settings are not saved; the file stays as it was. While an IniWrites for
// `file` lives on this thread, the write is kept for its one write.
void WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file);

// Makes the writes of WriteIniValue to `file` on this thread, while it
// lives, one write: they are kept, and go into the file together when it
// ends (or at write()), under one hold of the file's lock and in one rewrite
// of the file. So a dialog's OK waits for another program's hold at most
// once, and when that wait is given up none of its keys is written; the
// failure is told as WriteIniValue tells it. Reads meanwhile see the file as
// it is. One inside another for the same file adds to the outer one.
class IniWrites {
 public:
  explicit IniWrites(std::string file);
  ~IniWrites();
  IniWrites(const IniWrites&) = delete;
  IniWrites& operator=(const IniWrites&) = delete;

  // Writes what was kept now; later writes are kept again.
  void write();

 private:
  friend void WriteIniValue(const std::string&, const std::string&, const std::string&,
                            const std::string&);
  std::string file_;
  std::vector<platform::ProfileEntry> kept_;
  IniWrites* outer_;
};

// The value of `key` in `section` of `file`; "" when any of them is missing.
std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::string& file);

// The same for a value that holds a path (a folder, a program's command
// line): the bytes written, not decoded, so that the path reaches the file
// system as it was stored.
std::string ReadIniPath(const std::string& section, const std::string& key,
                        const std::string& file);

// The whole number that a text begins with, leading blanks skipped, rounded
// to the nearest whole number (halves to even); 0 when it begins with none.
// "12abc" is 12, " -2" is -2, "2.5" is 2, "" and "x" are 0.
int numericValue(const std::string& text);

// A flag is on when its numeric value is 1.
inline bool flagOn(const std::string& text) { return numericValue(text) == 1; }

// Reads the value `valueName` of the key `subKey` below `root`. A REG_SZ value
// gives its text, a REG_DWORD its number in decimal; for another type `out`
// stays as it was. False, with `out` empty, when the key or the value is
// missing or its data are longer than 1024 bytes.
bool GetKeyValue(const RegKey& root, const std::string& subKey, const std::string& valueName,
                 std::string& out);

// Sets the REG_SZ value `valueName` of the existing key `subKey` below `root`.
// A missing key is not created, and then nothing is written. Silent.
void WriteRegValue(const RegKey& root, const std::string& subKey, const std::string& valueName,
                   const std::string& value);

// The text (up to its first NUL) of the REG_SZ value `valueName` of an open
// key. False, leaving `out` as it was, for a missing value or another type.
bool RegQueryStringValue(const RegKey& key, const std::string& valueName, std::string& out);

// Sets the REG_SZ value `valueName` of an open key; false when that fails.
bool RegSetStringValue(const RegKey& key, const std::string& valueName, const std::string& value);

}  // namespace corvane
