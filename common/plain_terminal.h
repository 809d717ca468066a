// The terminal when standard output is a file, a pipe or a log: what is
// printed goes out as plain text, "\n" ending each printed line (a line
// longer than the screen's 80 columns stays one line), glyphs as the
// locale's character set has them (printable ASCII always as itself), never
// a control byte or an escape sequence. Full-screen placement is not shown:
// the text appears in the order it is printed. Bells are dropped. Keys come
// from the input (common/key_input.h), a terminal or not.
#pragma once

#include <memory>

#include "terminal/cp437.h"
#include "terminal/terminal.h"

namespace qfn {

// Neither descriptor is owned.
std::unique_ptr<Terminal> make_plain_terminal(int input_fd, int output_fd, GlyphEncoding encoding);

}  // namespace qfn
