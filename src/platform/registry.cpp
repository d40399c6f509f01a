#include "platform/registry.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "platform/paths.h"
#include "platform/textfile.h"

namespace platform {
namespace {

// --- The hive in memory ----------------------------------------------------

struct Key {
  std::string path;  // as first written, "" for the root
  std::vector<std::pair<std::string, RegValue>> values;
  std::vector<std::string> kept;  // the lines of its section that hold no value

  auto findValue(const std::string& name) {
    auto it = values.begin();
    while (it != values.end() && !equalsNoCase(it->first, name)) ++it;
    return it;
  }
};

// Every key of a hive by its case-folded path; the keys above a key are always
// present too, and so is the root.
struct Hive {
  std::map<std::string, Key> keys{{"", Key{}}};
  // The lines outside every key: those above the first section, and whole
  // sections that name no key of this hive (a deletion mark, a broken path).
  std::vector<std::string> kept;

  Key* find(const std::string& path) {
    auto it = keys.find(asciiLower(path));
    return it == keys.end() ? nullptr : &it->second;
  }

  Key& create(const std::string& path) {
    for (size_t sep = path.find('\\'); sep != std::string::npos; sep = path.find('\\', sep + 1))
      keys.try_emplace(asciiLower(path.substr(0, sep)), Key{path.substr(0, sep), {}, {}});
    return keys.try_emplace(asciiLower(path), Key{path, {}, {}}).first->second;
  }

  // Whether the key whose folded path is `folded` lies anywhere below `path`.
  bool isBelow(const std::string& folded, const std::string& path) const {
    std::string prefix = asciiLower(path);
    return prefix.empty() ? !folded.empty()
                          : folded.size() > prefix.size() && folded.starts_with(prefix) &&
                                folded[prefix.size()] == '\\';
  }
};

// The key at `key`, if it exists. The root of HKEY_CLASSES_ROOT exists even
// before anything was written to it, like the hive roots.
Key* existing(Hive& hive, const RegKey& key) {
  Key* found = hive.find(key.path);
  if (!found && key.hive == HKEY_CLASSES_ROOT.hive &&
      equalsNoCase(key.path, HKEY_CLASSES_ROOT.path))
    found = &hive.create(HKEY_CLASSES_ROOT.path);
  return found;
}

bool hasLineBreak(const std::string& text) { return stripLineBreaks(text).size() != text.size(); }

// `sub` below `parent`, with empty parts ("\\" doubled, leading or trailing)
// dropped. std::nullopt for a path that cannot be a line of the hive file.
std::optional<std::string> joinPath(const std::string& parent, const std::string& sub) {
  if (hasLineBreak(sub)) return std::nullopt;
  std::string joined;
  std::string all = parent + "\\" + sub;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = std::min(all.find('\\', start), all.size());
    if (end > start) joined += (joined.empty() ? "" : "\\") + all.substr(start, end - start);
    start = end + 1;
  }
  return joined;
}

const char* rootName(RegHive hive) {
  return hive == RegHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// --- The REGEDIT4 file -----------------------------------------------------

const char kHex[] = "0123456789abcdef";
constexpr std::string_view kSignature = "REGEDIT4";

std::string quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string hexBytes(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    if (i) out += ',';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// The text after "=" of a value line. A string that the quoted form holds
// exactly (one closing NUL, no other NUL, no line break, valid UTF-8) is
// written quoted, a four-byte REG_DWORD as dword:, anything else as hex bytes.
std::string dataText(const RegValue& v) {
  const std::string& d = v.data;
  if (v.type == REG_SZ && d.ends_with('\0')) {
    std::string text = d.substr(0, d.size() - 1);
    if (stripLineBreaks(text) == text && isValidUtf8(text)) return quote(text);
  }
  if (v.type == REG_DWORD && d.size() == 4) {
    std::string out = "dword:";
    for (int i = 3; i >= 0; --i) {
      auto b = static_cast<unsigned char>(d[static_cast<size_t>(i)]);
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    return out;
  }
  if (v.type == REG_BINARY) return "hex:" + hexBytes(d);
  char type[16];
  std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(v.type));
  return type + hexBytes(d);
}

// The file for `hive`. Lines it kept without understanding them come back as
// they were read: those outside every key first, the others in their key.
std::string serialize(const Hive& hive, RegHive which) {
  std::string out = std::string(kSignature) + "\r\n\r\n";
  for (const std::string& line : hive.kept) out += line + "\r\n";
  if (!hive.kept.empty()) out += "\r\n";
  for (const auto& [folded, key] : hive.keys) {
    if (folded.empty() && key.values.empty() && key.kept.empty()) continue;
    out += std::string("[") + rootName(which) + (key.path.empty() ? "" : "\\") + key.path + "]\r\n";
    for (const auto& [name, value] : key.values)
      out += (name.empty() ? "@" : quote(name)) + "=" + dataText(value) + "\r\n";
    for (const std::string& line : key.kept) out += line + "\r\n";
    out += "\r\n";
  }
  return out;
}

// Reads a quoted string at `pos` of `line` (which points at its opening
// quote), undoing the escapes; `pos` ends after the closing quote.
std::optional<std::string> unquote(std::string_view line, size_t& pos) {
  std::string out;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\' && pos + 1 < line.size()) c = line[++pos];
    out += c;
  }
  return std::nullopt;
}

std::optional<std::string> parseHex(std::string_view text) {
  std::string out;
  int digits = 0, byte = 0;
  for (char c : text) {
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (v >= 0) {
      byte = byte * 16 + v;
      if (++digits > 2) return std::nullopt;
    } else if (c == ',') {
      if (digits == 0) return std::nullopt;
      out += static_cast<char>(byte);
      digits = byte = 0;
    } else if (c != ' ' && c != '\t' && c != '\\') {
      return std::nullopt;
    }
  }
  if (digits) out += static_cast<char>(byte);
  return out;
}

// Hexadecimal digits as a number; std::nullopt for anything else and for a
// number that does not fit in 32 bits.
std::optional<uint32_t> hexNumber(std::string_view digits) {
  uint32_t n = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, ec] = std::from_chars(digits.data(), end, n, 16);
  if (digits.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return n;
}

std::optional<RegValue> parseData(std::string_view data) {
  if (data.starts_with('"')) {
    size_t pos = 0;
    auto text = unquote(data, pos);
    if (!text) return std::nullopt;
    return regStringValue(*text);
  }
  if (data.starts_with("dword:")) {
    std::optional<uint32_t> n = hexNumber(data.substr(6));
    if (data.size() != 14 || !n) return std::nullopt;
    std::string le;
    for (int i = 0; i < 4; ++i) le += static_cast<char>((*n >> (8 * i)) & 0xFF);
    return RegValue{REG_DWORD, le};
  }
  uint32_t type = REG_BINARY;
  size_t colon = data.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view form = data.substr(0, colon);
  if (form.starts_with("hex(") && form.ends_with(')')) {
    std::optional<uint32_t> number = hexNumber(form.substr(4, form.size() - 5));
    if (!number) return std::nullopt;
    type = *number;
  } else if (form != "hex") {
    return std::nullopt;
  }
  auto bytes = parseHex(data.substr(colon + 1));
  if (!bytes) return std::nullopt;
  return RegValue{type, *bytes};
}

// Lines the file does not explain (deletion marks, broken values, comments)
// are passed over, so that one bad line loses nothing else, and kept as they
// are, so that a rewrite of the hive loses none of them either.
Hive parse(std::string_view bytes) {
  Hive hive;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::vector<std::string> lines = splitLines(bytes);
  Key* key = nullptr;
  std::vector<std::string>* kept = &hive.kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line(trimChars(lines[i]));
    if (line.empty() || (i == 0 && line == kSignature)) continue;
    if (line.starts_with('[') && line.ends_with(']')) {
      std::string path = line.substr(1, line.size() - 2);
      size_t sep = path.find('\\');
      std::string root = path.substr(0, sep);
      std::string base = equalsNoCase(root, "HKEY_CLASSES_ROOT") ? HKEY_CLASSES_ROOT.path : "";
      auto joined = joinPath(base, sep == std::string::npos ? "" : path.substr(sep + 1));
      key = root.starts_with('-') || !joined ? nullptr : &hive.create(*joined);
      kept = key ? &key->kept : &hive.kept;
      if (!key) kept->push_back(lines[i]);
      continue;
    }
    const size_t first = i;
    auto keepLines = [&] { kept->insert(kept->end(), lines.begin() + first, lines.begin() + i + 1); };
    if (!key || (line[0] != '"' && line[0] != '@')) {
      keepLines();
      continue;
    }
    size_t pos = 0;
    std::optional<std::string> name;
    if (line[0] == '@')
      name = std::string(), pos = 1;  // the default value
    else
      name = unquote(line, pos);
    if (!name || pos >= line.size() || line[pos] != '=') {
      keepLines();
      continue;
    }
    std::string data = line.substr(pos + 1);
    // Hex data may go on over several lines, each but the last ending in "\".
    // An empty line or a key's header is never part of it: a "\" before one
    // continues nothing.
    auto continues = [&](const std::string& next) {
      const std::string_view t = trimChars(next);
      return !t.empty() && !t.starts_with('[');
    };
    while (data.starts_with("hex") && data.ends_with('\\') && i + 1 < lines.size() &&
           continues(lines[i + 1]))
      data += trimChars(lines[++i]);
    auto value = parseData(data);
    if (!value) {
      keepLines();
      continue;
    }
    auto it = key->findValue(*name);
    if (it == key->values.end())
      key->values.emplace_back(*name, *value);
    else
      it->second = *value;
  }
  return hive;
}

// --- Reading and changing a hive ---------------------------------------------

Hive load(RegHive which) {
  auto bytes = readFileBytes(regHivePath(which));
  return bytes ? parse(*bytes) : Hive{};
}

// Runs `change` on the hive as it is on disk, under the hive's lock, and
// writes the result when `change` reports that it changed something.
template <class Change>
bool update(RegHive which, Change change) {
  std::string path = regHivePath(which);
  // The hive's folder is made only for a change that will be written.
  std::string folder = std::filesystem::path(path).parent_path().string();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    Hive empty;
    if (!change(empty)) return false;
    MakeFolders(folder);
  }
  FileLock lock(path);
  if (!lock.locked()) return false;
  bool missing = false;
  auto bytes = readFileBytes(path, &missing);
  if (!bytes && !missing) return false;
  Hive hive = parse(bytes.value_or(""));
  if (!change(hive)) return false;
  return writeFileAtomic(path, serialize(hive, which));
}

bool deleteKey(const RegKey& parent, const std::string& subKey, bool tree) {
  auto path = joinPath(parent.path, subKey);
  if (!parent.writable || !path || path->empty()) return false;
  return update(parent.hive, [&](Hive& hive) {
    if (!hive.find(*path)) return false;
    std::string folded = asciiLower(*path);
    bool hasSubKeys = false;
    for (const auto& entry : hive.keys) hasSubKeys |= hive.isBelow(entry.first, *path);
    if (hasSubKeys && !tree) return false;
    std::erase_if(hive.keys, [&](const auto& entry) {
      return entry.first == folded || hive.isBelow(entry.first, *path);
    });
    return true;
  });
}

}  // namespace

std::string regHivePath(RegHive hive) {
  std::string folder = FindNoCase(WindowsFolder(), "registry") + "/";
  return FindNoCase(folder, hive == RegHive::LocalMachine ? "HKLM.reg" : "HKCU.reg");
}

std::optional<RegKey> regOpenKey(const RegKey& parent, const std::string& subKey,
                                 RegAccess access) {
  auto path = joinPath(parent.path, subKey);
  if (!path) return std::nullopt;
  Hive hive = load(parent.hive);
  Key* key = existing(hive, RegKey{parent.hive, *path});
  if (!key) return std::nullopt;
  return RegKey{parent.hive, key->path, access == RegAccess::Write};
}

std::optional<RegKey> regCreateKey(const RegKey& parent, const std::string& subKey) {
  auto path = joinPath(parent.path, subKey);
  if (!parent.writable || !path) return std::nullopt;
  std::string made;
  bool ok = update(parent.hive, [&](Hive& hive) {
    if (!existing(hive, parent)) return false;
    made = hive.create(*path).path;
    return true;
  });
  if (!ok) return std::nullopt;
  return RegKey{parent.hive, made, true};
}

std::optional<RegValue> regQueryValue(const RegKey& key, const std::string& name) {
  Hive hive = load(key.hive);
  Key* k = hive.find(key.path);
  if (!k) return std::nullopt;
  auto it = k->findValue(name);
  if (it == k->values.end()) return std::nullopt;
  return it->second;
}

bool regSetValue(const RegKey& key, const std::string& name, const RegValue& value) {
  if (!key.writable || hasLineBreak(name)) return false;
  return update(key.hive, [&](Hive& hive) {
    Key* k = existing(hive, key);
    if (!k) return false;
    auto it = k->findValue(name);
    if (it == k->values.end())
      k->values.emplace_back(name, value);
    else
      it->second = value;
    return true;
  });
}

bool regDeleteValue(const RegKey& key, const std::string& name) {
  if (!key.writable) return false;
  return update(key.hive, [&](Hive& hive) {
    Key* k = hive.find(key.path);
    if (!k) return false;
    auto it = k->findValue(name);
    if (it == k->values.end()) return false;
    k->values.erase(it);
    return true;
  });
}

bool regDeleteKey(const RegKey& parent, const std::string& subKey) {
  return deleteKey(parent, subKey, false);
}

bool regDeleteTree(const RegKey& parent, const std::string& subKey) {
  return deleteKey(parent, subKey, true);
}

std::vector<std::string> regSubKeys(const RegKey& key) {
  Hive hive = load(key.hive);
  std::vector<std::string> names;
  if (!hive.find(key.path)) return names;
  for (const auto& [folded, k] : hive.keys) {
    if (!hive.isBelow(folded, key.path)) continue;
    std::string rest = k.path.substr(key.path.empty() ? 0 : key.path.size() + 1);
    if (rest.find('\\') == std::string::npos) names.push_back(rest);
  }
  return names;
}

std::vector<std::string> regValueNames(const RegKey& key) {
  Hive hive = load(key.hive);
  std::vector<std::string> names;
  if (Key* k = hive.find(key.path))
    for (const auto& value : k->values) names.push_back(value.first);
  return names;
}

}  // namespace platform
