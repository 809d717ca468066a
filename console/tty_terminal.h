// The operator's terminal on standard output: flowed text, then the model's screen.
//
// The operator's terminal when standard output is one. Before the program
// first places the cursor, what it prints flows out as ordinary terminal
// text (into the scrollback, at any window size); from then on the model's
// 80 x 25 screen is kept in the window's top-left corner by
// terminal/terminal_renderer.h, one write per refresh, and repainted after a
// window size change or a stop. Cells the model does not know keep what the
// terminal showed: going full-screen takes the flowed text over where it
// stands (erasing only where that cannot be told). Keys come through
// console/key_input.h; Ctrl+C while no key is awaited asks for the break
// ending. Every way out (finish, before_child, the exit signals, a stop)
// leaves colours, scroll region, autowrap, cursor and keyboard modes as they
// were, the screen's contents as the program left them, and a late answer
// to the position query read and dropped.
#pragma once

#include <memory>

#include "terminal/cp437.h"
#include "terminal/terminal.h"
#include "terminal/terminal_caps.h"

namespace qfn {

// How the terminal is to be spoken to before it is asked anything.
struct TerminalSetup {
  TerminalCaps caps;
  GlyphEncoding encoding = GlyphEncoding::kUtf8;  // the locale's, or the forced one
  bool encoding_forced = false;                   // QFN_ENCODING: never probed
  // What the terminal shows if the probe finds it shows bytes (cp437.h's
  // eight_bit_encoding).
  GlyphEncoding eight_bit = GlyphEncoding::kRawCp437;
};

// `output_fd` is a terminal that can address the cursor, `input_fd` may be
// one (neither owned). Installs the process's exit handlers and a SIGWINCH
// handler. start_position() probes the encoding and REP along with the
// cursor position (unless forced or handed findings).
std::unique_ptr<Terminal> make_tty_terminal(int input_fd, int output_fd,
                                            const TerminalSetup& setup);

}  // namespace qfn
