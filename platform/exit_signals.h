// The one owner of the signals that end the process: SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, and the crash signals SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT. One handler cleans up from slots filled in ahead (a signal
// handler may only read plain memory and make async-signal-safe calls):
//   - the bytes that give the terminal its modes back (write(2));
//   - the keyboard modes to put back (tcsetattr);
//   - a file to remove (the screen hand-over's pending file; unlink).
// Then the signal takes the action it had before (the default: the process
// ends by it). Signals the process was started ignoring stay ignored.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace qfn {

// Installs the handler once; later calls do nothing.
void install_exit_handlers();

// The bytes to write to `output_fd` on the way out (at most 96 are kept);
// empty: nothing.
void set_exit_text(int output_fd, std::string_view text);

// The modes to put back on terminal `fd`; null: nothing to put back. The
// modes are copied.
void set_exit_modes(int fd, const termios* modes);

// The file to remove on the way out; empty: none. False (and no file kept)
// when the path is too long to keep.
bool set_exit_file(std::string_view path);

// Holds back the terminating signals (not the crash signals) for the
// object's lifetime, so that a short step which must not be cut in half
// (replacing a file, making a file and noting it for removal) finishes
// first. A signal that arrives meanwhile is delivered when the object goes
// away.
class HeldExitSignals {
 public:
  HeldExitSignals();
  ~HeldExitSignals();
  HeldExitSignals(const HeldExitSignals&) = delete;
  HeldExitSignals& operator=(const HeldExitSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace qfn
