// Settings files in the Windows profile-file (INI) format.
//
// A file is a list of lines (see textfile.h for line ends and encodings);
// "[name]" starts a section, "key=value" lines belong to the section above them
// (lines before the first section header belong to none), lines starting with
// ";" are comments. Section and key names match without regard to ASCII case,
// and the first match wins. Every call reads the file afresh, because other
// programs of the suite write the same files.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The value of `key` in `section` of `file`, up to its first NUL character,
// with surrounding blanks and tabs removed and then one pair of enclosing
// double or single quotes. "" when the file, the section or the key is
// missing. Never creates anything.
std::string readString(const std::string& file, const std::string& section,
                       const std::string& key);

// The same value as the bytes the file holds, not decoded: for a value that
// is a path, which goes back to the file system as the bytes written.
std::string readStringBytes(const std::string& file, const std::string& section,
                            const std::string& key);

// A settings file read once, for looking up many keys by the rules of
// readString without reading the file again for each.
class ProfileSnapshot {
 public:
  // Reads `file`; a missing or unreadable file holds no keys.
  explicit ProfileSnapshot(const std::string& file);

  // The value of `key` in `section`, as readString and readStringBytes give it.
  std::string readString(const std::string& section, const std::string& key) const;
  std::string readStringBytes(const std::string& section, const std::string& key) const;

 private:
  // The index of the key's line; size_t(-1) when there is none.
  size_t lineOf(const std::string& section, const std::string& key) const;

  std::vector<std::string> raw_;    // the lines' bytes, without their line ends
  std::vector<std::string> lines_;  // the same lines decoded
};

// Sets `key` in `section` of `file` to `value`, without its CR, LF and NUL
// characters and with surrounding blanks and tabs removed; an empty value
// leaves "key=". The first matching key line is replaced; a missing key is
// added after the last key of the section, a missing section at the end of the
// file, a missing file is created (its folder is not). The lines written are
// UTF-8 (the value's bytes as given), whatever the encoding of the others,
// which keep their bytes. The file is rewritten under its lock through a
// temporary file.
// False, leaving the file unchanged, when a name holds "=", "[" or "]" or the key
// begins with ";" (each would make another line than the one meant), or the
// file could not be read or written.
bool writeString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value);

// One key to set: see writeStrings.
struct ProfileEntry {
  std::string section;
  std::string key;
  std::string value;
};

// Sets each of `entries` in turn as writeString sets one key, in one rewrite
// of `file` under one hold of its lock: the file holds all of them or, when
// any name is refused or the file could not be read or written, none.
bool writeStrings(const std::string& file, const std::vector<ProfileEntry>& entries);

}  // namespace platform
