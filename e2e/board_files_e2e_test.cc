// The programs in a shared board directory: other runs, other users' links, odd entries.
//
// The programs against what a shared board directory holds besides their
// own files, as a sysop meets it: built executables run in a board laid out
// by the kit. Two runs at once, another user's symlinks, long host names
// beside the 8.3 names, FIFOs and devices, signals at the menu's start, a
// working directory that is gone, an output nobody reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testing/device_nodes.h"
#include "testing/fault_run.h"
#include "testing/other_account.h"
#include "testing/sample_board.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kDefaults =
    " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";
// Keys for the menu: add_pause set to N (or MONTHLY.ANS to N), then save.
const std::string kSaveWithoutPause = "1\rnQ\ry";
const std::string kWithoutPause =
    " 0 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";
const std::string kSaveWithoutMonthly = "2\rnQ\ry";
const std::string kWithoutMonthly =
    " 1 \r\n 0 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";
// Both, when the second menu read the settings after the first had saved.
const std::string kWithoutEither =
    " 0 \r\n 0 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";
const std::vector<std::string> kOutputs{"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

using Board = SampleBoard;

// ---- The copies go in place together -------------------------------------------

// Each copy is written and synced unnamed; then all four are named and
// renamed over the old ones with the exit signals held once around them.
// Seen in the run's system calls where strace is there.
TEST(CopiesInPlace, AllFourAreSyncedFirstThenRenamedWithTheExitSignalsHeldOnce) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  Board board;
  ScratchDir elsewhere;
  RunOptions options = board.run_options();
  // LeakSanitizer cannot work under ptrace, and would end the run with 1.
  if (kSanitizedBuild) options.env["ASAN_OPTIONS"] = "detect_leaks=0";
  const RunResult result =
      run("/usr/bin/strace",
          {"-f", "-qq", "-e", "trace=rt_sigprocmask,fsync,linkat,renameat,rename", "-o",
           elsewhere.file("trace"), board.file("rnkshr")},
          options);
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string trace = read_file(elsewhere.file("trace"));
  EXPECT_EQ(count_of(trace, "SIG_BLOCK, [HUP INT QUIT TERM]"), 1) << trace;
  EXPECT_EQ(count_of(trace, "fsync("), 4) << trace;
  EXPECT_EQ(count_of(trace, "renameat("), 4) << trace;
  const std::size_t held = trace.find("SIG_BLOCK, [HUP INT QUIT TERM]");
  EXPECT_LT(trace.rfind("fsync("), held) << trace;
  EXPECT_LT(held, trace.find("linkat(")) << trace;
  EXPECT_LT(trace.rfind("renameat("), trace.find("SIG_SETMASK", held)) << trace;
  for (const std::string& name : kOutputs) EXPECT_TRUE(is_whole_copy(read_file(board.file(name))));
}

// Where the error log goes (standard error, unless it is standard output's
// file) is asked only when a line goes there: a run without a note or an
// error never looks at the two descriptors.
TEST(ErrorLog, IsLookedForOnlyWhenALineGoesThere) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  // The sanitizers' own start looks at the descriptors.
  if (kSanitizedBuild) GTEST_SKIP() << "measured in the build without sanitizers";
  Board board;
  ScratchDir elsewhere;
  const RunOptions options = board.run_options();
  const auto fstats_of_stderr = [&] {
    const RunResult result = run("/usr/bin/strace",
                                 {"-f", "-qq", "-e", "trace=fstat,newfstatat,statx", "-o",
                                  elsewhere.file("trace"), board.file("rnkshr")},
                                 options);
    const std::string trace = read_file(elsewhere.file("trace"));
    return std::pair{result.status, count_of(trace, "(2, \"\"")};
  };
  EXPECT_EQ(fstats_of_stderr(), std::pair(0, 0));
  std::filesystem::remove(board.file("yearly.asc"));
  EXPECT_EQ(fstats_of_stderr(), std::pair(1, 1));
}

// Whether standard input is a terminal is asked only when a key is to be
// read: a truncation reads none, the menu does.
TEST(StandardInput, IsAskedWhetherItIsATerminalOnlyWhenAKeyIsToBeRead) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  if (kSanitizedBuild) GTEST_SKIP() << "measured in the build without sanitizers";
  Board board;
  ScratchDir elsewhere;
  const struct {
    std::vector<std::string> args;
    std::string input;
    bool asked;
  } cases[] = {{{}, "", false}, {{"/C"}, "Q\rn", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> args = {
        "-qq", "-e", "trace=ioctl", "-o", elsewhere.file("trace"), board.file("rnkshr")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = run("/usr/bin/strace", args, board.run_options(c.input));
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string trace = read_file(elsewhere.file("trace"));
    EXPECT_EQ(trace.find("ioctl(0, TCGETS") != std::string::npos, c.asked) << trace;
  }
}

// ---- One run or save at a time ------------------------------------------------

TEST(BoardLock, TwoTruncationsAtOnceEachLeaveWholeCopies) {
  Board board;
  for (int pair = 0; pair < 50; ++pair) {
    Child first(board.program("rnkshr"));
    Child second(board.program("rnkshr"));
    for (Child* run : {&first, &second}) {
      const std::optional<int> status = run->wait_exit(10000);
      ASSERT_TRUE(status.has_value());
      // The loser of a long wait fails with 70 before it touches a file.
      EXPECT_TRUE(*status == 0 || (*status == 75 &&
                                   run->output().find("70 Permission denied") != std::string::npos))
          << "pair " << pair << ": " << run->output();
    }
    for (const std::string& name : kOutputs) {
      EXPECT_TRUE(is_whole_copy(read_file(board.file(name)))) << "pair " << pair << ", " << name;
    }
  }
}

// The test itself holds the lock, as a run that never ends would.
class LockedBoard : public ::testing::Test {
 protected:
  LockedBoard() : fd_(open(board_.path().c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~LockedBoard() override { close(fd_); }
  Board board_;
  int fd_;
};

// The save's report is the default one, the truncation's its own: each log
// line has its report's text, and the truncation's the time too.
const char kBusyLogLine[] =
    "rnkshr: error 70: Permission denied (the board is busy: another truncation or settings save "
    "holds it)\n";
const std::regex kBusyRunLogLine(
    "rnkshr: error 70: Permission denied - Check to see if program files are read only \\(the "
    "board is busy: "
    "another truncation or settings save holds it\\) at \\d{4}-\\d\\d-\\d\\d "
    "\\d\\d:\\d\\d:\\d\\d\n");

TEST_F(LockedBoard, ATruncationWaitsThenReports70WithItsHintAndExits75TouchingNothing) {
  const std::set<std::string> before = board_.names();
  const ScratchDir elsewhere;
  RunOptions options;
  options.cwd = board_.path();
  options.output_file = elsewhere.file("out");
  const Clock::time_point start = Clock::now();
  const RunResult result = run(board_.file("rnkshr"), {}, options);
  const double waited = seconds_since(start);
  EXPECT_EQ(result.status, 75);
  const std::string report = read_file(elsewhere.file("out"));
  EXPECT_NE(report.find("The following error(s) have been detected:\n\n"
                        "70 Permission denied - Check to see if program files are read only\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("Creating truncated"), std::string::npos) << report;
  EXPECT_TRUE(std::regex_match(result.output, kBusyRunLogLine)) << result.output;
  EXPECT_GE(waited, 1.9);
  EXPECT_LT(waited, 4.0);
  EXPECT_EQ(board_.names(), before);
}

TEST_F(LockedBoard, ASaveWaitsThenFailsWith70AndExits75LeavingTheSettings) {
  const std::set<std::string> before = board_.names();
  const ScratchDir elsewhere;
  RunOptions options;
  options.cwd = board_.path();
  options.input = kSaveWithoutPause;
  options.output_file = elsewhere.file("out");
  const RunResult result = run(board_.file("rnkshr"), {"/C"}, options);
  EXPECT_EQ(result.status, 75);
  EXPECT_NE(read_file(elsewhere.file("out"))
                .find("Permission denied in line No line number in module RNKSHR"),
            std::string::npos);
  EXPECT_EQ(result.output, kBusyLogLine);
  EXPECT_EQ(read_file(board_.file("rnkshr.cfg")), kDefaults);
  EXPECT_EQ(board_.names(), before);
}

TEST(BoardLock, AnOpenMenuLetsATruncationRun) {
  Board board;
  Child menu(board.program("rnkshr", {"/C"}));
  menu.wait_quiet(300, 5000);  // at the menu prompt
  const Clock::time_point start = Clock::now();
  const RunResult run = board.run_program("rnkshr", {});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_LT(seconds_since(start), 1.0);
  menu.send("Q\rn");
  EXPECT_EQ(menu.wait_exit(5000), 0);
}

// ---- The save -----------------------------------------------------------------

// Two saves at a time, one of them killed at a random moment (SIGKILL, which
// nothing can hold back): the settings file is always one whole version.
TEST(SettingsSave, ConcurrentSavesAndKillsLeaveOneWholeVersionAndNoOtherFile) {
  Board board;
  write_file(board.file("rnkshr.cfg"), kDefaults);
  const std::set<std::string> files = board.names();
  const ChildRun alone = run_child(board.program("rnkshr", {"/C"}), kSaveWithoutPause);
  ASSERT_EQ(alone.status, 0);
  std::mt19937 random(15);
  std::uniform_real_distribution<double> moment(0, alone.wall_seconds * 1.5);
  int killed_before_the_end = 0;
  int left_behind = 0;  // new files of a save killed between naming and renaming them
  // Each pair starts two menus, each running the interpreter and the reader
  // three times: 200 pairs take about 13 s, nine times that with sanitizers.
  const int pairs = kSanitizedBuild ? 40 : 200;
  for (int pair = 0; pair < pairs; ++pair) {
    write_file(board.file("rnkshr.cfg"), kDefaults);
    Child first(board.program("rnkshr", {"/C"}));
    Child second(board.program("rnkshr", {"/C"}));
    first.send(kSaveWithoutPause);
    second.send(kSaveWithoutMonthly);
    usleep(static_cast<useconds_t>(moment(random) * 1e6));
    const pid_t victim = pair % 2 ? first.pid() : second.pid();
    killed_before_the_end += kill(victim, SIGKILL) == 0;
    ASSERT_TRUE(first.wait_exit(10000).has_value());
    ASSERT_TRUE(second.wait_exit(10000).has_value());
    const std::string settings = read_file(board.file("rnkshr.cfg"));
    ASSERT_TRUE(settings == kDefaults || settings == kWithoutPause || settings == kWithoutMonthly ||
                settings == kWithoutEither)
        << "pair " << pair << ": " << settings;
    // A menu killed while the reader painted leaves it renamed; nothing else.
    if (file_exists(board.file("vell.exe")) && !file_exists(board.file("vs.qfn"))) {
      fs::rename(board.file("vell.exe"), board.file("vs.qfn"));
    }
    std::set<std::string> names = board.names();
    // A killed save's new file is its own, under a name no later save
    // takes: it stays until it is an hour old (files/whole_file.h).
    const int left = static_cast<int>(std::erase_if(
        names, [](const std::string& name) { return name.starts_with(".rnkshr.cfg.new."); }));
    ASSERT_EQ(names, files) << "pair " << pair;
    left_behind = left;
  }
  EXPECT_GT(killed_before_the_end, 0);
  // The window is a moment, not the save: a named file written in full
  // would be left by most kills.
  EXPECT_LT(left_behind, 10);
  const ChildRun last = run_child(board.program("rnkshr", {"/C"}), kSaveWithoutPause);
  EXPECT_EQ(last.status, 0);
  std::set<std::string> names = board.names();
  EXPECT_EQ(
      std::erase_if(names,
                    [](const std::string& name) { return name.starts_with(".rnkshr.cfg.new."); }),
      static_cast<std::size_t>(left_behind));
  EXPECT_EQ(names, files);
}

TEST(SettingsSave, AFileOrDirectoryUnderTheOldTemporaryNameIsNeverUsed) {
  Board board;
  write_file(board.file("victim"), "keep");
  const std::vector<std::pair<std::string, std::function<void()>>> traps = {
      {"a symlink", [&] { fs::create_symlink(board.file("victim"), board.file("RNKSHR.$$$")); }},
      {"a directory", [&] { fs::create_directory(board.file("RNKSHR.$$$")); }},
  };
  for (const auto& [what, lay_trap] : traps) {
    SCOPED_TRACE(what);
    write_file(board.file("rnkshr.cfg"), kDefaults);
    fs::remove_all(board.file("RNKSHR.$$$"));
    lay_trap();
    const std::set<std::string> before = board.names();
    const RunResult saved = board.run_program("rnkshr", {"/C"}, kSaveWithoutPause);
    EXPECT_EQ(saved.status, 0) << saved.output;
    EXPECT_EQ(read_file(board.file("rnkshr.cfg")), kWithoutPause);
    EXPECT_EQ(read_file(board.file("victim")), "keep");
    EXPECT_EQ(board.names(), before);
  }
}

TEST(SettingsSave, ASymlinkedSettingsFileStaysALinkAndItsTargetGetsTheSettings) {
  Board board;
  const ScratchDir elsewhere;
  write_file(elsewhere.file("shared.cfg"), kDefaults);
  fs::remove(board.file("rnkshr.cfg"));
  fs::create_symlink(elsewhere.file("shared.cfg"), board.file("rnkshr.cfg"));
  const RunResult saved = board.run_program("rnkshr", {"/C"}, kSaveWithoutPause);
  EXPECT_EQ(saved.status, 0) << saved.output;
  EXPECT_TRUE(fs::is_symlink(board.file("rnkshr.cfg")));
  EXPECT_EQ(read_file(elsewhere.file("shared.cfg")), kWithoutPause);
  std::set<std::string> there;
  for (const auto& entry : fs::directory_iterator(elsewhere.path()))
    there.insert(entry.path().filename());
  EXPECT_EQ(there, std::set<std::string>{"shared.cfg"});
}

TEST(SettingsSave, AWritableFileInADirectoryThatIsNotIsRewrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
  Board board;
  write_file(board.file("rnkshr.cfg"), kDefaults);
  fs::permissions(
      board.file("rnkshr.cfg"),
      fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(board.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  const std::set<std::string> before = board.names();
  ChildSetup setup = board.program("rnkshr", {"/C"});
  setup.unprivileged = true;  // cannot write the directory, can write the file
  const ChildRun saved = run_child(setup, kSaveWithoutPause);
  EXPECT_EQ(saved.status, 0) << saved.output;
  EXPECT_EQ(read_file(board.file("rnkshr.cfg")), kWithoutPause);
  EXPECT_EQ(board.names(), before);
}

// ---- Exact names for what is written or run -----------------------------------

struct AliasCase {
  std::string name;
  std::vector<std::string> long_names;  // laid out beside the statistics files
  std::string written;                  // the file the truncation writes
};

void PrintTo(const AliasCase& c, std::ostream* out) { *out << c.name; }

std::string alias_case_name(const ::testing::TestParamInfo<AliasCase>& param_info) {
  return param_info.param.name;
}

class LongNamesBesideTheOutputs : public ::testing::TestWithParam<AliasCase> {};

TEST_P(LongNamesBesideTheOutputs, AreLeftUntouched) {
  const AliasCase& c = GetParam();
  Board board;
  for (const std::string& name : c.long_names)
    write_file(board.file(name), "the sysop's own " + name);
  const RunResult run = board.run_program("rnkshr", {});
  EXPECT_EQ(run.status, 0) << run.output;
  for (const std::string& name : c.long_names) {
    if (name != c.written) {
      EXPECT_EQ(read_file(board.file(name)), "the sysop's own " + name) << name;
    }
  }
  EXPECT_TRUE(is_whole_copy(read_file(board.file(c.written))));
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongNamesBesideTheOutputs,
    ::testing::Values(AliasCase{"LongerExtension", {"trnyrly.ansi"}, "TRNYRLY.ANS"},
                      AliasCase{"CopyOfTheFile", {"TRNMON.ASC (copy)"}, "TRNMON.ASC"},
                      AliasCase{
                          "EditorBackupBesideTheFile", {"trnmon.ans", "TRNMON.ANS~"}, "trnmon.ans"},
                      AliasCase{"EditorBackupAlone", {"TRNYRLY.ASC~"}, "TRNYRLY.ASC"}),
    alias_case_name);

struct StandInCase {
  std::string name;
  std::string board_file;  // renamed to `kept`
  std::string kept;
  std::string shown;  // the report's line
};

void PrintTo(const StandInCase& c, std::ostream* out) { *out << c.name; }

class KeptCopies : public ::testing::TestWithParam<StandInCase> {};

// Backups and archive copies whose names begin like a board file's are
// never read in its place: last year's callers would go out as tonight's.
TEST_P(KeptCopies, NeverStandInForAMissingBoardFile) {
  const StandInCase& c = GetParam();
  Board board;
  fs::rename(board.file(c.board_file), board.file(c.kept));
  const std::set<std::string> before = board.names();
  const RunResult run = board.run_program("rnkshr", {});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
  EXPECT_EQ(board.names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, KeptCopies,
    ::testing::Values(
        StandInCase{"YearWithUnderscore", "yearly.ans", "yearly.ans_2024", "53 File not found"},
        StandInCase{"EditorBackup", "yearly.ans", "yearly.ans~", "53 File not found"},
        StandInCase{"LongerExtension", "yearly.ans", "yearly.ansi", "53 File not found"},
        StandInCase{"SettingsBackup", "rnkshr.cfg", "rnkshr.cfg~",
                    "File not found in line No line number in module RNKSHR"}),
    [](const ::testing::TestParamInfo<StandInCase>& param_info) { return param_info.param.name; });

TEST(LetterCaseVariants, TheOneUsedIsNamedOnStandardError) {
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string stored, variant;  // the board's file, and its copy in another letter case
    std::string logged;
  } cases[] = {
      {"rnkshr",
       {},
       "yearly.asc",
       "YEARLY.ASC",
       "rnkshr: yearly.asc: using yearly.asc, not YEARLY.ASC (the same name in another letter "
       "case)\n"},
      {"vs.qfn",
       {"qfnbox.vls"},
       "qfnbox.vls",
       "QFNBOX.VLS",  // the reader as the kit stores it
       "vell: QFNBOX.VLS: using QFNBOX.VLS, not qfnbox.vls (the same name in another letter "
       "case)\n"},
      {"qfncmd",
       {"/C", "rename", "vs.qfn", "vell.exe"},
       "vs.qfn",
       "VS.QFN",
       "qfncmd: vs.qfn: using vs.qfn, not VS.QFN (the same name in another letter case)\n"},
      {"rnkshr",
       {},
       "TRNMON.ASC",
       "trnmon.asc",
       "rnkshr: TRNMON.ASC: using TRNMON.ASC, not trnmon.asc (the same name in another letter "
       "case)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    Board board;
    if (!file_exists(board.file(c.stored))) write_file(board.file(c.stored), "last night's copy");
    write_file(board.file(c.variant), read_file(board.file(c.stored)));
    const ScratchDir elsewhere;
    RunOptions options = board.run_options();
    options.output_file = elsewhere.file("out");
    const RunResult run = qfn::testing::run(board.file(c.program), c.args, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, c.logged);
  }
}

TEST(ExactNames, AScriptNamedLikeTheReaderIsNeverRun) {
  Board board;
  write_file(board.file("vell.exe~"), "#!/bin/sh\ntouch " + board.file("was_run") + "\n");
  fs::permissions(board.file("vell.exe~"), fs::perms::owner_all);
  const std::string reader = read_file(board.file("vs.qfn"));
  const RunResult menu = board.run_program("rnkshr", {"/C"}, "Q\rn");
  EXPECT_EQ(menu.status, 0) << menu.output;
  EXPECT_FALSE(file_exists(board.file("was_run")));
  EXPECT_EQ(read_file(board.file("vs.qfn")), reader);
  EXPECT_FALSE(file_exists(board.file("vell.exe")));
  EXPECT_TRUE(file_exists(board.file("vell.exe~")));
}

// ---- Symlinks of the outputs --------------------------------------------------

// A truncated copy linked into the menu directory, or setting 6 `MENU\`
// where MENU links to it: the runner's and root's links are followed,
// anyone else's refused with nothing written.
TEST(WrittenPathSymlinks, AreFollowedOnlyWhenTheRunnerOrRootMadeThem) {
  std::optional<Account> other = other_account();
  if (!other) GTEST_SKIP() << kNoOtherAccount;
  struct Case {
    std::string what;
    bool directory_link;  // MENU on the save path, else TRNYRLY.ASC itself
    bool link_by_other;   // else by root
    bool board_owned_by_other;
    bool run_by_nobody;  // else by root
    bool followed;
  };
  const Case cases[] = {
      {"the runner's file link", false, false, false, false, true},
      {"another account's file link", false, true, false, false, false},
      {"the directory owner's file link", false, true, true, false, false},
      {"root's directory link, root's run", true, false, false, false, true},
      {"another account's directory link, root's run", true, true, false, false, false},
      {"root's directory link, another account's run", true, false, false, true, true},
      {"a third account's directory link, another account's run", true, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    const ScratchDir menu;
    fs::permissions(board.path(),
                    fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::permissions(menu.path(), fs::perms::all);
    std::string link = board.file("TRNYRLY.ASC");
    if (c.directory_link) {
      link = board.file("MENU");
      write_file(board.file("rnkshr.cfg"),
                 " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\nMENU\\\r\nTRNMON.ANS\r\nTRNMON.ASC\r\n"
                 "TRNYRLY.ANS\r\nTRNYRLY.ASC\r\n");
      fs::create_symlink(menu.path(), link);
    } else {
      write_file(menu.file("TRNYRLY.ASC"), "the menu's own copy");
      fs::create_symlink(menu.file("TRNYRLY.ASC"), link);
    }
    if (c.link_by_other) {
      ASSERT_EQ(lchown(link.c_str(), other->uid, other->gid), 0);
    }
    if (c.board_owned_by_other) {
      ASSERT_EQ(chown(board.path().c_str(), other->uid, other->gid), 0);
    }
    ChildSetup setup = board.program("rnkshr");
    setup.unprivileged = c.run_by_nobody;
    const ChildRun run = run_child(setup, "");
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.followed) {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_TRUE(is_whole_copy(read_file(menu.file("TRNYRLY.ASC"))));
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.output.find("75 Path/file access error"), std::string::npos) << run.output;
      const std::vector<fs::directory_entry> left{fs::directory_iterator(menu.path()), {}};
      EXPECT_EQ(left.size(), c.directory_link ? 0u : 1u);
      if (!c.directory_link) {
        EXPECT_EQ(read_file(menu.file("TRNYRLY.ASC")), "the menu's own copy");
      }
    }
  }
}

// ---- FIFOs and devices --------------------------------------------------------

struct NotAFileCase {
  std::string name;
  std::string board_name;  // what the board holds under the name
  bool fifo;               // else `device`, made in the board
  testing::Device device;
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string shown;  // what the program says about it
};

void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.name; }

std::string not_a_file_name(const ::testing::TestParamInfo<NotAFileCase>& param_info) {
  return param_info.param.name;
}

class NotARegularFile : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(NotARegularFile, EndsTheProgramWithinASecondWith68) {
  const NotAFileCase& c = GetParam();
  Board board;
  fs::remove(board.file(c.board_name));
  if (c.fifo) {
    ASSERT_EQ(mkfifo(board.file(c.board_name).c_str(), 0666), 0);
  } else {
    testing::make_device_at(board.file(c.board_name), c.device);
  }
  const Clock::time_point start = Clock::now();
  const RunResult result = board.run_program(c.program, c.args);
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_EQ(result.status, c.status) << result.output;
  EXPECT_NE(result.output.find(c.shown), std::string::npos) << result.output;
}

const std::string kDefault68 = "Device unavailable in line No line number in module ";
const std::string kReport68 = "68 Device unavailable";

INSTANTIATE_TEST_SUITE_P(
    Names, NotARegularFile,
    ::testing::Values(
        NotAFileCase{"StatisticsFifo",
                     "yearly.ans",
                     true,
                     testing::Device::null,
                     "rnkshr",
                     {},
                     1,
                     kReport68},
        NotAFileCase{"StatisticsZeroDevice",
                     "yearly.asc",
                     false,
                     testing::Device::zero,
                     "rnkshr",
                     {},
                     1,
                     kReport68},
        NotAFileCase{"SettingsFifo",
                     "rnkshr.cfg",
                     true,
                     testing::Device::null,
                     "rnkshr",
                     {},
                     1,
                     kDefault68 + "RNKSHR"},
        NotAFileCase{"SettingsFifoForTheMenu",
                     "rnkshr.cfg",
                     true,
                     testing::Device::null,
                     "rnkshr",
                     {"/C"},
                     1,
                     kDefault68 + "RNKSHR"},
        NotAFileCase{
            "OutputFifo", "TRNYRLY.ANS", true, testing::Device::null, "rnkshr", {}, 1, kReport68},
        NotAFileCase{"OutputNullDevice",
                     "TRNYRLY.ASC",
                     false,
                     testing::Device::null,
                     "rnkshr",
                     {},
                     1,
                     kReport68},
        NotAFileCase{"ColourFileFifo",
                     "qfnbox.vls",
                     true,
                     testing::Device::null,
                     "vs.qfn",
                     {"qfnbox.vls"},
                     1,
                     "Invalid Vell File!"},
        // Then asks for a name; the input is gone, so it takes the break ending.
        NotAFileCase{"DropFileFifo",
                     "BIG.VLS",
                     true,
                     testing::Device::null,
                     "vs.qfn",
                     {},
                     130,
                     "USAGE: vell vellfile.vls"}),
    not_a_file_name);

TEST(NotARegularFile, AHandOverFileThatIsAFifoCountsAsNone) {
  Board board;
  ASSERT_EQ(mkfifo(board.file("screen").c_str(), 0666), 0);
  RunOptions options;
  options.cwd = board.path();
  options.env = {{"QFN_SCREEN", board.file("screen")}};
  options.unset_env = {"COMSPEC"};
  const Clock::time_point start = Clock::now();
  const RunResult result = run(board.file("rnkshr"), {}, options);
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_EQ(result.status, 0) << result.output;
}

// ---- The menu's start -----------------------------------------------------------

struct StartSignal {
  std::string name;
  int signal;
  int trials;
};

void PrintTo(const StartSignal& c, std::ostream* out) { *out << c.name; }

std::string start_signal_name(const ::testing::TestParamInfo<StartSignal>& param_info) {
  return param_info.param.name;
}

// Each trial starts three programs through the interpreter: 100 take about
// 15 s, several times that with sanitizers.
int scaled(int trials) { return kSanitizedBuild ? trials / 5 : trials; }

class SignalDuringTheMenusStart : public ::testing::TestWithParam<StartSignal> {};

// Sent to the menu alone, as kill does, at moments spread over its start:
// the signal ends it (none is lost on the way), once vs.qfn has its name
// back. No key is typed, so a lost signal leaves the menu at its prompt.
TEST_P(SignalDuringTheMenusStart, EndsTheMenuWithTheReaderUnderItsStoredName) {
  Board board;
  const ChildRun alone = run_child(board.program("rnkshr", {"/C"}), "Q\rn");
  ASSERT_EQ(alone.status, 0);
  const std::set<std::string> files = board.names();
  const int trials = scaled(GetParam().trials);
  for (int trial = 0; trial < trials; ++trial) {
    Child menu(board.program("rnkshr", {"/C"}));
    usleep(static_cast<useconds_t>(alone.wall_seconds * 1e6 * trial / trials));
    kill(menu.pid(), GetParam().signal);
    ASSERT_EQ(menu.wait_exit(5000), 128 + GetParam().signal) << "trial " << trial;
    ASSERT_TRUE(file_exists(board.file("vs.qfn"))) << "trial " << trial;
    ASSERT_EQ(board.names(), files) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheMenusStart,
                         ::testing::Values(StartSignal{"Interrupt", SIGINT, 100},
                                           StartSignal{"Terminate", SIGTERM, 50},
                                           StartSignal{"HangUp", SIGHUP, 50}),
                         start_signal_name);

class GroupSignalDuringTheMenusStart : public ::testing::TestWithParam<StartSignal> {};

// Sent to the terminal's whole process group (a hang-up): the interpreter
// renaming the reader back may be ended with the menu, which then puts the
// reader back itself.
TEST_P(GroupSignalDuringTheMenusStart, LeavesTheReaderUnderItsStoredName) {
  Board board;
  ChildSetup setup = board.program("rnkshr", {"/C"});
  setup.terminal = true;
  const ChildRun alone = run_child(setup, "Q\rn");
  ASSERT_EQ(alone.status, 0);
  const std::set<std::string> files = board.names();
  const int trials = scaled(GetParam().trials);
  for (int trial = 0; trial < trials; ++trial) {
    Child menu(setup);
    // The group exists once the child has made its session.
    for (int wait = 0; wait < 1000 && kill(-menu.pid(), 0) != 0; ++wait) usleep(1000);
    usleep(static_cast<useconds_t>(alone.wall_seconds * 1e6 * trial / trials));
    ASSERT_EQ(kill(-menu.pid(), GetParam().signal), 0) << "trial " << trial;
    ASSERT_EQ(menu.wait_exit(5000), 128 + GetParam().signal) << "trial " << trial;
    ASSERT_TRUE(file_exists(board.file("vs.qfn"))) << "trial " << trial;
    ASSERT_EQ(board.names(), files) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, GroupSignalDuringTheMenusStart,
                         ::testing::Values(StartSignal{"HangUp", SIGHUP, 100},
                                           StartSignal{"Terminate", SIGTERM, 50}),
                         start_signal_name);

// An interpreter that runs every command but the rename back, as one ended
// by a signal on its way would: the menu puts the reader back itself.
TEST(MenusStart, PutsTheReaderBackWhereTheRenameBackDidNotRun) {
  Board board;
  const std::set<std::string> files = board.names();
  const ScratchDir elsewhere;
  const std::string interpreter = elsewhere.file("cut-interpreter");
  write_file(interpreter,
             "#!/bin/sh\ncase \"$2\" in 'rename vell.exe vs.qfn') exit 0;; esac\nexec " +
                 board.file("qfncmd") + " \"$@\"\n");
  fs::permissions(interpreter, fs::perms::owner_all);
  ChildSetup setup = board.program("rnkshr", {"/C"});
  setup.env["COMSPEC"] = interpreter;
  const ChildRun menu = run_child(setup, "Q\rn");
  EXPECT_EQ(menu.status, 0) << menu.output;
  EXPECT_EQ(board.names(), files);
}

// A start cut short earlier left the reader renamed: the next menu puts it
// back before its start, so the start shows the frame and no complaint.
TEST(MenusStart, PutsBackAReaderAnEarlierStartLeftRenamed) {
  Board board;
  const std::set<std::string> files = board.names();
  const ChildRun whole = run_child(board.program("rnkshr", {"/C"}), "Q\rn");
  ASSERT_EQ(whole.status, 0);
  fs::rename(board.file("vs.qfn"), board.file("vell.exe"));
  const ChildRun menu = run_child(board.program("rnkshr", {"/C"}), "Q\rn");
  EXPECT_EQ(menu.status, 0);
  EXPECT_EQ(menu.output, whole.output);
  EXPECT_EQ(board.names(), files);
}

// Keys typed at once while the reader is about to paint the frame (an
// interpreter that waits before it runs the reader): the terminal neither
// echoes nor changes them meanwhile, and they reach the menu in order (Q,
// Enter, then N to "Save Changes?").
TEST(MenusStart, KeysTypedWhileTheFrameIsPaintedReachTheMenuAsTyped) {
  Board board;
  const std::string settings = read_file(board.file("rnkshr.cfg"));
  const ScratchDir elsewhere;
  const std::string interpreter = elsewhere.file("slow-interpreter");
  write_file(interpreter, "#!/bin/sh\ncase \"$2\" in 'vell.exe qfnbox.vls') touch " +
                              elsewhere.file("painting") + "; while [ ! -e " +
                              elsewhere.file("typed") + " ]; do sleep 0.01; done;; esac\nexec " +
                              board.file("qfncmd") + " \"$@\"\n");
  fs::permissions(interpreter, fs::perms::owner_all);
  ChildSetup setup = board.program("rnkshr", {"/C"});
  setup.env["COMSPEC"] = interpreter;
  setup.terminal = true;
  Child menu(setup);
  for (int wait = 0; wait < 1000 && !file_exists(elsewhere.file("painting")); ++wait)
    menu.wait_quiet(10, 10);
  ASSERT_TRUE(file_exists(elsewhere.file("painting"))) << menu.output();
  const termios modes = menu.terminal_modes();
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(modes.c_iflag & ICRNL, 0u);
  const std::size_t before_keys = menu.output_size();
  menu.send("q\rn");
  menu.wait_quiet(100, 1000);
  EXPECT_EQ(menu.output_size(), before_keys) << "echoed: " << menu.output().substr(before_keys);
  write_file(elsewhere.file("typed"), "");
  EXPECT_EQ(menu.wait_exit(10000), 0) << menu.output();
  EXPECT_EQ(read_file(board.file("rnkshr.cfg")), settings);
  EXPECT_NE(menu.output().find("Thanks for using"), std::string::npos);
  // The terminal's own modes again.
  EXPECT_EQ(menu.terminal_modes().c_lflag, menu.initial_modes().c_lflag);
  EXPECT_EQ(menu.terminal_modes().c_iflag, menu.initial_modes().c_iflag);
}

// ---- A standard output nobody reads ---------------------------------------------

// Runs the board's truncator with its standard output a pipe whose reading
// end is already closed; the exit status (128 + signal when a signal ended
// it).
int run_into_a_closed_pipe(const Board& board) {
  ChildSetup setup = board.program("rnkshr");
  setup.output_unread = true;
  return run_child(setup, "").status;
}

TEST(ClosedOutput, TheRunStillWritesItsFilesAndEndsWithStatus1) {
  Board board;
  EXPECT_EQ(run_into_a_closed_pipe(board), 1);
  for (const std::string& name : kOutputs)
    EXPECT_TRUE(is_whole_copy(read_file(board.file(name)))) << name;
  fs::remove(board.file("yearly.asc"));
  EXPECT_EQ(run_into_a_closed_pipe(board), 1);  // its error report unread
}

// ---- The menu with no terminal -----------------------------------------------------

// A timed event that starts the menu by mistake: no terminal, the input at
// its end at the first prompt.
TEST(MenuWithoutATerminal, EndsWith130AndOneLineInTheLogSayingTheInputEnded) {
  Board board;
  const ScratchDir elsewhere;
  RunOptions options = board.run_options();
  options.output_file = elsewhere.file("out");
  const RunResult result = run(board.file("rnkshr"), {"/C"}, options);
  EXPECT_EQ(result.status, 130);
  EXPECT_NE(read_file(elsewhere.file("out")).find("*Break*"), std::string::npos);
  EXPECT_EQ(result.output, "rnkshr: *Break*: the input ended while a key was awaited\n");
  EXPECT_EQ(read_file(board.file("rnkshr.cfg")), kDefaults);
}

// ---- A working directory that is gone ---------------------------------------------

struct DeletedDirectoryCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string shown;  // a line of what the program prints
};
void PrintTo(const DeletedDirectoryCase& c, std::ostream* os) {
  *os << c.name << ": " << c.program << ' ' << ::testing::PrintToString(c.args) << " ends with "
      << c.status << ", showing " << ::testing::PrintToString(c.shown);
}

std::string program_case(const ::testing::TestParamInfo<DeletedDirectoryCase>& param_info) {
  return param_info.param.name;
}

class DeletedWorkingDirectory : public ::testing::TestWithParam<DeletedDirectoryCase> {};

// The board directory is removed between the shell's cd and the program's
// start, so the program meets a working directory the host cannot name.
TEST_P(DeletedWorkingDirectory, IsReportedAndNeverEndsTheProgramBySignal) {
  const DeletedDirectoryCase& c = GetParam();
  const ScratchDir scratch;
  const std::string board = scratch.file("board");
  std::vector<std::string> args{"-c", "mkdir \"$0\" && cd \"$0\" && rmdir \"$0\" && exec \"$@\"",
                                board, bin_path(c.program)};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunOptions options;
  options.cwd = scratch.path();
  options.unset_env = {"COMSPEC", "QFN_SCREEN"};
  const RunResult result = run("/bin/sh", args, options);
  EXPECT_EQ(result.status, c.status) << result.output;
  EXPECT_NE(result.output.find(c.shown), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DeletedWorkingDirectory,
    ::testing::Values(
        DeletedDirectoryCase{"TruncationRun", "rnkshr", {}, 1, kDefault68 + "RNKSHR"},
        DeletedDirectoryCase{"ConfigurationMenu", "rnkshr", {"/C"}, 1, kDefault68 + "RNKSHR"},
        DeletedDirectoryCase{"InterpreterRename",
                             "qfncmd",
                             {"/C", "rename", "vs.qfn", "vell.exe"},
                             1,
                             kDefault68 + "QFNCMD"},
        DeletedDirectoryCase{"InterpreterPrompt", "qfncmd", {}, 1, kDefault68 + "QFNCMD"},
        DeletedDirectoryCase{
            "ReaderWithAFileName", "vell", {"frame.vls"}, 1, "Invalid Vell File!"}),
    program_case);

}  // namespace
}  // namespace qfn::testing
