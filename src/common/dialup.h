// The connection state that the online CD lookup and the closing of the main
// window ask about. Connections are the desktop's business: the suite never
// dials, so no connection counts as a modem connection.
#pragma once

namespace corvane {

// True when the machine is online.
bool IsNetConnected();

// Always false: the suite offers no dial-up.
bool IsModemConnection();

}  // namespace corvane
