// The console: the 80 x 25 colour text screen model, its keys and line editor.
//
// The console: an 80 x 25 colour text screen model with cursor, current
// colour, item placement, line wrap, scrolling of rows 1-24, control codes,
// cell read-back, a key reader and a line editor. The model is the truth;
// the Terminal (terminal/terminal.h) only shows it. Argument errors raise
// RunError 5 and change nothing. Ctrl+C at a prompt and the end of input
// throw BreakRequest (values/runerror.h).
//
// How the console drives its terminal:
//  - every glyph that printing writes into a cell goes to flow_glyph, every
//    new line that printing starts to flow_newline, every move to the next
//    row for a full row or a text that does not fit to flow_wrap (in both
//    modes), code 7 to bell;
//  - the first clear_screen, locate, or printed code 11, 12 or 28-31 syncs
//    (so the terminal knows what flowed), sets full_screen and calls
//    enter_full_screen, once;
//  - every scroll of rows 1-24 is counted in `scrolled` until the next sync;
//  - read_key and prompt_line sync before every key they wait for.
// A program that starts with the cursor on row 25 works on row 24; its
// window scrolls once at its first clear_screen, locate, print, prompt or hand-over
// (not at set_colour, cell reads or read_key).
#pragma once

#include "console/screen_model.h"
#include "terminal/terminal.h"
#include "values/text.h"

namespace qfn {

struct Console {
  Terminal* terminal = nullptr;  // not owned
  ScreenModel image;
  int foreground = 7;  // 0-31
  int background = 0;  // 0-15
  std::uint8_t attribute = 7;
  bool full_screen = false;
  bool cursor_visible = false;
  int scrolled = 0;                   // scrolls of rows 1-24 since the last sync
  bool start_scroll_pending = false;  // started on row 25
  // The program is ending (an error report, the break ending): a Ctrl+C
  // typed meanwhile no longer interrupts what it prints.
  bool ending = false;
};

// Both forms reset the console to 7 on 0 with the cursor hidden; the
// console keeps `terminal` (not owned), which must outlive its use.
// Takes the cursor position the terminal reports (1,1 when unknown); every
// cell starts unknown (ScreenImage::unknown).
void start_console(Console& console, Terminal& terminal);
// The same without asking the terminal anything: the cursor starts at row 1,
// column 1, as where the terminal cannot tell.
void start_console_without_asking(Console& console, Terminal& terminal);
// Takes a screen handed over by the parent program instead, and tells the
// terminal it is showing it (adopt). A cursor left past column 80 (a wrap
// pending in the parent) starts in column 80.
void start_console(Console& console, Terminal& terminal, const ScreenImage& image,
                   bool full_screen);
// After a child program (the terminal has had after_child): `full_screen`
// becomes the console's mode. With the child's screen, the console takes its
// cells and cursor (past column 80 reads as 80), keeps its own colour, and a
// cursor on row 25 gets a new line at once (counted in `scrolled`, not
// flowed). Without it (a program that is not of this project) every cell
// becomes unknown and the cursor is where the terminal reports it (as it
// was when the terminal cannot tell).
void resume_console(Console& console, const std::optional<ScreenImage>& shown, bool full_screen);

void clear_screen(Console& console);
void set_colour(Console& console, int foreground);
void set_colour(Console& console, int foreground, int background);
void locate(Console& console, int row, int column);
void print_text(Console& console, const Text& text);
void print_line(Console& console, const Text& text);
// locate, then print_line: how the menu, its dialogs and the pop-up box lay
// out their lines.
void print_line_at(Console& console, int row, int column, const Text& text);
// The characters one by one at the cursor, without the item placement of
// print_text: a text that does not fit the row wraps instead of moving down
// first (as a prompt is written).
void print_characters(Console& console, const Text& text);
int cell_char(const Console& console, int row, int column);
int cell_colour(const Console& console, int row, int column);
// One key as a one-byte text, without echo or cursor movement; keys without
// a character of their own read as byte 0. Ctrl+C and the end of input throw
// BreakRequest.
Text read_key(Console& console);
// Writes the prompt as it stands (no placement, nothing added), then edits a
// line (console/line_editor.h) on the cursor's row with the cursor shown: the
// line is shown from where typing began to column 79 and scrolls sideways
// when longer (column 80 holds at most the cursor, past the line's end; a
// prompt reaching column 80 has the line typed on the next row). After Enter: cursor hidden,
// echo_line, a new line. A line that is not one item gets "Redo from start" and the prompt again.
// Ctrl+C and the end of input throw BreakRequest.
Text prompt_line(Console& console, const Text& prompt);

// Before another program gets the screen: a start on row 25 has its window
// scrolled first, as at the first print, so the other program's output goes
// on row 24 below what was there; then the terminal is brought up to date.
void hand_over_console(Console& console);

// Brings the terminal up to date with the model (done by read_key and
// prompt_line on their own; the program end and run_command call it too).
void sync_console(Console& console);

}  // namespace qfn
