// A terminal emulated in-process (libvterm), the one the tests, the fuzz
// targets and the benchmarks all feed: given the bytes a program writes, it
// tells what each cell shows, where the cursor is and whether it is shown,
// the pen the next glyph gets, and what the terminal answered to queries.
// Bold with one of the first eight colours shows as its bright colour, as on
// the Linux console and board terminals. It uses nothing of the project, so
// the benchmarks compile it with their own options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace qfn::testing {

inline constexpr int kDefaultColour = -1;  // the terminal's own colour
inline constexpr int kRgbColour = -2;      // a colour given as red, green and blue

// A cell as the terminal shows it, or the pen the next glyph gets.
struct ShownCell {
  char32_t ch = U' ';               // a blank where nothing was written
  bool combined = false;            // more code points follow the first
  int foreground = kDefaultColour;  // a palette index 0-255, or one of the two above
  int background = kDefaultColour;
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool blink = false;
  bool reverse = false;
  bool strike = false;
};

// The palette index (SGR order: 1 red, 4 blue) of a PC colour number 0-15
// (1 blue, 4 red).
int ansi_index(int pc);

class EmulatedTerminal {
 public:
  // `utf8` false: a terminal that shows bytes (libvterm takes 0x80-0x9F
  // as controls).
  explicit EmulatedTerminal(int rows = 25, int columns = 80, bool utf8 = true);
  ~EmulatedTerminal();
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void feed(std::string_view bytes);
  // What the terminal has sent back since the last call (to go to the
  // program's input).
  std::string take_replies();

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  ShownCell cell(int row, int column) const;  // 1-based
  ShownCell pen() const;
  int cursor_row() const;  // 1-based
  int cursor_column() const;
  bool cursor_visible() const { return notes_.cursor_visible; }
  // The cells written, erased or moved since the last call (all of them at
  // first), row by row from the top left, 1 for each; the others show what
  // they showed.
  std::vector<std::uint8_t> take_damage();

 private:
  // What the emulator's callbacks note.
  struct Notes {
    int columns;
    bool cursor_visible = true;
    std::vector<std::uint8_t> damaged;
  };

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  Notes notes_;
};

}  // namespace qfn::testing
