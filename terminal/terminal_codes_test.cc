#include "terminal/terminal_codes.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>

namespace qfn::codes {
namespace {

// Where an emulated 80 x 25 terminal's cursor is after `bytes`, starting
// from row 10, column 40.
VTermPos cursor_after(const std::string& bytes) {
  VTerm* vt = vterm_new(25, 80);
  vterm_screen_reset(vterm_obtain_screen(vt), 1);
  const std::string start = "\x1b[10;40H" + bytes;
  vterm_input_write(vt, start.data(), start.size());
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  vterm_free(vt);
  return pos;
}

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
      {"down one", cursor_down(1), 11, 40},
      {"down twelve", cursor_down(12), 22, 40},
      {"right one", cursor_right(1), 10, 41},
      {"right thirty", cursor_right(30), 10, 70},
      {"left one", cursor_left(1), 10, 39},
      {"left a backspace", std::string(1, kBackspace), 10, 39},
      {"to column 1", std::string(1, kCarriageReturn), 10, 1},
      {"left thirty", cursor_left(30), 10, 10},
  };
  for (const auto& c : cases) {
    const VTermPos pos = cursor_after(c.bytes);
    EXPECT_EQ(pos.row + 1, c.row) << c.what;
    EXPECT_EQ(pos.col + 1, c.column) << c.what;
  }
}

TEST(TerminalCodes, TheScrollRegionKeepsRowsBelowItInPlace) {
  VTerm* vt = vterm_new(25, 80);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  const std::string bytes = cursor_to(25, 1) + "last" + scroll_region(1, 24) + cursor_to(24, 1) + "x" +
                            std::string(1, kLineFeed) + std::string(kWholeScreenScrolls);
  vterm_input_write(vt, bytes.data(), bytes.size());
  auto glyph = [&](int row, int column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0];
  };
  EXPECT_EQ(glyph(23, 1), U'x');
  EXPECT_EQ(glyph(25, 1), U'l');
  vterm_free(vt);
}

TEST(TerminalCodes, PositionReportIsWhatAQueriedTerminalAnswers) {
  VTerm* vt = vterm_new(25, 80);
  vterm_screen_reset(vterm_obtain_screen(vt), 1);
  std::string answer;
  vterm_output_set_callback(
      vt, [](const char* s, size_t len, void* user) { static_cast<std::string*>(user)->append(s, len); },
      &answer);
  const std::string bytes = cursor_to(12, 34) + std::string(kPositionQuery);
  vterm_input_write(vt, bytes.data(), bytes.size());
  EXPECT_EQ(answer, position_report(12, 34));
  vterm_free(vt);
}

}  // namespace
}  // namespace qfn::codes
