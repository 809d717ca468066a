// libFuzzer's entry point, built with one fuzz target into each fuzz executable.
//
// libFuzzer's entry point. Each fuzz executable is this file with one
// target (fuzz/<target>.cc), which adds itself to fuzz_targets(). A broken
// property aborts with its description, which libFuzzer reports as a crash
// and saves the input for.
#include <cstdio>
#include <cstdlib>

#include "testing/fuzz_entries.h"

namespace {

qfn::testing::FuzzEntry the_target() {
  const auto& targets = qfn::testing::fuzz_targets();
  if (targets.size() != 1) {
    std::fprintf(stderr, "a fuzz executable holds one target, this one %zu\n", targets.size());
    std::abort();
  }
  return targets.front().entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qfn::testing::FuzzEntry entry = the_target();
  try {
    entry(data, size);
  } catch (const qfn::testing::FuzzViolation& violation) {
    std::fprintf(stderr, "property broken: %s\n", violation.what.c_str());
    std::abort();
  }
  return 0;
}
