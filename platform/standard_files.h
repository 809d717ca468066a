// Standard input, output and error as the process found them.
#pragma once

namespace qfn {

// A program started with descriptor 0, 1 or 2 closed (by a careless
// scheduler, say) would hand that number to the next file it opens, and
// console output or the error line would land in a board file. Each closed
// one gets /dev/null instead. Call before any file is opened.
void occupy_closed_standard_files();

// Standard error's descriptor when it is open and not the same file as
// standard output (the same device and inode, however it was opened),
// else -1.
int separate_error_output();

}  // namespace qfn
