// The desktop's secret store, for real: libsecret talking to a GNOME keyring
// on a session bus of the test's own (scripts/with-keyring starts both). The
// tests skip, saying why, where no bus or keyring could be started.
#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include "common/lookup_settings.h"
#include "common/settings.h"
#include "common/state.h"
#include "support/test_env.h"

using namespace corvane;

namespace {

// Each test starts from reset state with the app folder inside the temporary environment. It skips
// unless the store is available and a probe secret can actually be stored, and the probe is
// cleared again before the test runs.
class DesktopSecretStore : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    resetState();
    app().AppFolder = appFolder();
    platform::SecretStore& store = platform::secretStore();
    if (!store.available())
      GTEST_SKIP() << "No session bus: these tests run under scripts/with-keyring, which needs "
                      "dbus-run-session and gnome-keyring-daemon";
    // A bus can be present while no secret service answers on it, so only a real store call shows
    // the keyring works.
    if (!store.store("corvane test probe", "probe", "probe"))
      GTEST_SKIP() << "No secret service answers on the session bus: gnome-keyring-daemon "
                      "could not run here";
    store.clear("corvane test probe");
  }
  void TearDown() override {
    resetState();
    TempEnv::TearDown();
  }
};

TEST_F(DesktopSecretStore, KeepsFindsAndClearsASecret) {
  platform::SecretStore& store = platform::secretStore();
  EXPECT_FALSE(store.lookup("corvane test a").has_value());
  ASSERT_TRUE(store.store("corvane test a", "a", "first"));
  ASSERT_TRUE(store.store("corvane test b", "b", "second"));
  // Storing again under the same label replaces the secret rather than adding a second one.
  ASSERT_TRUE(store.store("corvane test a", "a", "first again"));
  EXPECT_EQ(store.lookup("corvane test a"), "first again");
  EXPECT_EQ(store.lookup("corvane test b"), "second");
  EXPECT_TRUE(store.clear("corvane test a"));
  EXPECT_FALSE(store.lookup("corvane test a").has_value());
  EXPECT_TRUE(store.clear("corvane test b"));
}

// ProtectPassword's result is written to the file as the marker @secret-store, while
// ReadLookupSettings gets the real password back from the store.
TEST_F(DesktopSecretStore, TheSettingsFileHoldsOnlyTheMarker) {
  const std::string password = "p\xC3\xA4ss w0rd";
  const std::string file = LookupSettingsFile();
  WriteIniValue("SavedSettings", "proxy_on", "1", file);
  WriteIniValue("SavedSettings", "auth_on", "1", file);
  WriteIniValue("SavedSettings", "auth_1", "ann", file);
  WriteIniValue("SavedSettings", "auth_2", ProtectPassword(password), file);
  const std::string bytes = testsupport::readFile(file);
  EXPECT_NE(bytes.find("auth_2=@secret-store\r\n"), std::string::npos) << bytes;
  // A fragment from the middle of the password must not appear anywhere in the file bytes.
  EXPECT_EQ(bytes.find("ss w0"), std::string::npos) << bytes;
  EXPECT_EQ(ReadLookupSettings(file).proxy.Password, password);
}

}  // namespace
