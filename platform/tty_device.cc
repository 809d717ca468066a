// How the terminal device's modes and window are read and set, and its reads waited for.
#include "platform/tty_device.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/caught_signals.h"
#include "platform/exit_signals.h"

namespace qfn::tty {
namespace {

// Written to by the handlers only: 'r' resized, 'c' continued.
int g_wake_pipe[2] = {-1, -1};

extern "C" void on_resize_signal(int) {
  // The signal may land between a failed call and its check of errno, so the handler must leave
  // errno as it was.
  const int saved_errno = errno;
  [[maybe_unused]] ssize_t ignored = ::write(g_wake_pipe[1], "r", 1);
  errno = saved_errno;
}

}  // namespace

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

// The descriptor returned is a new one in either case, for close_answers to close; output_fd
// itself stays open.
int open_answers(int output_fd) {
  if (!is_terminal(output_fd)) return -1;
  const int mode = ::fcntl(output_fd, F_GETFL);
  // Numbered 3 or higher, so the copy never takes a closed standard descriptor's place.
  if (mode >= 0 && (mode & O_ACCMODE) == O_RDWR) return ::fcntl(output_fd, F_DUPFD_CLOEXEC, 3);
  struct stat output {
  }, controlling{};
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(output_fd, &output) != 0 || ::fstat(fd, &controlling) != 0 ||
      output.st_rdev != controlling.st_rdev) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void close_answers(int fd) {
  if (fd >= 0) ::close(fd);
}

bool get_modes(int fd, termios& modes) { return ::tcgetattr(fd, &modes) == 0; }

// TCSANOW applies the modes at once, neither waiting for pending output nor dropping unread input.
bool set_modes(int fd, const termios& modes) { return ::tcsetattr(fd, TCSANOW, &modes) == 0; }

void discard_input(int fd) { ::tcflush(fd, TCIFLUSH); }

std::optional<WindowSize> window_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return std::nullopt;
  return WindowSize{size.ws_row, size.ws_col};
}

Readiness wait_readable(int fd, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  // A negative wake_fd leaves the second entry out; any negative timeout waits without limit.
  const int ready = ::poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms < 0 ? -1 : timeout_ms);
  Readiness result;
  if (ready < 0) {
    // An interrupted wait sets no field at all, so the caller can simply wait again.
    result.failed = errno != EINTR && errno != EAGAIN;
  } else if (ready == 0) {
    result.timed_out = true;
  } else {
    // A hang-up or error counts as input too: the read that follows reports it.
    result.input = fds[0].revents != 0;
    result.woken = wake_fd >= 0 && (fds[1].revents & POLLIN) != 0;
  }
  return result;
}

// Makes one read: the count appended, 0 at end of input, -1 when there is nothing yet, -2 on
// failure.
int read_available(int fd, std::string& bytes) {
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
    return static_cast<int>(n);
  }
  if (n == 0) return 0;
  return errno == EINTR || errno == EAGAIN ? -1 : -2;
}

int watch_window_and_resume() {
  if (g_wake_pipe[0] >= 0) return g_wake_pipe[0];
  if (::pipe(g_wake_pipe) != 0) return -1;
  // Non-blocking at both ends: a full pipe cannot hang the handler, and take_wakes can read until
  // it is empty.
  for (int fd : g_wake_pipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction action {};
  action.sa_handler = on_resize_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // Caught only once the pipe exists, since the handler writes to it.
  catch_signal(SIGWINCH, action);
  set_resume_notice(g_wake_pipe[1]);
  return g_wake_pipe[0];
}

// Empties the pipe, merging repeats: "rrc" sets resized and continued once each.
Wakes take_wakes() {
  Wakes wakes;
  char buffer[64];
  for (ssize_t n; g_wake_pipe[0] >= 0 && (n = ::read(g_wake_pipe[0], buffer, sizeof buffer)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) (buffer[i] == 'c' ? wakes.continued : wakes.resized) = true;
  }
  return wakes;
}

void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace qfn::tty
