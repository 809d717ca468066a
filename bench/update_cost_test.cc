#include "bench/update_cost.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "bench/terminal_emulator.h"

namespace qfn::bench {
namespace {

Screen blank_screen(bool cursor_visible = false) {
  Screen screen;
  screen.cursor_visible = cursor_visible;
  return screen;
}

void put(Screen& screen, int row, int column, std::u32string_view text, int foreground = 7, int background = 0) {
  for (char32_t ch : text) {
    Cell& cell = screen.at(row, column++);
    cell.ch = ch;
    cell.foreground = foreground;
    cell.background = background;
  }
}

// A painter state that knows `screen` is shown, the cursor (hidden) at 1,1
// and the pen light grey on black, not blinking.
PainterState knowing(const Screen& screen) {
  PainterState state;
  state.shown = screen;
  state.cells_known = true;
  state.cursor_known = true;
  state.foreground = 7;
  state.background = 0;
  state.blink = false;
  state.cursor_visible = screen.cursor_visible;
  return state;
}

Screen random_screen(std::mt19937& random, const Screen& from, int changes) {
  static constexpr char32_t kGlyphs[] = {U'A', U'z', U'7', U' ', U'\u2550', U'\u2588', U'\u00E9', U'\u263A'};
  Screen screen = from;
  for (int i = 0; i < changes; ++i) {
    Cell& cell = screen.cells[random() % screen.cells.size()];
    cell.ch = kGlyphs[random() % std::size(kGlyphs)];
    cell.foreground = static_cast<int>(random() % 16);
    cell.background = static_cast<int>(random() % 8);
    cell.blink = random() % 5 == 0;
  }
  screen.cursor_visible = random() % 2 == 0;
  screen.cursor_row = 1 + static_cast<int>(random() % kRows);
  screen.cursor_column = 1 + static_cast<int>(random() % kColumns);
  return screen;
}

// Each painter's bytes, played into a terminal one update after the other,
// show every screen of a sequence: large and small changes, the cursor
// shown and hidden anywhere.
TEST(UpdateCost, BothPaintersReproduceEveryScreenOfASequence) {
  std::mt19937 random(20240611);
  for (auto painter : {&minimal_update, &full_repaint}) {
    TerminalEmulator terminal;
    PainterState state;
    Screen screen = blank_screen();
    for (int step = 0; step < 40; ++step) {
      screen = random_screen(random, screen, step % 4 == 0 ? 1500 : 1 + step * 3);
      terminal.feed(painter(state, screen));
      const Screen shown = terminal.snapshot();
      ASSERT_EQ(first_difference(shown, screen), "") << "step " << step;
    }
  }
}

TEST(UpdateCost, AnUnchangedScreenCostsNothing) {
  Screen screen = blank_screen(true);
  put(screen, 3, 4, U"menu");
  screen.cursor_row = 19;
  screen.cursor_column = 45;
  PainterState state;
  minimal_update(state, screen);
  EXPECT_EQ(minimal_update(state, screen), "");
}

TEST(UpdateCost, OneCellCostsTheShortestMoveAndTheGlyph) {
  const Screen before = blank_screen();
  Screen after = before;
  put(after, 10, 20, U"A");
  PainterState state = knowing(before);
  EXPECT_EQ(minimal_update(state, after), "\x1b[10;20H" "A");
}

TEST(UpdateCost, OnlyTheAttributeFieldsThatChangeAreNamed) {
  Screen before = blank_screen();
  put(before, 5, 1, U"ab", 7, 0);
  Screen after = before;
  put(after, 5, 1, U"ab", 11, 0);
  PainterState state = knowing(before);
  EXPECT_EQ(minimal_update(state, after), "\x1b[5H\x1b[93mab");
}

TEST(UpdateCost, ACellThatAlreadyLooksRightIsRewrittenWhenThatIsShorterThanAMove) {
  Screen before = blank_screen();
  put(before, 2, 1, U"xyz");
  Screen after = before;
  put(after, 2, 1, U"X");
  put(after, 2, 3, U"Z");
  PainterState state = knowing(before);
  EXPECT_EQ(minimal_update(state, after), "\nXyZ");
}

TEST(UpdateCost, AnUnknownScreenIsErasedBeforeItsGlyphsArePainted) {
  Screen target = blank_screen();
  put(target, 1, 1, U"Hi");
  PainterState state;
  const std::string minimum = minimal_update(state, target);
  EXPECT_EQ(minimum, "\x1b[?25l\x1b[40m\x1b[2J\x1b[H\x1b[37;25mHi");
  PainterState fresh;
  EXPECT_GE(full_repaint(fresh, target).size(), static_cast<std::size_t>(kRows * kColumns));
}

TEST(UpdateCost, TheMinimumNeverCostsMoreThanAFullRepaint) {
  std::mt19937 random(7);
  PainterState minimum_state, full_state;
  Screen screen = blank_screen();
  for (int step = 0; step < 20; ++step) {
    screen = random_screen(random, screen, 1 + step * 40);
    const std::size_t minimum = minimal_update(minimum_state, screen).size();
    EXPECT_LE(minimum, full_repaint(full_state, screen).size()) << "step " << step;
  }
}

TEST(UpdateCost, AttributesThePaintersCannotMakeAreRefused) {
  Screen target = blank_screen();
  target.at(1, 1).other_attributes = true;
  PainterState state;
  EXPECT_THROW(minimal_update(state, target), std::invalid_argument);
}

}  // namespace
}  // namespace qfn::bench
