// A second user account for tests of what another user may put into a
// shared board directory (a symlink of theirs, say). Made with useradd the
// first time a test asks, which needs root (as CI runs); without root there
// is none and the test skips, saying why.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace qfn::testing {

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

inline constexpr char kNoOtherAccount[] =
    "needs a second account: run the tests as root, which makes one with useradd";

// The account "qfnboard", made if it does not exist yet; nullopt when this
// process may not make it.
std::optional<Account> other_account();

// The group "qfnboardx", made if need be with the account "qfnboard" as its
// member: a supplementary group of that account, which a program taking
// the account's identity must take along. nullopt when it cannot be made.
std::optional<gid_t> supplementary_group();

}  // namespace qfn::testing
