/*
 * Decides whether the machine is online by copying each Qt interface's up, running and loopback
 * state and its address count into NetInterface records and passing them to anyConnected, unless a
 * test installed its own function, which then answers alone.
 */
#include "platform/net.h"

#include <QNetworkInterface>

namespace platform {

bool anyConnected(const std::vector<NetInterface>& interfaces) {
  // One qualifying interface is enough; an empty list gives false.
  for (const NetInterface& i : interfaces)
    if (i.up && i.running && !i.loopback && i.addresses > 0) return true;
  return false;
}

namespace {
NetStateFunction installed = nullptr;
}  // namespace

void setNetStateFunction(NetStateFunction state) { installed = state; }

bool netConnected() {
  if (installed) return installed();
  std::vector<NetInterface> list;
  for (const QNetworkInterface& q : QNetworkInterface::allInterfaces()) {
    const auto flags = q.flags();
    // An interface counts as loopback by either its flag or its type.
    list.push_back({flags.testFlag(QNetworkInterface::IsUp),
                    flags.testFlag(QNetworkInterface::IsRunning),
                    flags.testFlag(QNetworkInterface::IsLoopBack) ||
                        q.type() == QNetworkInterface::Loopback,
                    static_cast<int>(q.addressEntries().size())});
  }
  return anyConnected(list);
}

}  // namespace platform
