// How a program is run in a pseudo-terminal, keys typed and its output counted by step.
#include "bench/pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "bench/emulated_screen.h"

namespace qfn::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kCursorQuery = "\x1b[6n";

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Runs in the forked child and never returns. It leaves by _exit so that the parent's exit
// handlers and copied stdio buffers are not run or flushed twice; reap reads 126 and 127 as a
// failed start.
[[noreturn]] void exec_child(const SessionOptions& options) {
  if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
  ::setenv("TERM", options.term.c_str(), 1);
  // A terminal that shows code page 437, for a locale that says so.
  ::setenv("LANG", options.utf8 ? "C.UTF-8" : "C.CP437", 1);
  // Nothing else may decide the locale, the screen size or which command
  // interpreter and screen hand-over a program takes.
  for (const char* name :
       {"LC_ALL", "LC_CTYPE", "LINES", "COLUMNS", "COMSPEC", "QFN_SCREEN", "QFN_ENCODING"})
    ::unsetenv(name);
  std::vector<char*> argv;
  for (const std::string& arg : options.command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  _exit(127);
}

// One write may take only part of the bytes, so the loop drops what was taken and goes on; an
// interrupted call is repeated.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(std::string("writing to the pseudo-terminal: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Owns the terminal's master side and the child process for one run. It keeps a reference to the
// options, which must outlive it.
class Session {
 public:
  explicit Session(const SessionOptions& options) : options_(options) {
    if (options.command.empty()) fail("no command");
    if (options.emulate)
      emulator_ = std::make_unique<EmulatedTerminal>(kRows, kColumns, options.utf8);
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    // Taken before the fork, so the first step's time includes starting the program.
    started_ = Clock::now();
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) fail(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) exec_child(options);
  }

  // When run has thrown, the child may still be alive: it is killed and waited for, so that
  // neither a process nor a zombie stays behind.
  ~Session() {
    if (master_ >= 0) ::close(master_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  SessionResult run() {
    SessionResult result;
    // One step more than there are keys: step 0 is the output before any key, step i follows key i
    // - 1. With no keys, step 0 is also the last and takes all output until the terminal closes.
    for (std::size_t i = 0; i <= options_.keys.size(); ++i) {
      StepResult step;
      step_number_ = static_cast<int>(i);
      const bool last = i == options_.keys.size();
      if (i > 0) {
        step.keys = options_.keys[i - 1];
        if (closed_) fail("the program ended before step " + std::to_string(i) + " could be typed");
        write_all(master_, step.keys);
      }
      collect(step, last);
      if (emulator_) {
        step.screen = snapshot(*emulator_, options_.monochrome);
        step.pen = pen_of(*emulator_, options_.monochrome);
      }
      result.steps.push_back(std::move(step));
    }
    reap(result);
    return result;
  }

 private:
  // Reads until the output has been quiet for the settle time (or, in the
  // last step, until the terminal has closed).
  void collect(StepResult& step, bool until_closed) {
    // The timeout counts from here even in step 0, while that step's seconds count from the
    // program's start.
    const Clock::time_point begun = Clock::now();
    const Clock::time_point step_start = step_number_ == 0 ? started_ : begun;
    Clock::time_point last_output = begun;
    for (;;) {
      if (closed_) return;
      const int quiet = elapsed_ms(last_output);
      if (!until_closed && quiet >= options_.settle_ms) return;
      // Measured from the start of the step, not from the last output, so a program that never
      // stops writing is ended too.
      if (elapsed_ms(begun) > options_.step_timeout_ms) {
        fail("step " + std::to_string(step_number_) +
             (until_closed ? ": the program did not end" : ": the output did not settle"));
      }
      pollfd fd{master_, POLLIN, 0};
      // Waits only for the rest of the quiet time: with a settle time of 200 ms and 150 already
      // quiet, 50. The last step wakes every 100 ms to check the timeout.
      const int wait = until_closed ? 100 : options_.settle_ms - quiet;
      const int ready = ::poll(&fd, 1, wait);
      if (ready < 0 && errno != EINTR) fail(std::string("poll: ") + std::strerror(errno));
      if (ready <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {  // EIO: every descriptor of the terminal's other side is closed
        closed_ = true;
        closed_at_ = Clock::now();
        return;
      }
      last_output = Clock::now();
      // Overwritten at each read, so it ends at the last output and leaves out the settle time.
      step.seconds = std::chrono::duration<double>(last_output - step_start).count();
      take(step, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }

  void take(StepResult& step, std::string_view bytes) {
    step.bytes += bytes.size();
    if (emulator_) {
      step.output.append(bytes);
      emulator_->feed(bytes);
      // The program may wait for an answer to what it asked the terminal, so replies go back at
      // once.
      const std::string replies = emulator_->take_replies();
      if (!replies.empty()) write_all(master_, replies);
      return;
    }
    // A query may arrive split across two reads.
    std::string joined = query_tail_;
    joined.append(bytes);
    for (std::size_t at = joined.find(kCursorQuery); at != std::string::npos;
         at = joined.find(kCursorQuery, at + 1)) {
      // With no emulator there is no real position, so each query is answered with row 1, column
      // 1.
      write_all(master_, "\x1b[1;1R");
    }
    // Three bytes are one fewer than the query has: a query cut after its third byte is completed
    // by the next read, yet one already answered cannot be found again.
    query_tail_ = joined.substr(joined.size() - std::min<std::size_t>(joined.size(), 3));
  }

  void reap(SessionResult& result) {
    int status = 0;
    rusage usage{};
    const Clock::time_point begun = Clock::now();
    for (;;) {
      // Polls without blocking, so that a program which closed its terminal but runs on meets the
      // timeout.
      const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
      if (done == pid_) break;
      if (done < 0 && errno != EINTR) fail(std::string("wait4: ") + std::strerror(errno));
      if (elapsed_ms(begun) > options_.step_timeout_ms)
        fail("the program closed its terminal but did not end");
      ::usleep(1000);
    }
    // From here the process number may be reused, so the destructor must not signal it.
    reaped_ = true;
    // Ends when the terminal closed, which leaves out the wait for the process.
    result.seconds = std::chrono::duration<double>(closed_at_ - started_).count();
    result.peak_rss_kb = usage.ru_maxrss;
    // A program ended by a signal gets 128 plus its number, as in a shell: signal 9 gives 137.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (result.exit_status == 126 || result.exit_status == 127)
      fail("could not start " + options_.command[0]);
  }

  const SessionOptions& options_;
  std::unique_ptr<EmulatedTerminal> emulator_;
  Clock::time_point started_, closed_at_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool closed_ = false;
  bool reaped_ = false;
  std::string query_tail_;
  int step_number_ = 0;
};

}  // namespace

SessionResult run_session(const SessionOptions& options) { return Session(options).run(); }

}  // namespace qfn::bench
