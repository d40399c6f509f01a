/*
 * Keeps secrets in the public map, and while reachable is false every operation fails or finds
 * nothing and leaves the map untouched.
 */
#include "support/fake_secret_store.h"

namespace testsupport {

FakeSecretStore::FakeSecretStore() { platform::setSecretStore(this); }
FakeSecretStore::~FakeSecretStore() { platform::setSecretStore(nullptr); }

// The label is ignored, and storing under an existing key overwrites its secret.
bool FakeSecretStore::store(const std::string& key, const std::string&,
                            const std::string& secret) {
  if (!reachable) return false;
  secrets[key] = secret;
  return true;
}

std::optional<std::string> FakeSecretStore::lookup(const std::string& key) {
  if (!reachable) return std::nullopt;
  const auto found = secrets.find(key);
  if (found == secrets.end()) return std::nullopt;
  return found->second;
}

bool FakeSecretStore::clear(const std::string& key) {
  if (!reachable) return false;
  // Clearing a key that is not there still succeeds.
  secrets.erase(key);
  return true;
}

}  // namespace testsupport
