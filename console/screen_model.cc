// The ring of rows behind the console's screen, and the flat image made of it.
#include "console/screen_model.h"

#include <algorithm>

namespace qfn {

const ScreenImage& ScreenModel::flat() const {
  if (flat_stale_) {
    for (int r = 1; r <= kScreenRows; ++r) {
      const int s = slot(r);
      const int first = (r - 1) * kScreenColumns;
      std::copy(rows_[s].begin(), rows_[s].end(), flat_.cells.begin() + first);
      for (int c = 0; c < kScreenColumns; ++c) flat_.unknown[first + c] = unknown_[s][c];
    }
    flat_stale_ = false;
  }
  // The cursor is copied on every call, because row and column are public and change without
  // setting flat_stale_.
  flat_.row = row;
  flat_.column = column;
  return flat_;
}

void ScreenModel::assign(const ScreenImage& image) {
  // With the ring starting at slot 0, row r lies in slot r - 1, row 25 included, so the loop can
  // index the rows directly.
  top_ = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    const int first = (r - 1) * kScreenColumns;
    std::copy_n(image.cells.begin() + first, kScreenColumns, rows_[r - 1].begin());
    for (int c = 0; c < kScreenColumns; ++c) unknown_[r - 1][c] = image.unknown[first + c];
  }
  row = image.row;
  column = image.column;
  flat_stale_ = true;
}

void ScreenModel::forget_cells() {
  for (auto& bits : unknown_) bits.set();
  flat_stale_ = true;
}

void ScreenModel::put(int r, int c, Cell cell) {
  const int s = slot(r);
  rows_[s][c - 1] = cell;
  unknown_[s].reset(c - 1);
  flat_stale_ = true;
}

void ScreenModel::put_run(int r, int c, std::span<const std::uint8_t> glyphs, std::uint8_t attr) {
  const int s = slot(r);
  Cell* cells = &rows_[s][c - 1];
  for (std::size_t i = 0; i < glyphs.size(); ++i) cells[i] = Cell{glyphs[i], attr};
  if (unknown_[s].any()) {
    for (std::size_t i = 0; i < glyphs.size(); ++i) unknown_[s].reset(c - 1 + i);
  }
  flat_stale_ = true;
}

void ScreenModel::fill_rows(int first, int last, Cell cell) {
  for (int r = first; r <= last; ++r) {
    rows_[slot(r)].fill(cell);
    unknown_[slot(r)].reset();
  }
  flat_stale_ = true;
}

void ScreenModel::scroll_window(Cell blank) {
  // Moving the start makes the old row 1's slot the new row 24: with top_ going from 0 to 1, row 1
  // reads slot 1 and row 24 reads 23 + 1 - 24 = slot 0. The fill must come after the move, or it
  // would blank the old row 24 instead.
  top_ = top_ + 1 < kScrollRows ? top_ + 1 : 0;
  fill_rows(kScrollRows, kScrollRows, blank);
}

}  // namespace qfn
