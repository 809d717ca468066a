// Tests of the exit signals: cleanup slots, ignored signals, stops and holds.
#include "platform/exit_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "testing/test_support.h"

namespace qfn {
namespace {

using testing::ScratchDir;

// Checks signal handling by the traces it leaves: a child process installs the handlers, fills the
// slots and raises a signal, while the parent collects its pipe output and wait status. The fork
// is needed because the expected outcome is often the death of the process, which would take the
// test runner along. Children run to their end through in_child, except in the stop test, which
// forks by hand because it must signal its child and read from it step by step.
struct Outcome {
  int status = 0;      // as waitpid gives it
  std::string output;  // what the child wrote to its pipe
};

// Runs `body` in a child process whose pipe end is passed in; the child
// exits 0 when `body` returns.
Outcome in_child(const std::function<void(int)>& body) {
  int channel[2];
  EXPECT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The crash signals would leave core files behind.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    close(channel[0]);
    body(channel[1]);
    // _exit skips the exit handlers and stdio buffers inherited from the test runner, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  // The parent's copy of the write end must go, or the read loop would never see end of file after
  // the child dies.
  close(channel[1]);
  Outcome outcome;
  char buffer[512];
  // Drained before waitpid, so a child that fills the pipe cannot block while the parent waits for
  // it.
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
    outcome.output.append(buffer, n);
  close(channel[0]);
  waitpid(child, &outcome.status, 0);
  return outcome;
}

void say(int fd, const char* text) {
  [[maybe_unused]] ssize_t n = write(fd, text, std::char_traits<char>::length(text));
}

struct EndingSignal {
  const char* name;
  int number;
};
void PrintTo(const EndingSignal& s, std::ostream* os) { *os << s.name << " (" << s.number << ")"; }

// The crash signals are represented by SIGILL and SIGABRT: the sanitizers
// take SIGSEGV, SIGBUS and SIGFPE for their own reports.
class ExitSignal : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(ExitSignal, WritesTheTextRemovesTheFileThenEndsTheProcessByIt) {
  ScratchDir dir;
  const std::string file = dir.file("pending");
  testing::write_file(file, "x");
  const int number = GetParam().number;
  const Outcome outcome = in_child([&](int out) {
    install_exit_handlers();
    set_exit_text(out, "restored");
    set_exit_file(file);
    raise(number);
    // Reached only if the process outlives the signal; the extra text then breaks the exact
    // comparison of the output.
    say(out, " survived");
  });
  EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == number) << outcome.status;
  EXPECT_EQ(outcome.output, "restored");
  EXPECT_FALSE(testing::file_exists(file));
}

INSTANTIATE_TEST_SUITE_P(
    EachSignal, ExitSignal,
    ::testing::Values(EndingSignal{"Interrupt", SIGINT}, EndingSignal{"Terminate", SIGTERM},
                      EndingSignal{"HangUp", SIGHUP}, EndingSignal{"Quit", SIGQUIT},
                      EndingSignal{"IllegalInstruction", SIGILL}, EndingSignal{"Abort", SIGABRT}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ExitSignals, ClearedSlotsLeaveNothingBehind) {
  ScratchDir dir;
  const std::string file = dir.file("kept");
  testing::write_file(file, "x");
  const Outcome outcome = in_child([&](int out) {
    install_exit_handlers();
    set_exit_text(out, "first");
    set_exit_text(out, "second");
    set_exit_file(file);
    set_exit_file("");
    // The live slot goes 0, 1, 0, 1 over the three texts, so the handler finds slot 1 with length
    // 0 and writes nothing, although "second" is still in slot 0.
    set_exit_text(out, "");
    raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGTERM);
  EXPECT_EQ(outcome.output, "");
  EXPECT_TRUE(testing::file_exists(file));
}

TEST(ExitSignals, TheLatestTextIsWritten) {
  const Outcome outcome = in_child([](int out) {
    install_exit_handlers();
    set_exit_text(out, "first");
    set_exit_text(out, "second");
    set_exit_text(out, "third");
    raise(SIGINT);
  });
  EXPECT_EQ(outcome.output, "third");
}

TEST(ExitSignals, ASignalIgnoredAtStartStaysIgnored) {
  const Outcome outcome = in_child([](int out) {
    // Must come before the install, which looks at the current action and leaves an ignored signal
    // alone.
    signal(SIGHUP, SIG_IGN);
    install_exit_handlers();
    set_exit_text(out, "restored");
    raise(SIGHUP);
    set_exit_text(out, "");
    say(out, "survived");
  });
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
  EXPECT_EQ(outcome.output, "survived");
}

TEST(ExitSignals, APathTooLongToKeepIsRefused) {
  // 5000 characters exceed the 4096-byte slot, which also needs room for the closing null.
  EXPECT_FALSE(set_exit_file(std::string(5000, 'a')));
  EXPECT_TRUE(set_exit_file(""));
}

// A stop from outside gives the terminal back as the end would, then the
// process stops; going on, it notes that the screen wants a repaint.
TEST(ExitSignals, AStopGivesTheTerminalBackAndAContinueIsNoted) {
  int channel[2], go[2];
  ASSERT_EQ(pipe(channel), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(channel[0]);
    install_exit_handlers();
    set_exit_text(channel[1], "back");
    set_resume_notice(channel[1]);
    say(channel[1], "ready ");
    char byte;
    // The handlers are installed with SA_RESTART, so this read goes on waiting across the stop and
    // the continue.
    [[maybe_unused]] ssize_t n = read(go[0], &byte, 1);  // stopped and continued meanwhile
    set_exit_text(channel[1], "");
    say(channel[1], " after");
    _exit(0);
  }
  close(channel[1]);
  // One read per message works because the child waits on the other pipe between steps; an empty
  // string means end of file.
  auto read_some = [&] {
    char buffer[64];
    const ssize_t n = read(channel[0], buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  };
  // Also makes sure the handlers are in place before SIGTSTP is sent.
  EXPECT_EQ(read_some(), "ready ");
  kill(child, SIGTSTP);
  int status = 0;
  // WUNTRACED makes waitpid report a stopped child, not just an ended one.
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  EXPECT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(read_some(), "back");
  kill(child, SIGCONT);
  EXPECT_EQ(read_some(), "c");
  say(go[1], "g");
  std::string rest;
  for (std::string part; !(part = read_some()).empty();) rest += part;
  EXPECT_EQ(rest, " after");
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(channel[0]);
  close(go[0]);
  close(go[1]);
}

TEST(HeldExitSignals, ASignalDuringTheHoldArrivesWhenItEnds) {
  const Outcome outcome = in_child([](int out) {
    install_exit_handlers();
    {
      const HeldExitSignals held;
      // Blocked, the signal stays pending until the destructor restores the mask, so the process
      // dies there and " and after" is never written.
      raise(SIGTERM);
      say(out, "step finished");
    }
    say(out, " and after");
  });
  EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGTERM);
  EXPECT_EQ(outcome.output, "step finished");
}

// The nested hold saves a mask in which the signals are already blocked, so its end puts back that
// mask and the outer hold stays in force.
TEST(HeldExitSignals, HoldsNestAndRestoreTheMaskBefore) {
  const Outcome outcome = in_child([](int out) {
    sigset_t before, inner, after;
    sigprocmask(SIG_BLOCK, nullptr, &before);
    {
      const HeldExitSignals outer;
      { const HeldExitSignals nested; }
      sigprocmask(SIG_BLOCK, nullptr, &inner);
      say(out, sigismember(&inner, SIGHUP) && sigismember(&inner, SIGINT) ? "held " : "released ");
    }
    sigprocmask(SIG_BLOCK, nullptr, &after);
    // Compared with the mask at the start, not with an empty one, as the child inherits whatever
    // the test runner had blocked.
    say(out, sigismember(&after, SIGHUP) == sigismember(&before, SIGHUP) ? "restored" : "changed");
  });
  EXPECT_EQ(outcome.output, "held restored");
}

}  // namespace
}  // namespace qfn
