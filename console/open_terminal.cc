// Picks the terminal for the process's standard input and output.
#include <unistd.h>

#include "console/plain_terminal.h"
#include "console/tty_terminal.h"
#include "platform/standard_files.h"
#include "platform/tty_device.h"
#include "terminal/cp437.h"
#include "terminal/terminal_caps.h"

namespace qfn {

std::unique_ptr<Terminal> open_terminal() {
  occupy_closed_standard_files();
  // Output whose reader has gone (rnkshr | true) is dropped by the writes
  // themselves; the run still finishes its files and ends with its own
  // status instead of by SIGPIPE. Programs started from here get the
  // signal's default back (platform/child_process.cc).
  tty::ignore_broken_pipes();
  const std::optional<GlyphEncoding> forced = forced_encoding();
  const GlyphEncoding locale = locale_encoding();
  if (tty::is_terminal(STDOUT_FILENO)) {
    TerminalCaps caps = environment_caps();
    const GlyphEncoding eight_bit = eight_bit_encoding(caps.shows_cp437);
    const GlyphEncoding encoding =
        forced.value_or(locale == GlyphEncoding::kUtf8 ? locale : eight_bit);
    // A terminal that cannot place the cursor (TERM=dumb) is written to as
    // a pipe is.
    if (caps.can_address()) {
      return make_tty_terminal(
          STDIN_FILENO, STDOUT_FILENO,
          TerminalSetup{std::move(caps), encoding, forced.has_value(), eight_bit});
    }
    return make_plain_terminal(STDIN_FILENO, STDOUT_FILENO, encoding, true);
  }
  return make_plain_terminal(STDIN_FILENO, STDOUT_FILENO, forced.value_or(locale), false);
}

}  // namespace qfn
