// How a built program is run with limits, another user, a pty or pipes, and measured.
#include "testing/fault_run.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "terminal/terminal_codes.h"
#include "testing/terminal_replies.h"

namespace qfn::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Starts a program by fork and exec on a pseudo-terminal or pipes and gathers what it writes while
// the caller waits. The constructor wires the descriptors, exec_child() applies the settings on
// the child's side, and collect() is the one place that reads output. send() and the wait calls go
// through collect(), so a child blocked on a full pipe can move on. A descriptor of -1 marks a
// side that is closed or absent, and status_ is set once, when wait_exit() reaps the child.
constexpr uid_t kNobody = 65534;
// The terminal answers the position query with its home cell.
const std::string kPositionReport = position_report(1, 1);

int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped at 0 because poll takes a negative timeout as "wait for ever".
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Runs in the forked child and does not return. Failures leave through _exit, so the test
// process's exit handlers and buffered output are not run a second time; the codes 124 to 127 tell
// which step failed.
[[noreturn]] void exec_child(const ChildSetup& setup) {
  if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(126);
  for (const auto& name : setup.unset_env) unsetenv(name.c_str());
  for (const auto& [name, value] : setup.env) setenv(name.c_str(), value.c_str(), 1);
  if (setup.file_size_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
                       static_cast<rlim_t>(setup.file_size_limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
  }
  if (setup.unprivileged && geteuid() == 0) {
    // The user is changed last: once root is given up, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(124);
  }
  // The constructor ignores SIGPIPE in the parent, and an ignored signal would stay ignored in the
  // program.
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(setup.program.c_str()));
  for (const auto& a : setup.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(setup.program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

Child::Child(const ChildSetup& setup) : answer_position_(setup.answer_position) {
  // Makes a write to a child that has gone return an error, which send() takes as its end, instead
  // of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  if (setup.terminal) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    // The copies dup2 makes on 0, 1 and 2 do not inherit this flag, so the program keeps only
    // those three.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave, &initial_modes_);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(master);
      // Only a session leader can take a controlling terminal, so setsid comes before TIOCSCTTY.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      exec_child(setup);
    }
    input_fd_ = master;
    output_fd_ = master;
    // While the parent holds this side open, the child's exit does not end the output on the
    // master; wait_exit() therefore watches the pid.
    terminal_fd_ = slave;
    return;
  }
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (setup.output_unread) {
    close(out[0]);
    out[0] = -1;
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    if (!setup.output_file.empty()) {
      const int file = open(setup.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0 || dup2(file, 1) < 0) _exit(126);
    }
    exec_child(setup);
  }
  close(in[0]);
  // The parent must drop its copy of the writing end, or the output would not end when the child
  // exits.
  close(out[1]);
  input_fd_ = in[1];
  output_fd_ = out[0];
}

Child::~Child() {
  // Once status_ is set the pid has been reaped and may belong to another process, so it is not
  // signalled.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_fd_ >= 0 && input_fd_ != output_fd_) close(input_fd_);
  if (output_fd_ >= 0) close(output_fd_);
  if (terminal_fd_ >= 0) close(terminal_fd_);
}

void Child::send(std::string_view bytes) {
  while (!bytes.empty() && input_fd_ >= 0) {
    const bool one_descriptor = output_fd_ == input_fd_;  // a terminal's
    pollfd fds[2] = {{input_fd_, static_cast<short>(POLLOUT | (one_descriptor ? POLLIN : 0)), 0},
                     {output_fd_, POLLIN, 0}};
    const nfds_t count = one_descriptor || output_fd_ < 0 ? 1 : 2;
    if (poll(fds, count, -1) < 0) continue;
    if ((count == 2 && fds[1].revents) || (one_descriptor && (fds[0].revents & POLLIN))) collect(0);
    if (input_fd_ < 0) return;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    if (!(fds[0].revents & POLLOUT)) continue;
    // Room for PIPE_BUF bytes is what POLLOUT promises: no more is written
    // at once, so the write never waits for a child that is itself waiting.
    const ssize_t put =
        write(input_fd_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void Child::close_input() {
  if (input_fd_ < 0) return;
  close(input_fd_);
  // A terminal uses one descriptor for both directions; clearing both fields keeps it from being
  // closed twice.
  if (output_fd_ == input_fd_) output_fd_ = -1;
  input_fd_ = -1;
}

// Waits up to `timeout_ms` for output and takes what there is.
void Child::collect(int timeout_ms) {
  if (output_fd_ < 0) {
    // With no output left to poll, this sleep keeps the loop in wait_exit() from spinning.
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return;
  }
  pollfd fd{output_fd_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return;
  char buffer[65536];
  const ssize_t got = read(output_fd_, buffer, sizeof buffer);
  if (got <= 0) {
    // End of the output (or a terminal whose child side is all closed):
    // nothing more will come.
    if (output_fd_ != input_fd_) close(output_fd_);
    output_fd_ = -1;
    return;
  }
  // Starts up to three bytes back to find a query split between two reads: with 10 bytes held, the
  // search begins at 7.
  const std::size_t searched_from = output_.size() > 3 ? output_.size() - 3 : 0;
  output_.append(buffer, static_cast<std::size_t>(got));
  output_size_ += static_cast<std::size_t>(got);
  if (terminal_fd_ >= 0 && answer_position_ &&
      output_.find(codes::kPositionQuery, searched_from) != std::string::npos) {
    send(kPositionReport);
  }
  // Trimming waits until twice the limit is held, so the move is not paid on every read;
  // output_size_ goes on counting everything.
  if (output_.size() > 2 * kKeptOutput) output_.erase(0, output_.size() - kKeptOutput);
}

bool Child::wait_quiet(int quiet_ms, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Compares the running total, since output_ can shrink when it is trimmed. New output restarts
    // the quiet period: with quiet_ms 50 and a write at 30 ms, the wait runs on to 80 ms.
    const std::size_t before = output_size_;
    const auto quiet_until = Clock::now() + std::chrono::milliseconds(quiet_ms);
    while (output_size_ == before && Clock::now() < quiet_until && output_fd_ >= 0) {
      collect(milliseconds_left(quiet_until));
    }
    if (output_size_ == before) return true;
    if (Clock::now() >= deadline) return false;
  }
}

bool Child::wait_for(std::string_view text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (output_.find(text) == std::string::npos) {
    if (output_fd_ < 0 || Clock::now() >= deadline) return false;
    collect(milliseconds_left(deadline));
  }
  return true;
}

std::optional<int> Child::wait_exit(int timeout_ms) {
  if (status_) return status_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    rusage usage{};
    // wait4 also returns the resource usage, which is available only at the moment the child is
    // reaped.
    const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) {
      // What is still in the pipe or terminal was written before the end.
      while (output_fd_ >= 0) {
        const std::size_t before = output_size_;
        collect(0);
        if (output_size_ == before) break;
      }
      // A child ended by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      max_rss_kb_ = usage.ru_maxrss;
      cpu_at_exit_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Slices of at most 10 ms let an exit be noticed soon even when no output arrives.
    collect(std::min(10, milliseconds_left(deadline)));
  }
}

double Child::cpu_seconds() const {
  if (status_) return cpu_at_exit_;
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks; the fields follow it.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  // Counting starts at 3 because the pid and the name, fields 1 and 2, are already cut off. 250
  // ticks at 100 a second give 2.5 seconds.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::atoll(field.c_str());  // utime, stime
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

termios Child::terminal_modes() const {
  termios modes{};
  if (terminal_fd_ >= 0) tcgetattr(terminal_fd_, &modes);
  return modes;
}

ChildRun run_child(const ChildSetup& setup, std::string_view input, int timeout_seconds) {
  const auto start = Clock::now();
  Child child(setup);
  child.send(input);
  // Pipes need this for the child to see the end of its input; closing a terminal's master would
  // hang it up instead.
  if (!setup.terminal) child.close_input();
  ChildRun run;
  const std::optional<int> status = child.wait_exit(timeout_seconds * 1000);
  run.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // On a timeout the child is still running here; Child's destructor kills it as this function
  // returns.
  run.status = status.value_or(-1);
  run.output = child.output();
  run.output_size = child.output_size();
  run.max_rss_kb = child.max_rss_kb();
  run.cpu_seconds = child.cpu_seconds();
  return run;
}

}  // namespace qfn::testing
