// Every test binary's test names read the same in every build.
//
// Every test binary lists its tests under names and case descriptions that
// read the same in every build: a case struct without a printer shows as a
// dump of its bytes (addresses among them), and so would the ctest name
// copied from a failure log.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "testing/test_support.h"

namespace qfn::testing {
namespace {

TEST(TestNames, ListNoBytesOfAnyCase) {
  int binaries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QFN_BIN_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with("_tests")) continue;
    ++binaries;
    const RunResult listed = run(entry.path().string(), {"--gtest_list_tests"}, RunOptions{});
    ASSERT_EQ(listed.status, 0) << name << ": " << listed.output;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.find("-byte object <"), std::string::npos) << name << ": " << line;
    }
  }
  EXPECT_GE(binaries, 6);
}

}  // namespace
}  // namespace qfn::testing
