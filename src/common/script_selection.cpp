#include "common/script_selection.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/desktop.h"
#include "platform/drives.h"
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

// The path of a file URI of this computer; std::nullopt for any other text.
std::optional<std::string> localPath(std::string_view uri) {
  if (!startsNoCase(uri, "file://")) return std::nullopt;
  uri.remove_prefix(7);
  const size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && !platform::equalsNoCase(host, "localhost")) return std::nullopt;
  const std::string_view path = uri.substr(slash);
  for (const char c : path)
    if (c == '?' || c == '#' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  return platform::percentDecoded(path);
}

// The name of the file that the URI of a place other than this computer's
// files names: the last part of its path, unescaped; "" for the top of a
// place ("smb://host/share/"), and std::nullopt when it cannot be told (a
// query, a fragment, a broken escape, a part that unescapes to a "/").
std::optional<std::string> placeName(std::string_view uri) {
  if (uri.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  const size_t scheme = uri.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  std::string_view path = uri.substr(scheme + 3);
  const size_t slash = path.find('/');
  path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  while (path.ends_with('/')) path.remove_suffix(1);
  std::optional<std::string> name = platform::percentDecoded(path.substr(path.rfind('/') + 1));
  if (name && name->find('/') != std::string::npos) return std::nullopt;
  return name;
}

// One line of the URI list.
struct Chosen {
  std::string_view uri;
  std::optional<std::string> file;  // the path of a file URI of this computer
  bool disc = false;                // an audio CD address
  std::optional<std::string> name;  // the name any other place has (placeName)
};

// The list of local paths as lines: each a piece of the text, without its
// line feed.
std::vector<std::string_view> pathLines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.empty()) return lines;
  for (size_t start = 0;;) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    if (end == text.size()) return lines;
    start = end + 1;
  }
}

size_t lineCount(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Fits the list of local paths to the chosen files. Nautilus lists the paths
// in the order of the choice and leaves out the files that have none, so each
// chosen file stands for none of the lines or for the next ones: a file of
// this computer always for the lines of its path, any other place for none,
// or for a path that ends in its name (a place whose name cannot be told:
// for any one line, which it does not get). The result gives each chosen file
// the path it stands for in every way that the two lists fit together, and
// std::nullopt to the others (to all of them when the lists do not fit).
std::vector<std::optional<std::string>> fitPaths(const std::vector<Chosen>& chosen,
                                                 std::string_view text) {
  const size_t n = chosen.size();
  std::vector<std::optional<std::string>> paths(n);
  const std::vector<std::string_view> lines = pathLines(text);
  const size_t m = lines.size();
  // The text of lines [j, j + k).
  const auto joined = [&](size_t j, size_t k) {
    const char* begin = lines[j].data();
    const char* end = lines[j + k - 1].data() + lines[j + k - 1].size();
    return std::string_view(begin, static_cast<size_t>(end - begin));
  };
  // The numbers of lines that chosen file i may stand for from line j on.
  const auto counts = [&](size_t i, size_t j) {
    std::vector<size_t> ks;
    const Chosen& c = chosen[i];
    if (c.file) {
      const size_t k = lineCount(*c.file);
      if (j + k <= m && joined(j, k) == *c.file) ks.push_back(k);
      return ks;
    }
    ks.push_back(0);
    if (c.name && !c.name->empty()) {
      const size_t k = lineCount(*c.name);
      if (j + k > m) return ks;
      const std::string_view path = joined(j, k);
      if (path.starts_with('/') && path.ends_with("/" + *c.name)) ks.push_back(k);
    } else if (j < m && lines[j].starts_with('/')) {
      ks.push_back(1);
    }
    return ks;
  };
  // The lines that may lie before each chosen file: [low[i], high[i]].
  std::vector<size_t> low(n + 1, 0), high(n + 1, 0);
  size_t cells = 1;
  for (size_t i = 0; i < n; ++i) {
    const Chosen& c = chosen[i];
    const size_t most = c.file                        ? lineCount(*c.file)
                        : c.name && !c.name->empty() ? lineCount(*c.name)
                                                     : 1;
    low[i + 1] = low[i] + (c.file ? most : 0);
    high[i + 1] = std::min(m, high[i] + most);
    if (low[i + 1] > m) return paths;
    cells += high[i + 1] - low[i + 1] + 1;
  }
  // A choice too large to weigh every fit of is taken from the URIs alone.
  if (cells > (size_t{1} << 22) || high[n] != m) return paths;
  // The numbers of fits (counted up to two) of the chosen files from i on
  // with the lines from j on, and of those before i with the lines before j.
  const auto at = [&](std::vector<std::vector<uint8_t>>& table, size_t i, size_t j) -> uint8_t& {
    return table[i][j - low[i]];
  };
  const auto inBand = [&](size_t i, size_t j) { return j >= low[i] && j <= high[i]; };
  const auto add = [](uint8_t& sum, unsigned more) {
    sum = static_cast<uint8_t>(std::min(2u, sum + more));
  };
  std::vector<std::vector<uint8_t>> after(n + 1), before(n + 1);
  for (size_t i = 0; i <= n; ++i) {
    after[i].assign(high[i] - low[i] + 1, 0);
    before[i].assign(high[i] - low[i] + 1, 0);
  }
  at(after, n, m) = 1;
  for (size_t i = n; i-- > 0;)
    for (size_t j = low[i]; j <= high[i]; ++j)
      for (const size_t k : counts(i, j))
        if (inBand(i + 1, j + k)) add(at(after, i, j), at(after, i + 1, j + k));
  if (at(after, 0, 0) == 0) return paths;
  at(before, 0, 0) = 1;
  for (size_t i = 0; i < n; ++i) {
    std::optional<std::pair<size_t, size_t>> only;  // the one way file i fits
    bool several = false;
    for (size_t j = low[i]; j <= high[i]; ++j) {
      if (at(before, i, j) == 0) continue;
      for (const size_t k : counts(i, j)) {
        if (!inBand(i + 1, j + k) || at(after, i + 1, j + k) == 0) continue;
        add(at(before, i + 1, j + k), at(before, i, j));
        several = several || only.has_value();
        only = std::pair(j, k);
      }
    }
    if (only && !several && only->second > 0 && !chosen[i].disc && chosen[i].name &&
        !chosen[i].name->empty())
      paths[i] = std::string(joined(only->first, only->second));
  }
  return paths;
}

}  // namespace

UriSelection ReadSelectedUris(std::string_view uris, std::string_view paths,
                              std::string_view current) {
  // No path holds a NUL: a list with one is not a list the desktop wrote.
  if (paths.find('\0') != std::string_view::npos) paths = {};
  std::vector<Chosen> chosen;
  while (!uris.empty()) {
    const size_t end = std::min(uris.find('\n'), uris.size());
    const std::string_view line = uris.substr(0, end);
    uris.remove_prefix(std::min(end + 1, uris.size()));
    if (line.empty()) continue;
    Chosen c{line};
    if (platform::IsCdAddress(line)) c.disc = true;
    else if (startsNoCase(line, "file:")) c.file = localPath(line);
    c.name = c.file || startsNoCase(line, "file:") ? std::nullopt : placeName(line);
    chosen.push_back(std::move(c));
  }
  UriSelection selection;
  if (chosen.empty()) {
    if (platform::IsCdAddress(current)) {
      selection.arguments.emplace_back(current);
    } else if (const std::optional<std::string> folder = localPath(current);
               folder && platform::IsDesktopDiscPath(*folder)) {
      selection.arguments.push_back(*folder);
    }
    return selection;
  }
  const std::vector<std::optional<std::string>> local = fitPaths(chosen, paths);
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (chosen[i].file) selection.arguments.push_back(*chosen[i].file);
    else if (chosen[i].disc) selection.arguments.emplace_back(chosen[i].uri);
    else if (local[i]) selection.arguments.push_back(*local[i]);
    else selection.refused.emplace_back(chosen[i].uri);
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
  const char* paths = std::getenv(kSelectedPathsVariable);
  const char* current = std::getenv(kCurrentUriVariable);
  UriSelection selection =
      ReadSelectedUris(uris ? uris : "", paths ? paths : "", current ? current : "");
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
