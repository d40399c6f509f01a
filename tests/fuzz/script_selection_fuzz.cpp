// The selection Nautilus lists for a script: any text reads, each line either
// taken or refused; what is taken is an absolute path without NUL or an audio
// CD address; a list of local paths beside it takes only lines refused
// without it, each by a path the list holds; and paths written as file URIs
// the way GLib escapes them read back byte for byte, with nothing refused.
// With nothing chosen, the place of the view gives at most one argument: an
// audio CD address, or the absolute path of the folder of a mounted disc.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "common/script_selection.h"
#include "fuzz_support.h"
#include "platform/drives.h"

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

  // With a list of local paths beside it (the second half of the text): every
  // line is still taken or refused, what is taken is still a path or an audio
  // CD address, and a line taken only for the list is taken by a path the
  // list holds.
  const std::string chosen = raw.substr(0, size / 2), listed = raw.substr(size / 2);
  const corvane::UriSelection alone = corvane::ReadSelectedUris(chosen);
  const corvane::UriSelection fitted = corvane::ReadSelectedUris(chosen, listed);
  const std::string fitReport = "uris: " + shown(chosen) + "\npaths: " + shown(listed) +
                                "\ntaken: " + shownWords(fitted.arguments) +
                                "\nrefused: " + shownWords(fitted.refused);
  check(fitted.arguments.size() + fitted.refused.size() == linesIn(chosen),
        "every line is taken or refused beside a list of paths", fitReport);
  check(fitted.arguments.size() - alone.arguments.size() ==
            alone.refused.size() - fitted.refused.size(),
        "the list only takes lines that were refused without it", fitReport);
  size_t next = 0;  // the arguments taken without the list, in order
  for (const std::string& argument : fitted.arguments) {
    if (next < alone.arguments.size() && argument == alone.arguments[next]) {
      ++next;
      continue;
    }
    check(argument.starts_with('/') && argument.find('\0') == std::string::npos &&
              listed.find(argument) != std::string::npos,
          "a place is taken by an absolute path that the list holds", fitReport);
  }
  check(next == alone.arguments.size(), "what is taken without the list is taken with it",
        fitReport);

  const corvane::UriSelection background = corvane::ReadSelectedUris("", "", raw);
  const std::string placeReport = "place: " + shown(raw) + "\ntaken: " + shownWords(background.arguments);
  check(background.arguments.size() <= 1 && background.refused.empty(),
        "the place of a view gives one argument or none", placeReport);
  for (const std::string& argument : background.arguments)
    check(platform::IsCdAddress(argument) ||
              (argument.starts_with('/') && platform::IsDesktopDiscPath(argument)),
          "the place of a view gives an audio CD only", placeReport);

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
