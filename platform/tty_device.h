// The terminal device: its modes, its window, and reads that wait for it.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

namespace qfn::tty {

bool is_terminal(int fd);

// A descriptor to read what the terminal on `output_fd` answers, for when
// standard input is not that terminal: a copy of `output_fd` where it was
// opened for reading too, else the controlling terminal (/dev/tty) where it
// is the same device; -1 when neither. Closed by close_answers.
int open_answers(int output_fd);
void close_answers(int fd);

// The modes of the terminal on `fd`; false when it has none.
bool get_modes(int fd, termios& modes);
// Set at once (TCSANOW), so that keys typed ahead stay to be read.
bool set_modes(int fd, const termios& modes);
// Drops what was typed and not yet read.
void discard_input(int fd);

struct WindowSize {
  int rows = 0, columns = 0;
};
// nullopt where the terminal does not tell.
std::optional<WindowSize> window_size(int fd);

// What a wait saw: input on the terminal, a wake (see below), neither in
// the time given, or the terminal gone.
struct Readiness {
  bool input = false;
  bool woken = false;
  bool timed_out = false;
  bool failed = false;
};
// Waits for `fd`, and for `wake_fd` when it is not negative, at most
// `timeout_ms` (negative: without a limit). A signal arriving is a wake
// of neither: input and woken both false.
Readiness wait_readable(int fd, int wake_fd, int timeout_ms);

// Appends what can be read from `fd` now to `bytes`: the count read, 0 at
// the input's end, -1 when the read was interrupted and may be tried again,
// -2 when the input failed.
int read_available(int fd, std::string& bytes);

// Window size changes (SIGWINCH) and continuing after a stop (from
// platform/exit_signals.h) wake the waits through one pipe. Installed once;
// gives the pipe's read end, -1 where no pipe could be made.
int watch_window_and_resume();
struct Wakes {
  bool resized = false;
  bool continued = false;
  bool any() const { return resized || continued; }
};
// What happened since the last call.
Wakes take_wakes();

// Output whose reader has gone is then dropped by the writes themselves
// instead of ending the process.
void ignore_broken_pipes();

}  // namespace qfn::tty
