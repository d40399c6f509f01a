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

// A settings file read once, for looking up many keys by the rules of
// readString without reading the file again for each.
class ProfileSnapshot {
 public:
  // Reads `file`; a missing or unreadable file holds no keys.
  explicit ProfileSnapshot(const std::string& file);

  // The value of `key` in `section`, as readString gives it.
  std::string readString(const std::string& section, const std::string& key) const;

 private:
  std::vector<std::string> lines_;  // decoded, without their line ends
};

// Sets `key` in `section` of `file` to `value`, without its CR, LF and NUL
// characters and with surrounding blanks and tabs removed; an empty value
// leaves "key=". The first matching key line is replaced; a missing key is
// added after the last key of the section, a missing section at the end of the
// file, a missing file is created (its folder is not). The one changed line is
// written in the file's own encoding (see encodeLike); every other line keeps
// its bytes. The file is rewritten under its lock through a temporary file.
// False, leaving the file unchanged, when a name holds "=", "[" or "]" or the key
// begins with ";" (each would make another line than the one meant), or the
// file could not be read or written.
bool writeString(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value);

}  // namespace platform
