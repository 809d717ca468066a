// A rename that never replaces an entry, for the file systems that refuse
// renameat2's RENAME_NOREPLACE with EINVAL (sshfs and other FUSE mounts,
// some network file systems).
#pragma once

namespace qfn {

// Gives the entry `from` the name `to` unless `to` exists: a second hard
// link made (which fails on an existing name as the flag would) and the old
// name removed; where the file system makes no hard links (or refuses this
// one: a directory, another user's file), a rename after checking that `to`
// is free. 0, or -errno (-EEXIST when `to` exists).
int rename_by_link(const char* from, const char* to);

}  // namespace qfn
