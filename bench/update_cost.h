// The yardsticks a program's terminal output is set beside: the minimum, the full repaint.
//
// The two yardsticks a program's terminal output is set beside, as actual
// byte strings (so that they can be played into a terminal and checked):
//
//  - the minimum: the cells that differ from what the terminal shows, in
//    row-major runs; before each run the shortest cursor move (absolute,
//    relative, CR / LF / BS / reverse index, column absolute, or rewriting
//    cells that already look right with the current pen), an SGR naming
//    only the attribute fields that must change (a blank needs only its
//    background), the glyphs in UTF-8 (never relying on autowrap), and the
//    cursor placed, shown or hidden as the screen has it. The same after a
//    whole-screen erase in each background is tried too, and the cheapest
//    kept. LF moves down without going to column 1: the bytes are what a
//    program with output post-processing off would send.
//  - the full repaint: every one of the 2000 cells sent, with the same
//    moves and SGR rules, one glyph at a time.
//
// Every sequence is one the terminal's terminfo entry has. Where the
// yardstick allows them, a run of blanks that look alike may go out as an
// erase (ECH, or EL to the end of the row, where the entry erases in the
// pen's colour; elsewhere black blanks only, as the terminal's own
// background) and a run of one glyph as the glyph and a repeat (REP);
// each run takes the cheapest of its ways, the step to the run's end
// counted. Scrolling is never used.
#pragma once

#include <optional>
#include <string>

#include "bench/screen_model.h"
#include "terminal/terminal_caps.h"

namespace qfn::bench {

// The terminal a yardstick paints for and the ways it may use.
struct Yardstick {
  TerminalCaps caps;
  bool erase = true;            // ECH and EL
  bool repeat = false;          // REP (where the entry has it)
  bool bytes = false;           // one byte per glyph: a code page 437 terminal
  bool bright_by_bold = false;  // colours 8-15 as bold and 30-37
  // No colours: a screen of such a terminal stands for bold as foreground
  // 15 (8 when reversed) and reverse as dark on light grey
  // (bench/emulated_screen.h's monochrome snapshot); painted with bold, reverse
  // and blink.
  bool monochrome = false;
  // Black shown as the terminal's own background, as on a terminal whose
  // erases do not take the pen's colour: a pen with that background paints
  // black blanks.
  bool black_is_default = false;
};

// xterm-256color in UTF-8, erases allowed, no repeat.
const Yardstick& xterm_yardstick();

// What a painter knows the terminal shows and how it is set. Default-made:
// nothing known but that the cursor is shown, as a terminal starts.
struct PainterState {
  Screen shown;
  bool cells_known = false;
  bool cursor_known = false;
  int row = 1, column = 1;    // when known
  bool wrap_pending = false;  // a glyph may have gone into column 80
  // Known to be off: a glyph in column 80 leaves the cursor there.
  bool autowrap_off = false;
  Pen pen;
  bool cursor_visible = true;
};

// A terminal known to show `screen` with `pen` set, autowrap off or not. A
// cursor in column 80 may have a wrap pending where autowrap is on.
PainterState known_state(const Screen& screen, const Pen& pen, bool autowrap_off = false);

// Both return the bytes that bring the terminal from `state` to `target`
// and update `state`. Raise std::invalid_argument for a target with
// attributes they cannot make (bold, underline, reverse, ...).
std::string minimal_update(PainterState& state, const Screen& target,
                           const Yardstick& how = xterm_yardstick());
std::string full_repaint(PainterState& state, const Screen& target,
                         const Yardstick& how = xterm_yardstick());
// The cheapest update a search over the ways finds (see update_cost.cc),
// autowrap turned off first where that is cheaper: never more than
// minimal_update.
std::string cheapest_update(PainterState& state, const Screen& target,
                            const Yardstick& how = xterm_yardstick());

}  // namespace qfn::bench
