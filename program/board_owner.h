// Root never acts for another account: run as root, a program takes the board's owner.
//
// Root acts as root only where nobody else steers it. Started as root, a
// program opens its board directory (the working directory) once, before
// it reads or writes anything, and looks at that descriptor:
//   - one that belongs to another account makes the program that account
//     for the rest of its run (uid, group and supplementary groups), and
//     the programs it starts with it: whatever the account points the
//     program at (a link, a save path, a planted vs.qfn) is opened or run
//     with that account's rights alone;
//   - a root-owned one is trusted only when no other account may change
//     it, a directory above it up to "/", rnkshr.cfg, vs.qfn, vell.exe or,
//     for a run that may start commands (Runtime::runs_commands), the
//     command interpreter and the directories above that: none owns
//     one, nor may write it through a group or other write bit or an ACL
//     entry (in a sticky directory above, such as /tmp, the entry on the
//     way counts as its own owner's alone). Where exactly one other
//     account could, the program takes that account's identity as above
//     (whoever can change what steers a run could already run code as that
//     account); where several could (other write bits, a group of several
//     or no known account), the program refuses.
// Each directory above is opened from the one below it, so no name on the
// way is looked up twice. A program not run as root goes on as it is.
#pragma once

#include "program/program.h"

namespace qfn {

// Raises 75 (exit status 1) for a refused board, a board or directory
// above it that cannot be opened or examined, or an identity that cannot
// be taken, with a note saying why: one line on standard error, as the log
// line where standard error is the log, else printed with the report.
// Root never goes on as root after a failed check. The identity taken for
// an account other than the board's owner is told in the log. The board's
// descriptor is left in rt.board_dir.
void act_as_board_owner(Runtime& rt);

}  // namespace qfn
