/*
 * Reads the CD lookup settings in tovrlook.ini and applies them. The server list is turned into
 * shown texts and a stored row is checked, and a server name and a submit address are tested. The
 * proxy password is kept either in the secret store under a marker or shifted by the user name.
 * ReadLookupSettings gathers one file's values into LookupSettings, and SetRunProxy puts its proxy
 * part into the shared lookup() state. SetUpLookupControl and GiveLookupProxy then copy that state
 * into a qmrFREEDB control, so SetRunProxy must run before them.
 */
#include "common/lookup_settings.h"

#include "common/helpers.h"
#include "common/settings.h"
#include "platform/lookup.h"
#include "platform/lookup_protocol.h"
#include "platform/prompter.h"
#include "platform/secret_store.h"
#include "platform/textfile.h"

namespace corvane {
namespace {

constexpr char kSection[] = "SavedSettings";

// The secret store's key of the proxy password kept for the settings file.
std::string passwordKey(const std::string& file) { return "lookup proxy password of " + file; }

// An empty stored value gives no password. The marker is looked up in the secret store under the
// key for `file`, giving "" when nothing is kept there. Any other value is unshifted with the user
// name.
std::string readPassword(const std::string& stored, const std::string& user,
                         const std::string& file) {
  if (stored.empty()) return std::string();
  if (stored == kSecretStoreMarker)
    return platform::secretStore().lookup(passwordKey(file)).value_or(std::string());
  return UnshiftPassword(stored, user);
}

// A key counts as on when its value reads as a nonzero number; a missing key is off.
bool on(const std::string& file, const char* key) {
  return numericValue(ReadIniValue(kSection, key, file)) != 0;
}

std::string trimmed(const std::string& file, const char* key) {
  return std::string(platform::trimChars(ReadIniValue(kSection, key, file)));
}

bool containsNoCase(const std::string& text, const std::string& part) {
  return platform::asciiLower(text).find(platform::asciiLower(part)) != std::string::npos;
}

}  // namespace

const std::array<LookupServer, 14> kLookupServers = {{
    {"freedb.freedb.org", "Random freedb server"},
    {"de.freedb.org", "Dortmund, Germany"},
    {"at.freedb.org", "Vienna, Austria"},
    {"au.freedb.org", "Sydney, Australia"},
    {"bg.freedb.org", "Sofia, Bulgaria"},
    {"ca.freedb.org", "Winnipeg, Manitoba, Canada"},
    {"ca2.freedb.org", "Edmonton, Alberta, Canada"},
    {"de2.freedb.org", "Berlin, Germany"},
    {"fi.freedb.org", "Tampere, Finland"},
    {"lu.freedb.org", "Betzdorf, Luxemburg"},
    {"no.freedb.org", "Troms\xC3\xB8, Norway"},
    {"uk.freedb.org", "London, United Kingdom"},
    {"us.freedb.org", "San Jose, California, USA"},
    {"gnudb.gnudb.org", "compatible public service"},
}};

// The row's host with its place in brackets, such as "de.freedb.org (Dortmund, Germany)" for row
// 1; "" outside the list's 14 rows.
std::string LookupServerText(int row) {
  if (row < 0 || row >= static_cast<int>(kLookupServers.size())) return std::string();
  const LookupServer& s = kLookupServers[static_cast<size_t>(row)];
  std::string text = std::string(s.host) + " (" + s.place + ")";
  if (row == 10) text += " accessible via IPv4 and IPv6";
  return text;
}

// Only one or two decimal digits are read, so std::stoi cannot fail or overflow. "7" gives 7,
// while "14", "-1", "123" and "" all give kFallbackServer.
int LookupServerRow(const std::string& storedIndex) {
  const std::string text(platform::trimChars(storedIndex));
  if (text.empty() || text.size() > 2 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return kFallbackServer;
  const int row = std::stoi(text);
  return row < static_cast<int>(kLookupServers.size()) ? row : kFallbackServer;
}

std::string LookupSettingsFile() { return AddBackslash(app().AppFolder) + "tovrlook.ini"; }

// The name must hold "freedb" or "gnudb" in any case and a dot, have no space, and pass
// platform::IsHostPort.
bool IsValidLookupServer(const std::string& server) {
  return (containsNoCase(server, "freedb") || containsNoCase(server, "gnudb")) &&
         server.find('.') != std::string::npos && server.find(' ') == std::string::npos &&
         platform::IsHostPort(server);
}

std::string AnonymousSubmitEmail() { return CORVANE_ANONYMOUS_EMAIL; }
std::string MakerMailDomain() { return CORVANE_MAIL_DOMAIN; }

// An address at the maker's own mail domain is refused, whatever its case.
bool IsValidSubmitEmail(const std::string& email) {
  return email.find('@') != std::string::npos && email.find('.') != std::string::npos &&
         email.find(' ') == std::string::npos && !containsNoCase(email, "@" + MakerMailDomain());
}

std::string ReadStoredPassword(const std::string& stored, const std::string& user) {
  return readPassword(stored, user, LookupSettingsFile());
}

// Gives the marker to write to the file only when the store took a non-empty password. An empty
// password also clears what was stored before.
std::string ProtectPassword(const std::string& password) {
  platform::SecretStore& store = platform::secretStore();
  if (!password.empty() && store.available() &&
      store.store(passwordKey(LookupSettingsFile()), "Corvane: password of the CD lookup's proxy",
                  password))
    return kSecretStoreMarker;
  // Nothing is kept: neither is an older password.
  ForgetPassword();
  return std::string();
}

void ForgetPassword() {
  platform::SecretStore& store = platform::secretStore();
  if (store.available()) store.clear(passwordKey(LookupSettingsFile()));
}

// Subtracts, modulo 256, from each byte of the stored text the byte of the user name at its
// 1-based position modulo the name's length. With a two-byte name, byte 0 uses name byte 1 and
// byte 1 uses name byte 0. An empty user name leaves the text as it is.
std::string UnshiftPassword(const std::string& stored, const std::string& user) {
  const std::string key = platform::toWindows1252(user);
  if (key.empty()) return stored;
  std::string codes = platform::toWindows1252(stored);
  for (size_t i = 1; i <= codes.size(); ++i) {
    const auto c = static_cast<unsigned char>(codes[i - 1]);
    const auto k = static_cast<unsigned char>(key[i % key.size()]);
    codes[i - 1] = static_cast<char>(static_cast<unsigned char>(c - k));
  }
  return platform::fromWindows1252(codes);
}

// Proxy fields are read only when proxy_on is set, and user and password only when auth_on is also
// set. Otherwise they stay empty.
LookupSettings ReadLookupSettings(const std::string& file) {
  LookupSettings s;
  s.proxyOn = on(file, "proxy_on");
  if (s.proxyOn) {
    s.proxy.Server = trimmed(file, "proxy_server");
    s.proxy.Port = trimmed(file, "proxy_port");
    s.proxyAuthOn = on(file, "auth_on");
    if (s.proxyAuthOn) {
      s.proxy.User = trimmed(file, "auth_1");
      s.proxy.Password = readPassword(ReadIniValue(kSection, "auth_2", file), s.proxy.User, file);
    }
  }
  s.detectConnection = on(file, "detect_connection");
  s.server = ReadIniValue(kSection, "server", file);
  s.allowSubmit = on(file, "allow_submit");
  s.submitEmail = ReadIniValue(kSection, "sub_conf_email", file);
  s.serverRow = LookupServerRow(ReadIniValue(kSection, "server_index", file));
  return s;
}

void SetRunProxy(const LookupSettings& s) {
  LookupState& l = lookup();
  l.ProxyOn = s.proxyOn;
  // Authentication counts only while the proxy itself is on.
  l.ProxyAuthOn = s.proxyOn && s.proxyAuthOn;
  l.proxy = s.proxy;
}

void SetUpLookupControl(platform::qmrFREEDB& control, const std::string& clientName) {
  const LookupState& l = lookup();
  control.ClientName = clientName;
  control.ClientVersion = CORVANE_VERSION;
  control.LookupInterface = 0;
  control.LookupMode = 1;
  control.LookupFlag = false;
  // The proxy fields are copied whether or not the proxy is on. GiveLookupProxy empties them when
  // it is off.
  control.ProxyHost = l.proxy.Server;
  control.ProxyPort = l.proxy.Port;
  control.ProxyUser = l.proxy.User;
  control.ProxyPassword = l.proxy.Password;
}

void GiveLookupProxy(platform::qmrFREEDB& control, const std::string& program) {
  LookupState& l = lookup();
  // Asks at most once per run, and only for an authenticating proxy with no password. The flag is
  // set before the box opens, so a cancelled box is not shown again.
  if (l.ProxyOn && l.ProxyAuthOn && l.proxy.Password.empty() && !l.ProxyPasswordAsked) {
    l.ProxyPasswordAsked = true;
    const std::string prompt = "The proxy " + l.proxy.Server +
                               " needs the password of the user " + l.proxy.User +
                               ".\r\n\r\nIt is kept only until " + program + " ends.";
    // Cancelled: no password, and none is asked for again this run.
    l.proxy.Password =
        platform::prompter().passwordBox(prompt, "Proxy password").value_or(std::string());
  }
  control.ProxyHost = l.ProxyOn ? l.proxy.Server : std::string();
  control.ProxyPort = l.ProxyOn ? l.proxy.Port : std::string();
  control.ProxyUser = l.ProxyOn && l.ProxyAuthOn ? l.proxy.User : std::string();
  control.ProxyPassword = l.ProxyOn && l.ProxyAuthOn ? l.proxy.Password : std::string();
}

}  // namespace corvane
