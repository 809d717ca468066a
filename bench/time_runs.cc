// time_runs: runs a command N times and prints the median, the fastest and
// the slowest wall time in seconds (tab-separated). Standard input is
// /dev/null and standard output /dev/null, so that no terminal is timed.
// Exit status 1, with a message, when a run fails or cannot be started.
//
//   time_runs [--cwd DIR] N -- COMMAND ARGS...
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

double run_once(const std::vector<char*>& argv, const std::string& cwd) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(std::string(argv[0]) + " failed (status " + std::to_string(status) +
                             ")");
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int i = 1;
    std::string cwd;
    if (i + 1 < argc && std::string(argv[i]) == "--cwd") {
      cwd = argv[i + 1];
      i += 2;
    }
    if (i + 2 >= argc || std::string(argv[i + 1]) != "--") {
      throw std::invalid_argument("usage: time_runs [--cwd DIR] N -- COMMAND ARGS...");
    }
    const int runs = std::stoi(argv[i]);
    if (runs < 1) throw std::invalid_argument("N must be at least 1");
    std::vector<char*> command(argv + i + 2, argv + argc);
    command.push_back(nullptr);
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) seconds.push_back(run_once(command, cwd));
    std::sort(seconds.begin(), seconds.end());
    std::cout << seconds[seconds.size() / 2] << '\t' << seconds.front() << '\t' << seconds.back()
              << '\n';
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "time_runs: " << error.what() << '\n';
    return 1;
  }
}
