// Tests of running a child: the signals it starts with, a signal held back waiting until the hold
// ends, and a program that cannot be started.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <ostream>
#include <sstream>

#include "platform/caught_signals.h"
#include "testing/test_support.h"

extern char** environ;

namespace qfn {
namespace {

std::vector<std::string> this_environment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  return env;
}

// A hold that spans a child: the signal that waited when the child started
// is still waiting once it has ended.
TEST(RunAndWait, KeepsAHeldSignalWaiting) {
  for (const int signal_number : {SIGINT, SIGQUIT}) {
    sigset_t one, previous;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &one, &previous), 0);
    raise(signal_number);
    EXPECT_EQ(run_and_wait("/bin/true", {"true"}, this_environment()), 0);
    const timespec no_wait{0, 0};
    EXPECT_EQ(sigtimedwait(&one, nullptr, &no_wait), signal_number) << strsignal(signal_number);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
}

// The mask on the line `field` of a /proc status file ("SigIgn", "SigBlk").
std::uint64_t signal_mask(const std::string& status, const std::string& field) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(field + ":"))
      return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  ADD_FAILURE() << "no " << field << " in " << status;
  return 0;
}

bool has(std::uint64_t mask, int signal_number) { return (mask >> (signal_number - 1)) & 1; }

void handler(int) {}

// What this process does with one signal before the child starts, and
// whether the child's program then ignores it.
struct StartCase {
  const char* name;
  int signal_number;
  enum Action { kIgnore, kCatch } action;
  bool child_ignores;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name << ": " << strsignal(c.signal_number)
      << (c.action == StartCase::kIgnore ? " ignored" : " caught") << " here, "
      << (c.child_ignores ? "ignored" : "not ignored") << " by the child";
}

class ChildSignals : public ::testing::TestWithParam<StartCase> {};

// The program the child starts sees its dispositions and mask in
// /proc/self/status: a handler of ours is not inherited, SIGPIPE (which the
// console ignores) and SIGINT and SIGQUIT (ignored here while the child
// runs) are at their defaults, another signal ignored here stays ignored,
// and nothing is blocked, though this process blocks a signal.
TEST_P(ChildSignals, AreAsAShellGivesThem) {
  const StartCase& c = GetParam();
  qfn::testing::ScratchDir dir;
  struct sigaction action {
  }, previous{};
  action.sa_handler = c.action == StartCase::kIgnore ? SIG_IGN : handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(c.signal_number, nullptr, &previous);
  if (c.action == StartCase::kCatch) {
    catch_signal(c.signal_number, action);
  } else {
    ::sigaction(c.signal_number, &action, nullptr);
  }
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigprocmask(SIG_BLOCK, &blocked, &before);
  const std::string out = dir.file("status");
  EXPECT_EQ(run_and_wait("/bin/sh", {"sh", "-c", "exec cat /proc/self/status >\"$0\"", out},
                         this_environment()),
            0);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(c.signal_number, &previous, nullptr);
  const std::string status = qfn::testing::read_file(out);
  EXPECT_EQ(has(signal_mask(status, "SigIgn"), c.signal_number), c.child_ignores) << status;
  EXPECT_EQ(signal_mask(status, "SigBlk"), 0u) << status;
}

INSTANTIATE_TEST_SUITE_P(
    Dispositions, ChildSignals,
    ::testing::Values(StartCase{"PipeIgnoredHere", SIGPIPE, StartCase::kIgnore, false},
                      StartCase{"InterruptCaughtHere", SIGINT, StartCase::kCatch, false},
                      StartCase{"QuitCaughtHere", SIGQUIT, StartCase::kCatch, false},
                      StartCase{"TerminateCaughtHere", SIGTERM, StartCase::kCatch, false},
                      StartCase{"WindowCaughtHere", SIGWINCH, StartCase::kCatch, false},
                      StartCase{"TerminateIgnoredHere", SIGTERM, StartCase::kIgnore, true},
                      StartCase{"HangUpIgnoredHere", SIGHUP, StartCase::kIgnore, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A program that cannot be started gives the reason, and leaves no child
// behind.
TEST(RunAndWait, GivesTheReasonAProgramCannotStart) {
  qfn::testing::ScratchDir dir;
  const struct {
    std::string path;
    int error;
  } cases[] = {{dir.file("missing"), ENOENT}, {dir.path(), EACCES}};
  for (const auto& c : cases) {
    EXPECT_EQ(run_and_wait(c.path, {"x"}, this_environment()), c.error) << c.path;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << c.path;
    EXPECT_EQ(errno, ECHILD) << c.path;
  }
}

}  // namespace
}  // namespace qfn
