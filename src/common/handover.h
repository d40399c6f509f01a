// The hand-over file tovrt.tmp: the job sources that other starts, drops and
// the suite's other programs leave for the main program, one path a line.
// Every program appends through the one locked append; the main program's
// collector takes the file. A line that reached the file is taken by the
// collector or kept in the file; nothing else removes it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// AppFolder followed by "tovrt.tmp".
std::string HandOverFile();

// Appends one line under the file's lock, whole or not at all; false when it
// cannot be written, errno telling why (EINVAL for a path that a line cannot
// hold: one with a line break).
bool appendHandOver(const std::string& line);

// The text that tells the user `path` cannot be handed over because a line
// of the file cannot hold its name (it holds a line break).
std::string UnholdableHandOverText(const std::string& path);

// Hands `path` over as appendHandOver does; when that fails, tells the user
// which path was not handed over and why, and returns false.
bool handOverOrTell(const std::string& path);

// True when the file holds a path that waits for the collector.
bool handOverWaits();

// Replaces the file with `jobs`, a list kept for the next start, followed by
// the lines already waiting in it (handed over since the collector last took
// the file), all under its lock, so that none of them is lost. A job that a
// line cannot hold is left out, since it would come back as other paths. When
// the list cannot be kept whole the user is told, and the result is false.
bool saveHandOver(const std::vector<std::string>& jobs);

// Gives the lines of a take that a collector killed on the way left behind
// back to the file, so that they are taken again (see platform::giveBackTakes).
void giveBackHandOvers();

// Takes the file away whole (renamed away under its lock, then read), so that
// nothing appended meanwhile is lost; std::nullopt when there is none. Each
// line is a path, as its bytes; a line that is not UTF-8 is read as
// Windows-1252 only when no file has its bytes as name but one has the
// reading. A line holding a NUL, which no path can hold (another program
// wrote it), is told to the user and left out; the others are taken.
std::optional<std::vector<std::string>> takeHandOver();

}  // namespace corvane
