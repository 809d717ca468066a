// How the one signal handler puts the terminal back, removes a file and ends the process.
#include "platform/exit_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/caught_signals.h"

namespace qfn {
namespace {

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Terminal modes a handler puts back, on the descriptor noted with them.
struct ModesSlot {
  termios modes{};
  volatile sig_atomic_t fd = -1;  // -1: nothing to put back
};

void put_back(const ModesSlot& slot) {
  if (slot.fd >= 0) ::tcsetattr(slot.fd, TCSANOW, &slot.modes);
}

// The text has two slots: the live one is switched only once the other is
// complete, so a handler never writes half of one text and half of another.
// The modes and the file are switched off before they change and on again
// after.
struct ExitCleanup {
  volatile sig_atomic_t output_fd = -1;
  std::array<std::array<char, 96>, 2> text{};
  std::array<std::size_t, 2> length{};
  volatile sig_atomic_t live = 0;
  ModesSlot modes;
  char file[4096] = {};
  volatile sig_atomic_t file_set = 0;
  volatile sig_atomic_t lock_dir = -1;
  char lock_file[4096] = {};
  char lock_record[512] = {};
  std::size_t lock_record_length = 0;
  volatile sig_atomic_t lock_set = 0;
  // Taken again when the process continues after a stop.
  ModesSlot resume_modes;
  volatile sig_atomic_t resume_notice_fd = -1;
  volatile sig_atomic_t continues = 0;  // SIGCONT seen so far
  volatile sig_atomic_t break_keys = 0;
  volatile sig_atomic_t break_requested = 0;
};
ExitCleanup g_cleanup;
struct sigaction g_previous[NSIG];

// The terminal as it was before the program took it.
void give_terminal_back() {
  const int slot = g_cleanup.live;
  if (g_cleanup.output_fd >= 0 && g_cleanup.length[slot] > 0) {
    [[maybe_unused]] ssize_t ignored =
        ::write(g_cleanup.output_fd, g_cleanup.text[slot].data(), g_cleanup.length[slot]);
  }
  put_back(g_cleanup.modes);
}

// Removes the lock file if it still holds this process's record, with
// async-signal-safe calls alone.
void remove_own_lock() {
  const int fd =
      ::openat(g_cleanup.lock_dir, g_cleanup.lock_file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  char held[sizeof g_cleanup.lock_record + 1];
  std::size_t got = 0;
  for (ssize_t n; got < sizeof held && (n = ::read(fd, held + got, sizeof held - got)) > 0;) {
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got == g_cleanup.lock_record_length && std::memcmp(held, g_cleanup.lock_record, got) == 0) {
    ::unlinkat(g_cleanup.lock_dir, g_cleanup.lock_file, 0);
  }
}

extern "C" void on_exit_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // Ctrl+C typed while no key is awaited (the kernel sends it; kill(2)
  // does not) asks for the break ending, which the program runs itself.
  if (signal_number == SIGINT && g_cleanup.break_keys && info && info->si_code == SI_KERNEL) {
    g_cleanup.break_requested = 1;
    errno = saved_errno;
    return;
  }
  give_terminal_back();
  if (g_cleanup.file_set) ::unlink(g_cleanup.file);
  if (g_cleanup.lock_set) remove_own_lock();
  // The previous action (the default: the process ends) runs once this
  // handler returns, the signal being blocked until then.
  ::sigaction(signal_number, &g_previous[signal_number], nullptr);
  ::raise(signal_number);
  errno = saved_errno;
}

struct sigaction handler_action(void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_ONSTACK | SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  return action;
}

// A stop from outside (kill -TSTP, a job-control shell): the terminal goes
// back as at the end, then the process stops.
extern "C" void on_stop_signal(int signal_number, siginfo_t*, void*) {
  const int saved_errno = errno;
  give_terminal_back();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(signal_number, &stop, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  const sig_atomic_t continued = g_cleanup.continues;
  ::raise(signal_number);  // stops here until SIGCONT
  // A process group without a job-control parent does not stop by it: the
  // stop asked for from outside is made sure of.
  if (continued == g_cleanup.continues) ::raise(SIGSTOP);
  const struct sigaction again = handler_action(on_stop_signal);
  ::sigaction(signal_number, &again, nullptr);
  errno = saved_errno;
}

// Going on after a stop: the program's modes again, and a note for the
// program to repaint.
extern "C" void on_continue_signal(int, siginfo_t*, void*) {
  const int saved_errno = errno;
  g_cleanup.continues = g_cleanup.continues + 1;
  put_back(g_cleanup.resume_modes);
  if (g_cleanup.resume_notice_fd >= 0) {
    [[maybe_unused]] ssize_t ignored = ::write(g_cleanup.resume_notice_fd, "c", 1);
  }
  errno = saved_errno;
}

void take_signal(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction previous {};
  if (::sigaction(signal_number, nullptr, &previous) != 0) return;
  // Whoever started us ignoring a signal (nohup) keeps it ignored.
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;
  g_previous[signal_number] = previous;
  catch_signal(signal_number, handler_action(handler));
}

void fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// Off while it changes, so a handler never applies half-copied modes.
void fill(ModesSlot& slot, int fd, const termios* modes) {
  slot.fd = -1;
  fence();
  if (!modes) return;
  slot.modes = *modes;
  fence();
  slot.fd = fd;
}

}  // namespace

void install_exit_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A stack overflow must still be able to clean up.
  static std::array<char, 64 * 1024> alternate_stack;
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t stack{};
    stack.ss_sp = alternate_stack.data();
    stack.ss_size = alternate_stack.size();
    ::sigaltstack(&stack, nullptr);
  }
  for (const int signal_number : kTerminatingSignals) take_signal(signal_number, on_exit_signal);
  for (const int signal_number : kCrashSignals) take_signal(signal_number, on_exit_signal);
  take_signal(SIGTSTP, on_stop_signal);
  take_signal(SIGCONT, on_continue_signal);
}

void set_exit_text(int output_fd, std::string_view text) {
  const int next = 1 - g_cleanup.live;
  const std::size_t n = std::min(text.size(), g_cleanup.text[next].size());
  std::memcpy(g_cleanup.text[next].data(), text.data(), n);
  g_cleanup.length[next] = n;
  g_cleanup.output_fd = output_fd;
  fence();
  g_cleanup.live = next;
}

void set_exit_modes(int fd, const termios* modes) { fill(g_cleanup.modes, fd, modes); }

bool set_exit_file(std::string_view path) {
  g_cleanup.file_set = 0;
  fence();
  if (path.empty()) return true;
  if (path.size() >= sizeof g_cleanup.file || path.find('\0') != std::string_view::npos)
    return false;
  std::memcpy(g_cleanup.file, path.data(), path.size());
  g_cleanup.file[path.size()] = '\0';
  fence();
  g_cleanup.file_set = 1;
  return true;
}

void set_resume_modes(int fd, const termios* modes) { fill(g_cleanup.resume_modes, fd, modes); }

void set_resume_notice(int fd) { g_cleanup.resume_notice_fd = fd; }

void set_break_keys(bool on) { g_cleanup.break_keys = on ? 1 : 0; }

bool take_break_request() {
  if (!g_cleanup.break_requested) return false;
  g_cleanup.break_requested = 0;
  return true;
}

bool break_requested() { return g_cleanup.break_requested != 0; }

bool set_exit_lock_file(int dir, std::string_view path, std::string_view record) {
  g_cleanup.lock_set = 0;
  fence();
  if (path.empty()) return true;
  g_cleanup.lock_dir = dir;
  if (path.size() >= sizeof g_cleanup.lock_file || path.find('\0') != std::string_view::npos ||
      record.size() > sizeof g_cleanup.lock_record) {
    return false;
  }
  std::memcpy(g_cleanup.lock_file, path.data(), path.size());
  g_cleanup.lock_file[path.size()] = '\0';
  std::memcpy(g_cleanup.lock_record, record.data(), record.size());
  g_cleanup.lock_record_length = record.size();
  fence();
  g_cleanup.lock_set = 1;
  return true;
}

HeldExitSignals::HeldExitSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : kTerminatingSignals) sigaddset(&held, signal_number);
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

HeldExitSignals::~HeldExitSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace qfn
