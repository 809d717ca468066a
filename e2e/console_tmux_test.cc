// The console in a real terminal: programs on the library run in a tmux pane
// and what the pane shows is compared, character and colour, with the screen
// the program's model holds (from a run through the screen hand-over), and
// the terminal's modes are checked to come back. Skipped without tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/screen_file.h"
#include "testing/test_support.h"
#include "testing/tmux_pane.h"

namespace qfn::testing {
namespace {

class ConsoleInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  }

  // The model's final screen of `program args` started on a blank screen.
  ScreenImage model_of(const std::string& program, const std::vector<std::string>& args) {
    const std::string screen = dir_.file("model.screen");
    write_screen_file(screen);
    const RunResult result = run(program, args,
                                 {.cwd = dir_.path(),
                                  .input = {},
                                  .env = {{"QFN_SCREEN", screen}},
                                  .unset_env = {"COMSPEC"}});
    EXPECT_EQ(result.status, 0) << result.output;
    return read_screen_file(screen).image;
  }

  // A pane running `command`, then recording the terminal's modes and the
  // exit status for the test to read.
  std::string in_pane(const std::string& command) {
    return "unset COMSPEC QFN_SCREEN; export TERM=xterm-256color LANG=C.UTF-8; "
           "stty -a > before.txt; " +
           command + "; status=$?; stty -a > after.txt; echo \"[exit $status]\"; sleep 60";
  }

  void expect_modes_restored() {
    ASSERT_TRUE(file_exists(dir_.file("after.txt")));
    EXPECT_EQ(read_file(dir_.file("after.txt")), read_file(dir_.file("before.txt")));
  }

  ScratchDir dir_;
};

// Only the first `rows` rows are compared; the shell writes below them.
SeenScreen top_rows(const ScreenImage& image, int rows) {
  SeenScreen seen = seen_from_model(image, kScreenColumns, kScreenRows);
  for (int row = rows; row < kScreenRows; ++row)
    for (Seen& cell : seen[row]) cell.glyph.clear();
  return seen;
}

TEST_F(ConsoleInTmux, ColourFileShowsTheModelCellByCell) {
  write_file(dir_.file("example.vls"),
             "1\r\n14 Welcome\r\n07Plain text, more\r\n\"12A, B\"\r\n28Blink\r\n");
  const SeenScreen expected = top_rows(model_of(bin_path("vell"), {"example.vls"}), 5);
  TmuxPane pane(80, 25, dir_.path(), in_pane(bin_path("vell") + " example.vls"));
  ASSERT_TRUE(pane.wait_for_text("[exit 0]")) << pane.text();
  expect_seen(pane.capture(), expected, "vell example.vls");
  expect_modes_restored();
}

// Under LANG=C with standard input from /dev/null the terminal is still
// asked what it shows, through the terminal itself: tmux shows UTF-8, so the
// frame is drawn in it.
TEST_F(ConsoleInTmux, TheQuestionGoesThroughTheTerminalWhenInputIsRedirected) {
  write_file(dir_.file("qfnbox.vls"), read_file(source_path("data/qfnbox.vls")));
  const SeenScreen expected = top_rows(model_of(bin_path("vell"), {"qfnbox.vls"}), 20);
  TmuxPane pane(80, 25, dir_.path(),
                in_pane("LANG=C " + bin_path("vell") + " qfnbox.vls </dev/null"));
  ASSERT_TRUE(pane.wait_for_text("[exit 0]")) << pane.text();
  expect_seen(pane.capture(), expected, "LANG=C vell qfnbox.vls </dev/null");
  expect_modes_restored();
}

TEST_F(ConsoleInTmux, ChildPaintsOnTheParentsScreenAndTheParentReadsItBack) {
  const ScreenImage model = model_of(bin_path("console_probe"), {"child"});
  EXPECT_EQ(text_at(model, 20, 1, 19), "cell 10,20 = 67 44 ") << "C, light red on green";
  TmuxPane pane(80, 25, dir_.path(), in_pane(bin_path("console_probe") + " child"));
  ASSERT_TRUE(pane.wait_for_text("[exit 0]")) << pane.text();
  expect_seen(pane.capture(), top_rows(model, 21), "console_probe child");
  expect_modes_restored();
}

TEST_F(ConsoleInTmux, TypedLineIsEditedWithTheEditingKeys) {
  TmuxPane pane(80, 25, dir_.path(), in_pane(bin_path("console_probe") + " prompt"));
  ASSERT_TRUE(pane.wait_for_text("Name?")) << pane.text();
  pane.send_literal("abc");
  for (const char* key : {"Left", "Left", "IC"}) pane.send_key(key);
  pane.send_literal("X");
  pane.send_key("End");
  pane.send_literal("d");
  pane.send_key("Enter");
  ASSERT_TRUE(pane.wait_for_text("Got: aXbcd")) << pane.text();
  ASSERT_TRUE(pane.wait_for_text("[exit 0]")) << pane.text();
  expect_modes_restored();
}

TEST_F(ConsoleInTmux, CtrlCAtThePromptEndsThroughTheBreakEnding) {
  TmuxPane pane(80, 25, dir_.path(), in_pane(bin_path("console_probe") + " prompt"));
  ASSERT_TRUE(pane.wait_for_text("Name?")) << pane.text();
  pane.send_literal("half");
  pane.send_key("C-c");
  ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system")) << pane.text();
  // Keys typed during the prompt's short pause are discarded: keep pressing.
  bool ended = false;
  for (int tries = 0; tries < 50 && !ended; ++tries) {
    pane.send_literal("k");
    ended = pane.text().find("[exit 130]") != std::string::npos;
    usleep(100'000);
  }
  ASSERT_TRUE(ended || pane.wait_for_text("[exit 130]")) << pane.text();
  EXPECT_NE(pane.text().find("*Break*"), std::string::npos);
  expect_modes_restored();
}

}  // namespace
}  // namespace qfn::testing
