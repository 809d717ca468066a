// What the programs' start costs the loader: the menu's start runs five of
// them in a row.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "testing/test_support.h"

namespace qfn {
namespace {

// The shared libraries an executable names (readelf's NEEDED entries).
std::set<std::string> needed_libraries(const std::string& program) {
  const testing::RunResult result = testing::run("/usr/bin/readelf", {"-d", "-W", program}, {});
  EXPECT_EQ(result.status, 0) << result.output;
  std::set<std::string> names;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.find("(NEEDED)");
    const auto start = line.find('[');
    const auto end = line.find(']');
    if (open != std::string::npos && start != std::string::npos && end > start) {
      names.insert(line.substr(start + 1, end - start - 1));
    }
  }
  return names;
}

TEST(ProgramStart, TheProgramsCarryTheirCppRuntime) {
  // The sanitizers bring a runtime of their own, which stands in for parts
  // of the C++ one.
  if (testing::kSanitizedBuild) GTEST_SKIP() << "a sanitized build loads the C++ runtime";
  for (const char* program : {"rnkshr", "vell", "qfncmd"}) {
    const std::set<std::string> needed = needed_libraries(testing::bin_path(program));
    EXPECT_TRUE(needed.contains("libc.so.6")) << program;
    for (const std::string& name : needed) {
      EXPECT_FALSE(name.starts_with("libstdc++") || name.starts_with("libgcc_s"))
          << program << " needs " << name;
    }
  }
}

// Nothing but the C library is mapped at the start: the terminfo library
// is loaded when a terminal is described, the maths library not at all.
TEST(ProgramStart, TheProgramsNeedTheCLibraryAlone) {
  if (testing::kSanitizedBuild)
    GTEST_SKIP() << "a sanitized build links the runtimes as the sanitizers need";
  for (const char* program : {"rnkshr", "vell", "qfncmd"}) {
    for (const std::string& name : needed_libraries(testing::bin_path(program))) {
      EXPECT_TRUE(name == "libc.so.6" || name.starts_with("ld-linux"))
          << program << " needs " << name;
    }
  }
}

}  // namespace
}  // namespace qfn
