// Writing collected output in as few system calls as it takes.
#pragma once

#include <string>
#include <string_view>

namespace qfn {

// Writes all of `bytes` to `fd`, retrying after a signal and waiting while
// it is full. False when the descriptor refuses more (a hung-up terminal, a
// closed pipe, a full disk).
bool write_all(int fd, std::string_view bytes);

// write_all for output that has nowhere to report a failure: gives up
// quietly, and clears `bytes` either way.
void write_out(int fd, std::string& bytes);

}  // namespace qfn
