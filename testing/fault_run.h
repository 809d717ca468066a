// Running a built program as the tests need it, the one way they start a
// child: a file size limit that makes every write past it come up short (a
// full disk), a run as an unprivileged user (so that permission bits hold
// when the tests run as root), a pseudo-terminal or pipes for its input and
// output (or a file, or a pipe nobody reads), and what it used: peak memory
// and CPU time.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qfn::testing {

struct ChildSetup {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  std::map<std::string, std::string> env;  // added to / replacing the environment
  std::vector<std::string> unset_env;
  // An 80 x 25 pseudo-terminal as standard input, output and error, which
  // also becomes the child's controlling terminal; else pipes.
  bool terminal = false;
  // On the terminal, the cursor position query is answered at once with
  // the home cell; false: the test answers it (Child::send).
  bool answer_position = true;
  // Pipes: standard output into this file (created or emptied) instead of
  // the pipe, which then carries standard error alone.
  std::string output_file;
  // Pipes: the output pipe's reading end is closed before the child starts,
  // so every write to standard output and error fails (EPIPE, SIGPIPE).
  bool output_unread = false;
  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored: writes past it fail with
  // EFBIG instead of ending the child. Negative: no limit.
  long long file_size_limit = -1;
  // When the tests run as root, the child runs as user and group nobody.
  bool unprivileged = false;
};

// A running child. Everything it writes is collected while the test waits
// (the last `kKeptOutput` bytes are kept). The destructor kills a child
// that is still running (SIGKILL, by its pid) and reaps it.
class Child {
 public:
  static constexpr std::size_t kKeptOutput = 1 << 20;

  explicit Child(const ChildSetup& setup);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Collects output while it waits for the child to take the bytes; stops
  // when the child no longer reads.
  void send(std::string_view bytes);
  // Pipes: closes the child's standard input. Terminal: closes the
  // terminal's master side, which hangs the terminal up.
  void close_input();
  // Collects output until none has come for `quiet_ms`; false when the
  // child is still writing after `timeout_ms`.
  bool wait_quiet(int quiet_ms, int timeout_ms);
  // Collects output until it holds `text`; false when it does not after
  // `timeout_ms` or the output has ended without it.
  bool wait_for(std::string_view text, int timeout_ms);
  // The exit status (128 + signal for a child ended by a signal), or
  // nothing if the child is still running after `timeout_ms`.
  std::optional<int> wait_exit(int timeout_ms);

  const std::string& output() const { return output_; }
  std::size_t output_size() const { return output_size_; }
  // User and system CPU time so far (from /proc while it runs).
  double cpu_seconds() const;
  // Peak resident memory, known once the child has ended. The kernel counts
  // the forked copy of the test process too, so compare it with a small run
  // of the same program started from the same test.
  long max_rss_kb() const { return max_rss_kb_; }
  // The terminal's modes as they are now (terminal children only).
  termios terminal_modes() const;
  // The modes the terminal had before the child started.
  const termios& initial_modes() const { return initial_modes_; }
  // The terminal's own side, as the shell that started the child holds it
  // (terminal children only; -1 otherwise).
  int terminal_side() const { return terminal_fd_; }

 private:
  void collect(int timeout_ms);
  bool answer_position_ = true;
  pid_t pid_ = -1;
  int input_fd_ = -1;
  int output_fd_ = -1;
  int terminal_fd_ = -1;  // the terminal's child side, kept to read its modes
  std::optional<int> status_;
  double cpu_at_exit_ = 0;
  long max_rss_kb_ = 0;
  termios initial_modes_{};
  std::string output_;
  std::size_t output_size_ = 0;
};

struct ChildRun {
  int status = -1;     // exit status, 128 + signal, or -1 when it timed out (and was killed)
  std::string output;  // the last Child::kKeptOutput bytes of it
  std::size_t output_size = 0;  // all of it
  long max_rss_kb = 0;
  double cpu_seconds = 0;
  double wall_seconds = 0;
};

// Runs `setup` to its end with `input` on its standard input (then closed).
// A child still running after `timeout_seconds` is killed.
ChildRun run_child(const ChildSetup& setup, std::string_view input, int timeout_seconds = 60);

}  // namespace qfn::testing
