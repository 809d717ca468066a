// make soak, briefly: tools/soak.sh on the built programs for six seconds.
//
// make soak, briefly, as a sysop would start it: tools/soak.sh on the built
// programs for six seconds. Skipped without tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/test_support.h"
#include "testing/tmux_pane.h"

namespace qfn::testing {
namespace {

// Truncations, saves, menus in tmux and kills against the statistics
// generator: every step's checks hold (whole copies, a whole rnkshr.cfg, no
// temporary file, no vell.exe, nothing left running).
TEST(Soak, ASixSecondSoakPassesEveryCheckOfEveryStep) {
  if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  const ScratchDir dir;
  RunOptions options;
  options.env["SOAK_MINUTES"] = "0.1";
  options.env["SOAK_DIR"] = dir.file("soak");
  options.timeout_seconds = 60;
  const RunResult soak = run(source_path("tools/soak.sh"), {QFN_BIN_DIR}, options);
  EXPECT_EQ(soak.status, 0) << soak.output;
  const std::size_t summary = soak.output.rfind("soak: ");
  ASSERT_NE(summary, std::string::npos) << soak.output;
  const int passed = std::stoi(soak.output.substr(summary + 6));
  EXPECT_GT(passed, 10) << soak.output;
  EXPECT_NE(soak.output.find(" passed, 0 failed\n", summary), std::string::npos) << soak.output;
}

}  // namespace
}  // namespace qfn::testing
