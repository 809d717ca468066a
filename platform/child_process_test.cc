// Tests of running a child: a signal held back stays waiting until the hold ends.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>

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

}  // namespace
}  // namespace qfn
