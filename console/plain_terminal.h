// The terminal for a file, a pipe, a log or TERM=dumb: what is printed, as plain text.
//
// The terminal when standard output is a file, a pipe or a log, or a
// terminal that cannot place the cursor (TERM=dumb): what is printed goes
// out as plain text, each printed line ended (a line longer than the
// screen's 80 columns stays one line) by "\n", or by "\r\n" on a terminal
// while its keys are read raw (its output processing off then), glyphs as
// the locale's character set has them (printable ASCII always as itself),
// never another control byte or an escape sequence. Full-screen placement is not shown:
// the text appears in the order it is printed. Bells are dropped. Keys come
// from the input (console/key_input.h), a terminal or not.
// On a terminal (TERM=dumb) the full-screen part is shown by rows instead,
// so that a menu line reads as one line: at each sync every row that
// changed since it was last shown, top to bottom, trailing blanks dropped (a
// row that became blank is not shown). While a line is typed its row is
// shown up to the cursor and left open; the typed line, echoed at Enter,
// completes it.
#pragma once

#include <memory>
#include <optional>

#include "terminal/cp437.h"
#include "terminal/terminal.h"

namespace qfn {

// Neither descriptor is owned. Whether the output is a terminal is asked
// of the host unless the caller knows it already.
std::unique_ptr<Terminal> make_plain_terminal(int input_fd, int output_fd, GlyphEncoding encoding,
                                              std::optional<bool> output_is_terminal = {});

}  // namespace qfn
