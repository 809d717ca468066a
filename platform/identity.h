// Giving up root for another account, for good: a program started as root
// takes the identity of the account it acts for before it touches that
// account's files.
#pragma once

#include <sys/types.h>

namespace qfn {

// Becomes account `uid` for the rest of the process: its primary group and
// supplementary groups as the user database has them; an account the
// database does not know gets group `gid` and no other group. The real,
// effective and saved ids all change, so root cannot be taken back, and
// every program started afterwards runs as that account too. 0, or -errno
// (the process may then be partly changed and must not go on).
int become_account(uid_t uid, gid_t gid);

}  // namespace qfn
