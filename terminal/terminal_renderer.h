// Works out the bytes that bring a terminal from what it is believed to show
// to a new 80 x 25 screen image, sending as few bytes as it can (the link may
// be a slow modem line). Pure: no I/O; the caller writes the bytes.
//
// Only the sequences of the terminal's capabilities (terminal/terminal_caps.h)
// are sent. Cells the image marks unknown are never written: the terminal
// keeps showing what it showed there.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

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
    return !caps.erase_in_pen_colour && !caps.sgr_reset.empty() && caps.colours != ColourDepth::kNone;
  }
};

// What the terminal is believed to show in its top-left 80 x 25 and how it is
// set. A default-made belief knows nothing: the next render repaints.
struct TerminalBelief {
  bool screen_known = false;
  std::array<Cell, kScreenCells> cells{};
  // Cells whose contents on the terminal are not known (what another
  // program left there, for one): sent whenever the image has them.
  std::bitset<kScreenCells> unsure;
  int cursor_row = 0;  // 1-25; 0 when not known
  int cursor_column = 0;
  std::optional<std::uint8_t> pen;  // the attribute the next glyph gets
  std::optional<bool> cursor_shown;
  bool autowrap_off = false;
  bool whole_screen_scrolls = false;  // known to have no scroll region
  int notice_row = 0;                 // where the too-small notice shows; 0: nowhere
};

// Returns the bytes that make the terminal show `image` and updates `belief`
// to match. `scrolled` counts the scrolls of rows 1-24 since `belief` was
// made; a known belief is scrolled the same way when that is cheaper than
// redrawing, and always when the scroll moves unknown cells. The cursor is
// shown at the image's cursor when `cursor_visible` and the window shows
// that cell, else hidden (where the terminal can hide it) before anything is
// painted; a refresh that paints nothing leaves that to hide_cursor().
// Glyphs are written with autowrap off where the terminal can turn it off
// (and it is left off); the scroll region is left as the whole screen.
std::string render_screen(TerminalBelief& belief, const ScreenImage& image, int scrolled,
                          bool cursor_visible, const RenderTarget& target);

// The bytes that erase the whole window, the part past the model's 80 x 25
// included, in black (or the terminal's own background where black is shown
// as that), and `belief` to match: every cell blank where the erase is known
// to leave that, else every cell unsure. Nothing without a screen erase.
std::string erase_window(TerminalBelief& belief, const RenderTarget& target);

// The bytes that take the too-small notice off the window, in the
// terminal's own colours, leaving the cursor where they end; nothing when
// none shows. `belief` is left as it was (the caller sends them on leaving).
std::string erase_notice(const TerminalBelief& belief, const RenderTarget& target);

// The bytes that hide the cursor, if it may be shown: a refresh with nothing
// to paint leaves it as it is.
std::string hide_cursor(TerminalBelief& belief, const RenderTarget& target);

enum class PenColours {
  kExact,             // every colour as itself (full-screen use)
  kTerminalDefaults,  // light grey on black as the terminal's own colours
};

// Appends the SGR that changes the terminal's attribute from `from`
// (unknown: reset first) to `to`, naming only what changes.
void append_pen_change(std::string& out, const RenderTarget& target, std::optional<std::uint8_t> from,
                       std::uint8_t to, PenColours colours);

// Appends what shows `codes` on the target: as append_glyph has them, and in
// Latin-1 with the entry's line-drawing set.
void append_glyphs(std::string& out, const RenderTarget& target, std::span<const std::uint8_t> codes);

// Whether two cells look the same on a terminal: blanks (0, 32, 255) and
// glyphs in their own background's colour show only their background.
bool looks_same(Cell a, Cell b);

}  // namespace qfn
