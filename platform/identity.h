// Accounts and their rights: giving up root for another account for good,
// and finding out who besides root may change a directory entry (its
// owner, the accounts its write permission and ACL let in), as a program
// started as root has to know before it trusts a file.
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

// Who may change an entry, as its inode tells: the owner, and whom the
// write permission lets in besides (group and other bits, and the named
// users and groups of a POSIX ACL that may write).
struct EntryWriters {
  dev_t device = 0;
  ino_t inode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  bool is_directory = false;
  bool sticky = false;  // a directory whose entries only their owners may rename
  bool group_write = false;
  bool other_write = false;
  std::vector<uid_t> acl_users;
  std::vector<gid_t> acl_groups;
};

// Describes entry `name` of open directory `dir` without following a
// symlink (an empty name: `dir` itself). 0, or -errno.
int entry_writers(int dir, const std::string& name, EntryWriters& writers);

// The accounts other than root that belong to group `gid`: its listed
// members and the accounts whose primary group it is. An account the
// database lists twice counts once.
std::vector<uid_t> group_accounts(gid_t gid);

// The primary group of account `uid`; `fallback` when the database does
// not know it.
gid_t primary_group(uid_t uid, gid_t fallback);

// Opens the parent of open directory `dir` (O_PATH, close-on-exec);
// -errno on failure. The root directory is its own parent.
int open_parent(int dir);
// Opens entry `name` of open directory `dir` (or, for an absolute name,
// of the file system) as a location only (O_PATH), symlinks followed;
// `directory`: it must be one. -errno on failure.
int open_entry(int dir, const std::string& name, bool directory);
void close_entry(int fd);

}  // namespace qfn
