// libFuzzer's entry point for one target, chosen when it is built:
// -DQFN_FUZZ_TARGET=record_items and so on (fuzz/build.sh). A broken
// property aborts with its description, which libFuzzer reports as a crash
// and saves the input for.
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.h"
#include "testing/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    qfn::fuzz::QFN_FUZZ_TARGET(data, size);
  } catch (const qfn::testing::FuzzViolation& violation) {
    std::fprintf(stderr, "property broken: %s\n", violation.what.c_str());
    std::abort();
  }
  return 0;
}
