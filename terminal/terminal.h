// The operator's terminal as the console sees it. The console (console/screen.h)
// keeps the 80 x 25 cell model; a Terminal shows that model and delivers keys.
//
// Two ways of showing:
//  - flowing: until the program first clears the screen or places the cursor,
//    every glyph and new line is forwarded as it is printed (flow_glyph,
//    flow_newline) and appears like ordinary terminal output;
//  - full-screen: after enter_full_screen(), the terminal shows exactly the
//    model in its top-left 80 x 25 whenever sync() is called.
// open_terminal() picks the implementation for the process's standard
// input and output (console/tty_terminal.h when standard output is a
// terminal, else console/plain_terminal.h); tests supply their own.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

// Key codes from read_key: 0-255 a character byte (Enter 13, Escape 27,
// Backspace 8, Tab 9, Ctrl+C 3); above 255 a key without a character.
enum KeyCode : int {
  kKeyEndOfInput = -1,  // input closed or the terminal hung up
  kKeyCtrlC = 3,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyLineFeed = 10,  // Ctrl+J
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeyUp = 256,
  kKeyDown,
  kKeyLeft,
  kKeyRight,
  kKeyHome,
  kKeyEnd,
  kKeyInsert,
  kKeyDelete,
  kKeyCtrlLeft,
  kKeyCtrlRight,
  kKeyCtrlEnd,
  kKeyPageUp,
  kKeyPageDown,
  kKeyFunction,  // F1-F12, Alt combinations and any other sequence
  kKeyNoGlyph,   // a character typed that code page 437 has no glyph for
};

struct CursorPosition {
  int row;
  int column;
};

// What a terminal was found to do at start (console/tty_terminal.h), so
// that a program started through the screen hand-over need not ask again.
struct TerminalFindings {
  bool utf8 = false;           // shows UTF-8 (else bytes)
  bool repeat_works = false;   // repeats a glyph when told to (REP)
  bool latin1 = false;         // the bytes it shows are ISO 8859-1 (else code page 437)
  bool operator==(const TerminalFindings&) const = default;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // What this terminal found out, if it probed; and taking a parent's
  // findings instead of probing.
  virtual std::optional<TerminalFindings> findings() const { return std::nullopt; }
  virtual void take_findings(const TerminalFindings&) {}

  // Where the terminal's cursor stands (1-based, clamped to 25 x 80), if the
  // terminal can tell: asked at start, and again after a program of another
  // kind has had the screen.
  virtual std::optional<CursorPosition> start_position() = 0;
  // The screen is already showing `image` (handed over by a parent program).
  virtual void adopt(const ScreenImage& image, bool full_screen) = 0;

  // Flowing output. attr is the cell's attribute. Called in full-screen use
  // too, where only outputs that are not terminals show it.
  virtual void flow_glyph(std::uint8_t ch, std::uint8_t attr) = 0;
  // The next `count` glyphs printed go side by side from the cursor, in its
  // row (told before a text or prompt is printed).
  virtual void before_glyphs(int /*count*/) {}
  virtual void flow_newline() = 0;
  // Printing goes on in the next row because the row is full or the text
  // did not fit in it: on a screen a new line like any other, but not a
  // line of the program's own, so outputs that are not screens keep the
  // printed line whole.
  virtual void flow_wrap() { flow_newline(); }
  virtual void bell() = 0;

  // From now on the screen is shown by sync() only.
  virtual void enter_full_screen() = 0;
  // The whole screen is about to be cleared (clear_screen): a window larger
  // than 80 x 25 is erased outside it too, at the next sync.
  // `attr` is the colour the clear gives every cell.
  virtual void screen_cleared(std::uint8_t /*attr*/) {}
  // Bring the terminal up to date with the model. `scrolled` counts the
  // scrolls of rows 1-24 the model made since the last sync. In flowing use
  // only the cursor's row is brought up to date (the line being edited).
  virtual void sync(const ScreenImage& image, int scrolled, bool cursor_visible) = 0;
  // A typed line ends: plain (non-terminal) outputs show it here.
  virtual void echo_line(const std::string& typed) = 0;

  // Waits for one key. Once input is gone it returns kKeyEndOfInput at once,
  // every time.
  virtual int read_key() = 0;
  virtual void discard_typeahead() = 0;

  // Around a child program: give the terminal back in its ordinary modes
  // (what the terminal found out on the way is in findings() after it),
  // then take it again. `shown` is what the child left on the screen if it
  // reported it, otherwise the screen's contents are unknown.
  // `full_screen`: the screen goes on in full-screen use (the child's or
  // this program's), else flowing.
  virtual void before_child() = 0;
  virtual void after_child(const std::optional<ScreenImage>& shown, bool full_screen) = 0;
  // While on, a child program finds the keyboard in raw mode (signal keys
  // and output as the terminal's own modes have them), so that keys typed
  // while it runs, over a frame it paints, are neither echoed nor changed
  // and wait in order for this program; off (at first), the terminal's own
  // modes.
  virtual void keep_keys_across_children(bool on) = 0;

  // Program end: flush, restore modes, cursor and attributes; leave the
  // screen contents as they are.
  virtual void finish() = 0;

  // Whether standard input / output is a terminal (the default error report
  // asks for a key only when neither is redirected).
  virtual bool input_is_terminal() const = 0;
  virtual bool output_is_terminal() const = 0;
};

std::unique_ptr<Terminal> open_terminal();

}  // namespace qfn
