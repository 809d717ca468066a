// A terminal set up only once something is to be shown or asked.
#pragma once

#include <functional>
#include <memory>

#include "terminal/terminal.h"

namespace qfn {

// As open_terminal, but the terminal itself (its capabilities, modes and
// exit handlers) is set up by the first call that needs it. A program
// started on a screen handed to it that ends without changing that screen
// (the interpreter renaming a file for the menu, or replacing itself by the
// program it runs) sets none up and sends nothing. Closed standard files
// are occupied, and broken pipes ignored, at once.
std::unique_ptr<Terminal> open_terminal_when_needed();

// The terminal `open` gives, asked for by the first call that needs it.
std::unique_ptr<Terminal> defer_terminal(std::function<std::unique_ptr<Terminal>()> open);

}  // namespace qfn
