// Whether the user counts as an administrator of this machine: the effective
// user is root, or the user belongs to one of the groups that the desktop's
// privilege prompt treats as administrators.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Who the process runs as: its effective user and the names of all its groups
// (the effective group and the supplementary ones).
struct UserIdentity {
  uid_t effectiveUser = 0;
  std::vector<std::string> groups;
};

// The identity of this process.
UserIdentity CurrentIdentity();

// True for the effective user 0, or for a member of "sudo", "wheel" or
// "admin". Every membership counts, whatever the group is used for.
bool IsAdmin(const UserIdentity& identity);

// IsAdmin of the identity in use.
bool IsAdmin();

// Tests choose the identity in use (CI may run as root); nullptr restores the
// process's own.
using IdentityFunction = UserIdentity (*)();
void setIdentityFunction(IdentityFunction identity);

}  // namespace platform
