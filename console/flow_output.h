// Output before the first cursor placement: ordinary terminal text, into the scrollback.
//
// What the program prints before it first places the cursor goes out as
// ordinary terminal text: glyphs and new lines as they come, into the
// scrollback, at any window size. Only the line being edited is rewritten
// (prompt_line works on the model alone), with relative moves: where on
// the terminal the line stands is not known.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "terminal/terminal.h"
#include "terminal/terminal_renderer.h"

namespace qfn {

struct FlowOutput {
  std::array<Cell, kScreenColumns> line{};  // what the terminal's current line shows
  int column = 1;                           // where the next glyph goes, 1-81
  int row = 0;                              // the terminal's row of the cursor; 0: not known
  int model_row = 0;                        // the model's row of the cursor, as the terminal's
  std::uint8_t pen = 7;                     // 7: the terminal's own colours
  bool rows_trusted = false;                // the terminal's rows are the model's (row on)
  // The model's window scrolls once before the output goes on when the
  // cursor stood on row 25 (at the start, or after another program).
  bool window_scroll_pending = false;
  // The terminal's output processing sends each LF as CR LF.
  bool line_feed_returns = false;
  bool cursor_hidden = false;         // hidden while a key is awaited
  std::optional<ScreenImage> synced;  // the model at the last sync

  void glyph(std::string& out, const RenderTarget& target, std::uint8_t ch, std::uint8_t attr);
  // From the model's row 24 a new line scrolls rows 1-24 only, where the
  // terminal's row 25 is the model's and holds what the model keeps.
  void newline(std::string& out, const RenderTarget& target);
  // The model's line at its cursor, as `image` has it now.
  void rewrite_line(std::string& out, const RenderTarget& target, const ScreenImage& image);
  // The terminal scrolls as the model's window did, so that the output
  // goes on at the model's row 24 with row 25 as it was.
  void mirror_window_scroll(std::string& out, const RenderTarget& target);
  // The model's row is the terminal's, row 25 below it.
  bool on_models_rows(const RenderTarget& target) const {
    return rows_trusted && row > 0 && row == model_row && target.window_rows >= kScreenRows;
  }
  void hide_cursor(std::string& out, const TerminalCaps& caps);
  void show_cursor(std::string& out, const TerminalCaps& caps);
  // A program of this project left `image` on the terminal.
  void take_screen(const ScreenImage& image);

 private:
  void put_glyph(std::string& out, const RenderTarget& target, std::uint8_t ch);
  void end_colour(std::string& out, const RenderTarget& target);
  void erase_tail(std::string& out, const RenderTarget& target, int length);
  void move_cursor(std::string& out, const TerminalCaps& caps, int column);
  void scroll_rows_above_last(std::string& out, const RenderTarget& target);
};

}  // namespace qfn
