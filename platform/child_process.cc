// How a child program is started and waited for, with signals as a shell would have them.
#include "platform/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qfn {
namespace {

std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> list;
  list.reserve(strings.size() + 1);
  for (const std::string& s : strings) list.push_back(const_cast<char*>(s.c_str()));
  list.push_back(nullptr);
  return list;
}

bool ignored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// Ignores `signal_number` while a child runs, unless this process holds it
// back: setting SIG_IGN would throw away one already waiting, and a held
// one stays waiting until the hold ends anyway. `old` gets the action in
// force; false when it was left alone.
bool ignore_unless_held(int signal_number, const sigset_t& held, struct sigaction& old) {
  if (sigismember(&held, signal_number)) {
    ::sigaction(signal_number, nullptr, &old);
    return false;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(signal_number, &ignore, &old);
  return true;
}

}  // namespace

int run_and_wait(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
  sigset_t held;
  ::sigprocmask(SIG_BLOCK, nullptr, &held);
  struct sigaction old_int {
  }, old_quit{};
  const bool int_ignored = ignore_unless_held(SIGINT, held, old_int);
  const bool quit_ignored = ignore_unless_held(SIGQUIT, held, old_quit);

  sigset_t defaults, no_signals;
  sigemptyset(&defaults);
  sigemptyset(&no_signals);
  if (!ignored(old_int)) sigaddset(&defaults, SIGINT);
  if (!ignored(old_quit)) sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);  // ignored by the console (console/open_terminal.cc), not by them
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  pid_t child = 0;
  const int failure =
      posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (failure == 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (int_ignored) ::sigaction(SIGINT, &old_int, nullptr);
  if (quit_ignored) ::sigaction(SIGQUIT, &old_quit, nullptr);
  return failure;
}

int replace_process(const std::string& path, const std::vector<std::string>& args,
                    bool search_path) {
  std::vector<char*> argv = pointers(args);
  // As run_and_wait gives it to the programs it starts.
  const sighandler_t pipe_action = ::signal(SIGPIPE, SIG_DFL);
  if (search_path) {
    ::execvp(path.c_str(), argv.data());
  } else {
    ::execv(path.c_str(), argv.data());
  }
  const int failure = errno;
  ::signal(SIGPIPE, pipe_action);
  return failure;
}

}  // namespace qfn
