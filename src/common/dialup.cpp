/*
 * Answers the connection queries, passing the online one to the platform layer's check.
 */
#include "common/dialup.h"

#include "platform/net.h"

namespace corvane {

bool IsNetConnected() { return platform::netConnected(); }

bool IsModemConnection() { return false; }

}  // namespace corvane
