#include "common/script_selection.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/desktop.h"
#include "platform/path_text.h"
#include "platform/prompter.h"
#include "platform/textfile.h"

namespace fs = std::filesystem;

namespace corvane {
namespace {

// True when `text` begins with `prefix`, letters compared without regard to
// case (as URI schemes and host names are).
bool startsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && platform::equalsNoCase(text.substr(0, prefix.size()), prefix);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file URI of this computer; std::nullopt for any other text.
std::optional<std::string> localPath(std::string_view uri) {
  if (!startsNoCase(uri, "file://")) return std::nullopt;
  uri.remove_prefix(7);
  const size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && !platform::equalsNoCase(host, "localhost")) return std::nullopt;
  std::string path;
  for (size_t i = slash; i < uri.size(); ++i) {
    const char c = uri[i];
    if (c == '?' || c == '#' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '%') {
      path += c;
      continue;
    }
    const int high = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
    const int low = high < 0 ? -1 : hexValue(uri[i + 2]);
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

}  // namespace

UriSelection ReadSelectedUris(std::string_view text) {
  UriSelection selection;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) continue;
    if (startsNoCase(line, "cdda:")) selection.arguments.emplace_back(line);
    else if (std::optional<std::string> path = localPath(line)) selection.arguments.push_back(*path);
    else selection.refused.emplace_back(line);
  }
  return selection;
}

bool StartedAsNautilusScript(const std::string& argv0) {
  if (!std::getenv(kSelectedUrisVariable) || argv0.find('/') == std::string::npos) return false;
  std::error_code ec;
  const fs::path folder = fs::absolute(argv0, ec).parent_path();
  if (ec) return false;
  const fs::path own = NautilusScriptFolder();
  for (const fs::path& scripts : {own, own.parent_path()})
    if (fs::equivalent(folder, scripts, ec)) return true;
  return false;
}

std::vector<std::string> NautilusScriptArguments() {
  const char* uris = std::getenv(kSelectedUrisVariable);
  UriSelection selection = ReadSelectedUris(uris ? uris : "");
  if (!selection.refused.empty()) {
    std::string named;
    for (const std::string& line : selection.refused) {
      std::string shown = platform::shownPath(line);
      for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
      named += "\r\n" + shown;
    }
    platform::prompter().messageBox(
        "Cannot hand over" + named +
            "\r\n\r\nThese are not files of this computer. Copy them into a folder here, then "
            "try again.",
        "Corvane", platform::Icon::Exclamation, platform::Buttons::OK);
  }
  return selection.arguments;
}

}  // namespace corvane
