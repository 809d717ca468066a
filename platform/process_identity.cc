// How a process is named so that another can later tell whether it is still there.
#include "platform/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qfn {
namespace {

std::string first_line(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string link_target(const char* path) {
  char buffer[128];
  const ssize_t length = ::readlink(path, buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// Field 22 of /proc/PID/stat, after the command name in parentheses (which
// may hold blanks and parentheses itself); 0 when there is no such process.
unsigned long long start_of(long pid) {
  const std::string stat = first_line(("/proc/" + std::to_string(pid) + "/stat").c_str());
  const std::size_t end_of_name = stat.rfind(')');
  if (end_of_name == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end_of_name + 1));
  std::string field;
  // The fields after the name start with the third, the state.
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

}  // namespace

ProcessIdentity this_process() {
  ProcessIdentity me;
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) == 0) me.host = name;
  me.boot = first_line("/proc/sys/kernel/random/boot_id");
  me.pid_space = link_target("/proc/self/ns/pid");
  me.pid = static_cast<long>(::getpid());
  me.start = start_of(me.pid);
  return me;
}

bool is_gone(const ProcessIdentity& holder) {
  const ProcessIdentity me = this_process();
  if (holder.boot.empty() || holder.pid_space.empty() || holder.start == 0 || holder.pid <= 0)
    return false;
  if (holder.boot != me.boot || holder.pid_space != me.pid_space) return false;
  if (::kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno == ESRCH) return true;
  // Its id taken by a later process. A start that cannot be read (another
  // user's process where /proc hides them) proves nothing; one that ended
  // between the two looks is found gone at the next.
  const unsigned long long start = start_of(holder.pid);
  return start != 0 && start != holder.start;
}

}  // namespace qfn
