// How collected output is written in as few system calls as it takes.
#include "platform/write_out.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace qfn {

bool write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      // A write that returns 0 also ends here, so the loop cannot spin without progress.
      return false;
    }
  }
  return true;
}

void write_out(int fd, std::string& bytes) {
  write_all(fd, bytes);
  bytes.clear();
}

}  // namespace qfn
