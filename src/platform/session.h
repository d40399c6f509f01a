// Ending the desktop session: log off, reboot, power off, through the login
// manager (systemd-logind over D-Bus).
//
// Requests are interactive: the desktop may ask the user to authorise them,
// and nothing is forced. With $CORVANE_SESSION set to "dry-run" (tests and CI
// always set it) a request is only recorded, never sent.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class SessionEnd { LogOff, Reboot, PowerOff };

// True when session ends are only recorded ($CORVANE_SESSION=dry-run).
bool sessionDryRun();

// Asks the login manager to end the session as `what` says. False when the
// request could not be made or was refused. Under dry-run: records it, true.
bool endSession(SessionEnd what);

// Whether this user may reboot, as the login manager answers: "yes", "no",
// "challenge" (after authorising) or "na"; empty when it cannot be asked.
// "yes" under dry-run.
std::string canReboot();

// The requests recorded under dry-run, in order; and forgetting them.
const std::vector<SessionEnd>& recordedSessionEnds();
void clearRecordedSessionEnds();

}  // namespace platform
