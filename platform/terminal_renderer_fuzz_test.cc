// The renderer's committed fuzz inputs (fuzz/corpus/terminal_renderer and
// any regressions) replayed through the fuzzer's own entry function.
#include <gtest/gtest.h>

#include "fuzz/replay.h"
#include "fuzz/terminal_renderer.cc"

namespace qfn::testing {
namespace {

TEST(TerminalRendererFuzzInputs, ShowEveryScreenExactlyWithItsOwnSequences) {
  EXPECT_GT(replay_fuzz_inputs("terminal_renderer", fuzz::terminal_renderer), 0);
}

}  // namespace
}  // namespace qfn::testing
