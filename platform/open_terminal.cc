// Picks the terminal for the process's standard input and output.
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/plain_terminal.h"
#include "platform/tty_terminal.h"

namespace qfn {

std::unique_ptr<Terminal> open_terminal() {
  const GlyphEncoding encoding = locale_encoding();
  if (::isatty(STDOUT_FILENO) == 1) return make_tty_terminal(STDIN_FILENO, STDOUT_FILENO, encoding);
  return make_plain_terminal(STDIN_FILENO, STDOUT_FILENO, encoding);
}

}  // namespace qfn
