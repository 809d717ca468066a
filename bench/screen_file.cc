// How a sequence of screens is written to and read from a text file.
#include "bench/screen_file.h"

#include <fstream>
#include <stdexcept>

namespace qfn::bench {

// Writes screens as whitespace-separated numbers and reads them back. The two functions mirror
// each other field by field, so a change of order in one needs the same change in the other. No
// count of screens is stored: the reader takes one after another until the input ends. A failed
// open or write leaves the stream in a failed state, which is tested once, at the final flush.
void write_screens(const std::string& path, const std::vector<Screen>& screens) {
  std::ofstream out(path);
  for (const Screen& screen : screens) {
    out << "screen " << screen.cursor_row << ' ' << screen.cursor_column << ' '
        << screen.cursor_visible << '\n';
    for (const Cell& cell : screen.cells) {
      if (cell.other_attributes)
        throw std::runtime_error(path + ": a cell with attributes the file cannot hold");
      out << static_cast<unsigned long>(cell.ch) << ' ' << cell.foreground << ' ' << cell.background
          << ' ' << cell.blink << '\n';
    }
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::vector<Screen> read_screens(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Screen> screens;
  std::string word;
  // The input may end only here, between screens: an empty file gives an empty vector, while a
  // screen with cells missing counts as damaged.
  while (in >> word) {
    Screen screen;
    if (word != "screen" ||
        !(in >> screen.cursor_row >> screen.cursor_column >> screen.cursor_visible)) {
      throw std::runtime_error(path + ": damaged");
    }
    for (Cell& cell : screen.cells) {
      unsigned long ch = 0;
      if (!(in >> ch >> cell.foreground >> cell.background >> cell.blink))
        throw std::runtime_error(path + ": damaged");
      cell.ch = static_cast<char32_t>(ch);
    }
    screens.push_back(screen);
  }
  return screens;
}

}  // namespace qfn::bench
