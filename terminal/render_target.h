// The terminal a screen is rendered for: its capabilities, the glyph
// encoding it shows, and what it was found to do.
#pragma once

#include "terminal/cp437.h"
#include "terminal/terminal.h"
#include "terminal/terminal_caps.h"

namespace qfn {

// The terminal and how it was found to behave.
struct RenderTarget {
  TerminalCaps caps;
  GlyphEncoding encoding = GlyphEncoding::kUtf8;
  bool repeat_works = false;  // the start-up probe saw REP repeat a glyph
  // The terminal's output processing sends each LF as CR LF (its modes
  // when no key is being read): a line feed also goes to column 1.
  bool line_feed_returns = false;
  // The terminal's window. Nothing is written past its last row or column;
  // one smaller than the model shows the model's top-left part and, on its
  // last row, a notice of its size and that 80 x 25 is needed, in the
  // longest of a few forms that fits. 80 x 24 shows rows 1-24 and the notice
  // only when row 25 holds something.
  int window_rows = kScreenRows;
  int window_columns = kScreenColumns;

  // Bright foregrounds as bold + 30-37: on 8-colour terminals, and in raw
  // code page 437, the way ANSI-BBS clients show them.
  bool bright_by_bold() const {
    return caps.colours == ColourDepth::kEight || encoding == GlyphEncoding::kRawCp437 ||
           encoding == GlyphEncoding::kForcedCp437;
  }
  // A terminal whose erases do not take the pen's colour (no bce) erases in
  // its own background: black is shown as that background, as in flowing
  // output, so that the erases still serve the screen's black blanks.
  bool black_is_own_background() const {
    return !caps.erase_in_pen_colour && !caps.sgr_reset.empty() &&
           caps.colours != ColourDepth::kNone;
  }
};

enum class PenColours {
  kExact,             // every colour as itself (full-screen use)
  kTerminalDefaults,  // light grey on black as the terminal's own colours
};

}  // namespace qfn
