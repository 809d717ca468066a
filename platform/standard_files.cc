// How standard input, output and error are taken as the process found them.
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

int separate_error_output() {
  struct stat error {}, output {};
  if (::fstat(STDERR_FILENO, &error) != 0) return -1;
  if (::fstat(STDOUT_FILENO, &output) != 0) return STDERR_FILENO;
  const bool same = error.st_dev == output.st_dev && error.st_ino == output.st_ino;
  return same ? -1 : STDERR_FILENO;
}

}  // namespace qfn
