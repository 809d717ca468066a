// The board kit: a board laid out ready to run, the sysop's own files never touched.
//
// The board kit: tools/install-board.sh lays out a board the sysop can run
// at once, and never touches the sysop's own settings or statistics.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "testing/test_support.h"

namespace qfn::testing {
namespace {

const std::string kDefaultSettings =
    " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";

RunResult install_board(const std::string& dir) {
  return run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, dir}, {});
}

bool is_executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

TEST(BoardKit, LaysOutARunnableBoardInANewDirectory) {
  ScratchDir scratch;
  const std::string board = scratch.file("sbbs/text");

  const RunResult installed = install_board(board);

  ASSERT_EQ(installed.status, 0) << installed.output;
  for (const char* program : {"rnkshr", "qfncmd", "vs.qfn"}) {
    EXPECT_TRUE(is_executable(board + "/" + program)) << program;
  }
  // The programs are copied stripped: no symbol table, smaller than built.
  for (const auto& [copy, built] :
       {std::pair{"rnkshr", "rnkshr"}, {"qfncmd", "qfncmd"}, {"vs.qfn", "vell"}}) {
    const std::string bytes = read_file(board + "/" + copy);
    EXPECT_EQ(bytes.find(".symtab"), std::string::npos) << copy;
    EXPECT_LT(bytes.size(), read_file(bin_path(built)).size()) << copy;
  }
  EXPECT_EQ(run(board + "/vs.qfn", {"--version"}, {}).output.substr(0, 14), "Vellscope 3.0\n");
  EXPECT_EQ(read_file(board + "/README.TXT"), read_file(source_path("data/README.TXT")));
  EXPECT_EQ(file_exists(board + "/qfnbox.vls"), file_exists(source_path("data/qfnbox.vls")));
  EXPECT_EQ(read_file(board + "/rnkshr.cfg"), kDefaultSettings);

  // With the sample statistics the board truncates at once: the header, its
  // rule and the top ten callers, then the closing lines.
  for (const char* name : {"yearly.ans", "yearly.asc", "monthly.ans", "monthly.asc"}) {
    std::filesystem::copy_file(source_path(std::string("data/board/") + name), board + "/" + name);
  }
  RunOptions in_board;
  in_board.cwd = board;
  const RunResult truncated = run(board + "/rnkshr", {}, in_board);
  EXPECT_EQ(truncated.status, 0) << truncated.output;
  for (const char* name : {"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"}) {
    const std::string bytes = read_file(board + "/" + name);
    std::size_t lines = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
         at = bytes.find("\r\n", at + 2)) {
      ++lines;
    }
    EXPECT_EQ(lines, 12u + 4u) << name;
    EXPECT_TRUE(bytes.ends_with("\r\n@PAUSE@\r\n")) << name;
  }
}

TEST(BoardKit, KeepsTheSysopsSettingsAndStatistics) {
  ScratchDir scratch;
  const std::string custom =
      " 0 \r\n 1 \r\n 0 \r\n 1 \r\n 0 \r\nC:\\SBBS\\TEXT\\\r\nA.ANS\r\nA.ASC\r\nB.ANS\r\nB.ASC\r\n";
  write_file(scratch.file("RNKSHR.CFG"), custom);
  write_file(scratch.file("yearly.asc"), "mine\r\n");

  const RunResult installed = install_board(scratch.path());

  ASSERT_EQ(installed.status, 0) << installed.output;
  EXPECT_EQ(read_file(scratch.file("RNKSHR.CFG")), custom);
  EXPECT_FALSE(file_exists(scratch.file("rnkshr.cfg")));
  EXPECT_EQ(read_file(scratch.file("yearly.asc")), "mine\r\n");
  EXPECT_TRUE(is_executable(scratch.file("rnkshr")));
}

TEST(BoardKit, OwnerGetsTheDirectoryAndEveryFileLaidOut) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  ScratchDir scratch;
  const std::string board = scratch.file("board");
  std::filesystem::create_directory(board);
  write_file(board + "/yearly.asc", "the generator's\r\n");
  const RunResult installed =
      run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, board, "nobody:nogroup"}, {});
  ASSERT_EQ(installed.status, 0) << installed.output;
  struct stat nobody {};
  ASSERT_EQ(stat(board.c_str(), &nobody), 0);
  EXPECT_NE(nobody.st_uid, 0u);
  for (const char* name :
       {"rnkshr", "qfncmd", "vs.qfn", "qfnbox.vls", "README.TXT", "rnkshr.cfg"}) {
    struct stat info {};
    ASSERT_EQ(stat((board + "/" + name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_uid, nobody.st_uid) << name;
    EXPECT_EQ(info.st_gid, nobody.st_gid) << name;
  }
  struct stat statistics {};
  ASSERT_EQ(stat((board + "/yearly.asc").c_str(), &statistics), 0);
  EXPECT_EQ(statistics.st_uid, 0u);  // not the kit's: left as it was
}

// A menu cut short while the reader painted leaves it renamed vell.exe;
// the menu would run that one for ever instead of a new vs.qfn.
TEST(BoardKit, AnUpgradeRemovesAStaleReaderBesideTheNewOne) {
  ScratchDir scratch;
  ASSERT_EQ(install_board(scratch.path()).status, 0);
  std::filesystem::rename(scratch.file("vs.qfn"), scratch.file("vell.exe"));
  write_file(scratch.file("vell.exe"), "an old reader");

  const RunResult upgraded = install_board(scratch.path());

  ASSERT_EQ(upgraded.status, 0) << upgraded.output;
  EXPECT_FALSE(file_exists(scratch.file("vell.exe")));
  EXPECT_TRUE(is_executable(scratch.file("vs.qfn")));
}

}  // namespace
}  // namespace qfn::testing
