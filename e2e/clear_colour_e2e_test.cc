// The colour a clear goes out in: the menu's exit screen clears in the
// colour current at that moment (14, from the "Save Changes?" letters), not
// in the pen of the box edge drawn last, so that no erased cell carries red
// (some terminals draw the cursor over a blank in its foreground); and the
// program leaves the terminal's pen at its default.
#include <gtest/gtest.h>

#include <string>

#include "testing/emulated_terminal.h"
#include "testing/sample_board.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

class ExitScreenClear : public ::testing::TestWithParam<const char*> {};

TEST_P(ExitScreenClear, TakesTheConsolesColourAndLeavesTheDefaultPen) {
  SampleBoard board;
  ChildSetup setup = board.program("rnkshr", {"/C"});
  setup.terminal = true;
  setup.env["TERM"] = GetParam();
  setup.env["LANG"] = "C.UTF-8";
  Child menu(setup);
  ASSERT_TRUE(menu.wait_for("Quit -> ", 10000)) << menu.output();
  menu.send("Q\r");
  ASSERT_TRUE(menu.wait_for("ancel", 10000)) << menu.output();
  menu.send("n");
  ASSERT_EQ(menu.wait_exit(10000), 0) << menu.output();

  EmulatedTerminal shown;
  shown.feed(menu.output());
  ASSERT_EQ(shown.cell(1, 1).ch, U'T');
  // Yellow is bright brown: its own colour, or bold brown on 8 colours.
  const ShownCell blank = shown.cell(12, 40);
  EXPECT_EQ(blank.ch, U' ');
  // Black: as itself, or as the terminal's own where its erases need that.
  EXPECT_TRUE(blank.background == ansi_index(0) || blank.background == kDefaultColour)
      << blank.background;
  EXPECT_TRUE(blank.foreground == ansi_index(14) ||
              (blank.foreground == ansi_index(6) && blank.bold))
      << "foreground " << blank.foreground << (blank.bold ? " bold" : "");
  const ShownCell pen = shown.pen();
  EXPECT_EQ(pen.foreground, kDefaultColour);
  EXPECT_EQ(pen.background, kDefaultColour);
  EXPECT_FALSE(pen.bold || pen.blink || pen.reverse || pen.underline);
}

INSTANTIATE_TEST_SUITE_P(Terms, ExitScreenClear,
                         ::testing::Values("xterm-256color", "screen-256color", "linux"),
                         [](const auto& param_info) {
                           std::string name;
                           for (const char ch : std::string(param_info.param))
                             name += ch == '-' ? '_' : ch;
                           return name;
                         });

}  // namespace
}  // namespace qfn::testing
