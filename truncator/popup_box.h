// The framed box every menu dialog opens in, and the screen save that makes
// it vanish again without a trace. The menu always calls save_region,
// draw_popup_box, (its dialog), restore_region in that order; saves do not
// nest. The caller owns the one SavedRegion. All three work through the
// console's ordinary operations, so they raise only what those raise.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "console/screen.h"

namespace qfn {

// Rows 2-19, columns 2-79: every cell any dialog box can cover.
inline constexpr int kSavedFirstRow = 2;
inline constexpr int kSavedLastRow = 19;
inline constexpr int kSavedFirstColumn = 2;
inline constexpr int kSavedLastColumn = 79;
inline constexpr int kSavedCells =
    (kSavedLastRow - kSavedFirstRow + 1) * (kSavedLastColumn - kSavedFirstColumn + 1);  // 1404

// One copy of the rectangle in row-major order, each cell as cell_char and
// cell_colour read it (so a code 0 is held as 32).
// Cells nobody had written when it was saved (the terminal still shows
// what was there before the program) are marked: a restore leaves them to
// the terminal unless something wrote them meanwhile.
struct SavedRegion {
  std::array<Cell, kSavedCells> cells{};
  std::bitset<kSavedCells> unknown;
};

// Copies the rectangle into `saved`, overwriting all of it. The screen, the
// cursor and the current colour stay as they are.
void save_region(const Console& console, SavedRegion& saved);

// Draws the box from row 6 to the bottom edge below `last_inside_row`
// (row 7 when there are no inside rows), columns 20-61, frame in colour 12
// and the inside blacked out with full blocks. Leaves colour 15 and the
// cursor at column 1 of the row below the bottom edge.
void draw_popup_box(Console& console, int last_inside_row);

// Writes every saved cell back with its own colour, cell by cell through
// locate and print_line; a cell unknown at the save and still unknown gets
// an empty print_line instead, so that the terminal keeps showing what it
// had there. Leaves the colour of the last cell (row 19, column 79) current
// and the cursor at row 20, column 1.
void restore_region(Console& console, const SavedRegion& saved);

}  // namespace qfn
