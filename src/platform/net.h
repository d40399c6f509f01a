// The machine's connection state: online when a network interface other than
// loopback is up, running and has an address. There is never a modem.
#pragma once

#include <vector>

namespace platform {

// What the connection test looks at of one interface.
struct NetInterface {
  bool up = false;
  bool running = false;
  bool loopback = false;
  int addresses = 0;
};

// True when one of `interfaces` is up, running, not loopback and has an address.
bool anyConnected(const std::vector<NetInterface>& interfaces);

// The connection state of this machine's interfaces, or what the function
// installed by setNetStateFunction says.
bool netConnected();

// Replaces the connection test, for tests; nullptr restores the real one.
using NetStateFunction = bool (*)();
void setNetStateFunction(NetStateFunction state);

}  // namespace platform
