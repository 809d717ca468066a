#include "truncator/board_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "common/runerror.h"

namespace qfn {

BoardLock::BoardLock(HostFiles& host) : host_(host) {
  std::string board;
  if (host.working_directory(board) < 0) return;  // the next name raises 68
  fd_ = host.open(board.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd_ < 0) return;
  if (host.lock(fd_, kBoardLockWaitMs) == -EWOULDBLOCK) {
    release();
    raise_error(ErrorCode::kPermissionDenied);
  }
}

void BoardLock::release() {
  if (fd_ >= 0) host_.close(fd_);
  fd_ = -1;
}

}  // namespace qfn
