// Tests of the board's lock: busy only past the wait, released at once, or run unlocked.
#include "truncator/board_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "testing/fake_terminal.h"
#include "testing/forwarding_files.h"
#include "testing/memory_files.h"
#include "testing/test_support.h"
#include "truncator/truncation.h"
#include "values/runerror.h"

namespace qfn {
namespace {

// A board in memory whose lock answers `answer`, remembering what was
// locked.
struct LockingHost : testing::ForwardingFiles {
  explicit LockingHost(testing::MemoryFiles& memory, int locks_answer)
      : ForwardingFiles(memory), answer(locks_answer) {}
  // Answers at once, whatever wait is asked for, so the busy case costs the test no time. The wait
  // and the kind of `fd` are noted for the checks afterwards.
  int lock(int fd, int wait_ms) override {
    FileStatus status;
    locked_directory = fstat(fd, status) == 0 && status.kind == FileKind::directory;
    waited_ms = wait_ms;
    return answer;
  }
  int answer;
  bool locked_directory = false;
  // Stays -1 until lock is called, so a call that never came cannot pass for a wait of 0.
  int waited_ms = -1;
};

// One situation and what BoardLock should report for it. Both flags false means either that the
// lock is held or that there is nothing to tell the operator.
struct LockCase {
  const char* what;
  std::string working_directory;  // empty: gone
  int answer;                     // of the lock call
  bool busy;
  bool unlocked;  // to be told: the board could not be locked
};

TEST(BoardLock, LocksTheWorkingDirectoryAndIsBusyOnlyWhenAnotherHolderOutwaitsIt) {
  // -EWOULDBLOCK is the one answer that means another holder. -EINTR sets neither flag, although
  // nothing was locked. In the last row the directory cannot be opened, so its -EWOULDBLOCK is
  // never asked for and must not show up as busy.
  const LockCase cases[] = {
      {"a free board", "/board", 0, false, false},
      {"a board another run holds", "/board", -EWOULDBLOCK, true, false},
      {"a file system without locks", "/board", -ENOLCK, false, true},
      {"a file system whose flock is not supported", "/board", -ENOTSUP, false, true},
      {"a mount that locks only files open for writing", "/board", -EBADF, false, true},
      {"a mount that stopped answering", "/board", -EIO, false, true},
      {"a break ending on its way", "/board", -EINTR, false, false},
      {"a working directory that is gone", "", -EWOULDBLOCK, false, false},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MemoryFiles memory;
    memory.cwd = c.working_directory;
    LockingHost host(memory, c.answer);
    {
      const BoardLock lock(host);
      EXPECT_EQ(lock.busy(), c.busy);
      EXPECT_EQ(lock.unlocked(), c.unlocked);
      // With the directory gone, the constructor returns before it calls lock, and the flag keeps
      // its initial false.
      EXPECT_EQ(host.locked_directory, !c.working_directory.empty());
      if (!c.working_directory.empty()) {
        EXPECT_EQ(host.waited_ms, kBoardLockWaitMs);
      }
      // Only a lock that is held keeps its directory open.
      EXPECT_EQ(memory.open_handles(), !c.busy && !c.working_directory.empty() ? 1 : 0);
      // Checks both directions: the line after the call is reached only when nothing was raised,
      // the handler only when something was.
      try {
        lock.raise_if_busy();
        EXPECT_FALSE(c.busy) << "raised nothing";
      } catch (const RunError& error) {
        EXPECT_TRUE(c.busy) << "raised " << code_number(error.code);
        EXPECT_EQ(error.code, ErrorCode::kPermissionDenied);
        EXPECT_EQ(error.exit_status, kBoardBusyStatus);
      }
    }
    // The inner block has ended, and the lock's destructor with it. That closes the directory in
    // the unlocked cases too, where the constructor had kept it open; a busy lock had closed it
    // already.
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
  // The first release set the descriptor to -1, so this one finds nothing to close. The destructor
  // relies on the same when it calls release again.
  lock.release();
  EXPECT_EQ(memory.open_handles(), 0);
}

// A file system without locks, as some network mounts are.
struct NoLocks : testing::ForwardingFiles {
  // -ENOLCK is neither -EWOULDBLOCK nor -EINTR, so on a local file system BoardLock reports
  // unlocked() and the run goes on.
  int lock(int, int) override { return -ENOLCK; }
};

// Held without its newline, which the checks add where they want the whole line.
constexpr char kTold[] = "rnkshr: no locks on the board's file system: this run goes on unlocked";

// Every flag 0: the run reads rnkshr.cfg and writes nothing.
TEST(BoardLock, AFileSystemWithoutLocksRunsUnlockedSayingSoInOneLine) {
  for (const bool separate_log : {false, true}) {
    SCOPED_TRACE(separate_log ? "standard error is the log"
                              : "standard error is standard output's file");
    const testing::ScratchDir dir;
    testing::write_file(dir.file("rnkshr.cfg"),
                        " 1 \r\n 0 \r\n 0 \r\n 0 \r\n 0 "
                        "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n");
    // BoardLock opens "." and not a path, so the process itself has to stand in the scratch
    // directory during the run.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    NoLocks host;
    Runtime rt;
    rt.program_name = "rnkshr";
    rt.files.host = &host;
    auto terminal = std::make_unique<testing::FakeTerminal>();
    // rt takes the terminal over below; this reference still reaches its output and is good for as
    // long as rt keeps it.
    testing::FakeTerminal& fake = *terminal;
    rt.terminal = std::move(terminal);
    int log[2] = {-1, -1};
    if (separate_log) {
      ASSERT_EQ(pipe(log), 0);
      rt.error_log = log[1];
    }
    Truncator state;

    const int status = run_program(rt, [&state](Runtime& r) { truncation_run(r, state); });

    std::filesystem::current_path(previous);
    EXPECT_EQ(status, 0) << fake.flowed;
    EXPECT_NE(fake.flowed.find("ASC/ANS files created successfully."), std::string::npos)
        << fake.flowed;
    // Starts as the terminal's output and is replaced by the pipe's in the round with a separate
    // log, so the last two checks serve both rounds.
    std::string told = fake.flowed;
    if (separate_log) {
      // The writing end has to be closed before the pipe is read, or the reader would never see
      // its end.
      close(log[1]);
      told = testing::read_to_end(log[0]);
      close(log[0]);
      EXPECT_EQ(told, std::string(kTold) + "\n");
      EXPECT_EQ(fake.flowed.find(kTold), std::string::npos);
    }
    EXPECT_NE(told.find(std::string(kTold) + "\n"), std::string::npos) << told;
    // Equal first and last positions mean that the line was told once. The check before it is
    // needed, as two failed searches would be equal too.
    EXPECT_EQ(told.find(kTold), told.rfind(kTold));
  }
}

}  // namespace
}  // namespace qfn
