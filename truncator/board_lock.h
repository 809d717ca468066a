// The board's advisory lock: one truncation run or one settings save at a
// time. It is an exclusive flock on the board directory itself (the
// working directory), so it needs no file of its own and survives the
// save's rename. A second run or save waits for it up to kBoardLockWaitMs;
// still busy, it fails with 70 ("Permission denied") before it has touched
// any file, with exit status 75 ("try again later") and a log line that
// says the board is busy. A directory that cannot be opened for reading, or
// a file system without locks, cannot be locked; the work then goes on
// unlocked, as it would without this lock (the latter said: unlocked()).
#pragma once

#include "platform/host_files.h"

namespace qfn {

inline constexpr int kBoardLockWaitMs = 2000;
inline constexpr int kBoardBusyStatus = 75;  // EX_TEMPFAIL

class BoardLock {
 public:
  // Waits for the lock; busy() tells whether another run or save still
  // held it after the wait.
  explicit BoardLock(HostFiles& host);
  ~BoardLock() { release(); }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

  bool busy() const { return busy_; }
  // The board's file system has no locks (ENOLCK, as some network mounts):
  // the work goes on unlocked, and the caller tells the operator so.
  bool unlocked() const { return unlocked_; }
  // Raises 70 (exit status 75, the log naming the busy board) when busy.
  void raise_if_busy() const;
  void release();

 private:
  HostFiles& host_;
  int fd_ = -1;
  bool busy_ = false;
  bool unlocked_ = false;
};

}  // namespace qfn
