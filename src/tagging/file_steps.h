// The file and settings steps the tagger takes: moving a file into folders
// that may not exist yet, replacing a file whole, storing one setting.
#pragma once

#include <optional>
#include <string>

namespace corvane::detail {

// `path` with "/" appended unless it is empty or already ends with one.
std::string withSlash(const std::string& path);

// True when something exists at `path` (a file of length 0 counts).
bool pathExists(const std::string& path);

// Moves the file `from` to `to`, creating the missing folders of `to`. An
// existing file is never replaced: when `to` is taken, "name (2).ext",
// "name (3).ext" ... is used instead. The path actually used, or nothing when
// the file could not be moved (it then stays where it was). Both paths must
// be absolute.
std::optional<std::string> moveFileMakingFolders(const std::string& from, const std::string& to);

// Puts `from` in the place of `to` in one step (both in the same folder).
bool replaceFile(const std::string& from, const std::string& to);

// The bytes of a file; nothing when it cannot be read.
std::optional<std::string> readBytes(const std::string& path);

// Replaces the file at `path` with `bytes` through a temporary file in the same
// folder, so that a failure leaves the old file whole.
bool writeBytesAtomic(const std::string& path, const std::string& bytes);

// Stores `value` under `key` in `section` of the main settings file.
void writeSetting(const std::string& section, const std::string& key, const std::string& value);

}  // namespace corvane::detail
