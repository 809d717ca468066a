// Giving up root for another account, for good, before touching that account's files.
//
// Accounts: giving up root for another account for good, and the user
// database's answers a program started as root needs before it trusts a
// file (who is in a group, an account's primary group).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qfn {

// Becomes account `uid` for the rest of the process: its primary group and
// supplementary groups as the user database has them; an account the
// database does not know gets group `gid` and no other group. The real,
// effective and saved ids all change, so root cannot be taken back, and
// every program started afterwards runs as that account too. 0, or -errno
// (the process may then be partly changed and must not go on).
int become_account(uid_t uid, gid_t gid);

// The accounts other than root that belong to group `gid`: its listed
// members and the accounts whose primary group it is. An account the
// database lists twice counts once.
std::vector<uid_t> group_accounts(gid_t gid);

// The primary group of account `uid`; `fallback` when the database does
// not know it.
gid_t primary_group(uid_t uid, gid_t fallback);

}  // namespace qfn
