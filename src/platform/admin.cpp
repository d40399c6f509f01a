/*
 * Decides whether the process counts as an administrator. CurrentIdentity gathers the effective
 * user and the names of its effective and supplementary groups, which IsAdmin checks. IsAdmin
 * without an argument uses the function set by setIdentityFunction when there is one.
 */
#include "platform/admin.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>

namespace platform {
namespace {

IdentityFunction identityInUse = nullptr;

std::string groupName(gid_t gid) {
  std::vector<char> buffer(4096);
  struct group entry {};
  struct group* found = nullptr;
  // ERANGE means the buffer is too small. It doubles from 4096 until it reaches 1 MiB. An unknown
  // group or another error gives "", which CurrentIdentity drops.
  while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1U << 20))
    buffer.resize(buffer.size() * 2);
  return found ? std::string(found->gr_name) : std::string();
}

}  // namespace

UserIdentity CurrentIdentity() {
  UserIdentity identity;
  identity.effectiveUser = ::geteuid();
  std::vector<gid_t> gids(1, ::getegid());
  // The first call only asks for the count. The effective group may appear again among the
  // supplementary ones, and a repeat does not change the result.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    const int got = ::getgroups(count, more.data());
    if (got > 0) gids.insert(gids.end(), more.begin(), more.begin() + got);
  }
  for (gid_t gid : gids) {
    std::string name = groupName(gid);
    if (!name.empty()) identity.groups.push_back(std::move(name));
  }
  return identity;
}

bool IsAdmin(const UserIdentity& identity) {
  if (identity.effectiveUser == 0) return true;
  return std::any_of(identity.groups.begin(), identity.groups.end(), [](const std::string& g) {
    return g == "sudo" || g == "wheel" || g == "admin";
  });
}

bool IsAdmin() { return IsAdmin(identityInUse ? identityInUse() : CurrentIdentity()); }

void setIdentityFunction(IdentityFunction identity) { identityInUse = identity; }

}  // namespace platform
