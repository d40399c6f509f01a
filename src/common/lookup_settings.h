// The lookup settings of the whole suite, kept in tovrlook.ini (section
// SavedSettings) by the CD database editor's options and read by the online
// lookup and the tester: the server list, the rules for the server and the
// submitter's e-mail address, and the storage of the proxy password.
//
// The proxy password (auth_2) is never written into the file: the file holds
// the marker "@secret-store" and the password lies in the desktop's secret
// store. Without a store nothing is kept. Any other value is the form older
// versions wrote, each character shifted by one of the user name's; it is
// still read, never written.
#pragma once

#include <array>
#include <string>

#include "common/state.h"

namespace platform {
class qmrFREEDB;
}

namespace corvane {

// One row of the server list: its host and the place it stands for.
struct LookupServer {
  const char* host;
  const char* place;
};

// The server list, in the order the stored server_index counts. The last row
// speaks the same protocol as the others and is the one still served.
extern const std::array<LookupServer, 14> kLookupServers;
constexpr int kFallbackServer = 13;

// Row `row`'s text in the list: "host (place)".
std::string LookupServerText(int row);

// The row a stored server_index chooses: its number when it is a row of the
// list, else kFallbackServer.
int LookupServerRow(const std::string& storedIndex);

// AppFolder's tovrlook.ini.
std::string LookupSettingsFile();

// A server setting is valid when it names "freedb" or "gnudb" (in any case),
// holds a "." and no blank, and is only a host with an optional port.
bool IsValidLookupServer(const std::string& server);

// The built-in anonymous submitter address, and the maker's own mail domain
// that no submitter address may use (settings of the build).
std::string AnonymousSubmitEmail();
std::string MakerMailDomain();

// A submitter address is valid when it holds "@" and "." and no blank and does
// not name the maker's own mail domain after its "@" (in any case).
bool IsValidSubmitEmail(const std::string& email);

// The auth_2 value that says the password lies in the secret store.
constexpr char kSecretStoreMarker[] = "@secret-store";

// The password a stored auth_2 value gives for the proxy user `user`: the
// secret store's for the marker ("" when it keeps none or cannot be asked),
// "" for an empty value, and otherwise the older shifted form read back.
std::string ReadStoredPassword(const std::string& stored, const std::string& user);

// What auth_2 is to hold for `password`: "" for an empty one; the marker once
// the secret store has kept it; "" when no store keeps it (nothing is kept,
// and a password kept before is taken out of the store).
std::string ProtectPassword(const std::string& password);

// Takes the proxy password out of the secret store, once the user has turned
// the proxy's authorisation off.
void ForgetPassword();

// The older form read back: the character at position i (from 1) less the
// code of the user name's character at position (i mod L) + 1, modulo 256,
// on the Windows-1252 codes; an empty user name leaves the text as it is.
std::string UnshiftPassword(const std::string& stored, const std::string& user);

// What tovrlook.ini holds for a lookup. A flag is on when its value read as a
// number is not 0; the proxy's values are read only with proxy_on, the user
// and password only with auth_on.
struct LookupSettings {
  bool proxyOn = false;
  bool proxyAuthOn = false;
  ProxySettings proxy;
  bool detectConnection = false;
  std::string server;             // as stored
  bool allowSubmit = false;
  std::string submitEmail;        // as stored
  int serverRow = kFallbackServer;  // the row of the server list server_index chooses
};
LookupSettings ReadLookupSettings(const std::string& file);

// The run's proxy in lookup() (ProxyOn, ProxyAuthOn and the four values) as
// `s` gives it.
void SetRunProxy(const LookupSettings& s);

// Sets up a host's lookup control: its client name, the suite's version, the
// fixed modes and the run's proxy.
void SetUpLookupControl(platform::qmrFREEDB& control, const std::string& clientName);

// Gives the control the run's proxy before a lookup. A password that no store
// keeps is asked for at the run's first lookup and kept in memory until
// `program` ends.
void GiveLookupProxy(platform::qmrFREEDB& control, const std::string& program);

}  // namespace corvane
