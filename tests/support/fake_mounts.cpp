/*
 * Installs a reader that returns the table text kept in a function-local static, which the
 * constructor sets and the destructor empties.
 */
#include "support/fake_mounts.h"

#include "platform/mounts.h"

namespace testsupport {
namespace {

std::string& current() {
  static std::string table;
  return table;
}

std::string read() { return current(); }

}  // namespace

FakeMountTable::FakeMountTable(std::string table) {
  current() = std::move(table);
  platform::setMountTableReader(&read);
}

FakeMountTable::~FakeMountTable() {
  platform::setMountTableReader(nullptr);
  current().clear();
}

std::string FakeMountTable::line(const std::string& mountPoint, const std::string& type,
                                 const std::string& source) {
  // The line always describes a read-only mount, and every field before the dash is fixed.
  return "36 25 11:0 / " + mountPoint + " ro,relatime shared:7 - " + type + " " + source +
         " ro\n";
}

}  // namespace testsupport
