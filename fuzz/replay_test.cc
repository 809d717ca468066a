// Every committed fuzz input (the seed corpus and the inputs of crashes once
// found) replayed through the same entry functions the fuzzers drive, built
// here with the project's own compiler and flags (and sanitizers, in the
// sanitizer build), so that what fuzzing found stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "testing/fuzz_entries.h"
#include "testing/test_support.h"
#include "values/runerror.h"

namespace qfn::testing {

void PrintTo(const FuzzTarget& target, std::ostream* os) { *os << "fuzz target " << target.name; }

namespace {

// One gtest failure per input that breaks a property or lets anything
// escape. Returns how many inputs there were.
int replay_fuzz_inputs(const FuzzTarget& target) {
  std::vector<std::filesystem::path> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    const std::filesystem::path dir = source_path(std::string("fuzz/") + kind + "/" + target.name);
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(dir, ec)) {
      if (item.is_regular_file() && item.path().filename() != "README.md") {
        inputs.push_back(item.path());
      }
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) {
    const std::string bytes = read_file(input.string());
    try {
      target.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const FuzzViolation& violation) {
      ADD_FAILURE() << input.string() << ": " << violation.what;
    } catch (const RunError& error) {
      ADD_FAILURE() << input.string() << ": RunError " << code_number(error.code) << " escaped";
    } catch (...) {
      ADD_FAILURE() << input.string() << ": an exception escaped";
    }
  }
  return static_cast<int>(inputs.size());
}

// The seed corpus has a directory for each target and none for a target
// that is gone, so a misnamed target cannot run without its inputs.
TEST(FuzzTargets, EachHasASeedCorpusOfItsName) {
  std::vector<std::string> targets;
  for (const FuzzTarget& target : fuzz_targets()) targets.push_back(target.name);
  std::vector<std::string> corpora;
  for (const auto& item : std::filesystem::directory_iterator(source_path("fuzz/corpus"))) {
    if (item.is_directory()) corpora.push_back(item.path().filename().string());
  }
  std::sort(targets.begin(), targets.end());
  std::sort(corpora.begin(), corpora.end());
  EXPECT_EQ(targets, corpora);
  EXPECT_GE(targets.size(), 7u);
}

class FuzzInputs : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzInputs, KeepEveryPropertyOfTheLibrary) {
  EXPECT_GT(replay_fuzz_inputs(GetParam()), 0) << "no inputs committed";
}

INSTANTIATE_TEST_SUITE_P(Committed, FuzzInputs, ::testing::ValuesIn(fuzz_targets()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qfn::testing
