// The hand-over file tovrt.tmp: the job sources that other starts, drops and
// the suite's other programs leave for the main program, one path a line.
// Every program appends through the one locked append; the main program's
// collector takes the file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// AppFolder followed by "tovrt.tmp".
std::string HandOverFile();

// Appends one line under the file's lock; false when it cannot be written.
bool appendHandOver(const std::string& line);

// Takes the file away whole (renamed away under its lock, then read), so that
// nothing appended meanwhile is lost; std::nullopt when there is none. Each
// line is a path, as its bytes; a line that is not UTF-8 is read as
// Windows-1252 only when no file has its bytes as name but one has the
// reading.
std::optional<std::vector<std::string>> takeHandOver();

}  // namespace corvane
