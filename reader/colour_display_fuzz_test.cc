// The reader's committed fuzz inputs (fuzz/corpus/colour_display and any
// regressions) replayed through the fuzzer's own entry function.
#include <gtest/gtest.h>

#include "fuzz/colour_display.cc"
#include "fuzz/replay.h"

namespace qfn::testing {
namespace {

TEST(ColourDisplayFuzzInputs, EndWithPlainOutputAndNoFileOpen) {
  EXPECT_GT(replay_fuzz_inputs("colour_display", fuzz::colour_display), 0);
}

}  // namespace
}  // namespace qfn::testing
