// Tests of the console: placement, wrap, scrolling, colours, control codes, keys.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/case_name.h"
#include "testing/fake_terminal.h"
#include "testing/test_support.h"
#include "values/runerror.h"

using qfn::testing::raised_code;

namespace qfn {
namespace {

using FakeTerminal = qfn::testing::FakeTerminal;

// Stands for a call of set_colour without a background argument. A table can therefore not ask for
// an explicit background of -1, which is why the bad-number cases use -2 for a negative one.
constexpr int kNoBackground = -1;

// A number as a test name holds it: -1 as "Minus1".
std::string number_name(int n) { return testing::case_name(std::to_string(n)); }

// The row's characters with trailing blanks dropped.
std::string row_text(const Console& console, int row) {
  // Reads the image itself and not cell_char, so a stored code zero is not turned into a space
  // here. On a blank row find_last_not_of gives npos, and npos + 1 wraps round to 0, so the result
  // is the empty string.
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    text += static_cast<char>(console.image.at(row, column).ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Letters A-Y fill rows 1-25, one letter a row.
void fill_rows(Console& console) {
  // Each row is placed on its own, because the 80 letters leave a wrap pending and a plain print
  // after row 24 or 25 could scroll. The cursor ends at row 25, column 81, so a test should place
  // it again before it prints.
  for (int row = 1; row <= kScreenRows; ++row) {
    locate(console, row, 1);
    print_text(console, Text(kScreenColumns, static_cast<char>('A' + row - 1)));
  }
}

// Prints `text` with the cursor at row, column over a filled screen. Column
// 81 is reached by rewriting the row's own letters in the same print, as the
// placement of a separate print would start a new line first.
void print_up_to(Console& console, int row, int column, const Text& text) {
  // Column 81 cannot be given to locate, which raises 5 for it, so that state has to be reached by
  // printing.
  if (column <= kScreenColumns) {
    locate(console, row, column);
    print_text(console, text);
  } else {
    locate(console, row, 1);
    // The letters are the ones fill_rows put there, so the cells compare equal to the filled
    // screen. The joined text is longer than 80 characters but still starts on this row, as a text
    // printed from column 1 is not moved to a fresh one.
    print_text(console, Text(kScreenColumns, static_cast<char>('A' + row - 1)) + text);
  }
}

// The console keeps its link to the terminal after start_console, as sync_console reaches the
// terminal without being given it. Members are destroyed in reverse order, so with the terminal
// declared first the console goes before it.
class Screen : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test begins at row 1, column 1 with
  // attribute 7, unless it changes terminal.start and starts the console again.
  void SetUp() override { start_console(console, terminal); }
  // Looks at the console's own image, which is up to date without a sync. Column 81 is a legal
  // value here: it means row 1 to 80 is full and the wrap is still to come.
  void expect_cursor(int row, int column) {
    EXPECT_EQ(console.image.row, row);
    EXPECT_EQ(console.image.column, column);
  }
  FakeTerminal terminal;
  Console console;
};

// ---- item placement and line wrap ----

struct PlacementCase {
  int length;
  int column;     // printed from row 10 at this column
  int first_row;  // where the text's first character lands
  int first_column;
  int end_row;  // cursor row after print_line (column 1)
};
// GoogleTest finds this by argument lookup and uses it to describe the parameter when a case
// fails. It must stay in the namespace of the type.
void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.length << " characters at row 10, column " << c.column << ": first at row "
      << c.first_row << ", column " << c.first_column << ", cursor to row " << c.end_row;
}

class ItemPlacement : public Screen, public ::testing::WithParamInterface<PlacementCase> {};

// A text that is longer than what is left of its row moves as a whole to the next row, unless it
// already starts in column 1.
TEST_P(ItemPlacement, TextThatDoesNotFitStartsOnAFreshRow) {
  const PlacementCase& c = GetParam();
  locate(console, 10, c.column);
  print_line(console, Text(c.length, 'x'));
  for (int i = 0; i < c.length; ++i) {
    // Counts cells from column 1 of the first row, so that division gives the row and the
    // remainder the column. For length 100 starting at row 11, character 80 has offset 80 and is
    // expected at row 12, column 1.
    const int offset = c.first_column - 1 + i;
    EXPECT_EQ(
        cell_char(console, c.first_row + offset / kScreenColumns, offset % kScreenColumns + 1), 'x')
        << "character " << i;
  }
  // Counting over the whole screen catches an extra x, for instance a part written on row 10
  // before the text moved on.
  int written = 0;
  for (const Cell& cell : console.image.flat().cells) written += cell.ch == 'x';
  EXPECT_EQ(written, c.length);
  expect_cursor(c.end_row, 1);
}

// Column 42 leaves 39 cells, so 39 characters stay on row 10 and 40 go to row 11. With 80
// characters from column 1 the new line takes the pending wrap and ends on row 11, not 12. The 100
// characters from column 5 start on row 11, put 20 on row 12 and leave the cursor on row 13.
INSTANTIATE_TEST_SUITE_P(
    Screen, ItemPlacement,
    ::testing::Values(PlacementCase{39, 42, 10, 42, 11}, PlacementCase{40, 42, 11, 1, 12},
                      PlacementCase{80, 1, 10, 1, 11}, PlacementCase{81, 1, 10, 1, 12},
                      PlacementCase{100, 5, 11, 1, 13}, PlacementCase{1, 80, 10, 80, 11},
                      PlacementCase{2, 80, 11, 1, 12}),
    [](const auto& param_info) {
      // Test names may hold just letters, digits and underscores, and must differ within the
      // suite. Length and column together are different for each case.
      return "Length" + std::to_string(param_info.param.length) + "AtColumn" +
             std::to_string(param_info.param.column);
    });

TEST_F(Screen, PrintLineAtPlacesTheLineThenGoesToTheNextRow) {
  fill_rows(console);
  set_colour(console, 14, 1);
  print_line_at(console, 7, 30, "ab");
  // Index 28 is column 29, so the four characters are the old G, the two new letters in columns 30
  // and 31, and the old G in column 32.
  EXPECT_EQ(row_text(console, 7).substr(28, 4), "GabG");
  // Foreground 14 on background 1 gives 1 * 16 + 14 = 30. Column 32 was not written and keeps the
  // starting colour 7.
  EXPECT_EQ(cell_colour(console, 7, 30), 30);
  EXPECT_EQ(cell_colour(console, 7, 32), 7);
  expect_cursor(8, 1);
  EXPECT_TRUE(console.full_screen);
  EXPECT_EQ(raised_code([&] { print_line_at(console, 26, 1, "x"); }), 5);
}

// A full row does not move the cursor down until something follows. An empty print is not enough,
// and a new line uses up the pending wrap, so the cursor goes down one row and not two.
TEST_F(Screen, EightyCharactersLeaveAWrapPendingThatANewLineTakes) {
  locate(console, 5, 1);
  print_text(console, Text(80, 'x'));
  expect_cursor(5, 81);
  print_text(console, "");
  expect_cursor(5, 81);
  print_line(console, "");
  expect_cursor(6, 1);
  EXPECT_EQ(row_text(console, 6), "");
}

// The flowed text is what reaches the terminal as a plain stream: a wrap appears in it as a new
// line, and a tab as spaces. After the a in column 1 the tab writes seven spaces, which brings b
// to column 9.
TEST_F(Screen, FlowsEveryGlyphAndNewLine) {
  print_line(console, Text(81, 'x'));
  print_text(console, "a\tb");
  EXPECT_EQ(terminal.flowed, Text(80, 'x') + "\nx\na       b");
  // Clearing switches the terminal to full screen, and the text printed afterwards must still be
  // flowed.
  clear_screen(console);
  print_line(console, "c");
  EXPECT_EQ(terminal.flowed.substr(terminal.flowed.size() - 2), "c\n");
}

TEST_F(Screen, RowsBrokenForTheScreensWidthAreWrapsNotNewLines) {
  print_line(console, Text(81, 'x'));  // full row
  EXPECT_EQ(terminal.wraps, 1);
  locate(console, 10, 42);
  print_text(console, Text(40, 'y'));  // does not fit: to a fresh row first
  EXPECT_EQ(terminal.wraps, 2);
  // From here on the count must stay at 2. The 80 z's fill their row, but the new line of
  // print_line takes the pending wrap, so that one is not counted as a wrap either.
  print_line(console, "");
  print_text(console, "a\rb\nc\x0C");  // the program's own new lines
  print_line(console, Text(80, 'z'));  // fills the row exactly
  EXPECT_EQ(terminal.wraps, 2);
}

// ---- scrolling ----

class NewLineAtBottom : public Screen, public ::testing::WithParamInterface<int> {};

// Runs from row 24 and from row 25. In both cases the window of rows 1 to 24 moves up, row 25
// stays and the cursor ends on row 24.
TEST_P(NewLineAtBottom, ScrollsRowsOneToTwentyFourOnly) {
  fill_rows(console);
  // Hands over the filled screen first, so that the later sync has just the new line to report.
  // The total of 1 at the end also shows that filling the rows scrolled nothing.
  sync_console(console);
  locate(console, GetParam(), 1);
  set_colour(console, 14, 1);
  print_line(console, "");
  // Each row now holds the letter of the row that was below it: B on row 1 up to X on row 23.
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(row_text(console, row), Text(80, static_cast<char>('A' + row))) << "row " << row;
  // The row that comes in is filled with spaces in the current attribute, 1 * 16 + 14 = 30, and
  // not in the colour of the row that left.
  for (int column = 1; column <= kScreenColumns; ++column)
    EXPECT_EQ(console.image.at(24, column), (Cell{32, 30})) << "column " << column;
  EXPECT_EQ(row_text(console, 25), Text(80, 'Y'));
  expect_cursor(24, 1);
  sync_console(console);
  EXPECT_EQ(terminal.scrolled, 1);
}

INSTANTIATE_TEST_SUITE_P(Screen, NewLineAtBottom, ::testing::Values(24, 25),
                         [](const auto& param_info) {
                           return "Row" + std::to_string(param_info.param);
                         });

TEST_F(Screen, NewLineAboveRowTwentyFourDoesNotScroll) {
  fill_rows(console);
  locate(console, 23, 1);
  print_line(console, "");
  expect_cursor(24, 1);
  EXPECT_EQ(row_text(console, 1), Text(80, 'A'));
  sync_console(console);
  EXPECT_EQ(terminal.scrolled, 0);
}

// Scrolls are gathered in the console until a sync passes them on, and must be zeroed there, or
// the second sync would report the same seven again and bring the total to 14.
TEST_F(Screen, SyncHandsOnTheScrollCountOnce) {
  for (int i = 0; i < 30; ++i) print_line(console, "");
  sync_console(console);
  EXPECT_EQ(terminal.scrolled, 7);  // 23 lines reach row 24, 7 more scroll
  sync_console(console);
  EXPECT_EQ(terminal.scrolled, 7);
  // The two explicit calls are the whole count, so neither starting the console nor printing a
  // line syncs on its own.
  EXPECT_EQ(terminal.syncs, 2);
  EXPECT_EQ(terminal.image, console.image);
}

// ---- colour ----

struct ColourCase {
  const char* name;
  // Made in order, as a call without a background depends on the background set by an earlier one.
  // An empty list checks the attribute the console starts with.
  std::vector<std::pair<int, int>> calls;  // foreground, background or kNoBackground
  int attribute;
};
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << c.name << ": colour calls " << ::testing::PrintToString(c.calls) << " give attribute "
      << c.attribute;
}

class Colour : public Screen, public ::testing::WithParamInterface<ColourCase> {};

// Checks the attribute twice: as the console holds it, and as it is stored in a cell printed
// afterwards.
TEST_P(Colour, GivesTheAttributeOfCellsWrittenAfter) {
  for (const auto& [foreground, background] : GetParam().calls) {
    if (background == kNoBackground)
      set_colour(console, foreground);
    else
      set_colour(console, foreground, background);
  }
  EXPECT_EQ(console.attribute, GetParam().attribute);
  print_text(console, "a");
  EXPECT_EQ(cell_colour(console, 1, 1), GetParam().attribute);
}

// The attribute is the low four bits of the foreground, plus 16 times the low three bits of the
// background, plus 128 when the foreground is 16 or more. So 20 on 3 gives 4 + 48 + 128 = 180, and
// 2 on 9 gives 2 + 16 = 18, as 9 loses its 8. Foreground 12 alone after 7 on 1 gives 16 + 12 = 28.
INSTANTIATE_TEST_SUITE_P(Screen, Colour,
                         ::testing::Values(ColourCase{"Start", {}, 7},
                                           ColourCase{"Yellow", {{14, kNoBackground}}, 14},
                                           ColourCase{"BlinkingGreen", {{18, kNoBackground}}, 130},
                                           ColourCase{"BlinkingWhite", {{31, kNoBackground}}, 143},
                                           ColourCase{"ForegroundAloneKeepsBackground",
                                                      {{7, 1}, {12, kNoBackground}},
                                                      28},
                                           ColourCase{"HighBackgroundLosesBitThree", {{2, 9}}, 18},
                                           ColourCase{"WhiteBackground", {{0, 15}}, 112},
                                           ColourCase{"BlinkOnCyan", {{20, 3}}, 180}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct BadColour {
  int foreground;
  int background;
};
void PrintTo(const BadColour& c, std::ostream* os) {
  *os << "foreground " << c.foreground;
  if (c.background != kNoBackground) *os << ", background " << c.background;
}

class BadColourNumbers : public Screen, public ::testing::WithParamInterface<BadColour> {};

// Sets 3 on 2 beforehand, which differs from the starting colours, so a failed call that stored
// something or fell back to the start would show up.
TEST_P(BadColourNumbers, RaiseFiveAndChangeNothing) {
  set_colour(console, 3, 2);
  const auto [foreground, background] = GetParam();
  EXPECT_EQ(raised_code([&] {
              if (background == kNoBackground)
                set_colour(console, foreground);
              else
                set_colour(console, foreground, background);
            }),
            5);
  EXPECT_EQ(console.foreground, 3);
  EXPECT_EQ(console.background, 2);
  // 2 * 16 + 3 = 35, the attribute from before the failed call.
  EXPECT_EQ(console.attribute, 35);
}

// Foregrounds run from 0 to 31 and backgrounds from 0 to 15. Where one number is good and the
// other bad, as in 7 on 16 or 32 on 1, the good one must not be stored either, so both have to be
// checked before the first is set.
INSTANTIATE_TEST_SUITE_P(Screen, BadColourNumbers,
                         ::testing::Values(BadColour{32, kNoBackground},
                                           BadColour{-1, kNoBackground}, BadColour{7, 16},
                                           BadColour{7, -2}, BadColour{32, 1}, BadColour{-3, 1}),
                         [](const auto& param_info) {
                           const BadColour& c = param_info.param;
                           // number_name spells out the minus sign, which a test name cannot hold.
                           std::string name = "Foreground" + number_name(c.foreground);
                           if (c.background != kNoBackground)
                             name += "Background" + number_name(c.background);
                           return name;
                         });

// ---- cursor placement and cells ----

TEST_F(Screen, LocateAcceptsRowTwentyFive) {
  // Row 25 lies outside the scrolling window but can be placed and written like the others.
  locate(console, 25, 1);
  expect_cursor(25, 1);
  print_text(console, "z");
  EXPECT_EQ(cell_char(console, 25, 1), 'z');
}

struct Position {
  int row;
  int column;
};
void PrintTo(const Position& p, std::ostream* os) {
  *os << "row " << p.row << ", column " << p.column;
}
std::string position_name(const Position& p) {
  return "Row" + number_name(p.row) + "Column" + number_name(p.column);
}

class OffScreen : public Screen, public ::testing::WithParamInterface<Position> {};

// A refused position must have no effect at all: the range check has to come before the switch to
// full screen and before the cursor moves.
TEST_P(OffScreen, RaisesFiveAndChangesNothing) {
  const auto [row, column] = GetParam();
  // Moves the cursor off its starting place, so that a reset to row 1, column 1 would be noticed.
  print_text(console, "ab");
  EXPECT_EQ(raised_code([&] { locate(console, row, column); }), 5);
  EXPECT_EQ(raised_code([&] { cell_char(console, row, column); }), 5);
  EXPECT_EQ(raised_code([&] { cell_colour(console, row, column); }), 5);
  expect_cursor(1, 3);
  EXPECT_FALSE(console.full_screen);
  EXPECT_EQ(terminal.full_screen_entries, 0);
}

// Takes the values just outside each edge. Column 81 is a state the cursor can be in after a full
// row, yet it is not a position a caller may ask for.
INSTANTIATE_TEST_SUITE_P(Screen, OffScreen,
                         ::testing::Values(Position{26, 1}, Position{0, 1}, Position{1, 81},
                                           Position{1, 0}, Position{-1, 5}, Position{5, -1}),
                         [](const auto& param_info) { return position_name(param_info.param); });

// The image keeps the code as it was printed, and the change to 32 happens when cell_char reads
// it. Code zero still takes up a cell and moves the cursor on.
TEST_F(Screen, CellHoldingCodeZeroReadsAsSpace) {
  print_text(console, Text(1, '\0'));
  EXPECT_EQ(console.image.at(1, 1).ch, 0);
  EXPECT_EQ(cell_char(console, 1, 1), 32);
  expect_cursor(1, 2);
}

TEST_F(Screen, ClearScreenFillsAllRowsWithTheCurrentAttribute) {
  fill_rows(console);
  set_colour(console, 14);
  clear_screen(console);
  // ASSERT stops at the first wrong cell, where EXPECT could report all 2000. The loop includes
  // row 25, which a printed code 12 leaves alone.
  for (const Cell& cell : console.image.flat().cells) ASSERT_EQ(cell, (Cell{32, 14}));
  expect_cursor(1, 1);
}

// ---- characters with a meaning ----

struct ControlCase {
  const char* name;
  // Held as Text and not as a char pointer, like the prints it is passed to.
  Text text;  // printed at row 3, column 1 over "zzzzzz"
  const char* row3;
  const char* row4;
  Position cursor;
  int bells;
};
void PrintTo(const ControlCase& c, std::ostream* os) {
  *os << c.name << ": " << ::testing::PrintToString(c.text) << " leaves row 3 "
      << ::testing::PrintToString(std::string(c.row3)) << ", row 4 "
      << ::testing::PrintToString(std::string(c.row4)) << ", cursor at "
      << ::testing::PrintToString(c.cursor) << ", " << c.bells << " bell(s)";
}

class ControlText : public Screen, public ::testing::WithParamInterface<ControlCase> {};

// The z's underneath show which cells were written: a code that cleared the rest of the row or
// left a glyph behind would change them.
TEST_P(ControlText, ActsInsteadOfShowing) {
  const ControlCase& c = GetParam();
  locate(console, 3, 1);
  print_text(console, "zzzzzz");
  locate(console, 3, 1);
  print_text(console, c.text);
  EXPECT_EQ(row_text(console, 3), c.row3);
  EXPECT_EQ(row_text(console, 4), c.row4);
  expect_cursor(c.cursor.row, c.cursor.column);
  EXPECT_EQ(terminal.bells, c.bells);
}

// Both new-line codes leave the rest of the row, so "ab" over six z's reads "abzzzz". The literal
// with \xff is split in two because a hex escape takes all hex digits that follow, and c and d are
// hex digits. Codes 1, 8 and 27 are stored as glyphs, so 8 does not step back here as it does when
// typed.
INSTANTIATE_TEST_SUITE_P(
    Screen, ControlText,
    ::testing::Values(
        ControlCase{"ReturnIsNewLine", "ab\rcd", "abzzzz", "cd", {4, 3}, 0},
        ControlCase{"LineFeedIsNewLine", "ab\ncd", "abzzzz", "cd", {4, 3}, 0},
        ControlCase{"BellRingsInPlace", "ab\acd", "abcdzz", "", {3, 5}, 1},
        ControlCase{"CodeTwoFiftyFiveDoesNothing",
                    "ab\xff"
                    "cd",
                    "abcdzz",
                    "",
                    {3, 5},
                    0},
        ControlCase{"OnlyCodeTwoFiftyFive", "\xff", "zzzzzz", "", {3, 1}, 0},
        ControlCase{"OtherLowCodesAreGlyphs", "\x01\x08\x1b", "\x01\x08\x1bzzz", "", {3, 4}, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct TabCase {
  int column;  // 81: a wrap is pending
  Position end;
};
void PrintTo(const TabCase& c, std::ostream* os) {
  *os << "tab at column " << c.column << " of row 10 moves to " << ::testing::PrintToString(c.end);
}

class TabStops : public Screen, public ::testing::WithParamInterface<TabCase> {};

// A tab is not a bare cursor move: it overwrites the cells it passes with spaces, up to but not
// including the stop.
TEST_P(TabStops, WriteSpacesToTheNextStop) {
  const TabCase& c = GetParam();
  fill_rows(console);
  print_up_to(console, 10, c.column, "\t");
  expect_cursor(c.end.row, c.end.column);
  // When the tab ends on row 10 its spaces begin at the column it was printed from. With a wrap
  // pending it goes to row 11 first, so there they begin in column 1.
  const int from = c.end.row == 10 ? c.column : 1;
  for (int column = from; column < c.end.column; ++column)
    EXPECT_EQ(cell_char(console, c.end.row, column), ' ') << "column " << column;
  // The cell left of the tab must still hold J, the letter of row 10. From column 1 there is no
  // such cell.
  if (from > 1) {
    EXPECT_EQ(cell_char(console, 10, from - 1), 'J');
  }
  // The cell at the stop keeps its letter. A tab that ends in column 81 has no cell there to look
  // at.
  if (c.end.column <= kScreenColumns) {
    EXPECT_NE(cell_char(console, c.end.row, c.end.column), ' ');
  }
}

// Stops lie eight columns apart at 9, 17 and so on up to 73, and a tab printed on a stop goes to
// the next one, as from 9 to 17. After 73 the tab fills the row and leaves a wrap pending at 81.
// From 81 the wrap happens first and the tab then runs from column 1 to 9 on row 11.
INSTANTIATE_TEST_SUITE_P(Screen, TabStops,
                         ::testing::Values(TabCase{1, {10, 9}}, TabCase{8, {10, 9}},
                                           TabCase{9, {10, 17}}, TabCase{72, {10, 73}},
                                           TabCase{73, {10, 81}}, TabCase{80, {10, 81}},
                                           TabCase{81, {11, 9}}),
                         [](const auto& param_info) {
                           return "FromColumn" + std::to_string(param_info.param.column);
                         });

struct MoveCase {
  Position from;  // column 81: a wrap is pending at column 80
  int code;
  Position to;
};
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << "code " << c.code << " at " << ::testing::PrintToString(c.from) << " moves to "
      << ::testing::PrintToString(c.to);
}

class CursorCodes : public Screen, public ::testing::WithParamInterface<MoveCase> {};

// These codes move the cursor and write nothing, so all cells must be the same afterwards.
TEST_P(CursorCodes, MoveWithinTheirLimits) {
  const MoveCase& c = GetParam();
  fill_rows(console);
  // Copies the cells, as the console goes on changing its own image while the code is printed.
  const std::vector<Cell> before(console.image.flat().cells.begin(),
                                 console.image.flat().cells.end());
  print_up_to(console, c.from.row, c.from.column, Text(1, static_cast<char>(c.code)));
  expect_cursor(c.to.row, c.to.column);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), console.image.flat().cells.begin()));
}

// Codes 28, 29, 30 and 31 move right, left, up and down, and 11 goes home. Right and left carry
// over to the next or previous row, but not past row 24 or before row 1, and none of the four
// leaves row 25. From a pending wrap at 81, left goes to column 80 and right to the next row,
// except on row 24 where it stays, while up and down keep column 81.
INSTANTIATE_TEST_SUITE_P(
    Screen, CursorCodes,
    ::testing::Values(MoveCase{{10, 5}, 28, {10, 6}}, MoveCase{{10, 80}, 28, {11, 1}},
                      MoveCase{{10, 81}, 28, {11, 1}}, MoveCase{{24, 5}, 28, {24, 6}},
                      MoveCase{{24, 80}, 28, {24, 80}}, MoveCase{{25, 80}, 28, {25, 80}},
                      MoveCase{{24, 81}, 28, {24, 81}}, MoveCase{{10, 5}, 29, {10, 4}},
                      MoveCase{{10, 1}, 29, {9, 80}}, MoveCase{{1, 1}, 29, {1, 1}},
                      MoveCase{{25, 1}, 29, {25, 1}}, MoveCase{{25, 5}, 29, {25, 4}},
                      MoveCase{{10, 81}, 29, {10, 80}}, MoveCase{{10, 5}, 30, {9, 5}},
                      MoveCase{{1, 5}, 30, {1, 5}}, MoveCase{{25, 5}, 30, {25, 5}},
                      MoveCase{{10, 81}, 30, {9, 81}}, MoveCase{{10, 5}, 31, {11, 5}},
                      MoveCase{{24, 5}, 31, {24, 5}}, MoveCase{{25, 5}, 31, {25, 5}},
                      MoveCase{{23, 5}, 31, {24, 5}}, MoveCase{{10, 81}, 31, {11, 81}},
                      MoveCase{{24, 81}, 31, {24, 81}}, MoveCase{{10, 5}, 11, {1, 1}},
                      MoveCase{{25, 5}, 11, {1, 1}}),
    [](const auto& param_info) {
      return "Code" + std::to_string(param_info.param.code) + "From" +
             position_name(param_info.param.from);
    });

// A move up or down keeps the wrap pending: the next glyph starts the row
// below the one moved to.
TEST_F(Screen, AGlyphAfterAnUpOrDownFromAPendingWrapStartsTheNextRow) {
  // From row 10, up gives row 9 with the wrap still pending, so x lands on row 10. Down gives row
  // 11, so x lands on row 12.
  const struct {
    char code;
    int glyph_row;
  } cases[] = {{30, 10}, {31, 12}};
  for (const auto& c : cases) {
    // Filled again for each code, so that the x of the first round is gone before the second.
    fill_rows(console);
    print_up_to(console, 10, 81, Text(1, c.code) + "x");
    EXPECT_EQ(cell_char(console, c.glyph_row, 1), 'x') << "code " << int{c.code};
    expect_cursor(c.glyph_row, 2);
  }
}

// Code 12 clears rows 1 to 24 in the current attribute, 4 * 16 + 2 = 66, and sends the cursor
// home. Row 25 keeps its letters, unlike with clear_screen.
TEST_F(Screen, FormFeedClearsTheWindowOnly) {
  fill_rows(console);
  set_colour(console, 2, 4);
  locate(console, 12, 7);
  print_text(console, "\f");
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      ASSERT_EQ(console.image.at(row, column), (Cell{32, 66})) << row << "," << column;
  EXPECT_EQ(row_text(console, 25), Text(80, 'Y'));
  expect_cursor(1, 1);
}

// ---- the terminal's full-screen switch ----

struct FullScreenCase {
  const char* name;
  std::function<void(Console&)> operation;
  // Full-screen entries expected after the operation has run twice: 1 if it places the cursor, 0
  // if it does not.
  int entries;
};
void PrintTo(const FullScreenCase& c, std::ostream* os) {
  *os << c.name << " twice: " << c.entries << " full-screen entry(ies)";
}

class FullScreen : public Screen, public ::testing::WithParamInterface<FullScreenCase> {};

// The second run shows that a console already in full screen does not ask the terminal to enter it
// again.
TEST_P(FullScreen, StartsAtTheFirstPlacementAndOnlyOnce) {
  GetParam().operation(console);
  GetParam().operation(console);
  EXPECT_EQ(terminal.full_screen_entries, GetParam().entries);
  EXPECT_EQ(console.full_screen, GetParam().entries == 1);
}

void print_code(Console& console, int code) {
  print_text(console, Text(1, static_cast<char>(code)));
}

// It is the kind of operation that counts, not whether the cursor moves: Left and Up are printed
// at row 1, column 1, where they have nowhere to go, and still enter full screen. Text that wraps,
// tabs, new lines, glyph codes and colours leave the terminal in its plain flow.
INSTANTIATE_TEST_SUITE_P(
    Screen, FullScreen,
    ::testing::Values(
        FullScreenCase{"ClearScreen", [](Console& c) { clear_screen(c); }, 1},
        FullScreenCase{"Locate", [](Console& c) { locate(c, 3, 3); }, 1},
        FullScreenCase{"Home", [](Console& c) { print_code(c, 11); }, 1},
        FullScreenCase{"FormFeed", [](Console& c) { print_code(c, 12); }, 1},
        FullScreenCase{"Right", [](Console& c) { print_code(c, 28); }, 1},
        FullScreenCase{"Left", [](Console& c) { print_code(c, 29); }, 1},
        FullScreenCase{"Up", [](Console& c) { print_code(c, 30); }, 1},
        FullScreenCase{"Down", [](Console& c) { print_code(c, 31); }, 1},
        FullScreenCase{"PlainText", [](Console& c) { print_line(c, Text(100, 'a')); }, 0},
        FullScreenCase{"OtherCodes", [](Console& c) { print_text(c, "\a\t\n\r\xff\x01\x1b"); }, 0},
        FullScreenCase{"Colour", [](Console& c) { set_colour(c, 4, 2); }, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- start and hand-back ----

TEST_F(Screen, StartsWhereTheTerminalCursorStood) {
  // SetUp has already started the console without a position, so it is started again to take up
  // this one. Without a reported position the start falls back to row 1, column 1.
  terminal.start = CursorPosition{7, 33};
  start_console(console, terminal);
  expect_cursor(7, 33);
  EXPECT_EQ(console.attribute, 7);
  EXPECT_FALSE(console.cursor_visible);
  terminal.start.reset();
  start_console(console, terminal);
  expect_cursor(1, 1);
}

// The console does not keep its cursor on row 25 at the start. It puts it on row 24 at once and
// owes one scroll, which it pays when something is written, so setting a colour and syncing must
// leave the count at 0.
TEST_F(Screen, StartOnRowTwentyFiveScrollsOnceAtTheFirstWrite) {
  terminal.start = CursorPosition{25, 10};
  start_console(console, terminal);
  expect_cursor(24, 10);
  set_colour(console, 14);
  sync_console(console);
  EXPECT_EQ(terminal.scrolled, 0);
  print_text(console, "a");
  print_line(console, "b");
  sync_console(console);
  EXPECT_EQ(terminal.scrolled, 2);  // the start scroll, then the new line on row 24
}

// Gives the rows the same letters as fill_rows, but in attribute 23, 1 * 16 + 7, which differs
// from the starting colour.
ScreenImage lettered_screen(int row, int column) {
  ScreenImage image;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      image.at(r, c) = Cell{static_cast<std::uint8_t>('A' + r - 1), 23};
  image.row = row;
  image.column = column;
  return image;
}

// The terminal receives the image as it was handed over, with the cursor on row 25, while the
// console itself moves to row 24. The first write then scrolls the window: row 1 becomes B, row 24
// is blank before the a in column 3, and row 25 is untouched. As the screen was handed over in
// full-screen mode, no new entry is made.
TEST_F(Screen, HandedOverScreenOnRowTwentyFiveKeepsThatRow) {
  const ScreenImage handed = lettered_screen(25, 3);
  start_console(console, terminal, handed, true);
  EXPECT_EQ(terminal.adopted, handed);
  EXPECT_TRUE(terminal.adopted_full_screen);
  expect_cursor(24, 3);
  print_text(console, "a");
  EXPECT_EQ(row_text(console, 1), Text(80, 'B'));
  EXPECT_EQ(row_text(console, 23), Text(80, 'X'));
  EXPECT_EQ(row_text(console, 24), "  a");
  EXPECT_EQ(row_text(console, 25), Text(80, 'Y'));
  EXPECT_EQ(terminal.full_screen_entries, 0);
}

// A pending wrap is not taken over from the handed image: column 81 becomes 80, so the next glyph
// goes onto the last cell of row 4.
TEST_F(Screen, HandedOverPendingWrapStartsInColumnEighty) {
  start_console(console, terminal, lettered_screen(4, 81), false);
  expect_cursor(4, 80);
  EXPECT_FALSE(console.full_screen);
}

// The cells and the cursor come from the child, the colour from before it ran. The a lands at the
// child's cursor in 14 on 1, which is 30, and the J beside it is still the child's.
TEST_F(Screen, ResumeTakesTheChildsScreenAndKeepsTheColour) {
  set_colour(console, 14, 1);
  const ScreenImage child = lettered_screen(10, 5);
  resume_console(console, child, true);
  EXPECT_EQ(console.image, child);
  EXPECT_TRUE(console.full_screen);
  print_text(console, "a");
  EXPECT_EQ(cell_colour(console, 10, 5), 30);
  EXPECT_EQ(cell_char(console, 10, 4), 'J');
}

// Unlike a start on row 25, a resume scrolls at once and drops the column, so the cursor is at row
// 24, column 1 before anything is printed. The scroll reaches the terminal through the sync count
// and adds nothing to the flowed text.
TEST_F(Screen, ResumeOnRowTwentyFiveStartsANewLine) {
  resume_console(console, lettered_screen(25, 40), true);
  expect_cursor(24, 1);
  EXPECT_EQ(row_text(console, 23), Text(80, 'X'));
  EXPECT_EQ(row_text(console, 24), "");
  EXPECT_EQ(row_text(console, 25), Text(80, 'Y'));
  sync_console(console);
  EXPECT_EQ(terminal.scrolled, 1);
  EXPECT_EQ(terminal.flowed, "");
}

// The terminal's own contents are left alone: only what the program writes
// is known, and a scroll takes the rest along.
TEST_F(Screen, CellsAreUnknownUntilWrittenAndScrollWithTheWindow) {
  EXPECT_TRUE(console.image.flat().unknown.all());
  locate(console, 24, 1);
  print_text(console, "ab");
  EXPECT_TRUE(console.image.known(24, 2));
  EXPECT_FALSE(console.image.known(24, 3));
  // The new line on row 24 scrolls, and the known marks must move up with their cells: columns 1
  // and 2 are now known on row 23 and the rest of that row is not. The row that comes in is known
  // throughout, since the console blanked it itself.
  print_line(console, "");
  EXPECT_TRUE(console.image.known(23, 1) && console.image.known(23, 2));
  EXPECT_FALSE(console.image.known(23, 3));
  EXPECT_FALSE(console.image.known(22, 1));
  for (int c = 1; c <= kScreenColumns; ++c)
    EXPECT_TRUE(console.image.known(24, c)) << "the new row " << c;
  EXPECT_FALSE(console.image.known(25, 1)) << "row 25 does not scroll";
  // A cell that is not known can still be read, and gives a space in colour 7.
  EXPECT_EQ(cell_char(console, 10, 10), 32);
  EXPECT_EQ(cell_colour(console, 10, 10), 7);
}

TEST_F(Screen, CodeTwelveMakesRowsOneToTwentyFourKnownAndLeavesRowTwentyFive) {
  locate(console, 3, 1);
  print_text(console, "\x0c");
  for (int r = 1; r <= 24; ++r) EXPECT_TRUE(console.image.known(r, 80)) << r;
  EXPECT_FALSE(console.image.known(25, 1));
  // clear_screen writes row 25 as well, so after it no cell is left unknown.
  clear_screen(console);
  EXPECT_TRUE(console.image.flat().unknown.none());
}

// What a program of another kind left is not known: every cell reads back
// as a space in colour 7, and the cursor is where the terminal has it.
TEST_F(Screen, ResumeWithoutAReportForgetsEveryCell) {
  locate(console, 10, 2);
  print_text(console, "q");
  // Without an image from the other program, resume has to take the cursor from the terminal, and
  // this is the position it will report.
  terminal.start = CursorPosition{7, 30};
  resume_console(console, std::nullopt, true);
  EXPECT_TRUE(console.image.flat().unknown.all());
  EXPECT_EQ(cell_char(console, 10, 2), 32);
  EXPECT_EQ(cell_colour(console, 10, 2), 7);
  expect_cursor(7, 30);
  print_text(console, "w");
  EXPECT_TRUE(console.image.known(7, 30));
  EXPECT_FALSE(console.image.known(7, 31));
}

// Here the terminal has no position to give. The cursor then stays where the console last had it,
// where start_console would go to row 1, column 1.
TEST_F(Screen, ResumeWithoutAReportOrAPositionKeepsTheCursor) {
  locate(console, 12, 3);
  resume_console(console, std::nullopt, false);
  expect_cursor(12, 3);
}

// ---- keys ----

struct KeyCase {
  int key;
  Text text;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << "key " << c.key << " gives " << ::testing::PrintToString(c.text);
}

class ReadKey : public Screen, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ReadKey, GivesOneCharacterWithoutTouchingTheScreen) {
  fill_rows(console);
  locate(console, 5, 6);
  // The copy includes the cursor, so the comparisons below also show that a key is not echoed and
  // moves nothing.
  const ScreenImage before = console.image;
  // read_key must sync once before it waits, so that the user sees all that was printed up to
  // then. Counting from here leaves out earlier syncs.
  const int syncs = terminal.syncs;
  terminal.press(GetParam().key);
  EXPECT_EQ(read_key(console), GetParam().text);
  EXPECT_EQ(console.image, before);
  EXPECT_EQ(terminal.syncs, syncs + 1);
  EXPECT_EQ(terminal.image, before);
  EXPECT_FALSE(terminal.cursor_visible);
}

// Keys that stand for a character give that character, and the special keys all give a single code
// zero. That is built as Text(1, '\0') because a "\0" literal read as a C string would be empty.
INSTANTIATE_TEST_SUITE_P(Screen, ReadKey,
                         ::testing::Values(KeyCase{'a', "a"}, KeyCase{'Q', "Q"}, KeyCase{13, "\r"},
                                           KeyCase{27, "\x1b"}, KeyCase{8, "\b"}, KeyCase{9, "\t"},
                                           KeyCase{255, "\xff"}, KeyCase{kKeyUp, Text(1, '\0')},
                                           KeyCase{kKeyFunction, Text(1, '\0')},
                                           KeyCase{kKeyCtrlEnd, Text(1, '\0')}),
                         [](const auto& param_info) {
                           return "Key" + std::to_string(param_info.param.key);
                         });

// The first read takes the 3. The second finds no keys left, and end of input must break too, or a
// program waiting for a key could never end.
TEST_F(Screen, ReadKeyBreaksOnCtrlCAndOnEndOfInput) {
  terminal.press(3);
  EXPECT_THROW(read_key(console), BreakRequest);
  EXPECT_THROW(read_key(console), BreakRequest);
}

// ---- typed lines ----

TEST_F(Screen, BadLineAsksAgainBelowRedoFromStart) {
  // The unquoted comma makes the first line unusable as one item, so the prompt is shown again and
  // the 7 is taken from the second line.
  terminal.type("1,2\r7\r");
  EXPECT_EQ(prompt_line(console, "? "), "7");
  EXPECT_EQ(row_text(console, 1), "? 1,2");
  EXPECT_EQ(row_text(console, 2), "");
  EXPECT_EQ(row_text(console, 3), "Redo from start");
  EXPECT_EQ(row_text(console, 4), "? 7");
  expect_cursor(5, 1);
  // The typed characters are not part of the flowed text. They reach the terminal as whole lines
  // through the echo, the rejected one included.
  EXPECT_EQ(terminal.flowed, "? \n\nRedo from start\n? \n");
  EXPECT_EQ(terminal.echoed, (std::vector<std::string>{"1,2", "7"}));
}

struct TypedCase {
  const char* name;
  std::vector<int> keys;
  Text result;
};
void PrintTo(const TypedCase& c, std::ostream* os) {
  *os << c.name << ": keys " << ::testing::PrintToString(c.keys) << " give "
      << ::testing::PrintToString(c.result);
}

class TypedLine : public Screen, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedLine, GivesTheItem) {
  terminal.keys = GetParam().keys;
  EXPECT_EQ(prompt_line(console, ""), GetParam().result);
  // The keys must be used up exactly, and a single echoed line shows that the item was accepted
  // without asking again.
  EXPECT_EQ(terminal.keys_read, GetParam().keys.size());
  EXPECT_EQ(terminal.echoed.size(), 1u);
}

// With iterators in the braces the vector is built from the range, one key code for each
// character.
std::vector<int> typed(const std::string& text) { return {text.begin(), text.end()}; }
// Lets a table put special keys after typed text. The left side is taken by value, so appending to
// it leaves the caller's vector alone.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Spaces around an unquoted item are dropped, and those within quotes stay. In the editing cases
// "abcd" loses its a to Delete at the start and its d to Backspace at the end, leaving "bc". Two
// steps left by word from the end of "one two three" reach the t of "two", Ctrl+End removes the
// rest, and x gives "one x".
INSTANTIATE_TEST_SUITE_P(
    Screen, TypedLine,
    ::testing::Values(
        TypedCase{"Quoted", typed("\"a, b\"\r"), "a, b"},
        TypedCase{"SpacesOnly", typed("   \r"), ""}, TypedCase{"Empty", typed("\r"), ""},
        TypedCase{"TrailingSpacesDropped", typed("  12  \r"), "12"},
        TypedCase{"InsertThenAppend",
                  typed("abc") + std::vector<int>{kKeyHome, kKeyInsert, 'X', kKeyEnd, 'd', 13},
                  "Xabcd"},
        TypedCase{"DeleteAndBackspace",
                  typed("abcd") + std::vector<int>{kKeyHome, kKeyDelete, kKeyEnd, 8, 13}, "bc"},
        TypedCase{"CtrlEndAndWords",
                  typed("one two three") +
                      std::vector<int>{kKeyCtrlLeft, kKeyCtrlLeft, kKeyCtrlEnd, 'x', 13},
                  "one x"},
        TypedCase{"EscapeStartsOver", typed("wrong\x1bright\r"), "right"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Screen, TypingShowsTheLineAndTheCursor) {
  locate(console, 3, 1);
  terminal.type("ab");
  terminal.press(kKeyLeft);
  // Breaks off the input while the line is still being edited, so the terminal keeps the last
  // picture it was shown.
  terminal.press(3);
  EXPECT_THROW(prompt_line(console, "Name: "), BreakRequest);
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.image.row, 3);
  // The prompt takes columns 1 to 6, a and b stand in 7 and 8, and one step left from column 9
  // gives 8.
  EXPECT_EQ(terminal.image.column, 8);
  EXPECT_EQ(row_text(console, 3), "Name: ab");
  // The console's flag is cleared even when the prompt is left by an exception. The terminal still
  // shows the cursor, as no sync has followed.
  EXPECT_FALSE(console.cursor_visible);
}

TEST_F(Screen, EnterHidesTheCursor) {
  terminal.type("ab\r");
  prompt_line(console, "? ");
  // Hiding the cursor changes the console first, and the terminal learns of it with a sync.
  sync_console(console);
  EXPECT_FALSE(terminal.cursor_visible);
  EXPECT_EQ(terminal.echoed, std::vector<std::string>{"ab"});
}

TEST_F(Screen, TypingCoversOnlyTheCellsTheLineNeeds) {
  locate(console, 3, 1);
  print_text(console, Text(80, 'z'));
  locate(console, 3, 1);
  terminal.type("abc\b\b\r");
  EXPECT_EQ(prompt_line(console, "? "), "a");
  // The two cells that held b and c are blanked. From column 6 on the row was never needed by the
  // line and keeps its z's: 5 + 75 = 80.
  EXPECT_EQ(row_text(console, 3), "? a  " + Text(75, 'z'));
}

TEST_F(Screen, LongTypedLineScrollsSidewaysWithinItsRow) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
  terminal.type(text + "\r");
  EXPECT_EQ(prompt_line(console, "? "), text);
  // After the prompt the field runs from column 3 to 79, which is 77 cells. Of 100 characters the
  // last 77 are in view, so the first one shown has index 100 - 77 = 23.
  EXPECT_EQ(row_text(console, 1), "? " + text.substr(23, 77));
  EXPECT_EQ(row_text(console, 2), "");
  expect_cursor(2, 1);
}

// Column 80 is the frame's edge in the menu: a line longer than its field
// never writes it, whichever part of the line is in view.
TEST_F(Screen, ALongTypedLineNeverWritesColumnEighty) {
  const struct {
    const char* name;
    std::vector<int> keys;
    // The view moves just when the cursor would leave it: one step right after Home stays at 0,
    // and one step left from the end stays at 23.
    std::size_t first_shown;  // index of the line's character in column 3
  } cases[] = {
      {"typed forward", {}, 23},
      {"after Home", {kKeyHome}, 0},
      {"after Home and Right", {kKeyHome, kKeyRight}, 0},
      {"after Home and End", {kKeyHome, kKeyEnd}, 23},
      {"after Left", {kKeyLeft}, 23},
  };
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
  for (const auto& c : cases) {
    start_console(console, terminal);
    fill_rows(console);
    locate(console, 1, 1);
    terminal.type(text);
    for (int key : c.keys) terminal.press(key);
    // Ends the input without Enter, so the row can be examined with the view as the last key left
    // it. It also empties the key queue for the next round.
    terminal.press(3);
    EXPECT_THROW(prompt_line(console, "? "), BreakRequest);
    EXPECT_EQ(cell_char(console, 1, 80), 'A') << c.name;
    // Two cells of prompt, 77 of text and the A that fill_rows put in column 80 make up the 80
    // cells of the row.
    EXPECT_EQ(row_text(console, 1), "? " + text.substr(c.first_shown, 77) + "A") << c.name;
    EXPECT_LE(console.image.column, kScreenColumns) << c.name;
  }
}

// After 79 characters just column 80 is left, and a typed line does not write there, so the field
// starts on row 2.
TEST_F(Screen, APromptEndingInColumnSeventyNineTypesOnTheNextRow) {
  terminal.type("ok\r");
  EXPECT_EQ(prompt_line(console, Text(79, '>')), "ok");
  EXPECT_EQ(row_text(console, 1), Text(79, '>'));
  EXPECT_EQ(row_text(console, 2), "ok");
}

// The full row leaves a wrap pending, and typing takes it once: the line goes on row 2 with no
// blank row between, and Enter leads to row 3.
TEST_F(Screen, PromptFillingItsRowTypesOnTheNext) {
  terminal.type("ok\r");
  EXPECT_EQ(prompt_line(console, Text(80, '>')), "ok");
  EXPECT_EQ(row_text(console, 2), "ok");
  expect_cursor(3, 1);
}

// A line holds at most 255 characters. The 256th is dropped with one bell, and Enter still ends
// the line.
TEST_F(Screen, LineLimitRingsTheBell) {
  terminal.type(Text(256, 'a') + "\r");
  EXPECT_EQ(prompt_line(console, ""), Text(255, 'a'));
  EXPECT_EQ(terminal.bells, 1);
}

TEST_F(Screen, PromptBreaksOnCtrlCAndOnEndOfInput) {
  // The first prompt ends at the code 3 and the second at the empty key queue. A line that was
  // broken off is not echoed, even though a and b had been typed.
  terminal.type("ab\x03");
  EXPECT_THROW(prompt_line(console, "? "), BreakRequest);
  EXPECT_THROW(prompt_line(console, "? "), BreakRequest);
  EXPECT_TRUE(terminal.echoed.empty());
}

}  // namespace
}  // namespace qfn
