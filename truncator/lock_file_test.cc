// Tests of the lock file: taken, busy, taken over only from a holder gone or too old.
#include "truncator/lock_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/clock.h"
#include "testing/forwarding_files.h"
#include "testing/test_support.h"
#include "truncator/board_lock.h"

namespace qfn {
namespace {

namespace fs = std::filesystem;

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A board on a mount other machines reach too: the real disk, but told to
// be a network file system, so that the lock file is made.
struct SharedBoardHost : testing::ForwardingFiles {
  bool is_local_file_system(int) override { return false; }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    if ((flags & O_CREAT) && std::strcmp(name, kLockFileName) == 0 && create_error != 0)
      return create_error;
    return ForwardingFiles::open_at(dir, name, flags, mode);
  }
  int create_error = 0;  // what making the lock file gives; 0: the disk's answer
};

// The working directory is the board for the test's lifetime.
class SharedBoard : public ::testing::Test {
 protected:
  SharedBoard() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~SharedBoard() override { fs::current_path(previous_); }
  std::set<std::string> names() const {
    std::set<std::string> all;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      all.insert(entry.path().filename().string());
    return all;
  }
  std::string lock_path() const { return dir_.file(kLockFileName); }

  testing::ScratchDir dir_;
  fs::path previous_;
  SharedBoardHost host_;
};

TEST(LockRecord, ReadsBackWhatItWritesAndNothingCutShortOrForeign) {
  ProcessIdentity who{"node2", "8c6e0b7e-1d2f-4c4e-9b9a-2f0c6d1e7a11", "pid:[4026531836]", 4242,
                      987654};
  const std::string record = lock_record(who, 1767512345);
  const std::optional<LockHolder> back = parse_lock_record(record);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->who.host, "node2");
  EXPECT_EQ(back->who.boot, who.boot);
  EXPECT_EQ(back->who.pid_space, who.pid_space);
  EXPECT_EQ(back->who.pid, 4242);
  EXPECT_EQ(back->who.start, 987654u);
  EXPECT_EQ(back->since, 1767512345);

  const std::string not_whole[] = {
      "",
      record.substr(0, record.size() - 1),  // the last line's end missing
      record.substr(0, record.size() / 2),  // cut in the middle
      "rnkshr lock\n",                      // no fields
      "some other file\n" + record.substr(12),
      record + "colour blue\n",  // a field no run writes
      "rnkshr lock\nhost a\nboot b\npids c\npid 12x\nstart 1\nsince 2\n",
  };
  for (const std::string& bytes : not_whole) {
    EXPECT_FALSE(parse_lock_record(bytes).has_value()) << bytes;
  }
}

TEST_F(SharedBoard, AFreeBoardGetsALockFileWithThisRunAndNothingOnceReleased) {
  {
    BoardLock lock(host_);
    EXPECT_FALSE(lock.busy());
    EXPECT_FALSE(lock.unlocked());
    const std::optional<LockHolder> holder = parse_lock_record(testing::read_file(lock_path()));
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->who.pid, static_cast<long>(getpid()));
    EXPECT_EQ(holder->who.boot, this_process().boot);
    EXPECT_LE(std::abs(holder->since - now_seconds()), 2);
    EXPECT_EQ(names(), std::set<std::string>{kLockFileName});
  }
  EXPECT_TRUE(names().empty());
}

// Who the lock file found names.
enum class Maker {
  me,
  my_id_started_later,
  another_machine,
  another_container,
  unknown_start,
  none
};

struct HolderCase {
  const char* name;
  Maker maker;
  long long age_seconds;  // how long ago the record says the lock was taken
  bool cut_short;         // only the first 30 bytes of the record
  bool busy;              // else taken over
  double least_wait;      // seconds the lock took at least
};
void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.name; }

std::string found_record(const HolderCase& c) {
  if (c.maker == Maker::none) return "";
  ProcessIdentity who = this_process();
  switch (c.maker) {
    case Maker::my_id_started_later:
      who.start += 1;
      break;
    case Maker::another_machine:
      who.boot = "another-boot";
      break;
    case Maker::another_container:
      who.pid_space = "pid:[1]";
      break;
    case Maker::unknown_start:
      who.pid = 1;
      who.start = 0;
      break;
    default:
      break;
  }
  const std::string record = lock_record(who, now_seconds() - c.age_seconds);
  return c.cut_short ? record.substr(0, 30) : record;
}

class FoundLockFile : public SharedBoard, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(FoundLockFile, IsTakenOverOnlyFromAHolderProvablyGoneOrTooOld) {
  const HolderCase& c = GetParam();
  const std::string found = found_record(c);
  testing::write_file(lock_path(), found);
  const long start = monotonic_ms();
  {
    BoardLock lock(host_);
    const double waited = (monotonic_ms() - start) / 1000.0;
    EXPECT_EQ(lock.busy(), c.busy);
    EXPECT_FALSE(lock.unlocked());
    EXPECT_GE(waited, c.least_wait);
    EXPECT_LT(waited, kBoardLockWaitMs / 1000.0 + 0.5);
    const std::string now_held = testing::read_file(lock_path());
    if (c.busy) {
      EXPECT_EQ(now_held, found);
    } else {
      const std::optional<LockHolder> holder = parse_lock_record(now_held);
      ASSERT_TRUE(holder.has_value()) << now_held;
      EXPECT_EQ(holder->who.pid, static_cast<long>(getpid()));
      EXPECT_EQ(holder->who.start, this_process().start);
    }
    // Nothing set aside is left beside it.
    EXPECT_EQ(names(), std::set<std::string>{kLockFileName});
  }
  // A busy run leaves the holder's file; a run that took over removes its own.
  EXPECT_EQ(testing::file_exists(lock_path()), c.busy);
}

constexpr double kWholeWait = kBoardLockWaitMs / 1000.0 - 0.1;
constexpr double kUnwrittenWait = kUnwrittenLockMs / 1000.0;
INSTANTIATE_TEST_SUITE_P(
    Holders, FoundLockFile,
    ::testing::Values(
        HolderCase{"ARunningProcessOfThisMachine", Maker::me, 0, false, true, kWholeWait},
        HolderCase{"AProcessOfAnotherMachine", Maker::another_machine, 0, false, true, kWholeWait},
        HolderCase{"AProcessOfAnotherContainer", Maker::another_container, 0, false, true,
                   kWholeWait},
        HolderCase{"AProcessWhoseStartIsUnknown", Maker::unknown_start, 0, false, true, kWholeWait},
        HolderCase{"AClockAheadOfThisOne", Maker::another_machine, -3600, false, true, kWholeWait},
        HolderCase{"AnotherMachineNotQuiteTooOld", Maker::another_machine, kStaleLockSeconds - 30,
                   false, true, kWholeWait},
        HolderCase{"AProcessThatEndedItsIdReusedSince", Maker::my_id_started_later, 0, false, false,
                   0},
        HolderCase{"AnotherMachineOlderThanAnyRun", Maker::another_machine, kStaleLockSeconds + 5,
                   false, false, 0},
        HolderCase{"AFileWithoutARecord", Maker::none, 0, false, false, kUnwrittenWait},
        HolderCase{"ARecordCutShort", Maker::another_machine, 0, true, false, kUnwrittenWait}),
    [](const ::testing::TestParamInfo<HolderCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(SharedBoard, ALockFileThatCannotBeMadeLeavesTheRunUnlockedUnlessABreakIsComing) {
  const struct {
    int error;
    bool unlocked;
  } cases[] = {{-EROFS, true}, {-EACCES, true}, {-EIO, true}, {-ENOTCONN, true}, {-EINTR, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(-c.error));
    host_.create_error = c.error;
    const BoardLock lock(host_);
    EXPECT_FALSE(lock.busy());
    EXPECT_EQ(lock.unlocked(), c.unlocked);
    EXPECT_TRUE(names().empty());
  }
}

TEST_F(SharedBoard, ReleaseLeavesALockFileThatIsNoLongerThisRuns) {
  BoardLock lock(host_);
  ASSERT_FALSE(lock.busy());
  // Taken over meanwhile (this run took longer than any run should).
  ProcessIdentity elsewhere = this_process();
  elsewhere.boot = "another-boot";
  const std::string theirs = lock_record(elsewhere, now_seconds());
  testing::write_file(lock_path(), theirs);
  lock.release();
  EXPECT_EQ(testing::read_file(lock_path()), theirs);
}

// A run ended by a signal removes its lock file on the way, but not one
// another run has taken over.
TEST_F(SharedBoard, AnExitSignalRemovesTheLockFileWhileItIsStillThisRuns) {
  for (const bool taken_over : {false, true}) {
    SCOPED_TRACE(taken_over ? "taken over" : "still this run's");
    const pid_t child = fork();
    if (child == 0) {
      BoardLock lock(host_);
      if (lock.busy() || !testing::file_exists(lock_path())) _exit(1);
      if (taken_over) testing::write_file(lock_path(), "someone else\n");
      raise(SIGTERM);
      _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(testing::file_exists(lock_path()), taken_over);
    std::error_code ignored;
    fs::remove(lock_path(), ignored);
  }
}

}  // namespace
}  // namespace qfn
