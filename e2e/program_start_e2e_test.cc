// What the programs' start costs the loader and the system: the menu's
// start runs five of them in a row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "testing/other_account.h"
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

// The interpreter's rename and the reader's paint in a board of the
// account that runs them do not look up their own executable: only the
// truncator's menu, which starts the interpreter beside itself, needs it
// (and root's look at a root-owned board, which takes the interpreter in).
// Seen in the system calls where strace is there; as root, in a board of
// another account, whose identity the programs then take.
TEST(ProgramStart, OnlyTheMenuLooksUpItsOwnExecutable) {
  if (testing::kSanitizedBuild)
    GTEST_SKIP() << "the sanitizers' runtime looks up the executable itself";
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  testing::ScratchDir dir;
  if (geteuid() == 0) {
    const std::optional<testing::Account> account = testing::other_account();
    if (!account) GTEST_SKIP() << testing::kNoOtherAccount;
    ASSERT_EQ(chown(dir.path().c_str(), account->uid, account->gid), 0);
  }
  testing::write_file(dir.file("old.txt"), "x");
  testing::write_file(dir.file("frame.vls"), "1\r\n07Frame\r\n");
  testing::RunOptions options;
  options.cwd = dir.path();
  options.output_file = dir.file("shown");
  options.unset_env = {"QFN_SCREEN", "COMSPEC"};
  const struct {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {{"qfncmd", {"/C", "rename old.txt new.txt"}}, {"vell", {"frame.vls"}}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-f",
                                     "-qq",
                                     "-e",
                                     "trace=readlink,readlinkat",
                                     "-o",
                                     dir.file("trace"),
                                     testing::bin_path(c.program)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::RunResult result = testing::run("/usr/bin/strace", args, options);
    EXPECT_EQ(result.status, 0) << c.program << ": " << result.output;
    EXPECT_EQ(testing::read_file(dir.file("trace")).find("/proc/self/exe"), std::string::npos)
        << c.program;
  }
  EXPECT_TRUE(testing::file_exists(dir.file("new.txt")));
  EXPECT_NE(testing::read_file(dir.file("shown")).find("Frame"), std::string::npos);
}

}  // namespace
}  // namespace qfn
