// Replays the committed inputs of a fuzz target inside a test: every file
// of fuzz/corpus/<target>/ and fuzz/regressions/<target>/ goes through the
// same entry function the fuzzer drives, built here with the project's own
// compiler and flags (and sanitizers, in the sanitizer build).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "testing/fuzz_entries.h"
#include "testing/test_support.h"

namespace qfn::testing {

using FuzzEntry = void (*)(const std::uint8_t* data, std::size_t size);

// One gtest failure per input that breaks a property or lets anything
// escape. Returns how many inputs there were.
inline int replay_fuzz_inputs(const std::string& target, FuzzEntry entry) {
  std::vector<std::filesystem::path> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    const std::filesystem::path dir = source_path(std::string("fuzz/") + kind + "/" + target);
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
      entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const FuzzViolation& violation) {
      ADD_FAILURE() << input.string() << ": " << violation.what;
    } catch (const RunError& error) {
      ADD_FAILURE() << input.string() << ": RunError " << error.code << " escaped";
    } catch (...) {
      ADD_FAILURE() << input.string() << ": an exception escaped";
    }
  }
  return static_cast<int>(inputs.size());
}

}  // namespace qfn::testing
