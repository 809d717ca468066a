// The configuration menu in a real terminal: rnkshr /C runs in a tmux pane
// and every screen the operator sees is compared, character and colour, with
// the screen the program's own model holds at the same point (taken from a
// run through the screen hand-over with the same keys). Skipped without tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/screen_file.h"
#include "testing/tmux_pane.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

class MenuInTmux : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    const RunResult kit =
        run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, board_.path()}, {});
    ASSERT_EQ(kit.status, 0) << kit.output;
  }

  // The model's screen after `keys`, from a run that ends when they run out.
  // The break ending writes "*Break*" at the cursor over cells the pane,
  // still waiting for a key, shows as they were: those are left open.
  SeenScreen model_after(const std::string& keys) {
    const std::string screen = board_.file("model.screen");
    write_screen_file(screen);
    const std::string settings = read_file(board_.file("rnkshr.cfg"));
    run(board_.file("rnkshr"), {"/C"},
        {.cwd = board_.path(),
         .input = keys,
         .env = {{"QFN_SCREEN", screen}},
         .unset_env = {"COMSPEC"}});
    const ScreenImage image = read_screen_file(screen).image;
    std::remove(screen.c_str());
    write_file(board_.file("rnkshr.cfg"), settings);
    const auto [width, height] = GetParam();
    SeenScreen seen = seen_from_model(image, width, height);
    for (int row = 1; row <= kScreenRows; ++row) {
      const std::size_t at = row_text(image, row).find("*Break*");
      if (at == std::string::npos) continue;
      for (std::size_t i = 0; i < 7; ++i) seen[row - 1][at + i].glyph.clear();
    }
    return seen;
  }

  ScratchDir board_;
};

// What the operator types, one screen at a time: every dialog opened and
// closed, then leaving with Y.
const char* const kSteps[] = {
    "",    "1\r",       "x",   "n",   "2\r", "y",       "3\r",
    "n",   "4\r",       "n",   "5\r", "y",   "6\r",     "c:\\sbbs\\text\r",
    "7\r", "top.ans\r", "8\r", "\r",  "9\r", "b.ans\r", "10\r",
    "\r",  "R\r",       "n",   "Q\r", "c",   "Q\r",     "y",
};

TEST_P(MenuInTmux, EveryScreenShowsWhatTheModelHolds) {
  const auto [width, height] = GetParam();
  // The models first: the pane's run saves rnkshr.cfg at its end.
  std::vector<SeenScreen> models;
  std::string typed;
  for (const char* keys : kSteps) models.push_back(model_after(typed += keys));
  SeenScreen& exit_screen = models.back();
  for (int i = 0; i < 8; ++i) exit_screen[1][i] = Seen{std::string(1, "[exit 0]"[i])};  // the shell

  TmuxPane pane(width, height, board_.path(),
                "unset COMSPEC QFN_SCREEN; TERM=xterm-256color LANG=C.UTF-8 ./rnkshr /C; "
                "echo \"[exit $?]\"; sleep 60");
  for (std::size_t step = 0; step < models.size(); ++step) {
    pane.send_literal(kSteps[step]);
    expect_seen(
        pane.wait_for(models[step]), models[step],
        "after typing \"" + std::string(kSteps[step]) + "\" (step " + std::to_string(step) + ")");
  }
  EXPECT_EQ(read_file(board_.file("rnkshr.cfg")),
            " 0 \r\n 1 \r\n 0 \r\n 0 \r\n 1 \r\nc:\\sbbs\\text\\\r\ntop.ans\r\nTRNMON.ASC\r\n"
            "b.ans\r\nTRNYRLY.ASC\r\n");
}

INSTANTIATE_TEST_SUITE_P(PaneSizes, MenuInTmux,
                         ::testing::Values(std::pair{80, 25}, std::pair{100, 30}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace qfn::testing
