// Programs to start once at the next logon: the RunOnce values of the current
// user's registry, and on the desktop an autostart entry that removes itself
// when it runs.
#pragma once

#include <string>

namespace corvane {

// The registry key that holds the values.
inline constexpr char kRunOnceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Sets the RunOnce value `name` (a fixed name of the suite, such as
// "Corvane") to `program`, enclosed in double quotes when `quoted`, when the
// key exists, and writes the autostart entry that starts `program` once.
void writeRunOnce(const std::string& name, const std::string& program, bool quoted = false);

// The autostart entry of a RunOnce value.
std::string runOnceEntryPath(const std::string& name);

// Called as a program starts: the RunOnce value `name` whose autostart entry
// has gone has run (the entry removes itself as it starts the program), so
// the value goes, as Windows removes a RunOnce value when it runs it. A value
// whose entry still waits stays.
void takeRunOnce(const std::string& name);

}  // namespace corvane
