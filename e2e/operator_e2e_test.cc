// The programs as a board's timed event or a cron job runs them: standard
// output thrown away or sent to a log, standard error kept apart or on the
// same pipe, and a user asking for help in the board's directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "testing/device_nodes.h"
#include "testing/fault_run.h"
#include "testing/sample_board.h"
#include "testing/test_support.h"
#include "testing/tmux_pane.h"

namespace qfn::testing {
namespace {

const std::string kSettings =
    " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";

// A board directory: the four sample statistics files and the settings.
void lay_out_board(const ScratchDir& dir) {
  for (const char* name : {"yearly.ans", "yearly.asc", "monthly.ans", "monthly.asc"}) {
    write_file(dir.file(name), read_file(source_path(std::string("data/board/") + name)));
  }
  write_file(dir.file("rnkshr.cfg"), kSettings);
}

// One row drives three tests that differ in where standard output goes, so logged and on_output
// have to hold for the same failure whichever way it is seen.
struct ErrorCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // written over the board's
  std::vector<std::string> removed;
  std::map<std::string, std::string> env;  // besides COMSPEC unset
  // Standard error's one line; @TIME@ stands for the time of the truncator's
  // own report.
  const char* logged;
  // Matched as plain text and expected exactly once, so it stops short of anything that varies:
  // the rows ending in "at address " leave out the hexadecimal address that follows.
  const char* on_output;  // a line the report on standard output still holds
};
// GoogleTest finds this by argument lookup when it prints a parameter. File contents are given as
// sizes, since they hold CRLF line ends that would break up the line.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name << ": " << c.program << ' ' << ::testing::PrintToString(c.args) << ", files {";
  for (const auto& [name, bytes] : c.files) *os << ' ' << name << " (" << bytes.size() << " bytes)";
  *os << " } removed " << ::testing::PrintToString(c.removed) << ", env "
      << ::testing::PrintToString(c.env) << ", logs "
      << ::testing::PrintToString(std::string(c.logged));
}

// The first three rows carry @TIME@; the others must match without a time, including the two
// truncator errors raised outside the trapped part. The reader's rows pass a lower-case name and
// expect it in upper case, which is why the bad file is written as BAD.VLS while the argument is
// bad.vls.
const ErrorCase kErrorCases[] = {
    {"MissingStatisticsFile",
     "rnkshr",
     {},
     {},
     {"yearly.ans"},
     {},
     "rnkshr: error 53: File not found (yearly.ans) at @TIME@\n",
     "53 File not found"},
    {"ShortStatisticsFile",
     "rnkshr",
     {},
     {{"yearly.asc", "A\r\nB\r\n"}},
     {},
     {},
     "rnkshr: error 62: Input past end of file (Corrupt/incomplete file) (yearly.asc) at @TIME@\n",
     "62 Input past end of file (Corrupt/incomplete file)"},
    {"SavePathNamesNoDirectory",
     "rnkshr",
     {},
     {{"rnkshr.cfg",
       " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\nC:\\NOPE\\\r\nTRNMON.ANS\r\nTRNMON.ASC\r\n"
       "TRNYRLY.ANS\r\nTRNYRLY.ASC\r\n"}},
     {},
     {},
     "rnkshr: error 76: Path not found (C:\\NOPE\\TRNYRLY.ANS) at @TIME@\n",
     "76 Path not found"},
    {"MissingSettingsBeforeTheTrap",
     "rnkshr",
     {},
     {},
     {"rnkshr.cfg"},
     {},
     "rnkshr: error 53: File not found (rnkshr.cfg)\n",
     "File not found in line No line number in module RNKSHR   at address "},
    {"ReaderMissingFile",
     "vell",
     {"nosuch.vls"},
     {},
     {},
     {},
     "vell: error 53: File not found (NOSUCH.VLS)\n",
     "Invalid Vell File!"},
    {"ReaderBadColour",
     "vell",
     {"bad.vls"},
     {{"BAD.VLS", "1\r\n07ok\r\n32bad\r\n"}},
     {},
     {},
     "vell: error 5: Illegal function call (BAD.VLS)\n",
     "Invalid Vell File!"},
    {"InterpreterRenameOfMissingFile",
     "qfncmd",
     {"/C", "rename", "vs.qfn", "vell.exe"},
     {},
     {},
     {},
     "qfncmd: File not found (rename vs.qfn vell.exe)\n",
     "File not found"},
    {"InterpreterUnknownProgram",
     "qfncmd",
     {"/C", "nosuch", "qfnbox.vls"},
     {},
     {},
     {},
     "qfncmd: Bad command or file name (nosuch qfnbox.vls)\n",
     "Bad command or file name"},
    {"MenuThroughAComspecThatCannotStart",
     "rnkshr",
     {"/C"},
     {},
     {},
     {{"COMSPEC", "C:\\COMMAND.COM"}},
     "rnkshr: error 5: Illegal function call (the command interpreter COMSPEC=C:\\COMMAND.COM "
     "cannot be "
     "started: No such file or directory)\n",
     "Illegal function call in line No line number in module RNKSHR   at address "},
};

// The logged line as a pattern: the text exactly, @TIME@ a time as logs sort it.
std::regex logged_pattern(const std::string& logged) {
  // Escaping comes before the @TIME@ step, as the reverse order would escape the time pattern's
  // own backslashes and braces. "(yearly.ans)" becomes "\(yearly\.ans\)", while @TIME@ has no
  // special character and passes through unchanged.
  const std::string escaped =
      std::regex_replace(logged, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  return std::regex(
      std::regex_replace(escaped, std::regex("@TIME@"), R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"));
}
// Counts matches anywhere in the text, where regex_match would need the whole text to be the line.
// The pattern has to be a named variable because the iterators keep a pointer to it.
std::size_t count_logged(const std::string& text, const std::string& logged) {
  const std::regex pattern = logged_pattern(logged);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                       std::sregex_iterator());
}

class ErrorOnStandardError : public ::testing::TestWithParam<ErrorCase> {
 protected:
  // The order matters: the row's files overwrite the standard board, and removals come last so
  // that a removed name is really absent when the program starts.
  void SetUp() override {
    lay_out_board(dir);
    for (const auto& [name, bytes] : GetParam().files) write_file(dir.file(name), bytes);
    for (const auto& name : GetParam().removed) std::filesystem::remove(dir.file(name));
    options.cwd = dir.path();
    // A COMSPEC inherited from whoever runs the tests would change what the interpreter case does.
    // The row that needs one supplies it through env, and its expected message shows that value
    // reaching the program.
    options.unset_env = {"COMSPEC"};
    options.env = GetParam().env;
  }
  // The options are read at the call, so a test sets output_file first. With output_file set, the
  // result's output is standard error alone; without it, both streams arrive there together.
  RunResult run_case() { return run(bin_path(GetParam().program), GetParam().args, options); }

  ScratchDir dir;
  RunOptions options;
};

TEST_P(ErrorOnStandardError, OutputThrownAwayLeavesExactlyOneLineNamingTheFile) {
  options.output_file = dir.file("null");
  make_device_at(options.output_file, Device::null);
  // The match below spans the whole of standard error, so a second line, or a missing final line
  // end, fails as surely as a wrong text.
  const RunResult result = run_case();
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(std::regex_match(result.output, logged_pattern(GetParam().logged))) << result.output;
}

TEST_P(ErrorOnStandardError, OutputInALogKeepsTheReportAndTheLineGoesToStandardError) {
  options.output_file = dir.file("event.log");
  const RunResult result = run_case();
  EXPECT_TRUE(std::regex_match(result.output, logged_pattern(GetParam().logged))) << result.output;
  const std::string log = read_file(dir.file("event.log"));
  EXPECT_EQ(count_of(log, GetParam().on_output), 1) << log;
  // The one-line form belongs to standard error; finding it here as well would mean the log tells
  // of the same failure twice.
  EXPECT_EQ(count_logged(log, GetParam().logged), 0u) << log;
}

TEST_P(ErrorOnStandardError, OnePipeForBothShowsTheReportOnce) {
  // No output_file is set, so both streams share one pipe and the one-line form has to be left
  // out. For the rename row "File not found" is also part of the logged line, so printing both
  // would raise the first count to 2.
  const RunResult result = run_case();  // 2>&1, as cron and a terminal have it
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(count_of(result.output, GetParam().on_output), 1) << result.output;
  EXPECT_EQ(count_logged(result.output, GetParam().logged), 0u) << result.output;
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores. Nine rows over three tests give 27 tests.
INSTANTIATE_TEST_SUITE_P(Cases, ErrorOnStandardError, ::testing::ValuesIn(kErrorCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ErrorOnATerminal, TheReportShowsOnceWithOutputAndErrorOnTheSameTerminal) {
  if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  lay_out_board(dir);
  std::filesystem::remove(dir.file("yearly.ans"));
  // The echoed marker appears after the program has ended and carries its status, so waiting for
  // it both synchronises the test and checks for 1. The sleep keeps the pane open while its text
  // is read.
  TmuxPane pane(80, 25, dir.path(),
                "export LANG=C.UTF-8; " + bin_path("rnkshr") + "; echo \"[exit $?]\"; sleep 60");
  ASSERT_TRUE(pane.wait_for_text("[exit 1]")) << pane.text();
  const std::string shown = pane.text();
  EXPECT_EQ(count_of(shown, "53 File not found"), 1) << shown;
  EXPECT_EQ(count_of(shown, "rnkshr: error"), 0) << shown;
}

TEST(RedirectedOutput, ALongReportLineIsWrittenWholeWithLfLineEnds) {
  ScratchDir dir;
  write_file(dir.file("rnkshr.cfg"), " 1 \r\n 1 \r\n");  // 62 while loading, before the trap
  RunOptions options;
  options.cwd = dir.path();
  const RunResult result = run(bin_path("rnkshr"), {}, options);
  EXPECT_EQ(result.status, 1);
  // The line ends on both sides prove the line was not broken: with its address it is 85
  // characters, five more than an 80-column screen would hold.
  const std::regex whole(
      "\nInput past end of file in line No line number in module RNKSHR   at address "
      "[0-9A-F]{4}:[0-9A-F]{4}\n");
  EXPECT_TRUE(std::regex_search(result.output, whole)) << result.output;
  EXPECT_EQ(result.output.find('\r'), std::string::npos);
}

// Every file of the directory with its bytes and modification time.
struct FileState {
  std::string bytes;
  std::int64_t modified_ns;
  // Lets two whole directory maps be compared with ==, which also catches a file that was added or
  // removed.
  bool operator==(const FileState&) const = default;
};
// The map is keyed by file name, so the order in which the directory is listed does not affect a
// comparison.
std::map<std::string, FileState> directory_state(const std::string& dir) {
  std::map<std::string, FileState> state;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat info {};
    stat(entry.path().c_str(), &info);
    // Seconds are widened to 64 bits before the multiplication. The old stamp of 1000000000
    // seconds becomes 10^18, well inside the range of about 9.2 * 10^18.
    state[entry.path().filename()] = {
        read_file(entry.path()),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  }
  return state;
}

TEST(HelpAndVersion, AnswerOnStandardOutputAndLeaveEveryFileAsItWas) {
  ScratchDir dir;
  lay_out_board(dir);
  write_file(dir.file("BIG.VLS"), "qfnbox.vls\r\n");
  write_file(dir.file("qfnbox.vls"), read_file(source_path("data/qfnbox.vls")));
  // An old time stamp, so that a rewrite within the same second shows too.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const utimbuf old{1000000000, 1000000000};
    utime(entry.path().c_str(), &old);
  }
  // Taken after the stamps are set back and compared after each run, so the first run that touches
  // a file is the one whose trace is reported.
  const auto before = directory_state(dir.path());
  RunOptions options;
  options.cwd = dir.path();
  const struct {
    const char* program;
    const char* first_line;
  } programs[] = {
      {"rnkshr", "Usage: rnkshr [/C | /CONFIG]"},
      {"vell", "Usage: vell [FILE.VLS]"},
      {"qfncmd", "Usage: qfncmd [/C COMMAND]"},
  };
  // Runs parallel to programs: the index p picks from both, so a new program needs an entry at the
  // same place in each and a higher loop bound.
  const char* const versions[] = {"Rankshear v1.0 by Quillfen Systems", "Vellscope 3.0",
                                  "qfncmd 1.0, the command interpreter of Rankshear"};
  for (int p = 0; p < 3; ++p) {
    // The type std::string is needed here: with const char* the comparison with "--version" below
    // would compare addresses, not text.
    for (const std::string ask : {"--help", "-h", "/?", "--version"}) {
      SCOPED_TRACE(std::string(programs[p].program) + " " + ask);
      const RunResult result = run(bin_path(programs[p].program), {ask}, options);
      EXPECT_EQ(result.status, 0);
      const std::string first = ask == "--version" ? versions[p] : programs[p].first_line;
      // One character more than the expected line is compared, so the line must end right there;
      // what follows it is left open.
      EXPECT_EQ(result.output.substr(0, first.size() + 1), first + "\n") << result.output;
      EXPECT_EQ(directory_state(dir.path()), before);
    }
  }
}

// A terminal that never answers a question (the pseudo-terminal here has
// nobody on its other side) costs help nothing: the text comes at once,
// with no escape sequence before it.
TEST(HelpAndVersion, OnATerminalThatNeverAnswersComeAtOnceWithoutAQuestion) {
  ScratchDir dir;
  ChildSetup setup;
  setup.cwd = dir.path();
  setup.terminal = true;
  setup.env = {{"TERM", "xterm-256color"}, {"LANG", "C"}};
  // LC_ALL and LC_CTYPE take precedence over LANG, so an inherited value would defeat the LANG=C
  // set above.
  setup.unset_env = {"QFN_SCREEN", "QFN_ENCODING", "LC_ALL", "LC_CTYPE"};
  // A wait for a terminal's answer would show up as elapsed time. Sanitized builds start more
  // slowly and get five times the allowance.
  const double limit = kSanitizedBuild ? 0.25 : 0.05;
  for (const char* program : {"rnkshr", "vell", "qfncmd"}) {
    for (const char* ask : {"--version", "--help"}) {
      SCOPED_TRACE(std::string(program) + " " + ask);
      setup.program = bin_path(program);
      setup.args = {ask};
      const ChildRun run = run_child(setup, "");
      EXPECT_EQ(run.status, 0);
      EXPECT_LT(run.wall_seconds, limit);
      EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << ::testing::PrintToString(run.output);
      // The terminal turns the program's LF into CRLF on output, so this pair shows that the text
      // really went through a terminal.
      EXPECT_NE(run.output.find("\r\n"), std::string::npos);
    }
  }
}

TEST(HelpAndVersion, TheReaderTakesAWholeTailAsItsFileName) {
  ScratchDir dir;
  RunOptions options;
  options.cwd = dir.path();
  // -h asks for help only when it stands alone; with a second word the tail names a file that does
  // not exist.
  const RunResult shown = run(bin_path("vell"), {"-h", "x"}, options);
  EXPECT_EQ(shown.output, "Invalid Vell File!\n");
}

// A typo on the command line is not a night's run: the truncator says so in
// one line on standard error, ends with 2 and opens nothing in the board, not
// even its lock. Checked with the system calls themselves where strace is
// there.
TEST(RefusedCommandLine, SaysSoInOneLineWithStatus2AndTouchesNothing) {
  ScratchDir dir;
  lay_out_board(dir);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const utimbuf old{1000000000, 1000000000};
    utime(entry.path().c_str(), &old);
  }
  const auto before = directory_state(dir.path());
  // Captured output and the trace go to a second directory, so the harness itself adds nothing to
  // the board that the comparison would see.
  ScratchDir elsewhere;
  RunOptions options;
  options.cwd = dir.path();
  options.output_file = elsewhere.file("stdout");
  const bool traced = access("/usr/bin/strace", X_OK) == 0;
  // LeakSanitizer cannot work under ptrace, and would end the run with 1.
  if (kSanitizedBuild) options.env["ASAN_OPTIONS"] = "detect_leaks=0";
  // These cover unknown switches, a known one with a value attached, and accepted words with
  // something extra beside them. The pair "now", "/c" is refused although a single bare word is
  // accepted, as the last run shows.
  const std::vector<std::vector<std::string>> refused = {
      {"-V"},          {"--dry-run"},     {"--version=1"}, {"/X"},
      {"/C", "extra"}, {"--help", "now"}, {"now", "/c"}};
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // strace ends with the traced program's status, so the check for 2 holds either way. -qq and
    // -o keep its own messages and the trace off standard error, which must hold one line; %desc
    // is what brings in the locking calls.
    std::vector<std::string> traced_args = {
        "-f", "-qq", "-e", "trace=%file,%desc", "-o", elsewhere.file("trace"), bin_path("rnkshr")};
    traced_args.insert(traced_args.end(), args.begin(), args.end());
    const RunResult result = traced ? run("/usr/bin/strace", traced_args, options)
                                    : run(bin_path("rnkshr"), args, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(std::regex_match(result.output,
                                 std::regex("rnkshr: [^\n]*; usage: rnkshr \\[/C \\| /CONFIG "
                                            "\\| --help \\| --version\\]\n")))
        << result.output;
    EXPECT_EQ(read_file(elsewhere.file("stdout")), "");
    EXPECT_EQ(directory_state(dir.path()), before);
    if (!traced) continue;
    const std::string trace = read_file(elsewhere.file("trace"));
    // The loader's libraries only: nothing relative to the board, no lock.
    EXPECT_FALSE(std::regex_search(trace, std::regex("AT_FDCWD, \"[^/]"))) << trace;
    // The pattern above catches relative names; this catches the board reached by its absolute
    // path.
    EXPECT_EQ(trace.find(dir.path()), std::string::npos) << trace;
    EXPECT_EQ(trace.find("flock("), std::string::npos) << trace;
    // Record locks are taken through fcntl, whose commands contain SETLK, so they need a check
    // apart from flock.
    EXPECT_EQ(trace.find("SETLK"), std::string::npos) << trace;
    // The checks before this one look for absences and would pass on an empty trace, so this one
    // proves that something was recorded.
    EXPECT_NE(trace.find("libc.so"), std::string::npos) << "the trace saw the program start";
  }
  if (!traced)
    std::cout << "strace is not installed: the refused runs' system calls are not checked\n";
  // Neither needs the board's settings.
  ScratchDir empty;
  RunOptions in_empty;
  in_empty.cwd = empty.path();
  EXPECT_EQ(run(bin_path("rnkshr"), {"--help"}, in_empty).status, 0);
  EXPECT_EQ(run(bin_path("rnkshr"), {"-V"}, in_empty).status, 2);
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
  // A bare word alone is still a truncation, as a board's event line may
  // carry one.
  const RunResult bare = run(bin_path("rnkshr"), {"nightly"}, options);
  EXPECT_EQ(bare.status, 0) << bare.output;
  EXPECT_TRUE(file_exists(dir.file("TRNYRLY.ASC")));
}

}  // namespace
}  // namespace qfn::testing
