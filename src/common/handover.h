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
// hold: one with a line break) and `fault`, when given, in words naming what
// is under the file's name (see platform::appendLineLocked).
bool appendHandOver(const std::string& line, std::string* fault = nullptr);

// The text that tells the user `path` cannot be handed over because a line
// of the file cannot hold its name (it holds a line break).
std::string UnholdableHandOverText(const std::string& path);

// Hands `path` over as appendHandOver does; when that fails, tells the user
// which path was not handed over and why, and returns false.
bool handOverOrTell(const std::string& path);

// True when the file holds a path that waits for the collector.
bool handOverWaits();

// Replaces the file with `jobs` followed by the lines already waiting in it
// (handed over since the collector last took the file), all under its lock,
// so that none of them is lost. A job that a line cannot hold is left out,
// since it would come back as other paths. When the list cannot be kept whole
// the user is told, and the result is false.
bool saveHandOver(const std::vector<std::string>& jobs);

// Saves `jobs` as saveHandOver does, as a list kept for the next start of
// the program's first instance, whichever instance keeps it: the jobs are
// noted as kept (in tovrt.kept beside the file) under the same lock, so that
// no pass of a running instance takes them (see takeHandOver).
bool keepForNextStart(const std::vector<std::string>& jobs);

// The lines kept for the next start, copies counted.
std::vector<std::string> keptForNextStart();

// A first instance starts: the lines kept for the next start are this
// start's, and wait no longer.
void releaseKeptHandOvers();

// The lines of `lines` that `known` does not account for, in their order.
// The two are compared as lists, copies counted: each line of `known`
// accounts for one equal line of `lines`, so a second "a.wav" beside a known
// one is a line of its own. `matched`, when given, receives the others.
std::vector<std::string> linesBeyond(const std::vector<std::string>& lines,
                                     std::vector<std::string> known,
                                     std::vector<std::string>* matched = nullptr);

// Gives the lines of a take that a collector killed on the way left behind
// back to the file, so that they are taken again (see platform::giveBackTakes).
void giveBackHandOvers();

// Takes the file away whole (renamed away under its lock, then read), so that
// nothing appended meanwhile is lost; std::nullopt when there is none. The
// lines kept for the next start stay: under the same lock they replace the
// file in one step, and are not among those taken (std::nullopt when only
// they, and blank lines, were there, or when the file cannot be replaced, so
// that every line still waits in it). Each line is a path, as its bytes; a line that is not UTF-8 is
// read as Windows-1252 only when no file has its bytes as name but one has
// the reading. A line holding a NUL, which no path can hold (another program
// wrote it), is told to the user and left out; the others are taken. Once
// the program has begun to end (platform::Ending::begun()), nothing is taken.
std::optional<std::vector<std::string>> takeHandOver();

}  // namespace corvane
