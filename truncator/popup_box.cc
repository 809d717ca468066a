// How the pop-up box is drawn and the screen under it saved and restored.
#include "truncator/popup_box.h"

#include "values/text.h"

namespace qfn {
namespace {

// Draws a framed box over the screen and keeps a copy of the cells beneath it. The caller runs
// save_region, then draw_popup_box, writes its texts, and ends with restore_region on the same
// SavedRegion. The saved rectangle is fixed and does not depend on the height of the box.
constexpr int kBoxTopRow = 6;
constexpr int kBoxLeftColumn = 20;
constexpr int kBoxInnerColumn = 21;
constexpr int kBoxRightColumn = 61;
// Fills columns 21 to 60, exactly between the frame columns 20 and 61.
constexpr int kBoxInnerWidth = 40;
constexpr int kFrameColour = 12;
constexpr int kInsideColour = 0;
constexpr int kTextColour = 15;

// Code page 437 double-line frame pieces and the full block.
constexpr int kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;
constexpr int kHorizontal = 205, kVertical = 186, kFullBlock = 219;

void draw_edge(Console& console, int row, int left, int right) {
  set_colour(console, kFrameColour);
  print_line_at(console, row, kBoxLeftColumn, char_of_code(left));
  print_line_at(console, row, kBoxInnerColumn, repeat_char(kBoxInnerWidth, kHorizontal));
  print_line_at(console, row, kBoxRightColumn, char_of_code(right));
}

}  // namespace

void save_region(const Console& console, SavedRegion& saved) {
  // Cells are numbered row by row; restore_region must walk the same way or they return to the
  // wrong places.
  int i = 0;
  for (int row = kSavedFirstRow; row <= kSavedLastRow; ++row) {
    for (int column = kSavedFirstColumn; column <= kSavedLastColumn; ++column) {
      saved.cells[i].ch = static_cast<std::uint8_t>(cell_char(console, row, column));
      saved.cells[i].attr = static_cast<std::uint8_t>(cell_colour(console, row, column));
      saved.unknown[i] = !console.image.known(row, column);
      ++i;
    }
  }
}

void draw_popup_box(Console& console, int last_inside_row) {
  draw_edge(console, kBoxTopRow, kTopLeft, kTopRight);
  for (int row = kBoxTopRow + 1; row <= last_inside_row; ++row) {
    set_colour(console, kFrameColour);
    print_line_at(console, row, kBoxLeftColumn, char_of_code(kVertical));
    print_line_at(console, row, kBoxRightColumn, char_of_code(kVertical));
    set_colour(console, kInsideColour);
    // Full blocks in colour 0 black out the inside, and the dialog's texts then overwrite them.
    print_line_at(console, row, kBoxInnerColumn, repeat_char(kBoxInnerWidth, kFullBlock));
  }
  // Normally one row below the inside: 9 gives 10. A last row above 7 gives 7, so the bottom edge
  // cannot land on the top one.
  const int bottom_row = last_inside_row < kBoxTopRow + 1 ? kBoxTopRow + 1 : last_inside_row + 1;
  draw_edge(console, bottom_row, kBottomLeft, kBottomRight);
  // Left current for the caller, whose texts rely on it.
  set_colour(console, kTextColour);
}

void restore_region(Console& console, const SavedRegion& saved) {
  int i = 0;
  for (int row = kSavedFirstRow; row <= kSavedLastRow; ++row) {
    for (int column = kSavedFirstColumn; column <= kSavedLastColumn; ++column) {
      const std::uint8_t attr = saved.cells[i].attr;
      // Blinking is asked for by adding 16 to the foreground: attribute 158 becomes foreground 30
      // on background 1.
      const int foreground = foreground_of(attr) + (blinks(attr) ? 16 : 0);
      const int background = background_of(attr);
      set_colour(console, foreground, background);
      // A cell unknown at saving and still unknown gets no character. Once the box has covered it,
      // the saved one is printed.
      const bool left_alone = saved.unknown[i] && !console.image.known(row, column);
      print_line_at(console, row, column, left_alone ? Text() : char_of_code(saved.cells[i].ch));
      ++i;
    }
  }
}

}  // namespace qfn
