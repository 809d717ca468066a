// The part of the 80 x 25 model a terminal's window shows, and the notice
// that a smaller window shows on its last row.
#pragma once

#include <string>

#include "terminal/render_target.h"

namespace qfn {

// Its top-left `rows` x `columns`, and on `notice_row` (0: none) the notice
// that the window is too small.
struct WindowView {
  int rows;
  int columns;
  int notice_row;
};

// The last row that scrolls: rows 1-24, as far as the window shows them.
int scroll_bottom(const WindowView& view);

// A window of 80 x 24 (the default of most terminals) shows rows 1-24; the
// notice appears only when row 25 holds something.
WindowView view_of(const RenderTarget& how, const ScreenImage& image);

// The notice: the window's size first, in the longest form that fits short
// of the window's last column (which could scroll), cut only where even the
// shortest does not.
std::string notice_text(const RenderTarget& how);

}  // namespace qfn
