/*
 * Checks that IsAdmin grants rights to uid 0 or to members of certain groups, both for an explicit
 * identity and for the process identity while a FakeIdentity is in scope, and that CurrentIdentity
 * reports the effective user.
 */
#include "platform/admin.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fake_identity.h"

using platform::IsAdmin;
using platform::UserIdentity;

namespace {

TEST(Admin, RootOrAnAdministratorsGroup) {
  struct Case {
    uid_t user;
    std::vector<std::string> groups;
    bool admin;
  };
  // Group names match exactly and case-sensitively: "sudoers", "Wheel" and "adm" grant nothing.
  const Case cases[] = {
      {0, {}, true},
      {1000, {"users"}, false},
      {1000, {"users", "sudo"}, true},
      {1000, {"wheel"}, true},
      {1000, {"admin", "audio"}, true},
      {1000, {"sudoers", "Wheel", "adm"}, false},
      {1000, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAdmin(UserIdentity{c.user, c.groups}), c.admin) << c.user << " " << c.groups.size();
    // The fake lasts one iteration, so the argument-free IsAdmin must agree with the explicit one.
    testsupport::FakeIdentity fake(c.user, c.groups);
    EXPECT_EQ(IsAdmin(), c.admin);
  }
}

TEST(Admin, TheProcessIdentityIsItsOwn) {
  const UserIdentity me = platform::CurrentIdentity();
  EXPECT_EQ(me.effectiveUser, ::geteuid());
  EXPECT_FALSE(me.groups.empty()) << "the effective group at least";
}

}  // namespace
