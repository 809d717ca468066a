// Showing the console's model on a terminal. Two ways:
//  - flowing: until the program first clears the screen or places the cursor,
//    every glyph and new line is forwarded as it is printed (flow_glyph,
//    flow_newline) and appears like ordinary terminal output;
//  - full-screen: after enter_full_screen(), the terminal shows exactly the
//    model in its top-left 80 x 25 whenever sync() is called.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "terminal/screen_image.h"

namespace qfn {

class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;

  // Flowing output. attr is the cell's attribute. Called in full-screen use
  // too, where only outputs that are not terminals show it.
  virtual void flow_glyph(std::uint8_t ch, std::uint8_t attr) = 0;
  // Glyphs side by side in the cursor's row, all in `attr`: as many
  // flow_glyph calls, for terminals that take a run faster.
  virtual void flow_glyphs(std::span<const std::uint8_t> glyphs, std::uint8_t attr) {
    for (const std::uint8_t ch : glyphs) flow_glyph(ch, attr);
  }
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
  // than 80 x 25 is erased outside it too, at the next sync. `attr` is the
  // colour the clear gives every cell.
  virtual void screen_cleared(std::uint8_t /*attr*/) {}
  // Bring the terminal up to date with the model. `scrolled` counts the
  // scrolls of rows 1-24 the model made since the last sync. In flowing use
  // only the cursor's row is brought up to date (the line being edited).
  virtual void sync(const ScreenImage& image, int scrolled, bool cursor_visible) = 0;
  // A typed line ends: plain (non-terminal) outputs show it here.
  virtual void echo_line(const std::string& typed) = 0;
  // Whether standard output is a terminal.
  virtual bool output_is_terminal() const = 0;
  // The errno of the first write of the output that failed (a full disk,
  // a closed pipe) where the terminal keeps it; 0 when none did.
  virtual int output_error() const { return 0; }
};

}  // namespace qfn
