/*
 * Installs a function that reports the state passed to the latest constructed FakeNetState, kept
 * in one file-level flag.
 */
#include "support/fake_net.h"

#include "platform/net.h"

namespace testsupport {
namespace {

bool online = false;
bool reported() { return online; }

}  // namespace

FakeNetState::FakeNetState(bool connected) {
  online = connected;
  platform::setNetStateFunction(&reported);
}

FakeNetState::~FakeNetState() { platform::setNetStateFunction(nullptr); }

}  // namespace testsupport
