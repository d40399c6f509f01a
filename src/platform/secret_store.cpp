/*
 * Implements the store through libsecret's synchronous password calls, under one schema whose
 * single string attribute "key" identifies each secret. Each call first checks that a session bus
 * already runs, so that asking never starts one. secretStore hands out a process-wide desktop
 * instance unless setSecretStore has installed another, which stays in use until nullptr is
 * installed.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

namespace platform {
namespace {

// Every secret of the suite carries the one attribute "key".
const SecretSchema& schema() {
  // Static, so the schema pointer handed to libsecret stays valid; the entry with a null name ends
  // the attribute list.
  static const SecretSchema s = {
      "org.quillmoor.Corvane.Secret",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return s;
}

// A session bus that runs already: its address is given, or its socket lies
// in the runtime folder. Anything else would make GIO launch a bus.
bool sessionBusRunning() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  // Only a socket at $XDG_RUNTIME_DIR/bus counts; a missing path or a file of another kind means
  // no bus.
  return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class DesktopSecretStore : public SecretStore {
 public:
  bool available() override { return sessionBusRunning(); }

  bool store(const std::string& key, const std::string& label,
             const std::string& secret) override {
    if (!available()) return false;
    GError* error = nullptr;
    // The attribute pairs end with nullptr. The error is freed, and success is taken from the
    // returned flag alone.
    const gboolean kept =
        secret_password_store_sync(&schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) g_error_free(error);
    return kept;
  }

  std::optional<std::string> lookup(const std::string& key) override {
    if (!available()) return std::nullopt;
    GError* error = nullptr;
    // A lookup error and an absent secret both lead to nothing; the returned string is copied and
    // then freed with libsecret's own call.
    gchar* found =
        secret_password_lookup_sync(&schema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!found) return std::nullopt;
    std::string secret(found);
    secret_password_free(found);
    return secret;
  }

  bool clear(const std::string& key) override {
    if (!available()) return false;
    GError* error = nullptr;
    secret_password_clear_sync(&schema(), nullptr, &error, "key", key.c_str(), nullptr);
    // Whether anything was removed is passed over: only an error fails, so clearing a key that
    // holds nothing succeeds.
    const bool ok = error == nullptr;
    if (error) g_error_free(error);
    return ok;
  }
};

// Not owned; it must outlive its use through secretStore.
SecretStore* installed = nullptr;

}  // namespace

SecretStore& secretStore() {
  static DesktopSecretStore desktop;
  return installed ? *installed : desktop;
}

void setSecretStore(SecretStore* store) { installed = store; }

}  // namespace platform
