// What the terminal gets back when the process dies by a signal: SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and the crash signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT). The handler writes the prepared bytes, puts the saved
// keyboard modes back (write(2) and tcsetattr only: both are safe in a
// signal handler), then lets the signal take the action it had before
// (the default: the process ends by it). Signals the process was started
// ignoring stay ignored. One set per process.
#pragma once

#include <termios.h>

#include <string_view>

namespace qfn {

// Installs the handlers once; later calls do nothing.
void install_exit_handlers();

// The bytes to write to `output_fd` on the way out (at most 96 are kept);
// empty: nothing.
void set_exit_text(int output_fd, std::string_view text);

// The modes to put back on terminal `fd`; null: nothing to put back. The
// modes are copied.
void set_exit_modes(int fd, const termios* modes);

}  // namespace qfn
