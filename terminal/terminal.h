// The operator's terminal as the console sees it: the console
// (console/screen.h) keeps the 80 x 25 cell model, a Terminal shows it
// (terminal/screen_output.h), delivers keys (terminal/key_source.h) and is
// shared with the programs this one runs or was run by
// (terminal/child_hand_off.h); besides, it tells where its cursor stood at
// the start and is given back at the end.
// open_terminal() picks the implementation for the process's standard
// input and output (console/tty_terminal.h when standard output is a
// terminal, else console/plain_terminal.h); tests supply their own.
#pragma once

#include <memory>
#include <optional>

#include "terminal/child_hand_off.h"
#include "terminal/key_source.h"
#include "terminal/screen_image.h"
#include "terminal/screen_output.h"

namespace qfn {

class Terminal : public ScreenOutput, public KeySource, public ChildHandOff {
 public:
  // Where the terminal's cursor stands (1-based, clamped to 25 x 80), if the
  // terminal can tell: asked at start, and again after a program of another
  // kind has had the screen.
  virtual std::optional<CursorPosition> start_position() = 0;

  // Program end: flush, restore modes, cursor and attributes; leave the
  // screen contents as they are.
  virtual void finish() = 0;
};

std::unique_ptr<Terminal> open_terminal();

}  // namespace qfn
