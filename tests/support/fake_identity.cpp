/*
 * Installs an identity function that returns the user and groups given to the latest constructed
 * FakeIdentity, which are held in one file-level value.
 */
#include "support/fake_identity.h"

namespace testsupport {
namespace {

platform::UserIdentity chosen;

platform::UserIdentity identity() { return chosen; }

}  // namespace

FakeIdentity::FakeIdentity(uid_t user, std::vector<std::string> groups) {
  chosen = {user, std::move(groups)};
  platform::setIdentityFunction(&identity);
}

FakeIdentity::~FakeIdentity() { platform::setIdentityFunction(nullptr); }

}  // namespace testsupport
