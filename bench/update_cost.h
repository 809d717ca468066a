// The two yardsticks a program's terminal output is set beside, as actual
// byte strings (so that they can be played into a terminal and checked):
//
//  - the minimum: the cells that differ from what the terminal shows, in
//    row-major runs; before each run the shortest cursor move (absolute,
//    relative, CR / LF / BS, or rewriting cells that already look right
//    with the current pen), an SGR naming only the attribute fields that
//    must change (a blank needs only its background), the glyphs in UTF-8,
//    and the cursor placed (and shown or hidden) as the screen has it. A
//    whole-screen erase is used instead when that comes out cheaper; it is
//    the only way of clearing an unknown screen.
//  - the full repaint: every one of the 2000 cells sent, with the same
//    moves and SGR rules.
//
// Neither uses erase-characters, repeat or scrolling sequences.
#pragma once

#include <optional>
#include <string>

#include "bench/screen_model.h"

namespace qfn::bench {

// What the painter has made the terminal show so far. Default-made: nothing
// known but that the cursor is shown (as a terminal starts) and autowrap
// is on.
struct PainterState {
  Screen shown;
  bool cells_known = false;
  bool cursor_known = false;
  int row = 1, column = 1;    // when known
  bool wrap_pending = false;  // a glyph went into column 80
  std::optional<int> foreground, background;
  std::optional<bool> blink;
  bool cursor_visible = true;
};

// Both return the bytes that bring the terminal from `state` to `target`
// and update `state`. Raise std::invalid_argument for a target with
// attributes they cannot make (bold, underline, reverse, ...).
std::string minimal_update(PainterState& state, const Screen& target);
std::string full_repaint(PainterState& state, const Screen& target);

}  // namespace qfn::bench
