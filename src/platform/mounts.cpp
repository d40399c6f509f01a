#include "platform/mounts.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/textfile.h"

namespace platform {
namespace {

MountTableReader installed = nullptr;

std::string kernelMountTable() {
  return readFileBytes("/proc/self/mountinfo").value_or(std::string());
}

// A mount point as the table writes it: blanks, tabs, line ends and
// backslashes as "\" and three octal digits.
std::string unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// True when `folder` is `mountPoint` or lies below it.
bool lies(const std::string& folder, const std::string& mountPoint) {
  if (mountPoint == "/") return true;
  return folder == mountPoint ||
         (folder.size() > mountPoint.size() && folder.compare(0, mountPoint.size(), mountPoint) == 0 &&
          folder[mountPoint.size()] == '/');
}

// The nearest existing folder of `path`, with links resolved; "" when none.
std::string existingFolder(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty() || path.front() != '/') return {};
  fs::path p(path);
  std::error_code ec;
  while (!fs::exists(p, ec)) {
    const fs::path parent = p.parent_path();
    if (parent == p) return {};
    p = parent;
  }
  const fs::path real = fs::canonical(p, ec);
  return ec ? p.lexically_normal().string() : real.string();
}

}  // namespace

void setMountTableReader(MountTableReader reader) { installed = reader; }

bool IsOnOpticalMedia(const std::string& path) {
  const std::string folder = existingFolder(path);
  if (folder.empty()) return false;
  const std::string table = installed ? installed() : kernelMountTable();
  // The mount with the longest mount point holding the folder; of equal ones
  // the last, which is mounted over the others.
  size_t best = 0;
  bool found = false, optical = false;
  for (const std::string& line : splitLines(table)) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    // ID, parent, device, root, mount point, options, optional fields, "-",
    // file system type, source, super options.
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 1 >= fields.size()) continue;
    const std::string mountPoint = unescaped(fields[4]);
    if (!lies(folder, mountPoint) || (found && mountPoint.size() < best)) continue;
    const std::string type = fields[dash + 1];
    const std::string source = dash + 2 < fields.size() ? unescaped(fields[dash + 2]) : "";
    found = true;
    best = mountPoint.size();
    optical = type == "iso9660" || type == "udf" || source.starts_with("/dev/sr");
  }
  return optical;
}

}  // namespace platform
