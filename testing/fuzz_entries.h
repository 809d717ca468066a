// What the fuzz targets (fuzz/*.cc) share with the tests that replay their
// inputs (fuzz/replay_test.cc): the list of targets and the way a target
// reports a broken property. The in-memory host the file targets use is
// testing/memory_files.h.
//
// A fuzz target is a plain function over bytes in fuzz/<name>.cc, which adds
// it to the list with a RegisteredFuzzTarget. It raises FuzzViolation when
// a property the library promises does not hold; anything else that escapes
// it (or a sanitizer report) is a crash as well. The libFuzzer driver turns a
// violation into an abort, the replay into a test failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qfn::testing {

using FuzzEntry = void (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
  const char* name;  // the file's name: fuzz/<name>.cc, fuzz/corpus/<name>/
  FuzzEntry entry;
};

// The targets linked into this program, in the order they were added.
const std::vector<FuzzTarget>& fuzz_targets();

// Adds a target to fuzz_targets() when the program starts.
struct RegisteredFuzzTarget {
  RegisteredFuzzTarget(const char* name, FuzzEntry entry);
};

struct FuzzViolation {
  std::string what;
};

// Raises FuzzViolation{what} unless `holds`.
void require(bool holds, const std::string& what);
// The same, the text made only when it is raised: checks made for every
// byte or cell cost no allocation.
void require(bool holds, const char* what);

}  // namespace qfn::testing
