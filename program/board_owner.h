// Root never acts for another account. Started as root, a program looks at
// its board directory (the working directory) before it reads or writes
// anything. One that belongs to another account makes the program that
// account for the rest of its run (uid, group and supplementary groups),
// and the programs it starts with it: whatever the board's account points
// the program at (a link, a save path, a planted vs.qfn) is then opened or
// run with that account's rights alone. A root-owned one that other
// accounts may write (group or others write bit) is refused: the board's
// files could be anybody's. A program not run as root, or a root-owned
// directory only root may write, goes on as it is.
#pragma once

#include "program/program.h"

namespace qfn {

// Raises 75 for the refused directory, or when the owner's identity cannot
// be taken, with a note saying why: one line on standard error, as the
// log line where standard error is the log, else printed with the report.
// A working directory the host cannot report is left to the first name
// looked up (68).
void act_as_board_owner(Runtime& rt);

}  // namespace qfn
