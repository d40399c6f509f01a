// The registry hive on any file: every key it lists opens and every value it
// lists reads; a value set on the root reads back, and every other value
// reads as it did.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <utility>

#include "fuzz_support.h"
#include "platform/registry.h"
#include "platform/textfile.h"

using namespace platform;
using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

using Values = std::map<std::pair<std::string, std::string>, RegValue>;  // by key path and name

// Walks the keys below `key` (at most `budget` of them), collecting the values.
void walk(const RegKey& key, Values& values, int& budget) {
  for (const std::string& name : regValueNames(key)) {
    auto value = regQueryValue(key, name);
    check(value.has_value(), "a listed value reads", shown(key.path) + " : " + shown(name));
    values.try_emplace({key.path, name}, *value);
  }
  for (const std::string& sub : regSubKeys(key)) {
    if (--budget < 0) return;
    auto opened = regOpenKey(key, sub, RegAccess::Read);
    check(opened.has_value(), "a listed key opens", shown(key.path) + " \\ " + shown(sub));
    walk(*opened, values, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::scratch();
  FuzzedDataProvider in(data, size);
  const std::string name = in.ConsumeRandomLengthString(16);
  const RegValue value{in.ConsumeIntegralInRange<uint32_t>(0, 12), in.ConsumeRandomLengthString(24)};
  const std::string hive = in.ConsumeRemainingBytesAsString();
  fuzzsupport::writeBytes(regHivePath(RegHive::CurrentUser), hive);

  Values before;
  int budget = 64;
  walk(HKEY_CURRENT_USER, before, budget);
  if (!regSetValue(HKEY_CURRENT_USER, name, value)) return 0;  // a name no line can hold

  const std::string report = "value [" + shown(name) + "] type " + std::to_string(value.type) +
                             " data [" + shown(value.data) + "]\nhive: " + shown(hive);
  auto back = regQueryValue(HKEY_CURRENT_USER, name);
  check(back && back->type == value.type && back->data == value.data, "a value set reads back",
        report);
  for (const auto& [where, old] : before) {
    if (where.first.empty() && platform::equalsNoCase(where.second, name)) continue;
    auto key = regOpenKey(HKEY_CURRENT_USER, where.first, RegAccess::Read);
    auto now = key ? regQueryValue(*key, where.second) : std::nullopt;
    check(now && now->type == old.type && now->data == old.data, "the other values stay",
          shown(where.first) + " : " + shown(where.second) + "\n" + report);
  }
  return 0;
}
