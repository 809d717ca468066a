#include "platform/standard_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qfn {

void occupy_closed_standard_files() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one: the lower ones are open by now.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0 && null != fd) ::close(null);
    if (null == fd) ::fcntl(fd, F_SETFD, 0);  // children inherit it as well
  }
}

bool same_open_file(int fd_a, int fd_b) {
  struct stat a {}, b {};
  if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int separate_error_output() {
  struct stat info {};
  if (::fstat(STDERR_FILENO, &info) != 0) return -1;
  return same_open_file(STDERR_FILENO, STDOUT_FILENO) ? -1 : STDERR_FILENO;
}

}  // namespace qfn
