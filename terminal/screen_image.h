// The console's 80 x 25 screen as cells, and a cursor position on it: what
// the console keeps, a terminal shows and a program hands to another.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace qfn {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
// Rows 1-24 scroll; row 25 never does.
inline constexpr int kScrollRows = 24;

struct Cell {
  std::uint8_t ch = 32;
  std::uint8_t attr = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

// The parts of a cell's attribute byte, and the byte made of them: colours
// past 15 and 7 keep only the bits they have room for.
constexpr int foreground_of(std::uint8_t attr) { return attr & 15; }
constexpr int background_of(std::uint8_t attr) { return (attr >> 4) & 7; }
constexpr bool blinks(std::uint8_t attr) { return (attr & 128) != 0; }
constexpr std::uint8_t attribute_of(int foreground, int background, bool blink) {
  return static_cast<std::uint8_t>((foreground & 15) | (background & 7) << 4 | (blink ? 128 : 0));
}

inline constexpr int kScreenCells = kScreenRows * kScreenColumns;

// `unknown` marks the cells nobody has written since the program started
// (nor a parent or child of this project through the hand-over): on a
// terminal they still show whatever was there before, and are never
// painted. Their cells hold a space in colour 7, which is what reading them
// back gives. A default-made image is all known.
struct ScreenImage {
  std::array<Cell, kScreenCells> cells{};
  std::bitset<kScreenCells> unknown;
  int row = 1;     // 1-25
  int column = 1;  // 1-81; 81 is a pending wrap (the visible cursor is in 80)
  Cell& at(int r, int c) { return cells[(r - 1) * kScreenColumns + (c - 1)]; }
  const Cell& at(int r, int c) const { return cells[(r - 1) * kScreenColumns + (c - 1)]; }
  bool known(int r, int c) const { return !unknown[(r - 1) * kScreenColumns + (c - 1)]; }
  bool operator==(const ScreenImage&) const = default;
};

struct CursorPosition {
  int row;
  int column;
};

}  // namespace qfn
