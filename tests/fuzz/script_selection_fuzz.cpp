// The selection Nautilus lists for a script: any text reads, each line either
// taken or refused; what is taken is an absolute path without NUL or an audio
// CD address; and paths written as file URIs the way GLib escapes them read
// back byte for byte, with nothing refused.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "common/script_selection.h"
#include "fuzz_support.h"

using fuzzsupport::check;
using fuzzsupport::shown;
using fuzzsupport::shownWords;

namespace {

// A path as a file URI, every byte escaped but letters, digits, "/" and the
// characters GLib leaves as they are.
std::string uriOf(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  static const std::string kPlain = "/-._~!$&'()*+,;=:@";
  std::string uri = "file://";
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kPlain.find(ch) != std::string::npos) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

size_t linesIn(const std::string& text) {
  size_t lines = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) ++lines;
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const corvane::UriSelection any = corvane::ReadSelectedUris(raw);
  const std::string report = "text: " + shown(raw) + "\ntaken: " + shownWords(any.arguments) +
                             "\nrefused: " + shownWords(any.refused);
  check(any.arguments.size() + any.refused.size() == linesIn(raw),
        "every line is taken or refused", report);
  for (const std::string& argument : any.arguments) {
    std::string scheme = argument.substr(0, 5);
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool cd = scheme == "cdda:";
    check(cd || (argument.starts_with('/') && argument.find('\0') == std::string::npos),
          "a taken line is an absolute path without NUL, or an audio CD address", report);
  }

  FuzzedDataProvider in(data, size);
  std::vector<std::string> paths;
  std::string uris;
  while (in.remaining_bytes() > 0 && paths.size() < 8) {
    std::string path = "/" + in.ConsumeRandomLengthString(32);
    std::erase(path, '\0');
    paths.push_back(path);
    uris += uriOf(path) + (in.ConsumeBool() || in.remaining_bytes() > 0 ? "\n" : "");
  }
  const corvane::UriSelection back = corvane::ReadSelectedUris(uris);
  const std::string detail = "paths: " + shownWords(paths) + "\nuris: " + shown(uris) +
                             "\nread: " + shownWords(back.arguments);
  check(back.arguments == paths, "escaped paths read back byte for byte", detail);
  check(back.refused.empty(), "nothing escaped is refused", detail);
  return 0;
}
