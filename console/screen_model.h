// The console's cells and cursor as printing writes them: rows 1-24 are a
// ring, so that a scroll of the window (a reader scrolls for every line of
// a long file) moves no cell; the flat ScreenImage the terminals and the
// hand-over take is made from it when asked for.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include "terminal/screen_image.h"

namespace qfn {

class ScreenModel {
 public:
  int row = 1;     // 1-25
  int column = 1;  // 1-81; 81 is a pending wrap

  const Cell& at(int r, int c) const { return rows_[slot(r)][c - 1]; }
  bool known(int r, int c) const { return !unknown_[slot(r)][c - 1]; }

  // The screen and cursor as one image. The reference stays valid, but
  // shows what the model held when it was asked for.
  const ScreenImage& flat() const;
  // Read wherever an image is.
  operator const ScreenImage&() const { return flat(); }
  bool operator==(const ScreenModel& other) const { return flat() == other.flat(); }

  // Every cell, what is known of it and the cursor, from `image`.
  void assign(const ScreenImage& image);
  // Every cell unknown (its contents kept).
  void forget_cells();
  void put(int r, int c, Cell cell);
  // The glyphs side by side from column `c` of row `r`, all in `attr`;
  // they must fit in the row.
  void put_run(int r, int c, std::span<const std::uint8_t> glyphs, std::uint8_t attr);
  // Rows first-last become `cell`.
  void fill_rows(int first, int last, Cell cell);
  // Rows 2-24 move up a row, row 24 becomes `blank`; row 25 stays. What was
  // not known moves up with the rest.
  void scroll_window(Cell blank);

 private:
  // Where row r is kept: rows 1-24 from `top_` round the ring, row 25 last.
  int slot(int r) const {
    if (r == kScreenRows) return kScrollRows;
    const int s = r - 1 + top_;
    return s < kScrollRows ? s : s - kScrollRows;
  }

  std::array<std::array<Cell, kScreenColumns>, kScreenRows> rows_{};
  std::array<std::bitset<kScreenColumns>, kScreenRows> unknown_{};
  int top_ = 0;  // the slot of row 1
  mutable ScreenImage flat_;
  mutable bool flat_stale_ = true;
};

}  // namespace qfn
