// The one way a service reports failure: it raises a RunError carrying the
// numbered error code (1-255). What happens to it is decided by the program's
// error trap (common/program.h).
#pragma once

#include <cstdint>
#include <source_location>

namespace qfn {

struct RunError {
  int code;
  // Stable identifier of the place that raised the error: the 32-bit FNV-1a
  // hash of "<base name of the source file>:<line>", so it does not depend
  // on where the program was built. The default error report shows it as
  // XXXX:XXXX.
  std::uint32_t location;
};

// The operator asked to stop (Ctrl+C at a key or line prompt) or the input
// went away while the program waited for it. Ends the program through the
// break ending; never trapped.
struct BreakRequest {};

// Throws RunError{code, location of `where`}; the caller's place by default.
[[noreturn]] void raise_error(int code,
                              std::source_location where = std::source_location::current());

}  // namespace qfn
