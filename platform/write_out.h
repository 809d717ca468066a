// Writing collected output in as few system calls as it takes.
#pragma once

#include <string>

namespace qfn {

// Writes all of `bytes` to `fd`, waiting when it is full; gives up quietly
// when the descriptor is gone (a hung-up terminal, a closed pipe). Clears
// `bytes` either way.
void write_out(int fd, std::string& bytes);

}  // namespace qfn
