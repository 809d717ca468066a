// The settings file's committed fuzz inputs (fuzz/corpus/settings_load and
// any regressions) replayed through the fuzzer's own entry function.
#include <gtest/gtest.h>

#include "fuzz/replay.h"
#include "fuzz/settings_load.cc"

namespace qfn::testing {
namespace {

TEST(SettingsFuzzInputs, LoadAndSaveKeepTheirPromises) {
  EXPECT_GT(replay_fuzz_inputs("settings_load", fuzz::settings_load), 0);
}

}  // namespace
}  // namespace qfn::testing
