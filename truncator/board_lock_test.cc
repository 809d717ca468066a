#include "truncator/board_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/runerror.h"
#include "testing/forwarding_files.h"
#include "testing/memory_files.h"

namespace qfn {
namespace {

// A board in memory whose lock answers `answer`, remembering what was
// locked.
struct LockingHost : testing::ForwardingFiles {
  explicit LockingHost(testing::MemoryFiles& memory, int answer) : ForwardingFiles(memory), answer(answer) {}
  int lock(int fd, int wait_ms) override {
    FileStatus status;
    locked_directory = fstat(fd, status) == 0 && status.kind == FileKind::directory;
    waited_ms = wait_ms;
    return answer;
  }
  int answer;
  bool locked_directory = false;
  int waited_ms = -1;
};

struct LockCase {
  const char* what;
  std::string working_directory;  // empty: gone
  int answer;                     // of the lock call
  bool busy;
};

TEST(BoardLock, LocksTheWorkingDirectoryAndIsBusyOnlyWhenAnotherHolderOutwaitsIt) {
  const LockCase cases[] = {
      {"a free board", "/board", 0, false},
      {"a board another run holds", "/board", -EWOULDBLOCK, true},
      {"a file system without locks", "/board", -ENOLCK, false},
      {"a working directory that is gone", "", -EWOULDBLOCK, false},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MemoryFiles memory;
    memory.cwd = c.working_directory;
    LockingHost host(memory, c.answer);
    {
      const BoardLock lock(host);
      EXPECT_EQ(lock.busy(), c.busy);
      EXPECT_EQ(host.locked_directory, !c.working_directory.empty());
      if (!c.working_directory.empty()) EXPECT_EQ(host.waited_ms, kBoardLockWaitMs);
      // Only a lock that is held keeps its directory open.
      EXPECT_EQ(memory.open_handles(), !c.busy && !c.working_directory.empty() ? 1 : 0);
      try {
        lock.raise_if_busy();
        EXPECT_FALSE(c.busy) << "raised nothing";
      } catch (const RunError& error) {
        EXPECT_TRUE(c.busy) << "raised " << error.code;
        EXPECT_EQ(error.code, 70);
        EXPECT_EQ(error.exit_status, kBoardBusyStatus);
      }
    }
    EXPECT_EQ(memory.open_handles(), 0);
  }
}

TEST(BoardLock, ReleaseLetsGoAtOnce) {
  testing::MemoryFiles memory;
  LockingHost host(memory, 0);
  BoardLock lock(host);
  ASSERT_EQ(memory.open_handles(), 1);
  lock.release();
  EXPECT_EQ(memory.open_handles(), 0);
  lock.release();
  EXPECT_EQ(memory.open_handles(), 0);
}

}  // namespace
}  // namespace qfn
