// The 80 x 25 screen as a terminal shows it, the unit every byte count of
// the benchmarks is measured against: what each cell looks like, where the
// cursor is and whether it is shown.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace qfn::bench {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Colours are terminal palette indices (SGR order: 1 red, 4 blue), 0-15.
struct Cell {
  char32_t ch = U' ';
  int foreground = 7;
  int background = 0;
  bool blink = false;
  bool other_attributes = false;  // bold, underline, reverse, ...: none of the painters makes them
};

// Blank code points (a blank, NUL, no-break space) show only their background.
bool is_blank_point(char32_t ch);
bool looks_same(const Cell& a, const Cell& b);

struct Screen {
  std::array<Cell, kRows * kColumns> cells{};
  int cursor_row = 1;  // 1-based
  int cursor_column = 1;
  bool cursor_visible = true;

  Cell& at(int row, int column) { return cells[(row - 1) * kColumns + column - 1]; }
  const Cell& at(int row, int column) const { return cells[(row - 1) * kColumns + column - 1]; }
};

// Same look everywhere, and the cursor at the same place when it is shown.
bool looks_same(const Screen& a, const Screen& b);
// The first difference, for a failure message; empty when they look the same.
std::string first_difference(const Screen& a, const Screen& b);

void append_utf8(std::string& out, char32_t ch);

// The attribute the next glyph gets; a field the terminal keeps at its own
// default colour counts as not known.
struct Pen {
  std::optional<int> foreground, background;
  std::optional<bool> blink;
  bool other_attributes = false;  // bold, underline, reverse, ...: only a reset clears them
  // On a terminal without colours: what stands for the colours.
  bool bold = false, reverse = false;
};

}  // namespace qfn::bench
