// How a child program is started (vfork) and waited for, with signals as a shell would have them.
#include "platform/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/caught_signals.h"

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

// The signals caught_signals names that have a handler at this moment (one
// may have been put back to what it was, or ignored, since).
sigset_t handled_now() {
  const sigset_t caught = caught_signals();
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction action {};
    if (sigismember(&caught, signal_number) != 1 ||
        ::sigaction(signal_number, nullptr, &action) != 0) {
      continue;
    }
    if ((action.sa_flags & SA_SIGINFO) ||
        (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN)) {
      sigaddset(&handled, signal_number);
    }
  }
  return handled;
}

// Starts `path` with vfork: the child shares this process's memory and runs
// only until its program starts, so it makes just the calls below. It puts
// `to_default` (the signals to give the child at their defaults, and this
// process's own handlers, which must not run in the shared memory) back to
// their defaults while every signal is still blocked, then takes the empty
// mask and starts the program. The pid, or -1 with the errno of failing to
// start (the child's own, seen through the shared memory).
pid_t start_child(const char* path, char* const* argv, char* const* envp,
                  const sigset_t& to_default, int& failure) {
  sigset_t all, before, none;
  sigfillset(&all);
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &all, &before);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  volatile int exec_error = 0;
  const pid_t child = ::vfork();
  if (child == 0) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (sigismember(&to_default, signal_number) == 1) {
        ::sigaction(signal_number, &default_action, nullptr);
      }
    }
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    exec_error = errno;
    ::_exit(127);
  }
  failure = child < 0 ? errno : exec_error;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return child;
}

void wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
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

  sigset_t to_default = handled_now();
  if (!ignored(old_int)) sigaddset(&to_default, SIGINT);
  if (!ignored(old_quit)) sigaddset(&to_default, SIGQUIT);
  // SIGPIPE is ignored by the console (console/open_terminal.cc), not by them.
  sigaddset(&to_default, SIGPIPE);

  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  int failure = 0;
  const pid_t child = start_child(path.c_str(), argv.data(), envp.data(), to_default, failure);
  if (child > 0) wait_for(child);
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
