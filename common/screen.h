// The console: an 80 x 25 colour text screen model with cursor, current
// colour, item placement, line wrap, scrolling of rows 1-24, control codes,
// cell read-back, a key reader and a line editor. The model is the truth;
// the Terminal (platform/terminal.h) only shows it. Argument errors raise
// RunError 5 and change nothing. Ctrl+C at a prompt and the end of input
// throw BreakRequest (common/runerror.h).
#pragma once

#include "common/text.h"
#include "platform/terminal.h"

namespace qfn {

struct Console {
  Terminal* terminal = nullptr;  // not owned
  ScreenImage image;
  int foreground = 7;  // 0-31
  int background = 0;  // 0-15
  std::uint8_t attribute = 7;
  bool full_screen = false;
  bool cursor_visible = false;
  int scrolled = 0;                  // scrolls of rows 1-24 since the last sync
  bool start_scroll_pending = false;  // started on row 25
};

// Takes the cursor position the terminal reports (1,1 when unknown).
void start_console(Console& console, Terminal& terminal);
// Takes a screen handed over by the parent program instead.
void start_console(Console& console, Terminal& terminal, const ScreenImage& image,
                   bool full_screen);
// After a child program: continue on the screen it left (if it reported
// one) at its cursor; row 25 gets a new line at once.
void resume_console(Console& console, const std::optional<ScreenImage>& shown,
                    bool full_screen);

void clear_screen(Console& console);
void set_colour(Console& console, int foreground);
void set_colour(Console& console, int foreground, int background);
void locate(Console& console, int row, int column);
void print_text(Console& console, const Text& text);
void print_line(Console& console, const Text& text);
int cell_char(const Console& console, int row, int column);
int cell_colour(const Console& console, int row, int column);
Text read_key(Console& console);
Text prompt_line(Console& console, const Text& prompt);

// Brings the terminal up to date with the model (done by read_key and
// prompt_line on their own; the program end and run_command call it too).
void sync_console(Console& console);

}  // namespace qfn
