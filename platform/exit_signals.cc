#include "platform/exit_signals.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace qfn {
namespace {

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The text has two slots: the live one is switched only once the other is
// complete, so a handler never writes half of one text and half of another.
// The modes and the file are switched off before they change and on again
// after.
struct ExitCleanup {
  volatile sig_atomic_t output_fd = -1;
  std::array<std::array<char, 96>, 2> text{};
  std::array<std::size_t, 2> length{};
  volatile sig_atomic_t live = 0;
  termios modes{};
  volatile sig_atomic_t modes_fd = -1;  // -1: nothing to put back
  char file[4096] = {};
  volatile sig_atomic_t file_set = 0;
};
ExitCleanup g_cleanup;
struct sigaction g_previous[NSIG];

void clean_up_now() {
  const int slot = g_cleanup.live;
  if (g_cleanup.output_fd >= 0 && g_cleanup.length[slot] > 0) {
    [[maybe_unused]] ssize_t ignored =
        ::write(g_cleanup.output_fd, g_cleanup.text[slot].data(), g_cleanup.length[slot]);
  }
  if (g_cleanup.modes_fd >= 0) ::tcsetattr(g_cleanup.modes_fd, TCSANOW, &g_cleanup.modes);
  if (g_cleanup.file_set) ::unlink(g_cleanup.file);
}

extern "C" void on_exit_signal(int signal_number) {
  const int saved_errno = errno;
  clean_up_now();
  // The previous action (the default: the process ends) runs once this
  // handler returns, the signal being blocked until then.
  ::sigaction(signal_number, &g_previous[signal_number], nullptr);
  ::raise(signal_number);
  errno = saved_errno;
}

void take_signal(int signal_number) {
  struct sigaction previous {};
  if (::sigaction(signal_number, nullptr, &previous) != 0) return;
  // Whoever started us ignoring a signal (nohup) keeps it ignored.
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;
  g_previous[signal_number] = previous;
  struct sigaction action {};
  action.sa_handler = on_exit_signal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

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
  for (const int signal_number : kTerminatingSignals) take_signal(signal_number);
  for (const int signal_number : kCrashSignals) take_signal(signal_number);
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

void set_exit_modes(int fd, const termios* modes) {
  g_cleanup.modes_fd = -1;
  fence();
  if (!modes) return;
  g_cleanup.modes = *modes;
  fence();
  g_cleanup.modes_fd = fd;
}

bool set_exit_file(std::string_view path) {
  g_cleanup.file_set = 0;
  fence();
  if (path.empty()) return true;
  if (path.size() >= sizeof g_cleanup.file || path.find('\0') != std::string_view::npos) return false;
  std::memcpy(g_cleanup.file, path.data(), path.size());
  g_cleanup.file[path.size()] = '\0';
  fence();
  g_cleanup.file_set = 1;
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
