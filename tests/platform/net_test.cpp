/*
 * Checks that anyConnected is true only when some interface passes every test the name lists. With
 * none, with loopback alone, or with an interface down, lacking carrier or lacking an address, it
 * is false.
 */
#include "platform/net.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Net, OnlineOnlyThroughAnInterfaceThatIsUpRunningNotLoopbackWithAnAddress) {
  // lo differs from eth only in its third value and its address count, and only lo is treated as
  // loopback.
  const NetInterface lo{true, true, true, 2};
  const NetInterface eth{true, true, false, 1};
  const NetInterface down{false, false, false, 1};
  const NetInterface noCarrier{true, false, false, 1};
  const NetInterface noAddress{true, true, false, 0};
  struct Case {
    const char* name;
    std::vector<NetInterface> interfaces;
    bool online;
  } cases[] = {
      {"none", {}, false},
      {"loopback only", {lo}, false},
      {"loopback and a wired interface", {lo, eth}, true},
      {"interface down", {lo, down}, false},
      {"no carrier", {noCarrier}, false},
      {"up without an address", {noAddress}, false},
  };
  // Only the case pairing lo with eth expects online.
  for (const Case& c : cases) EXPECT_EQ(anyConnected(c.interfaces), c.online) << c.name;
}

}  // namespace
}  // namespace platform
