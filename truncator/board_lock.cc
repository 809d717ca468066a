#include "truncator/board_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "values/runerror.h"

namespace qfn {

BoardLock::BoardLock(HostFiles& host) : host_(host) {
  std::string board;
  if (host.working_directory(board) < 0) return;  // the next name raises 68
  fd_ = host.open(board.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd_ < 0) return;
  const int locked = host.lock(fd_, kBoardLockWaitMs);
  if (locked == -EWOULDBLOCK) {
    release();
    busy_ = true;
  }
  unlocked_ = locked == -ENOLCK;
}

void BoardLock::raise_if_busy() const {
  if (busy_) {
    raise_noted_error(ErrorCode::kPermissionDenied,
                      "the board is busy: another truncation or settings save holds it", kBoardBusyStatus);
  }
}

void BoardLock::release() {
  if (fd_ >= 0) host_.close(fd_);
  fd_ = -1;
}

}  // namespace qfn
