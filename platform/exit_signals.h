// The one owner of the signals that end the process: SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, and the crash signals SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT. One handler cleans up from slots filled in ahead (a signal
// handler may only read plain memory and make async-signal-safe calls):
//   - the bytes that give the terminal its modes back (write(2));
//   - the keyboard modes to put back (tcsetattr);
//   - a file to remove (the screen hand-over's pending file; unlink);
//   - a lock file to remove while it is still this process's own.
// Then the signal takes the action it had before (the default: the process
// ends by it). Signals the process was started ignoring stay ignored.
//
// The same handlers see to the stops: on SIGTSTP from outside the terminal
// gets the same bytes and modes back, then the process stops; on SIGCONT it
// takes the modes it runs in again and notes that the screen needs a
// repaint. And while break keys are on, a Ctrl+C the terminal sends (SIGINT
// from the kernel, not from kill) only asks for the break ending.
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

// The modes to take again on terminal `fd` when the process continues after
// a stop; null: none. The modes are copied.
void set_resume_modes(int fd, const termios* modes);

// A byte is written to `fd` whenever the process continues after a stop;
// -1: none.
void set_resume_notice(int fd);

// Break keys on: Ctrl+C from the terminal asks for the break ending
// (take_break_request) instead of ending the process.
void set_break_keys(bool on);
// Whether the break ending was asked for since the last call.
bool take_break_request();
// Whether it was asked for and not yet taken; the host's file calls give up
// then (platform/host_files.h).
bool break_requested();

// A lock file, `name` in open directory `dir`, to remove on the way out,
// but only while it still holds exactly `record` (another process may have
// taken it over since); an empty name: none. False (and none kept) when
// either is too long to keep.
bool set_exit_lock_file(int dir, std::string_view name, std::string_view record);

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
