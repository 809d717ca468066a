// Every committed fuzz input (seed corpus and the inputs of crashes once
// found) replayed through the same entry functions the fuzzers drive, so
// that what fuzzing found stays fixed. The renderer, settings and reader
// targets are replayed from the test binaries that link their code.
#include <gtest/gtest.h>

#include "fuzz/dos_names.cc"
#include "fuzz/line_editor.cc"
#include "fuzz/record_items.cc"
#include "fuzz/replay.h"
#include "fuzz/text_values.cc"

namespace qfn::testing {
namespace {

struct Target {
  const char* name;
  FuzzEntry entry;
};
void PrintTo(const Target& target, std::ostream* os) { *os << "fuzz target " << target.name; }

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, KeepEveryPropertyOfTheLibrary) {
  EXPECT_GT(replay_fuzz_inputs(GetParam().name, GetParam().entry), 0) << "no inputs committed";
}

INSTANTIATE_TEST_SUITE_P(Library, FuzzInputs,
                         ::testing::Values(Target{"text_values", fuzz::text_values},
                                           Target{"record_items", fuzz::record_items},
                                           Target{"dos_names", fuzz::dos_names},
                                           Target{"line_editor", fuzz::line_editor}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qfn::testing
