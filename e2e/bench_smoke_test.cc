// The benchmarks at smoke sizes (bench/run.sh --smoke) on the built
// programs: every measurement is taken, and the targets that do not depend
// on timing hold: fewer bytes than the ncurses peer and close to the bound
// on every terminal measured,
// far below a full repaint, no more than the ANSI file, a reader that
// streams, a truncation run at the minimum of reads that its 64 KiB host
// reads allow, whatever the size of the statistics file, within 1.5 times
// the system calls of a C program doing the same file work, and a
// reader to a file reading and writing in 64 KiB blocks. Two timings are
// judged as ratios to a yardstick timed beside them in the same run, with
// the wide margins of smoke sizes: the menu's first frame against the
// ncurses peer, the reader to a file against sed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace qfn::testing {
namespace {

// The cells of the results table's row whose measurement starts with `name`.
std::vector<std::string> row_of(const std::string& table, const std::string& name) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream parts(line);
    for (std::string cell; std::getline(parts, cell, '|');) {
      const auto first = cell.find_first_not_of(' ');
      cells.push_back(first == std::string::npos
                          ? ""
                          : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    }
    // "| # | Measurement | Measured | Compared with | Ratio | Target | Verdict | Commands |"
    if (cells.size() == 9 && cells[2].starts_with(name)) return cells;
  }
  return {};
}

TEST(BenchSmoke, EveryMeasurementIsTakenAndTheByteAndCallTargetsHold) {
  // The harness tells the steps of a session apart by pauses in the output;
  // programs slowed down by the sanitizers pause inside a step, and the
  // bytes they send are the same as in the plain build, measured there.
  if (kSanitizedBuild) GTEST_SKIP() << "measured in the build without sanitizers";
  ScratchDir scratch;
  RunOptions options;
  options.timeout_seconds = 110;
  const RunResult result = run(source_path("bench/run.sh"),
                               {"--smoke", "--bin", QFN_BIN_DIR, "--tools", QFN_BENCH_TOOLS_DIR,
                                "--out", scratch.file("out")},
                               options);
  ASSERT_EQ(result.status, 0) << result.output;

  const std::string table = read_file(scratch.file("out/RESULTS.md"));
  const char* const kJudged[] = {
      "Dialog 1 opened and closed",
      "Dialog 1 against the minimum",
      "Dialog 1 against a full repaint",
      "Menu session, xterm-256color (",
      "Menu session, xterm-256color, against the minimum",
      "Menu session, screen-256color (",
      "Menu session, screen-256color, against the minimum",
      "Menu session, linux (",
      "Menu session, linux, against the minimum",
      "Menu session, vt100",
      "Menu session, LANG=C.CP437 on a code page 437 terminal",
      "Reader painting qfnbox.vls against the minimum",
      "Reader, 400-line colour screen file, bytes",
      "Reader, peak resident size",
      "Truncation run, reads of the statistics files",
      "Truncation run, writes of the truncated copies",
      "Truncation run, files opened",
      "Truncation with a 2 MB yearly.asc, reads",
      // The board's account within 1.5 times the calls of a C program doing
      // the same file work (as root, the look at the board comes on top).
      "Truncation beside a minimal C program, system calls in all, as the board's account",
      // Ratios to a program written for the job, both measured in this run
      // in interleaved pairs, against the wider targets of smoke sizes.
      "Menu's first frame",
      "Reader to /dev/null, 2 MB colour screen file",
      "Reader to a file, 2 MB: reads of the file / writes of the output",
  };
  for (const char* name : kJudged) {
    const std::vector<std::string> row = row_of(table, name);
    ASSERT_FALSE(row.empty()) << "no row " << name << " in\n" << table;
    EXPECT_EQ(row[7], "met") << name;
    EXPECT_GT(std::stod(row[3]), 0) << name;
  }
  // Among other files, with the generator's upper-case names and an
  // upper-case save path, neither the run nor the menu's start lists a
  // directory.
  for (const char* name :
       {"Truncation among 2000 other files", "Menu's first screen among 2000 other files"}) {
    const std::vector<std::string> row = row_of(table, name);
    ASSERT_FALSE(row.empty()) << "no row " << name << " in\n" << table;
    EXPECT_TRUE(row[2].ends_with("(0 directory listings)")) << row[2];
  }
}

}  // namespace
}  // namespace qfn::testing
