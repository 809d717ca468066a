// Root's runs in the board layouts the guide shows, as a sysop's nightly job
// meets them: which layouts root trusts, whose identity it takes where
// another account could steer the run, and that an account swapping its
// board and the board's parent while root runs gets nothing written where
// it could not write itself. Needs root and a second account.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/other_account.h"
#include "testing/sample_board.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kOutputs{"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"};
constexpr uid_t kNobody = 65534;

uid_t owner_of(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

void give(const fs::path& entry, uid_t uid, gid_t gid) {
  if (lchown(entry.c_str(), uid, gid) != 0) throw std::runtime_error("lchown " + entry.string());
}

void give_all(const fs::path& dir, uid_t uid, gid_t gid) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) give(entry.path(), uid, gid);
  give(dir, uid, gid);
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A copy of the sample board at `where`, made by root: the programs, the
// statistics, rnkshr.cfg and the frame.
void lay_out_board(const SampleBoard& sample, const std::string& where) {
  fs::create_directories(fs::path(where).parent_path());
  fs::copy(sample.path(), where, fs::copy_options::recursive);
  fs::permissions(where, fs::perms(0755));
}

// A run of the board's program as root: standard output into a file, so
// that standard error is the log the result holds.
struct LoggedRun {
  int status;
  std::string log;
  std::string output;
};
LoggedRun run_as_root(const std::string& board, const std::string& program,
                      const std::vector<std::string>& args, const std::string& input = "") {
  const ScratchDir elsewhere;
  RunOptions options;
  options.cwd = board;
  options.input = input;
  options.unset_env = {"QFN_SCREEN", "COMSPEC"};
  options.output_file = elsewhere.file("out");
  const RunResult result = run(board + "/" + program, args, options);
  return {result.status, result.output, read_file(elsewhere.file("out"))};
}

class RootLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    other_ = other_account();
    if (!other_) GTEST_SKIP() << kNoOtherAccount;
    fs::permissions(scratch_.path(), fs::perms(0755));
  }
  std::string at(const std::string& name) const { return scratch_.file(name); }
  ScratchDir scratch_;
  SampleBoard sample_;
  std::optional<Account> other_;
};

// `make board` into a root-owned directory of the account's home: the
// account may swap the board for another, so the run takes its identity,
// and then may not write the root-owned board.
TEST_F(RootLayout, ARootOwnedBoardInTheAccountsHomeRunsAsTheAccount) {
  fs::create_directory(at("home"));
  give(at("home"), other_->uid, other_->gid);
  lay_out_board(sample_, at("home/board"));
  const LoggedRun run = run_as_root(at("home/board"), "rnkshr", {});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.log.find("rnkshr: acting as uid " + std::to_string(other_->uid) + " in " +
                         at("home/board") + ": that account may write to " + at("home")),
            std::string::npos)
      << run.log;
  EXPECT_NE(run.log.find("error 75"), std::string::npos) << run.log;
  for (const std::string& name : kOutputs)
    EXPECT_FALSE(fs::exists(at("home/board/" + name))) << name;
}

// The same board with only root above it up to "/" (a sticky /tmp
// included): root stays root and writes its copies.
TEST_F(RootLayout, ARootOwnedBoardWithOnlyRootAboveItRunsAsRoot) {
  fs::create_directory(at("shared"));
  fs::permissions(at("shared"), fs::perms(01777));  // as /tmp: sticky, everybody's
  lay_out_board(sample_, at("shared/board"));
  const LoggedRun run = run_as_root(at("shared/board"), "rnkshr", {});
  EXPECT_EQ(run.status, 0) << run.output << run.log;
  EXPECT_EQ(run.log, "");
  for (const std::string& name : kOutputs)
    EXPECT_EQ(owner_of(at("shared/board/" + name)), 0u) << name;
}

// A root-owned board whose rnkshr.cfg the account owns: the save path it
// sets leads into a directory only root may write, and nothing lands
// there.
TEST_F(RootLayout, AnAccountsSettingsInARootOwnedBoardWriteNowhereTheAccountMayNot) {
  lay_out_board(sample_, at("board"));
  fs::create_directory(at("rootonly"));
  fs::permissions(at("rootonly"), fs::perms(0700));
  write_file(at("rootonly/secret"), "root's\r\n");
  std::string save_path = "C:" + at("rootonly") + "\\";
  for (char& ch : save_path) ch = ch == '/' ? '\\' : ch;
  write_file(at("board/rnkshr.cfg"),
             " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n" + save_path +
                 "\r\nPAYLOAD\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n");
  give(at("board/rnkshr.cfg"), other_->uid, other_->gid);
  const LoggedRun run = run_as_root(at("board"), "rnkshr", {});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.log.find("acting as uid " + std::to_string(other_->uid)), std::string::npos)
      << run.log;
  EXPECT_EQ(names_in(at("rootonly")), std::set<std::string>{"secret"});
}

// Two accounts could steer the run (the account's rnkshr.cfg, another's
// reader): root takes neither's identity and refuses, naming the file.
TEST_F(RootLayout, TwoAccountsThatCouldSteerTheRunAreRefusedNamingTheFile) {
  lay_out_board(sample_, at("board"));
  give(at("board/rnkshr.cfg"), other_->uid, other_->gid);
  give(at("board/vs.qfn"), kNobody, kNobody);
  const std::set<std::string> before = names_in(at("board"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"/C"}}) {
    const LoggedRun run = run_as_root(at("board"), "rnkshr", args, "Q\rn");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.log, "rnkshr: error 75: Path/File access error (not run as root in " +
                           at("board") + ": root owns it, but other accounts may write to " +
                           at("board/vs.qfn") + ")\n");
    EXPECT_EQ(names_in(at("board")), before);
  }
}

// An ACL entry that lets the account write the root-owned board counts as
// the account's own write bit would.
TEST_F(RootLayout, AnACLEntryOfTheAccountMakesTheRunTheAccounts) {
  lay_out_board(sample_, at("board"));
  RunOptions plain;
  const RunResult acl =
      run("/usr/bin/setfacl", {"-m", "u:" + other_->name + ":rwx", at("board")}, plain);
  if (acl.status != 0) GTEST_SKIP() << "no ACLs here: " << acl.output;
  const LoggedRun run = run_as_root(at("board"), "rnkshr", {});
  EXPECT_NE(run.log.find("rnkshr: acting as uid " + std::to_string(other_->uid) + " in " +
                         at("board") + ": that account may write to it"),
            std::string::npos)
      << run.log;
  EXPECT_EQ(run.status, 0) << run.output;  // the account may write the board: its copies
  for (const std::string& name : kOutputs)
    EXPECT_EQ(owner_of(at("board/" + name)), other_->uid) << name;
}

// The account's identity with its supplementary groups, and none of root's:
// root is given an extra group of its own, so a leak would show.
TEST_F(RootLayout, TheAccountsIdentityCarriesItsSupplementaryGroupsAndNoneOfRoots) {
  const std::optional<gid_t> extra = supplementary_group();
  if (!extra) GTEST_SKIP() << "cannot make a supplementary group for the account";
  lay_out_board(sample_, at("board"));
  write_file(at("board/vs.qfn"), "#!/bin/sh\nid -G > ran_as\n");
  fs::permissions(at("board/vs.qfn"), fs::perms(0755));
  give_all(at("board"), other_->uid, other_->gid);
  RunOptions options;
  options.cwd = at("board");
  options.input = "Q\rn";
  options.unset_env = {"QFN_SCREEN", "COMSPEC"};
  options.output_file = at("out");
  // Root with the groups 0 and 4747 alone.
  const RunResult menu =
      run("/usr/bin/setpriv", {"--groups=4747", "--", at("board/rnkshr"), "/C"}, options);
  EXPECT_EQ(menu.status, 0) << menu.output;
  const std::string groups = read_file(at("board/ran_as"));
  RunOptions plain;
  const std::string expected = run("/usr/bin/id", {"-G", other_->name}, plain).output;
  EXPECT_EQ(groups, expected);
  EXPECT_NE(expected.find(std::to_string(*extra)), std::string::npos) << expected;
  EXPECT_EQ(groups.find("4747"), std::string::npos) << groups;
}

// Standard output on a full disk: told on standard error, status 1, and
// the copies still whole.
TEST_F(RootLayout, AFullStandardOutputIsToldAndEndsWithStatus1) {
  lay_out_board(sample_, at("board"));
  if (mknod(at("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a full device";
  RunOptions options;
  options.cwd = at("board");
  options.unset_env = {"QFN_SCREEN", "COMSPEC"};
  options.output_file = at("full");
  const RunResult result = run(at("board/rnkshr"), {}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "rnkshr: standard output: No space left on device\n");
  for (const std::string& name : kOutputs) {
    EXPECT_NE(read_file(at("board/" + name)).find("Truncated by"), std::string::npos) << name;
  }
}

// Becomes the account for good, in a child of the test.
void become(const Account& account) {
  const gid_t groups[] = {account.gid};
  if (setgroups(1, groups) != 0 || setresgid(account.gid, account.gid, account.gid) != 0 ||
      setresuid(account.uid, account.uid, account.uid) != 0) {
    _exit(126);
  }
}

// The account, while root runs: its board and the board's parent swapped,
// again and again, each at once (an exchange of two names) with a link
// into a directory only root may write, so the name is never missing.
pid_t start_swapping(const Account& account, const std::string& home, const std::string& rootonly) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  become(account);
  const std::string mid = home + "/mid";
  const std::string board = mid + "/board";
  symlink(rootonly.c_str(), (home + "/mid.link").c_str());
  symlink(rootonly.c_str(), (board + ".link").c_str());
  for (int turn = 0;; ++turn) {
    renameat2(AT_FDCWD, board.c_str(), AT_FDCWD, (board + ".link").c_str(), RENAME_EXCHANGE);
    if (turn % 2)
      renameat2(AT_FDCWD, mid.c_str(), AT_FDCWD, (home + "/mid.link").c_str(), RENAME_EXCHANGE);
    usleep(200);
  }
}

// The attack of a board account on root's nightly run and menu: whatever
// it swaps in, no file lands in the root-only directories, and the
// account's reader never runs as root.
TEST_F(RootLayout, AnAccountSwappingItsBoardAndItsParentGetsNothingWrittenAsRoot) {
  fs::create_directories(at("home/mid"));
  lay_out_board(sample_, at("home/mid/board"));
  write_file(at("home/mid/board/vs.qfn"), "#!/bin/sh\nid -u >> \"$0.ran\"\n");
  fs::permissions(at("home/mid/board/vs.qfn"), fs::perms(0755));
  give_all(at("home"), other_->uid, other_->gid);
  // The programs where root keeps them, as a cron job of root's runs them.
  fs::create_directory(at("bin"));
  for (const char* program : {"rnkshr", "qfncmd"})
    fs::copy(at("home/mid/board/") + program, at("bin"));
  // Root-only directories that look like a board: the links lead here.
  fs::create_directories(at("rootonly/board"));
  write_file(at("rootonly/secret"), "root's\r\n");
  write_file(at("rootonly/board/secret"), "root's\r\n");
  fs::permissions(at("rootonly"), fs::perms(0700));
  const pid_t swapper = start_swapping(*other_, at("home"), at("rootonly"));
  int runs = 0;
  for (int i = 0; i < 300; ++i) {
    RunOptions options;
    options.cwd = at("home/mid/board");
    options.input = "Q\rn";
    options.unset_env = {"QFN_SCREEN", "COMSPEC"};
    options.output_file = at("out");
    const std::vector<std::string> args =
        i % 6 == 0 ? std::vector<std::string>{"/C"} : std::vector<std::string>{};
    run(at("bin/rnkshr"), args, options);  // a run may fail; what it leaves is checked below
    ++runs;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(runs, 300);
  EXPECT_EQ(names_in(at("rootonly")), (std::set<std::string>{"board", "secret"}));
  EXPECT_EQ(names_in(at("rootonly/board")), std::set<std::string>{"secret"});
  // Every file under the account's home is the account's.
  for (const auto& entry : fs::recursive_directory_iterator(at("home"))) {
    EXPECT_EQ(owner_of(entry.path()), other_->uid) << entry.path();
  }
  // The planted reader, wherever it ran, ran as the account.
  for (const auto& entry : fs::recursive_directory_iterator(at("home"))) {
    if (!entry.path().string().ends_with(".ran")) continue;
    const std::string uids = "\n" + read_file(entry.path());
    EXPECT_EQ(uids.find("\n0\n"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace qfn::testing
