// How the benchmarks' screen model compares and blanks the cells a terminal shows.
#include "bench/screen_model.h"

namespace qfn::bench {

// Decides whether two screens look alike to a viewer, names the first place where they do not, and
// encodes code points as UTF-8. Screens are equal when first_difference returns an empty string,
// so the test and the failure message follow one rule. The cell comparison under it treats blank
// code points as interchangeable.
bool is_blank_point(char32_t ch) { return ch == U' ' || ch == 0 || ch == U'\u00A0'; }

bool looks_same(const Cell& a, const Cell& b) {
  // Tested before the blanks, since underline or reverse can show on a blank too.
  if (a.other_attributes != b.other_attributes) return false;
  // A space with foreground 7 and a NUL with foreground 4 match on the same background, whatever
  // their blink.
  if (is_blank_point(a.ch) && is_blank_point(b.ch)) return a.background == b.background;
  return a.ch == b.ch && a.foreground == b.foreground && a.background == b.background &&
         a.blink == b.blink;
}

bool looks_same(const Screen& a, const Screen& b) { return first_difference(a, b).empty(); }

namespace {
std::string describe(const Cell& cell) {
  return "U+" + std::to_string(static_cast<unsigned>(cell.ch)) + " fg " +
         std::to_string(cell.foreground) + " bg " + std::to_string(cell.background) +
         (cell.blink ? " blink" : "") + (cell.other_attributes ? " +attrs" : "");
}
}  // namespace

std::string first_difference(const Screen& a, const Screen& b) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (!looks_same(a.at(row, column), b.at(row, column))) {
        return "cell " + std::to_string(row) + "," + std::to_string(column) + ": " +
               describe(a.at(row, column)) + " vs " + describe(b.at(row, column));
      }
    }
  }
  if (a.cursor_visible != b.cursor_visible) return "cursor visibility";
  // Visibility is equal by now, so one flag speaks for both; hidden cursors may stand at different
  // places.
  if (a.cursor_visible && (a.cursor_row != b.cursor_row || a.cursor_column != b.cursor_column)) {
    return "cursor at " + std::to_string(a.cursor_row) + "," + std::to_string(a.cursor_column) +
           " vs " + std::to_string(b.cursor_row) + "," + std::to_string(b.cursor_column);
  }
  return "";
}

void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // U+2588 becomes E2 96 88: 2 from the top four bits, then 0x16 and 0x08 from the two groups of
    // six.
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

}  // namespace qfn::bench
