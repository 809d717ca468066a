// Tests of the pop-up box: the save, the box of each height, every cell restored.
#include "truncator/popup_box.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/fake_terminal.h"

namespace qfn {
namespace {

// Every code that print_line shows as a glyph, and every attribute byte
// (backgrounds and blinking included), scattered over the whole screen.
ScreenImage patterned_screen(unsigned seed) {
  // The same seed gives the same screen on every run, so a failing cell can be reproduced.
  std::mt19937 random(seed);
  // Code 0 is left out because a save holds it as 32 and the cell would not come back equal;
  // CodeZeroComesBackAsBlank covers it.
  std::uniform_int_distribution<int> code(1, 254), attr(0, 255);
  ScreenImage image;
  for (Cell& cell : image.cells) {
    int ch;
    // Codes 7, 9-13 and 28-31 are drawn again until another comes up.
    do ch = code(random);
    while (ch == 7 || (ch >= 9 && ch <= 13) || (ch >= 28 && ch <= 31));
    cell = Cell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(attr(random))};
  }
  // Row 23, column 17 is neither where a box drawn here leaves the cursor nor where a restore
  // does, so the cursor checks cannot pass by the cursor merely staying put.
  image.row = 23;
  image.column = 17;
  return image;
}

// A fresh fixture is built for each test. Within one test, start_on may be called again to begin
// from another screen with the same console and terminal.
struct PopupBoxTest : ::testing::Test {
  void start_on(const ScreenImage& image) { start_console(console, terminal, image, true); }
  testing::FakeTerminal terminal;
  Console console;
  SavedRegion saved;
};

TEST_F(PopupBoxTest, SaveDoesNotTouchScreenCursorOrColour) {
  start_on(patterned_screen(1));
  // Foreground 18 is colour 2 plus 16 for blinking, so all parts of the current colour are in play
  // when the save runs.
  set_colour(console, 18, 3);
  const Console before = console;
  save_region(console, saved);
  EXPECT_EQ(console.image, before.image);
  EXPECT_EQ(console.attribute, before.attribute);
  EXPECT_EQ(console.foreground, before.foreground);
  EXPECT_EQ(console.background, before.background);
}

TEST_F(PopupBoxTest, SavesRowMajorFromRowTwoColumnTwo) {
  start_on(patterned_screen(2));
  save_region(console, saved);
  const ScreenImage& image = console.image;
  // The index is (row - 2) * 78 + (column - 2): row 2, column 79 gives 77, row 3, column 2 gives
  // 78, and row 19, column 79 gives 17 * 78 + 77 = 1403.
  const std::pair<int, std::pair<int, int>> entries[] = {
      {0, {2, 2}}, {77, {2, 79}}, {78, {3, 2}}, {kSavedCells - 1, {19, 79}}};
  for (const auto& [index, at] : entries) {
    EXPECT_EQ(saved.cells[index].ch, image.at(at.first, at.second).ch) << index;
    EXPECT_EQ(saved.cells[index].attr, image.at(at.first, at.second).attr) << index;
  }
  EXPECT_EQ(kSavedCells, 1404);
}

// What the box looks like for a last inside row, cell by cell.
void expect_box(const ScreenImage& image, const ScreenImage& before, int last_inside_row,
                int bottom_row) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const bool in_box = row >= 6 && row <= bottom_row && column >= 20 && column <= 61;
      if (!in_box) {
        // ASSERT leaves this helper at the first wrong cell, so one misplaced box does not report
        // hundreds of them; the calling test goes on with its next check.
        ASSERT_EQ(image.at(row, column), before.at(row, column)) << row << "," << column;
        continue;
      }
      const bool edge_row = row == 6 || row == bottom_row;
      const bool edge_column = column == 20 || column == 61;
      int ch = 219;
      // Corners are decided before the edges, since a corner also satisfies edge_row and
      // edge_column and would otherwise be expected as 205 or 186.
      if (edge_row && column == 20)
        ch = row == 6 ? 201 : 200;
      else if (edge_row && column == 61)
        ch = row == 6 ? 187 : 188;
      else if (edge_row)
        ch = 205;
      else if (edge_column)
        ch = 186;
      // Attribute 0 is black on black, which hides the inside whatever glyph stands there.
      const int attr = edge_row || edge_column ? 12 : 0;
      ASSERT_EQ(image.at(row, column), (Cell{std::uint8_t(ch), std::uint8_t(attr)}))
          << row << "," << column << " last inside row " << last_inside_row;
    }
  }
}

TEST_F(PopupBoxTest, DrawsTheBoxForEachHeight) {
  struct Case {
    int last_inside_row;
    int bottom_row;
  };
  // The bottom edge is one below the last inside row but never above row 7: 9 gives 10, while 6
  // and 3 both give 7, a box of two edges with nothing between them.
  for (const Case c : {Case{9, 10}, Case{12, 13}, Case{7, 8}, Case{6, 7}, Case{3, 7}}) {
    start_on(patterned_screen(3));
    const ScreenImage before = console.image;
    draw_popup_box(console, c.last_inside_row);
    expect_box(console.image, before, c.last_inside_row, c.bottom_row);
    EXPECT_EQ(console.foreground, 15);
    EXPECT_EQ(console.attribute, 15);
    EXPECT_EQ(console.image.row, c.bottom_row + 1);
    EXPECT_EQ(console.image.column, 1);
  }
}

TEST_F(PopupBoxTest, RestoreBringsBackEveryCellAfterEitherBox) {
  for (const int last_inside_row : {9, 12}) {
    start_on(patterned_screen(4 + last_inside_row));
    const ScreenImage before = console.image;
    save_region(console, saved);
    draw_popup_box(console, last_inside_row);
    // Row 7, column 21 is the first cell inside the frame, so the restore has to remove dialog
    // text as well as the box.
    locate(console, 7, 21);
    print_line(console, "dialog text");
    restore_region(console, saved);
    EXPECT_EQ(console.image.flat().cells, before.cells) << last_inside_row;
    EXPECT_EQ(console.image.row, 20);
    EXPECT_EQ(console.image.column, 1);
    EXPECT_EQ(console.attribute, before.at(19, 79).attr);
    // A scroll would have moved rows outside the saved rectangle, which no restore could bring
    // back.
    EXPECT_EQ(console.scrolled, 0);
  }
}

TEST_F(PopupBoxTest, RestoreTakesBlinkAndBackgroundFromTheAttribute) {
  ScreenImage image;
  image.at(2, 2) = Cell{'A', 0xE9};    // blinking light blue on brown
  image.at(19, 79) = Cell{'Z', 0x9C};  // blinking light red on blue
  start_on(image);
  save_region(console, saved);
  // Wiping the screen means the two cells can only come back from the save.
  clear_screen(console);
  restore_region(console, saved);
  EXPECT_EQ(console.image.at(2, 2), (Cell{'A', 0xE9}));
  EXPECT_EQ(console.image.at(19, 79), (Cell{'Z', 0x9C}));
  // 0x9C splits into 12 in the low four bits, background 1 in the next three, and the top bit,
  // which counts as 16 on the foreground.
  EXPECT_EQ(console.foreground, 12 + 16);
  EXPECT_EQ(console.background, 1);
}

TEST_F(PopupBoxTest, CodeZeroComesBackAsBlank) {
  ScreenImage image;
  image.at(5, 5) = Cell{0, 0x1E};
  start_on(image);
  save_region(console, saved);
  restore_region(console, saved);
  EXPECT_EQ(console.image.at(5, 5), (Cell{32, 0x1E}));
}

// What nobody wrote before the box opened (another program's lines) is
// left to the terminal; only the cells the box covered are painted back.
TEST_F(PopupBoxTest, RestoreLeavesCellsNobodyWroteUnknownUnlessTheBoxCoveredThem) {
  // Only row 4 known; an unknown cell reads back as a blank in colour 7.
  ScreenImage image = patterned_screen(6);
  for (int row = 1; row <= kScreenRows; ++row) {
    // The row test sits in the column loop's condition, so row 4 runs no passes and keeps its
    // pattern.
    for (int column = 1; column <= kScreenColumns && row != 4; ++column) {
      image.at(row, column) = Cell{};
      // Bits count from 0 across the whole screen, so row 2, column 1 is bit kScreenColumns;
      // SavedRegion::unknown counts within the saved rectangle instead.
      image.unknown.set((row - 1) * kScreenColumns + column - 1);
    }
  }
  start_on(image);
  const ScreenImage before = console.image;
  save_region(console, saved);
  draw_popup_box(console, 9);
  restore_region(console, saved);
  for (int row = kSavedFirstRow; row <= kSavedLastRow; ++row) {
    for (int column = kSavedFirstColumn; column <= kSavedLastColumn; ++column) {
      // Drawing made these cells known, so the restore must paint blanks over them or the box
      // would stay visible.
      const bool covered = row >= 6 && row <= 10 && column >= 20 && column <= 61;
      EXPECT_EQ(console.image.known(row, column), row == 4 || covered)
          << "row " << row << ", column " << column;
      EXPECT_EQ(cell_char(console, row, column), row == 4 ? before.at(row, column).ch : 32);
    }
  }
  EXPECT_EQ(console.image.row, 20);
  EXPECT_EQ(console.image.column, 1);
  // The last cell, row 19, column 79, is unknown and reads as colour 7, and that colour is still
  // made current.
  EXPECT_EQ(console.attribute, 7);
}

TEST_F(PopupBoxTest, ASecondSaveReplacesTheFirst) {
  start_on(patterned_screen(5));
  save_region(console, saved);
  // The 28 characters fill columns 30-57 of row 8, all under the box drawn below, so they can only
  // return from the second save.
  locate(console, 8, 30);
  print_line(console, "changed after the first save");
  const ScreenImage second = console.image;
  save_region(console, saved);
  draw_popup_box(console, 9);
  restore_region(console, saved);
  EXPECT_EQ(console.image.flat().cells, second.cells);
}

}  // namespace
}  // namespace qfn
