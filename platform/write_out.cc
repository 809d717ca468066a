#include "platform/write_out.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace qfn {

void write_out(int fd, std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  bytes.clear();
}

}  // namespace qfn
