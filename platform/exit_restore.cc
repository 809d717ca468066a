#include "platform/exit_restore.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace qfn {
namespace {

// Signal handlers may only read plain memory and make async-signal-safe
// calls, so the restore is prepared ahead: the bytes to write (two slots,
// the live one switched only once the other is complete) and the saved
// modes of the keyboard.

struct ExitRestore {
  int output_fd = -1;
  std::array<std::array<char, 96>, 2> text{};
  std::array<std::size_t, 2> length{};
  volatile sig_atomic_t live = 0;
  termios modes{};
  volatile sig_atomic_t modes_fd = -1;  // -1: nothing to put back
};
ExitRestore g_restore;

constexpr int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[NSIG];

void restore_now() {
  const int slot = g_restore.live;
  if (g_restore.output_fd >= 0 && g_restore.length[slot] > 0) {
    [[maybe_unused]] ssize_t ignored =
        ::write(g_restore.output_fd, g_restore.text[slot].data(), g_restore.length[slot]);
  }
  if (g_restore.modes_fd >= 0) ::tcsetattr(g_restore.modes_fd, TCSANOW, &g_restore.modes);
}

extern "C" void on_exit_signal(int signal_number) {
  const int saved_errno = errno;
  restore_now();
  // The previous action (the default: the process ends) runs once this
  // handler returns, the signal being blocked until then.
  ::sigaction(signal_number, &g_previous[signal_number], nullptr);
  ::raise(signal_number);
  errno = saved_errno;
}

}  // namespace

void install_exit_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A stack overflow must still be able to restore the terminal.
  static std::array<char, 64 * 1024> alternate_stack;
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    ::sigaltstack(&stack, nullptr);
  }
  for (int signal_number : kExitSignals) {
    struct sigaction action {};
    action.sa_handler = on_exit_signal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ::sigaction(signal_number, nullptr, &previous);
    // Whoever started us ignoring a signal (nohup) keeps it ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    g_previous[signal_number] = previous;
    ::sigaction(signal_number, &action, nullptr);
  }
}

void set_exit_text(int output_fd, std::string_view text) {
  const int next = 1 - g_restore.live;
  const std::size_t n = std::min(text.size(), g_restore.text[next].size());
  std::memcpy(g_restore.text[next].data(), text.data(), n);
  g_restore.length[next] = n;
  g_restore.output_fd = output_fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_restore.live = next;
}

void set_exit_modes(int fd, const termios* modes) {
  g_restore.modes_fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!modes) return;
  g_restore.modes = *modes;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_restore.modes_fd = fd;
}

}  // namespace qfn
