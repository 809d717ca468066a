// Root's run in a board that belongs to another account, as a sysop's
// nightly job meets it: the built programs, started as root, act as the
// board's account for everything they read, write and start; a root-owned
// board that others may write is refused. Needs root and a second account.
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// The sample board, handed over to the other account: the directory and
// everything in it.
class OwnedBoard : public SampleBoard {
 public:
  explicit OwnedBoard(const Account& owner) {
    for (const auto& entry : fs::directory_iterator(path())) give(entry.path(), owner);
    give(path(), owner);
  }
  static void give(const fs::path& entry, const Account& owner) {
    if (lchown(entry.c_str(), owner.uid, owner.gid) != 0)
      throw std::runtime_error("lchown " + entry.string());
  }
  RunResult run_as_root(const std::vector<std::string>& args, const std::string& input = "") const {
    return run_program("rnkshr", args, input);
  }
};

uid_t owner_of(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// A directory only root may enter, holding one secret file.
class RootOnly {
 public:
  RootOnly() {
    write_file(dir_.file("secret"), "root's secret\r\n");
    chmod(dir_.file("secret").c_str(), 0600);
    chmod(dir_.path().c_str(), 0700);
  }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
};

class RootInAnotherAccountsBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    other_ = other_account();
    if (!other_) GTEST_SKIP() << kNoOtherAccount;
  }
  std::optional<Account> other_;
};

TEST_F(RootInAnotherAccountsBoard, TheCopiesBelongToTheBoardsAccount) {
  const OwnedBoard board(*other_);
  const RunResult run = board.run_as_root({});
  ASSERT_EQ(run.status, 0) << run.output;
  for (const std::string& name : kOutputs)
    EXPECT_EQ(owner_of(board.file(name)), other_->uid) << name;
}

// An owner with no entry in the user database: its user id, the
// directory's group.
TEST_F(RootInAnotherAccountsBoard, AnUnknownOwnerIsTakenWithTheDirectorysGroup) {
  const Account unknown{"", 54321, 54322};
  const OwnedBoard board(unknown);
  const RunResult run = board.run_as_root({});
  ASSERT_EQ(run.status, 0) << run.output;
  struct stat info {};
  ASSERT_EQ(stat(board.file("TRNYRLY.ANS").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, unknown.uid);
  EXPECT_EQ(info.st_gid, unknown.gid);
}

// Setting 6 `MENU\`, MENU being the account's link to a root-only directory.
TEST_F(RootInAnotherAccountsBoard, ASavePathLinkIntoARootOnlyDirectoryWritesNothingThere) {
  const OwnedBoard board(*other_);
  const RootOnly root_only;
  write_file(board.file("rnkshr.cfg"),
             " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\nMENU\\\r\nTRNMON.ANS\r\nTRNMON.ASC\r\n"
             "TRNYRLY.ANS\r\nTRNYRLY.ASC\r\n");
  fs::create_symlink(root_only.dir().path(), board.file("MENU"));
  OwnedBoard::give(board.file("MENU"), *other_);
  OwnedBoard::give(board.file("rnkshr.cfg"), *other_);
  const RunResult run = board.run_as_root({});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("75 Path/file access error"), std::string::npos) << run.output;
  std::set<std::string> there;
  for (const auto& entry : fs::directory_iterator(root_only.dir().path()))
    there.insert(entry.path().filename());
  EXPECT_EQ(there, std::set<std::string>{"secret"});
}

TEST_F(RootInAnotherAccountsBoard, AStatisticsLinkToARootOnlyFileIsNotCopied) {
  const OwnedBoard board(*other_);
  const RootOnly root_only;
  fs::remove(board.file("yearly.asc"));
  chmod(root_only.dir().path().c_str(), 0755);  // the file alone keeps the account out
  fs::create_symlink(root_only.dir().file("secret"), board.file("yearly.asc"));
  OwnedBoard::give(board.file("yearly.asc"), *other_);
  const RunResult run = board.run_as_root({});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("75 Path/file access error"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(board.file("TRNYRLY.ASC")));
}

// The menu's reader is whatever the account stored as vs.qfn.
TEST_F(RootInAnotherAccountsBoard, APlantedReaderRunsAsTheBoardsAccount) {
  const OwnedBoard board(*other_);
  write_file(board.file("vs.qfn"), "#!/bin/sh\n{ id -u; id -g; id -G; } > ran_as\n");
  chmod(board.file("vs.qfn").c_str(), 0755);
  OwnedBoard::give(board.file("vs.qfn"), *other_);
  const RunResult menu = board.run_as_root({"/C"}, "Q\rn");
  EXPECT_EQ(menu.status, 0) << menu.output;
  // The account's user, group and supplementary groups, as id tells them.
  RunOptions options;
  const std::string account =
      run("/bin/sh", {"-c", "id -u \"$0\"; id -g \"$0\"; id -G \"$0\"", other_->name}, options)
          .output;
  EXPECT_EQ(read_file(board.file("ran_as")), account);
  EXPECT_EQ(owner_of(board.file("ran_as")), other_->uid);
}

struct RefusedCase {
  const char* name;
  const char* program;
  const char* log_name;  // how the program names itself in the log
  std::vector<std::string> args;
  fs::perms open_to;  // the write bit the board gives beyond its owner's
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name << ": " << c.program << ' ' << ::testing::PrintToString(c.args);
}

class RootOwnedWritableBoard : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RootOwnedWritableBoard, IsRefusedWith75AndOneLineOnStandardError) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const SampleBoard board;
  fs::permissions(board.path(), GetParam().open_to, fs::perm_options::add);
  const std::set<std::string> before = board.names();
  const std::string settings = read_file(board.file("rnkshr.cfg"));
  RunOptions options = board.run_options("Q\rn");
  options.output_file = board.file("../" + fs::path(board.path()).filename().string() + ".out");
  const RunResult run =
      ::qfn::testing::run(board.file(GetParam().program), GetParam().args, options);
  const std::string output = read_file(options.output_file);
  fs::remove(options.output_file);
  EXPECT_EQ(run.status, 1) << output;
  EXPECT_NE(output.find("Path/File access error in line No line number"), std::string::npos)
      << output;
  // Standard error is the log: the one line says why.
  EXPECT_EQ(run.output, std::string(GetParam().log_name) +
                            ": error 75: Path/File access error (not run as root in " +
                            board.path() + ": root owns it, but other accounts may write to it)\n");
  EXPECT_EQ(board.names(), before);
  EXPECT_EQ(read_file(board.file("rnkshr.cfg")), settings);
}

// On a terminal, or with both on one pipe, no log line is written: the
// reason goes out with the report, once.
TEST(RootOwnedWritableBoardReport, SaysWhyWithTheReportWhereStandardErrorIsStandardOutput) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const SampleBoard board;
  fs::permissions(board.path(), fs::perms::others_write, fs::perm_options::add);
  const RunResult run = board.run_program("rnkshr", {});
  EXPECT_EQ(run.status, 1);
  const std::string why = "rnkshr: not run as root in " + board.path() +
                          ": root owns it, but other accounts may write to it\n";
  EXPECT_EQ(run.output.find(why), run.output.rfind(why)) << run.output;
  EXPECT_NE(run.output.find(why), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Path/File access error in line No line number"), std::string::npos)
      << run.output;
}

// A truncation starts no command, so an interpreter others may write does
// not steer it; the menu, which runs it, is refused.
TEST(RootOwnedBoardWithAWritableInterpreter, TruncatesAsRootAndRefusesTheMenu) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const SampleBoard board;
  fs::permissions(board.file("qfncmd"), fs::perms::others_write, fs::perm_options::add);
  const RunOptions options = board.run_options("Q\rn");
  const RunResult truncation = ::qfn::testing::run(board.file("rnkshr"), {}, options);
  EXPECT_EQ(truncation.status, 0) << truncation.output;
  for (const std::string& name : kOutputs) EXPECT_EQ(owner_of(board.file(name)), 0u) << name;
  const std::set<std::string> before = board.names();
  const RunResult menu = ::qfn::testing::run(board.file("rnkshr"), {"/C"}, options);
  EXPECT_EQ(menu.status, 1) << menu.output;
  EXPECT_NE(
      menu.output.find("root owns it, but other accounts may write to " + board.file("qfncmd")),
      std::string::npos)
      << menu.output;
  EXPECT_EQ(board.names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RootOwnedWritableBoard,
    ::testing::Values(
        RefusedCase{"TruncationGroupWritable", "rnkshr", "rnkshr", {}, fs::perms::group_write},
        RefusedCase{"TruncationWorldWritable", "rnkshr", "rnkshr", {}, fs::perms::others_write},
        RefusedCase{"Menu", "rnkshr", "rnkshr", {"/C"}, fs::perms::others_write},
        RefusedCase{"Reader", "vs.qfn", "vell", {"qfnbox.vls"}, fs::perms::others_write},
        RefusedCase{"Interpreter",
                    "qfncmd",
                    "qfncmd",
                    {"/C", "rename vs.qfn vell.exe"},
                    fs::perms::others_write}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qfn::testing
