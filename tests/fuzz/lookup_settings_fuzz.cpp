// tovrlook.ini on any bytes: the proxy's values come only with proxy_on (the
// user and password only with auth_on), a server that passes the rule is a
// host and port alone, the proxy password is clean text, and a password kept
// in the secret store reads back from its marker.
#include <map>

#include "common/lookup_settings.h"
#include "common/state.h"
#include "fuzz_support.h"
#include "platform/lookup_protocol.h"
#include "platform/secret_store.h"
#include "platform/textfile.h"

using namespace corvane;
using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

// A store in memory: the fuzz run reaches no session bus.
class MemoryStore : public platform::SecretStore {
 public:
  bool available() override { return true; }
  bool store(const std::string& key, const std::string&, const std::string& secret) override {
    secrets[key] = secret;
    return true;
  }
  std::optional<std::string> lookup(const std::string& key) override {
    const auto found = secrets.find(key);
    if (found == secrets.end()) return std::nullopt;
    return found->second;
  }
  bool clear(const std::string& key) override { return secrets.erase(key), true; }
  std::map<std::string, std::string> secrets;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryStore store;
  platform::setSecretStore(&store);
  app().AppFolder = fuzzsupport::scratch() + "app/";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file = LookupSettingsFile();
  fuzzsupport::writeBytes(file, bytes);
  store.secrets.clear();
  const std::string kept = ProtectPassword("kept password");

  const LookupSettings s = ReadLookupSettings(file);
  if (!s.proxyOn)
    check(s.proxy.Server.empty() && s.proxy.Port.empty() && !s.proxyAuthOn,
          "no proxy values without proxy_on", shown(bytes));
  if (!s.proxyAuthOn)
    check(s.proxy.User.empty() && s.proxy.Password.empty(), "no user or password without auth_on",
          shown(bytes));
  check(platform::isValidUtf8(s.proxy.Password), "a password reads as text", shown(bytes));
  if (IsValidLookupServer(s.server))
    check(s.server.find_first_of(" /@?#\\") == std::string::npos && platform::IsHostPort(s.server),
          "a valid server is a host and port alone", shown(s.server));
  check(ReadStoredPassword(kept, s.proxy.User) == "kept password",
        "a password kept in the store reads back from its marker", shown(bytes));
  check(UnshiftPassword(s.proxy.Password, "") == s.proxy.Password,
        "an empty user name leaves a password as it is", shown(bytes));
  return 0;
}
