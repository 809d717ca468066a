// How the part of the model a window shows and its smaller-window notice are worked out.
#include "terminal/window_view.h"

#include <algorithm>

#include "terminal/terminal_renderer.h"

namespace qfn {
namespace {

// A cell the image does not know counts as empty, and so does a known one that looks the same as a
// default Cell.
bool row_holds_something(const ScreenImage& image, int row) {
  for (int c = 1; c <= kScreenColumns; ++c) {
    if (image.known(row, c) && !looks_same(image.at(row, c), Cell{})) return true;
  }
  return false;
}

}  // namespace

// A view cut to 19 rows in a 20-row window scrolls only rows 1-19, so the notice on row 20 stays
// put.
int scroll_bottom(const WindowView& view) { return std::min(kScrollRows, view.rows); }

WindowView view_of(const RenderTarget& how, const ScreenImage& image) {
  const int rows = how.window_rows, columns = how.window_columns;
  const bool wide = columns >= kScreenColumns;
  if (wide && rows >= kScreenRows) return WindowView{kScreenRows, kScreenColumns, 0};
  if (wide && rows == kScreenRows - 1 && !row_holds_something(image, kScreenRows)) {
    return WindowView{rows, kScreenColumns, 0};
  }
  // One row is given up to the notice: 80 x 24 with row 25 in use shows 23 rows. Zero window rows
  // give notice_row 0, no notice.
  return WindowView{std::clamp(rows - 1, 0, kScreenRows), std::min(columns, kScreenColumns), rows};
}

std::string notice_text(const RenderTarget& how) {
  const std::string w = std::to_string(how.window_columns), h = std::to_string(how.window_rows);
  // Clamped before the cast, since a negative width would wrap to a huge size.
  const std::size_t room = static_cast<std::size_t>(std::max(how.window_columns - 1, 0));
  const std::string forms[] = {
      " This window is " + w + " x " + h + "; these programs need a window of 80 x 25 ",
      " This window is " + w + " x " + h + "; these programs need 80 x 25 ",
      " " + w + " x " + h + ", need 80 x 25 ",
      w + "x" + h + ", need 80x25",
      w + "x" + h + "<80x25",
  };
  for (const std::string& form : forms) {
    if (form.size() <= room) return form;
  }
  // At 8 x 10 room is 7, leaving "8x10<80".
  return std::string(forms[4]).substr(0, room);
}

}  // namespace qfn
