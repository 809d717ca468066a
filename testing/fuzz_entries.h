// What the fuzz targets (fuzz/*.cc) share with the tests that replay their
// inputs (fuzz/replay.h): the way a target reports a broken property. The
// in-memory host the file targets use is testing/memory_files.h.
//
// A fuzz target is a plain function over bytes. It raises FuzzViolation when
// a property the library promises does not hold; anything else that escapes
// it (or a sanitizer report) is a crash as well. The libFuzzer driver turns a
// violation into an abort, the replay into a test failure.
#pragma once

#include <string>

namespace qfn::testing {

struct FuzzViolation {
  std::string what;
};

// Raises FuzzViolation{what} unless `holds`.
void require(bool holds, const std::string& what);

}  // namespace qfn::testing
