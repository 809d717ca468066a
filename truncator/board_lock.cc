// How the board's lock is taken: a flock on the working directory, waited for.
#include "truncator/board_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/clock.h"
#include "values/runerror.h"

namespace qfn {

BoardLock::BoardLock(HostFiles& host, int board) : host_(host) {
  const long deadline_ms = monotonic_ms() + kBoardLockWaitMs;
  // The working directory itself, never its path: a board renamed or
  // replaced under that path meanwhile is not the one this run works in.
  const int fd = board >= 0 ? board : host.open(".", O_RDONLY | O_DIRECTORY, 0);
  // An interrupted call: the break ending comes next, nothing to tell; a
  // working directory that is gone: the next name raises 68.
  if (fd < 0) {
    unlocked_ = fd != -EINTR && fd != -ENOENT;
    return;
  }
  fd_ = fd;
  const int locked = host.lock(fd_, kBoardLockWaitMs);
  if (locked == -EWOULDBLOCK) {
    release();
    busy_ = true;
    return;
  }
  if (host.is_local_file_system(fd_)) {
    unlocked_ = locked < 0 && locked != -EINTR;
    return;
  }
  // Reached from other machines as well: the lock file is the lock that
  // reaches them; the flock, where it works, keeps this machine's runs
  // from judging a leftover lock file at the same moment.
  const LockFileTake take = take_lock_file(host, fd_, kLockFileName, deadline_ms);
  switch (take.answer) {
    case LockFileAnswer::held:
      record_ = take.record;
      return;
    case LockFileAnswer::busy:
      release();
      busy_ = true;
      return;
    case LockFileAnswer::failed:
      unlocked_ = take.error != -EINTR;
      return;
  }
}

void BoardLock::raise_if_busy() const {
  if (busy_) {
    raise_noted_error(ErrorCode::kPermissionDenied,
                      "the board is busy: another truncation or settings save holds it",
                      kBoardBusyStatus);
  }
}

void BoardLock::release() {
  if (!record_.empty()) release_lock_file(host_, fd_, kLockFileName, record_);
  record_.clear();
  if (fd_ >= 0) host_.close(fd_);
  fd_ = -1;
}

}  // namespace qfn
