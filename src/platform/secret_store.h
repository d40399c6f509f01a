// The desktop's secret store (the Secret Service, through libsecret), where
// the suite keeps the lookup proxy's password. A store is used only where the
// session's message bus already runs: the bus is never started for it.
// Tests install a store of their own with setSecretStore.
#pragma once

#include <optional>
#include <string>

namespace platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // True when a session bus is there to ask a secret service on.
  virtual bool available() = 0;
  // Keeps `secret` under `key`, shown to the user as `label`; false when it
  // could not be kept.
  virtual bool store(const std::string& key, const std::string& label,
                     const std::string& secret) = 0;
  // The secret kept under `key`; nothing when none is or the store cannot
  // be asked.
  virtual std::optional<std::string> lookup(const std::string& key) = 0;
  // Removes the secret under `key`; true when none is kept afterwards.
  virtual bool clear(const std::string& key) = 0;
};

// The store in use: the desktop's unless another was installed.
SecretStore& secretStore();

// Installs `store` (not owned) as the store in use; nullptr restores the
// desktop's.
void setSecretStore(SecretStore* store);

}  // namespace platform
