// The lookup settings of tovrlook.ini: the server list and rule, the
// submitter address rule, the proxy password's storage, and the reader.
#include "common/lookup_settings.h"

#include <gtest/gtest.h>

#include "common/settings.h"
#include "support/fake_secret_store.h"
#include "support/test_env.h"

using namespace corvane;

namespace {

// Fixture for the lookup settings tests. resetState runs before and after each test, and the app
// folder points at the temporary folder, where LookupSettingsFile() is resolved.
class LookupSettingsTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    resetState();
    // Assigned after resetState so the reset cannot undo it; every read in these tests goes
    // through this folder.
    app().AppFolder = appFolder();
  }
  void TearDown() override {
    resetState();
    TempEnv::TearDown();
  }

  // tovrlook.ini with these lines after its section header.
  void writeSettings(const std::string& lines) {
    // The section header and CRLF line ends are added here, so each case gives only its key lines,
    // each ending in "\r\n".
    testsupport::writeFile(LookupSettingsFile(), "[SavedSettings]\r\n" + lines);
  }

  // Secret store the tests inspect and steer. secrets holds what was kept and reachable says
  // whether the store can be used. As a member it lasts for each whole test.
  testsupport::FakeSecretStore store;
};

// Accepted names contain "freedb" or "gnudb" in any case and a dot, with an optional port. A
// blank, a path, a user part, a query, port 0 or 65536, or a missing dot refuses the name.
TEST_F(LookupSettingsTest, ServerRule) {
  struct Case {
    const char* server;
    bool valid;
  } cases[] = {
      {"FREEDB.x", true},
      {"gnudb.gnudb.org", true},
      {"GnuDB.org", true},
      {"freedb.localhost:8080", true},
      {"de.freedb.org", true},
      {"freedb", false},               // no "."
      {"free db.org", false},          // a blank, and no "freedb"
      {"freedb .org", false},
      {"freedb.org/x", false},         // would change the address
      {"u@freedb.org", false},
      {"freedb.org?x=1", false},
      {"freedb.org:0", false},
      {"freedb.org:65536", false},
      {"example.org", false},
      {"", false},
  };
  // The name is streamed as the failure message, so a wrong row names its own case.
  for (const Case& c : cases) EXPECT_EQ(IsValidLookupServer(c.server), c.valid) << c.server;
}

TEST_F(LookupSettingsTest, ServerList) {
  // There are 14 entries and kFallbackServer is the gnudb one. LookupServerText(13) is that row
  // and the list's last.
  ASSERT_EQ(kLookupServers.size(), 14u);
  EXPECT_STREQ(kLookupServers[0].host, "freedb.freedb.org");
  EXPECT_STREQ(kLookupServers[kFallbackServer].host, "gnudb.gnudb.org");
  // Each built-in host has to pass the same rule that checks what a user types.
  for (const LookupServer& s : kLookupServers) EXPECT_TRUE(IsValidLookupServer(s.host)) << s.host;
  EXPECT_EQ(LookupServerText(0), "freedb.freedb.org (Random freedb server)");
  EXPECT_EQ(LookupServerText(10), "no.freedb.org (Troms\xC3\xB8, Norway) accessible via IPv4 and IPv6");
  EXPECT_EQ(LookupServerText(13), "gnudb.gnudb.org (compatible public service)");
  // One past the last row gives an empty text, not a failure.
  EXPECT_EQ(LookupServerText(14), "");
  struct Case {
    const char* stored;
    int row;
  } cases[] = {{"0", 0}, {"5", 5}, {" 12 ", 12}, {"13", 13}, {"14", 13},
               {"-1", 13}, {"", 13}, {"x", 13}, {"99999999999", 13}};
  // Blanks are trimmed (" 12 " gives 12). Anything that is not a row (14, -1, empty, "x", or a
  // number too large) falls back to row 13.
  for (const Case& c : cases) EXPECT_EQ(LookupServerRow(c.stored), c.row) << c.stored;
}

TEST_F(LookupSettingsTest, SubmitterAddressRule) {
  EXPECT_EQ(AnonymousSubmitEmail(), "anonymous@quillmoor.example");
  struct Case {
    const char* email;
    bool valid;
  } cases[] = {
      {"ann@example.org", true},
      {"quillmoor.example@example.org", true},  // the domain only counts after "@"
      {"ann@example", false},                   // no "."
      {"ann.example.org", false},               // no "@"
      {"ann @example.org", false},
      {"ann@quillmoor.example", false},         // the maker's own domain
      {"Ann@QuillMoor.Example", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidSubmitEmail(c.email), c.valid) << c.email;
  EXPECT_FALSE(IsValidSubmitEmail(AnonymousSubmitEmail()));
}

// The stored bytes are Windows-1252 and the password comes back as UTF-8, so a byte above 0x7F can
// come back as two bytes. Example: 'x' (0x78) plus 'b' (0x62) gives 0xDA.
TEST_F(LookupSettingsTest, OlderPasswordsAreReadBack) {
  // Stored by older versions, in Windows-1252: each character plus the code
  // of the user name's character at position (i mod L) + 1.
  struct Case {
    const char* name;
    std::string storedBytes;  // as the file holds them
    const char* user;
    const char* password;
  } cases[] = {
      // "xyz" with "ab": x+b, y+a, z+b.
      {"a two-character user", "\xDA\xDA\xDC", "ab", "xyz"},
      // 0xF0 + 'b' = 0x152 wraps to 0x52; read back, 0x52 - 0x62 wraps to 0xF0.
      {"wrapping around", "R", "ab", "\xC3\xB0"},
      {"one character", "\xC2\xC3", "a", "ab"},
      {"an empty user name leaves the text", "plain", "", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both proxy_on and auth_on are set because the reader keeps the user and password only when
    // both flags are on.
    writeSettings("proxy_on=1\r\nauth_on=1\r\nauth_1=" + std::string(c.user) +
                  "\r\nauth_2=" + c.storedBytes + "\r\n");
    EXPECT_EQ(ReadLookupSettings(LookupSettingsFile()).proxy.Password, c.password);
  }
  // An empty stored value gives an empty password whatever the user name.
  EXPECT_EQ(ReadStoredPassword("", "ab"), "");
}

// ProtectPassword keeps the password in the store and returns only the marker for the file.
// Reading the marker back fetches it from the store.
TEST_F(LookupSettingsTest, APasswordLiesInTheSecretStoreAndOnlyTheMarkerInTheFile) {
  const std::string kept = ProtectPassword("s3cret");
  EXPECT_EQ(kept, kSecretStoreMarker);
  ASSERT_EQ(store.secrets.size(), 1u);
  EXPECT_EQ(store.secrets.begin()->second, "s3cret");
  writeSettings("proxy_on=1\r\nauth_on=1\r\nauth_1=ann\r\nauth_2=" + kept + "\r\n");
  EXPECT_EQ(ReadLookupSettings(LookupSettingsFile()).proxy.Password, "s3cret");
  EXPECT_EQ(ReadStoredPassword(kSecretStoreMarker, "ann"), "s3cret");

  // The marker with nothing in the store, or no store at all: no password.
  store.secrets.clear();
  // The marker with nothing behind it in the store gives an empty password, not the marker text.
  EXPECT_EQ(ReadStoredPassword(kSecretStoreMarker, "ann"), "");
  store.reachable = false;
  // With the store unreachable, ProtectPassword returns empty and keeps nothing, so the file gets
  // nothing of the password.
  EXPECT_EQ(ProtectPassword("s3cret"), "") << "nothing kept without a store";
  EXPECT_TRUE(store.secrets.empty());
  EXPECT_EQ(ProtectPassword(""), "");
}

// Each want lists the fields in LookupSettings order: proxyOn, proxyAuthOn, proxy {Server, Port,
// User, Password}, detectConnection, server, allowSubmit, submitEmail. Values are trimmed. A flag
// is on for any number but 0, so 2 and -1 count as on while "x1" does not.
TEST_F(LookupSettingsTest, Reader) {
  struct Case {
    const char* name;
    std::string lines;
    LookupSettings want;
  } cases[] = {
      {"nothing stored", "", {}},
      {"a whole proxy",
       "proxy_on=1\r\nproxy_server= proxy.example \r\nproxy_port=8080\r\nauth_on=2\r\n"
       "auth_1= ann \r\nauth_2=\r\ndetect_connection=1\r\nserver=gnudb.gnudb.org\r\n"
       "allow_submit=2\r\nsub_conf_email=ann@example.org\r\n",
       {true, true, {"proxy.example", "8080", "ann", ""}, true, "gnudb.gnudb.org", true,
        "ann@example.org"}},
      {"proxy values only with proxy_on",
       "proxy_on=0\r\nproxy_server=p\r\nproxy_port=1\r\nauth_on=1\r\nauth_1=u\r\n",
       {false, false, {}, false, "", false, ""}},
      {"user and password only with auth_on",
       "proxy_on=x1\r\nproxy_server=p\r\nauth_on=0\r\nauth_1=u\r\nauth_2=pw\r\n",
       {false, false, {}, false, "", false, ""}},
      {"a flag is on when its number is not 0",
       "proxy_on=-1\r\nproxy_server=p\r\nauth_on=0\r\nallow_submit=0\r\ndetect_connection=-1\r\n",
       {true, false, {"p", "", "", ""}, true, "", false, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeSettings(c.lines);
    // Fields are compared one by one so a failure names the field that differs.
    const LookupSettings s = ReadLookupSettings(LookupSettingsFile());
    EXPECT_EQ(s.proxyOn, c.want.proxyOn);
    EXPECT_EQ(s.proxyAuthOn, c.want.proxyAuthOn);
    EXPECT_EQ(s.proxy.Server, c.want.proxy.Server);
    EXPECT_EQ(s.proxy.Port, c.want.proxy.Port);
    EXPECT_EQ(s.proxy.User, c.want.proxy.User);
    EXPECT_EQ(s.proxy.Password, c.want.proxy.Password);
    EXPECT_EQ(s.detectConnection, c.want.detectConnection);
    EXPECT_EQ(s.server, c.want.server);
    EXPECT_EQ(s.allowSubmit, c.want.allowSubmit);
    EXPECT_EQ(s.submitEmail, c.want.submitEmail);
  }
}

}  // namespace
