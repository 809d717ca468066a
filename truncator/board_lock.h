// The board's advisory lock: one truncation run or one settings save at a time.
//
// The board's lock: one truncation run or one settings save at a time, on
// one machine or on several that share the board. It is an exclusive flock
// on the board directory itself (the working directory), so it needs no
// file of its own and survives the save's rename. Where the board lies on a
// file system that other machines may reach with locks of their own (FUSE,
// network mounts: platform/host_files.h), flock holds on this machine alone,
// so the run also makes the lock file kLockFileName in the board,
// exclusively, holding who made it; it is removed at the end (an exit
// signal included) and taken over only from a holder that is provably gone
// or older than any run can take (truncator/lock_file.h).
//
// A second run or save waits for the lock up to kBoardLockWaitMs; still
// busy, it fails with 70 ("Permission denied") before it has touched any
// file, with exit status 75 ("try again later") and a log line that says
// the board is busy. A lock that cannot be had for any other reason (a
// directory that cannot be opened, a file system without locks, a lock
// file that cannot be made) leaves the work to go on unlocked, as it would
// without this lock, and the caller says so (unlocked()).
#pragma once

#include <string>

#include "platform/host_files.h"
#include "truncator/lock_file.h"

namespace qfn {

inline constexpr int kBoardLockWaitMs = 2000;
inline constexpr int kBoardBusyStatus = 75;  // EX_TEMPFAIL
// No 8.3 form, so no board name reaches it.
inline constexpr char kLockFileName[] = ".rnkshr.lock";

class BoardLock {
 public:
  // Waits for the lock; busy() tells whether another run or save still
  // held it after the wait. `board`: the working directory open already
  // (Runtime::board_dir), which the lock then owns; -1: opened here.
  explicit BoardLock(HostFiles& host, int board = -1);
  ~BoardLock() { release(); }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

  bool busy() const { return busy_; }
  // Not locked for a reason other than another holder: the work goes on
  // unlocked, and the caller tells the operator so.
  bool unlocked() const { return unlocked_; }
  // Raises 70 (exit status 75, the log naming the busy board) when busy.
  void raise_if_busy() const;
  void release();

 private:
  HostFiles& host_;
  int fd_ = -1;         // the board directory, flocked
  std::string record_;  // what the lock file holds while this run holds it
  bool busy_ = false;
  bool unlocked_ = false;
};

}  // namespace qfn
