// How the escape sequences with parameters are spelt, in their shortest forms.
#include "terminal/terminal_codes.h"

namespace qfn::codes {
namespace {

// Spells cursor moves, the scroll region and SGRs as strings that start with kCsi and end in their
// final byte. The counted moves share this helper, which drops a count of 1: one row up is CSI A,
// five are CSI 5 A.
std::string csi_count(int n, char final) {
  std::string out(kCsi);
  if (n != 1) out += std::to_string(n);
  out += final;
  return out;
}

}  // namespace

std::string cursor_to(int row, int column) {
  std::string out(kCsi);
  // The row may go only when the column goes too: (1, 9) needs "1;9", while (7, 1) is just "7".
  if (row != 1 || column != 1) out += std::to_string(row);
  if (column != 1) out += ';' + std::to_string(column);
  out += 'H';
  return out;
}

std::string cursor_up(int rows) { return csi_count(rows, 'A'); }
std::string cursor_right(int columns) { return csi_count(columns, 'C'); }
std::string cursor_left(int columns) { return csi_count(columns, 'D'); }

std::string scroll_region(int top, int bottom) {
  return std::string(kCsi) + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
}

std::string sgr(const int* fields, std::size_t count) {
  std::string out(kCsi);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ';';
    out += std::to_string(fields[i]);
  }
  out += 'm';
  return out;
}

std::string sgr(std::initializer_list<int> fields) { return sgr(fields.begin(), fields.size()); }

}  // namespace qfn::codes
