// How standard input, output and error are taken as the process found them.
#include "platform/standard_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qfn {

namespace {

// Whether descriptor `fd` is closed, as `asked` (one poll of all three,
// which marks a closed one POLLNVAL) tells, else as fcntl does.
bool is_closed(int fd, const pollfd* asked) {
  if (asked) return (asked[fd].revents & POLLNVAL) != 0;
  return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

}  // namespace

void occupy_closed_standard_files() {
  // One call for the three instead of one each; nothing waits (timeout 0).
  pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const pollfd* asked = ::poll(standard, 3, 0) >= 0 ? standard : nullptr;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!is_closed(fd, asked)) continue;
    // The lowest free number is this one: the lower ones are open by now.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0 && null != fd) ::close(null);
    if (null == fd) ::fcntl(fd, F_SETFD, 0);  // children inherit it as well
  }
}

int separate_error_output() {
  struct stat error {
  }, output{};
  if (::fstat(STDERR_FILENO, &error) != 0) return -1;
  if (::fstat(STDOUT_FILENO, &output) != 0) return STDERR_FILENO;
  const bool same = error.st_dev == output.st_dev && error.st_ino == output.st_ino;
  return same ? -1 : STDERR_FILENO;
}

}  // namespace qfn
