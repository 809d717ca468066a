// Tests of the escape sequences: cursor moves, the scroll region, the position report.
#include "terminal/terminal_codes.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "testing/emulated_terminal.h"
#include "testing/terminal_replies.h"

namespace qfn::codes {
namespace {

using testing::EmulatedTerminal;

// Where an emulated 80 x 25 terminal's cursor is after `bytes`, starting
// from row 10, column 40.
std::pair<int, int> cursor_after(const std::string& bytes) {
  // A new terminal for every call keeps the cases apart. The start is spelt out as raw bytes, so a
  // mistake in cursor_to cannot shift both the start and the result.
  EmulatedTerminal terminal;
  terminal.feed("\x1b[10;40H" + bytes);
  return {terminal.cursor_row(), terminal.cursor_column()};
}

// The start at row 10, column 40 leaves room for the longest moves, so no screen edge cuts one
// short: thirty left ends at column 10, thirty right at 70, twelve down at row 22.
TEST(TerminalCodes, CursorMovesArriveWhereTheyAreMeant) {
  const struct {
    const char* what;
    std::string bytes;
    int row, column;
  } cases[] = {
      {"to the home cell", cursor_to(1, 1), 1, 1},
      {"to column 1 of a row", cursor_to(7, 1), 7, 1},
      {"to row 1 of a column", cursor_to(1, 9), 1, 9},
      {"to the last cell", cursor_to(25, 80), 25, 80},
      {"up one", cursor_up(1), 9, 40},
      {"up five", cursor_up(5), 5, 40},
      {"down one", testing::cursor_down(1), 11, 40},
      {"down twelve", testing::cursor_down(12), 22, 40},
      {"right one", cursor_right(1), 10, 41},
      {"right thirty", cursor_right(30), 10, 70},
      {"left one", cursor_left(1), 10, 39},
      {"left a backspace", std::string(1, kBackspace), 10, 39},
      {"to column 1", std::string(1, kCarriageReturn), 10, 1},
      {"left thirty", cursor_left(30), 10, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cursor_after(c.bytes), std::make_pair(c.row, c.column)) << c.what;
  }
}

TEST(TerminalCodes, TheScrollRegionKeepsRowsBelowItInPlace) {
  EmulatedTerminal terminal;
  // The cursor is addressed after the region is set, because setting it moves the cursor. The line
  // feed on row 24, the region's bottom, then scrolls rows 1-24 and takes the x to row 23, while
  // row 25 keeps its text.
  terminal.feed(cursor_to(25, 1) + "last" + scroll_region(1, 24) + cursor_to(24, 1) + "x" +
                std::string(1, kLineFeed) + std::string(kWholeScreenScrolls));
  EXPECT_EQ(terminal.cell(23, 1).ch, U'x');
  EXPECT_EQ(terminal.cell(25, 1).ch, U'l');
}

TEST(TerminalCodes, PositionReportIsWhatAQueriedTerminalAnswers) {
  EmulatedTerminal terminal;
  // The query reports the cursor's place, so the answer must carry the row and column just
  // addressed.
  terminal.feed(cursor_to(12, 34) + std::string(kPositionQuery));
  EXPECT_EQ(terminal.take_replies(), testing::position_report(12, 34));
}

}  // namespace
}  // namespace qfn::codes
