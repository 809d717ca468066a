// The board's advisory lock: one truncation run or one settings save at a
// time. It is an exclusive flock on the board directory itself (the
// working directory), so it needs no file of its own and survives the
// save's rename. A second run or save waits for it up to kBoardLockWaitMs
// and then fails with 70 ("Permission denied") before it has touched any
// file. A directory that cannot be opened for reading, or a file system
// without locks, cannot be locked; the work then goes on unlocked, as it
// would without this lock.
#pragma once

#include "platform/host_files.h"

namespace qfn {

inline constexpr int kBoardLockWaitMs = 2000;

class BoardLock {
 public:
  // Raises 70 when another run or save still holds the lock after the wait.
  explicit BoardLock(HostFiles& host);
  ~BoardLock() { release(); }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

  void release();

 private:
  HostFiles& host_;
  int fd_ = -1;
};

}  // namespace qfn
