// A secret store in memory, installed for as long as the object lives. It can
// be made unavailable, as a session without a bus or secret service is.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/secret_store.h"

namespace testsupport {

class FakeSecretStore : public platform::SecretStore {
 public:
  FakeSecretStore();
  ~FakeSecretStore() override;

  bool reachable = true;
  std::map<std::string, std::string> secrets;  // key -> secret

  bool available() override { return reachable; }
  bool store(const std::string& key, const std::string& label, const std::string& secret) override;
  std::optional<std::string> lookup(const std::string& key) override;
  bool clear(const std::string& key) override;
};

}  // namespace testsupport
