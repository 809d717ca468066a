// Tests of the yardsticks: screens reproduced, the minimum never dearer than a repaint.
#include "bench/update_cost.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/emulated_screen.h"

namespace qfn::bench {
namespace {

// Plays the painters' bytes into an EmulatedTerminal and compares what it shows with the target
// screen, or pins exact bytes and byte counts where the cheapest choice can be worked out by hand.
// The sequence tests carry one PainterState and one terminal through many updates, so a wrong
// belief left behind by one update can surface as a difference in a later one. The state must
// therefore see the updates in the order the terminal does. Rows and columns count from 1, and the
// random seeds are fixed, so a failing step can be replayed.
Screen blank_screen(bool cursor_visible = false) {
  Screen screen;
  screen.cursor_visible = cursor_visible;
  return screen;
}

// Writes one cell per code point and moves right without wrapping, so the text has to fit in the
// row. Blink and other_attributes keep whatever the cell had.
void put(Screen& screen, int row, int column, std::u32string_view text, int foreground = 7,
         int background = 0) {
  for (char32_t ch : text) {
    Cell& cell = screen.at(row, column++);
    cell.ch = ch;
    cell.foreground = foreground;
    cell.background = background;
  }
}

// A terminal showing `screen`, the pen light grey on black, not blinking.
PainterState knowing(const Screen& screen) { return known_state(screen, Pen{7, 0, false}); }

// Draws cells with replacement, so at most `changes` cells differ from `from`; with 0 only the
// cursor moves or changes visibility. Foregrounds span 16 colours but backgrounds only 8, since
// background_field has no bright form.
Screen random_screen(std::mt19937& random, const Screen& from, int changes) {
  // The mix covers a blank and glyphs of one, two and three UTF-8 bytes, so byte counts and column
  // counts drift apart.
  static constexpr char32_t kGlyphs[] = {U'A',      U'z',      U'7',      U' ',
                                         U'\u2550', U'\u2588', U'\u00E9', U'\u263A'};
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
  using Painter = std::string (*)(PainterState&, const Screen&, const Yardstick&);
  for (Painter painter : {Painter{&minimal_update}, Painter{&full_repaint}}) {
    EmulatedTerminal terminal;
    PainterState state;
    Screen screen = blank_screen();
    for (int step = 0; step < 40; ++step) {
      // Steps 0, 4, 8 and so on redraw up to 1500 cells; the others change few, from 4 at step 1
      // to 118 at step 39.
      screen = random_screen(random, screen, step % 4 == 0 ? 1500 : 1 + step * 3);
      // A call through a function pointer gets no default arguments, so the yardstick is passed
      // explicitly.
      terminal.feed(painter(state, screen, xterm_yardstick()));
      const Screen shown = snapshot(terminal);
      // An assertion rather than an expectation: the next step paints on top of this terminal, so
      // after one mismatch the later ones would say nothing new.
      ASSERT_EQ(first_difference(shown, screen), "") << "step " << step;
    }
  }
}

// Starting from whatever another program left (pen, cursor in column 80
// with a wrap pending or not), the minimum still shows the next screen.
TEST(UpdateCost, TheMinimumStartsFromATerminalLeftByAnotherProgram) {
  std::mt19937 random(99);
  const char* const kLeftBehind[] = {
      "\x1b[2J\x1b[5;79H\x1b[31;44mab",                   // a wrap pending
      "\x1b[2J\x1b[9;9H\x1b[1;4;7mbold",                  // a bold, underlined, reversed pen
      "\x1b[?7l\x1b[12;75H\x1b[5;93mxxxxxxxxxx\x1b[?7h",  // column 80, no wrap pending
      "\x1b[H\x1b[m\x1b[?25lplain text",                  // the terminal's own colours
  };
  for (const char* left : kLeftBehind) {
    // With 0 changes the update comes down to the glyph under the cursor, any cleared attributes
    // and the cursor itself, which leaves the starting state nowhere to hide.
    for (int changes : {0, 30}) {
      EmulatedTerminal terminal;
      terminal.feed(left);
      const Screen left_screen = snapshot(terminal);
      Screen target = left_screen;
      // The painters throw on a differing cell that carries other_attributes, so the target must
      // not inherit the bold or underline left behind.
      for (Cell& cell : target.cells) cell.other_attributes = false;
      target = random_screen(random, target, changes);
      // No text left behind and no random glyph is '!', so this cell has to be written. After the
      // first string the cursor is in column 80 with a wrap pending, and a glyph sent without a
      // move would land on the next row.
      target.at(left_screen.cursor_row, left_screen.cursor_column).ch =
          U'!';  // a glyph where the cursor stands
      PainterState state = known_state(left_screen, pen_of(terminal));
      terminal.feed(minimal_update(state, target));
      EXPECT_EQ(first_difference(snapshot(terminal), target), "")
          << left << " with " << changes << " changes";
    }
  }
}

TEST(UpdateCost, AnUnchangedScreenCostsNothing) {
  Screen screen = blank_screen(true);
  put(screen, 3, 4, U"menu");
  screen.cursor_row = 19;
  screen.cursor_column = 45;
  PainterState state;
  // Only the state matters here: it now records the cells, the cursor at 19,45 and its visibility,
  // which lets the second call find nothing to send.
  minimal_update(state, screen);
  EXPECT_EQ(minimal_update(state, screen), "");
}

// The pen already has the colours put() uses by default, so no SGR is due, and the hidden cursor
// needs no final placement. That leaves eight bytes of move and one of glyph.
TEST(UpdateCost, OneCellCostsTheShortestMoveAndTheGlyph) {
  const Screen before = blank_screen();
  Screen after = before;
  put(after, 10, 20, U"A");
  PainterState state = knowing(before);
  EXPECT_EQ(minimal_update(state, after),
            "\x1b[10;20H"
            "A");
}

TEST(UpdateCost, OnlyTheAttributeFieldsThatChangeAreNamed) {
  Screen before = blank_screen();
  put(before, 5, 1, U"ab", 7, 0);
  Screen after = before;
  put(after, 5, 1, U"ab", 11, 0);
  PainterState state = knowing(before);
  // Foreground 11 becomes 90 + 11 - 8 = 93, and the unchanged background is not named.
  // keep_shorter replaces a candidate only with a strictly shorter one, so line feeds that merely
  // tie with to_row(5) lose to it.
  EXPECT_EQ(minimal_update(state, after), xterm_yardstick().caps.to_row(5) + "\x1b[93mab");
}

TEST(UpdateCost, ACellThatAlreadyLooksRightIsRewrittenWhenThatIsShorterThanAMove) {
  Screen before = blank_screen();
  put(before, 2, 1, U"xyz");
  Screen after = before;
  put(after, 2, 1, U"X");
  put(after, 2, 3, U"Z");
  PainterState state = knowing(before);
  // One line feed reaches row 2. After X the cursor is in column 2, and sending the unchanged y
  // again costs one byte, less than an escape sequence to column 3; the pen already matches y,
  // which rewrite() requires.
  EXPECT_EQ(minimal_update(state, after), "\nXyZ");
}

TEST(UpdateCost, AnUnknownScreenIsErasedBeforeItsGlyphsArePainted) {
  Screen target = blank_screen();
  put(target, 1, 1, U"Hi");
  PainterState state;
  const std::string minimum = minimal_update(state, target);
  const TerminalCaps& caps = xterm_yardstick().caps;
  // The background is set before the clear because the erase may fill with the pen's colour. A
  // blank needs no foreground, so 37 waits for the H, and the clear leaves the cursor at 1,1, so
  // no move follows.
  EXPECT_EQ(minimum, caps.cursor_hidden + "\x1b[40m" + caps.clear + "\x1b[37mHi");
  PainterState fresh;
  EXPECT_GE(full_repaint(fresh, target).size(), static_cast<std::size_t>(kRows * kColumns));
}

// The yardsticks of the terminals the benchmarks measure on.
std::vector<std::pair<std::string, Yardstick>> yardsticks() {
  std::vector<std::pair<std::string, Yardstick>> all;
  for (const char* term : {"xterm-256color", "screen-256color", "linux"}) {
    Yardstick y;
    // Where terminfo has no entry for the name, the conservative capabilities stand in and the
    // tests still run.
    y.caps = terminfo_caps(term).value_or(conservative_caps());
    y.repeat = !y.caps.rep.empty();
    // In this mode a bright foreground is its dark twin plus bold: 11 goes out as 30 + (11 & 7) =
    // 33 together with 1.
    y.bright_by_bold = y.caps.colours == ColourDepth::kEight;
    all.push_back({term, y});
  }
  return all;
}

TEST(UpdateCost, TheMinimumReproducesEveryScreenOnEveryTerminal) {
  for (const auto& [name, how] : yardsticks()) {
    // Reseeded for each terminal, so all of them are given the same sequence of screens.
    std::mt19937 random(5);
    EmulatedTerminal terminal;
    PainterState state;
    Screen screen = blank_screen();
    for (int step = 0; step < 25; ++step) {
      screen = random_screen(random, screen, step % 4 == 0 ? 1500 : 1 + step * 3);
      // Runs of one glyph and of blanks, for the repeats and erases.
      put(screen, 1 + step % 25, 3, std::u32string(40, step % 2 ? U'\u2550' : U' '), step % 16,
          step % 8);
      terminal.feed(minimal_update(state, screen, how));
      ASSERT_EQ(first_difference(snapshot(terminal), screen), "") << name << " step " << step;
    }
  }
}

// Without colours a screen holds bold (foreground 15, or 8 reversed) and
// reverse (dark on light grey) only.
TEST(UpdateCost, TheMinimumReproducesEveryScreenOfATerminalWithoutColours) {
  Yardstick how;
  how.caps = terminfo_caps("vt100").value_or(conservative_caps());
  how.monochrome = true;
  std::mt19937 random(11);
  EmulatedTerminal terminal;
  PainterState state;
  Screen screen = blank_screen();
  for (int step = 0; step < 25; ++step) {
    screen = random_screen(random, screen, step % 4 == 0 ? 1500 : 1 + step * 3);
    // Folds colours into the four looks that bold and reverse can make: 12 on 5 becomes 8 on 7,
    // bold and reversed. Each folded pair maps to itself, so cells carried over from the last step
    // stay unchanged.
    for (Cell& cell : screen.cells) {
      const bool reverse = cell.background >= 4;
      const bool bold = cell.foreground >= 8;
      cell.foreground = reverse ? (bold ? 8 : 0) : (bold ? 15 : 7);
      cell.background = reverse ? 7 : 0;
    }
    screen.cursor_visible = true;  // vt100 cannot hide it
    terminal.feed(minimal_update(state, screen, how));
    ASSERT_EQ(first_difference(snapshot(terminal, true), screen), "") << "step " << step;
  }
}

TEST(UpdateCost, ARunGoesOutAsARepeatOrAnEraseWhereTheEntryHasThem) {
  Yardstick how = xterm_yardstick();
  // paint_run tries a repeat only when this is set, whatever the entry offers.
  how.repeat = true;
  Screen before = blank_screen();
  // Text elsewhere, so that erasing the whole screen is no way out.
  for (int row = 10; row <= 20; ++row)
    put(before, row, 1, U"The quick brown fox jumps over the lazy dog, again and again.");
  Screen after = before;
  put(after, 4, 1, std::u32string(30, U'\u2550'));
  PainterState state = knowing(before);
  // The run's first glyph is sent as itself and the other 29 as a repeat; one by one, the 30
  // glyphs would take 90 bytes.
  EXPECT_NE(minimal_update(state, after, how).find("\u2550" + how.caps.repeat_last(29)),
            std::string::npos);
  Screen erased = after;
  put(erased, 4, 1, std::u32string(30, U' '));
  PainterState again = knowing(after);
  // The rest of row 4 is blank on the same background, so reaches_row_end holds and paint_run may
  // erase to the line's end instead of sending 30 spaces.
  EXPECT_NE(minimal_update(again, erased, how).find(how.caps.erase_to_line_end), std::string::npos);
}

TEST(UpdateCost, TheMinimumNeverCostsMoreThanAFullRepaint) {
  std::mt19937 random(7);
  // Each painter updates the state it is given, so each needs its own to see the same sequence
  // from the same start.
  PainterState minimum_state, full_state;
  Screen screen = blank_screen();
  for (int step = 0; step < 20; ++step) {
    screen = random_screen(random, screen, 1 + step * 40);
    const std::size_t minimum = minimal_update(minimum_state, screen).size();
    EXPECT_LE(minimum, full_repaint(full_state, screen).size()) << "step " << step;
  }
}

// The search's bytes, played into each terminal, show every screen of a
// sequence, and never come to more than the greedy minimum's.
TEST(UpdateCost, TheSearchReproducesEveryScreenAndNeverCostsMoreThanTheGreedyMinimum) {
  std::vector<std::pair<std::string, Yardstick>> all = yardsticks();
  Yardstick vt100;
  vt100.caps = terminfo_caps("vt100").value_or(conservative_caps());
  vt100.monochrome = true;
  all.push_back({"vt100", vt100});
  for (const auto& [name, how] : all) {
    std::mt19937 random(17);
    EmulatedTerminal terminal;
    PainterState state, greedy_state;
    Screen screen = blank_screen();
    for (int step = 0; step < 8; ++step) {
      screen = random_screen(random, screen, step % 4 == 0 ? 600 : 1 + step * 5);
      put(screen, 1 + step % 25, 3, std::u32string(30, step % 2 ? U'\u2550' : U' '), step % 16,
          step % 8);
      put(screen, 2 + step % 20, 10, U"  frame edge \u2551    ", 7, step % 8);
      if (how.monochrome) {
        // Comes after both put() calls, whose colours a terminal without colours could not show
        // either: 6 on 6 becomes 0 on 7.
        for (Cell& cell : screen.cells) {
          const bool reverse = cell.background >= 4;
          const bool bold = cell.foreground >= 8;
          cell.foreground = reverse ? (bold ? 8 : 0) : (bold ? 15 : 7);
          cell.background = reverse ? 7 : 0;
        }
        screen.cursor_visible = true;
      }
      // Copied before cheapest_update changes `state`, so both start from what the terminal really
      // shows. Only the searched bytes are played, and the greedy state is replaced at the next
      // step.
      greedy_state = state;
      const std::string searched = cheapest_update(state, screen, how);
      const std::string greedy = minimal_update(greedy_state, screen, how);
      terminal.feed(searched);
      ASSERT_EQ(first_difference(snapshot(terminal, how.monochrome), screen), "")
          << name << " step " << step;
      EXPECT_LE(searched.size(), greedy.size()) << name << " step " << step;
    }
  }
}

TEST(UpdateCost, AttributesThePaintersCannotMakeAreRefused) {
  Screen target = blank_screen();
  // The painter throws on such a cell instead of sending a look that would be wrong.
  target.at(1, 1).other_attributes = true;
  PainterState state;
  EXPECT_THROW(minimal_update(state, target), std::invalid_argument);
}

}  // namespace
}  // namespace qfn::bench
