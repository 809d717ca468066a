// The configuration menu in a real terminal: rnkshr /C runs in a tmux pane
// and every screen the operator sees is compared, character and colour, with
// the screen the program's own model holds at the same point (taken from a
// run through the screen hand-over with the same keys). Skipped without tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "testing/screen_file.h"
#include "testing/test_support.h"
#include "testing/tmux_pane.h"

namespace qfn::testing {
namespace {

// The pane and the terminal the program is told it runs on: its TERM and
// its locale (C: the locale names no UTF-8, the start-up probe finds it).
struct PaneCase {
  int width, height;
  const char* term;
  const char* lang;
  // The menu leaves row 25 empty, so 80 x 24 shows all it writes; a pane
  // smaller than that shows its top-left part and on its last row a notice.
  bool too_small() const { return width < kScreenColumns || height < kScreenRows - 1; }
};
void PrintTo(const PaneCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height << " " << c.term << " LANG=" << c.lang;
}

class MenuInTmux : public ::testing::TestWithParam<PaneCase> {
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
    SeenScreen seen = seen_from_model(image, GetParam().width, GetParam().height);
    for (int row = 1; row <= std::min(kScreenRows, GetParam().height); ++row) {
      const std::size_t at = row_text(image, row).find("*Break*");
      if (at == std::string::npos) continue;
      for (std::size_t i = 0; i < 7 && at + i < seen[row - 1].size(); ++i)
        seen[row - 1][at + i].glyph.clear();
    }
    if (GetParam().too_small()) {
      for (Seen& cell : seen.back()) cell.glyph.clear();  // the notice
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
  const PaneCase& pane_case = GetParam();
  // The models first: the pane's run saves rnkshr.cfg at its end.
  std::vector<SeenScreen> models;
  std::string typed;
  for (const char* keys : kSteps) models.push_back(model_after(typed += keys));
  SeenScreen& exit_screen = models.back();
  for (int i = 0; i < 8; ++i) exit_screen[1][i] = Seen{std::string(1, "[exit 0]"[i])};  // the shell

  TmuxPane pane(pane_case.width, pane_case.height, board_.path(),
                std::string("unset COMSPEC QFN_SCREEN QFN_ENCODING LC_ALL LC_CTYPE; TERM=") +
                    pane_case.term + " LANG=" + pane_case.lang +
                    " ./rnkshr /C; echo \"[exit $?]\"; sleep 60");
  for (std::size_t step = 0; step < models.size(); ++step) {
    pane.send_literal(kSteps[step]);
    expect_seen(
        pane.wait_for(models[step]), models[step],
        "after typing \"" + std::string(kSteps[step]) + "\" (step " + std::to_string(step) + ")");
    if (step == 0) {
      EXPECT_EQ(pane.text().find("these programs need 80 x 25") != std::string::npos,
                pane_case.too_small())
          << pane.text();
    }
  }
  EXPECT_EQ(read_file(board_.file("rnkshr.cfg")),
            " 0 \r\n 1 \r\n 0 \r\n 0 \r\n 1 \r\nc:\\sbbs\\text\\\r\ntop.ans\r\nTRNMON.ASC\r\n"
            "b.ans\r\nTRNYRLY.ASC\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Panes, MenuInTmux,
    ::testing::Values(PaneCase{80, 25, "xterm-256color", "C.UTF-8"},
                      PaneCase{100, 30, "xterm-256color", "C.UTF-8"},
                      PaneCase{60, 20, "xterm-256color", "C.UTF-8"},
                      PaneCase{80, 24, "xterm-256color", "C.UTF-8"},
                      PaneCase{120, 40, "xterm-256color", "C.UTF-8"},
                      PaneCase{80, 25, "screen-256color", "C.UTF-8"},
                      PaneCase{80, 25, "linux", "C.UTF-8"}, PaneCase{80, 25, "xterm-256color", "C"},
                      PaneCase{80, 25, "screen-256color", "C"}, PaneCase{80, 25, "linux", "C"}),
    [](const auto& param_info) {
      std::string name = std::to_string(param_info.param.width) + "x" +
                         std::to_string(param_info.param.height) + "_" + param_info.param.term +
                         "_" + (std::string(param_info.param.lang) == "C" ? "locale_C" : "utf8");
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

}  // namespace
}  // namespace qfn::testing
