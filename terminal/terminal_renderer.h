// The renderer: the fewest bytes that bring a terminal to a new 80 x 25 screen image.
//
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

#include "terminal/pen_change.h"
#include "terminal/render_target.h"
#include "terminal/terminal.h"

namespace qfn {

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
// included, in `pen` (the colour of the model's clear; its black background
// the terminal's own where black is shown as that), and `belief` to match: every cell blank where
// the erase is known to leave that, else every cell unsure. Nothing without a screen erase.
std::string erase_window(TerminalBelief& belief, const RenderTarget& target,
                         std::uint8_t pen = 0x07);

// The bytes that take the too-small notice off the window, in the
// terminal's own colours, leaving the cursor where they end; nothing when
// none shows. `belief` is left as it was (the caller sends them on leaving).
std::string erase_notice(const TerminalBelief& belief, const RenderTarget& target);

// The fewest bytes that take the cursor to `image`'s cursor (its column
// held within the model), with the moves a refresh has, and `belief` to
// match; `image` is what the terminal shows.
std::string move_cursor(TerminalBelief& belief, const ScreenImage& image,
                        const RenderTarget& target);

// The bytes that hide the cursor, if it may be shown: a refresh with nothing
// to paint leaves it as it is.
std::string hide_cursor(TerminalBelief& belief, const RenderTarget& target);

// Appends what shows `codes` on the target: as append_glyph has them, and in
// Latin-1 with the entry's line-drawing set.
void append_glyphs(std::string& out, const RenderTarget& target,
                   std::span<const std::uint8_t> codes);

// Whether two cells look the same on a terminal: blanks (0, 32, 255) and
// glyphs in their own background's colour show only their background.
bool looks_same(Cell a, Cell b);

}  // namespace qfn
