// Hostile sizes: huge lines, millions of lines, random bytes, in bounded memory and time.
//
// Hostile sizes: a single line of almost 1 MiB and one of 100 MB (1 GB with
// QFN_BIG_TESTS=1), a file of a million short lines (ten million), a file
// of random bytes. The built reader and truncator end as they would on a
// small file, their peak memory stays that of a small run (an item is cut
// at the text limit and the rest of it is read and dropped, up to the 1 MiB
// an item may take), and their time grows with what they read and no
// faster.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/fault_run.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

constexpr long kMemoryAllowanceKb = 16 * 1024;  // over the same program's small run
constexpr std::size_t kTextLimit = 32767;

bool big_sizes() {
  const char* big = std::getenv("QFN_BIG_TESTS");
  return big && std::string(big) == "1";
}

unsigned long long free_bytes(const std::string& dir) {
  struct statvfs fs {};
  if (statvfs(dir.c_str(), &fs) != 0) return 0;
  return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
}

// Writes `head`, `count` bytes of `filler`, then `tail`, a megabyte at a time.
void write_long_file(const std::string& path, const std::string& head, char filler,
                     unsigned long long count, const std::string& tail) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  const std::string block(1 << 20, filler);
  for (; count >= block.size(); count -= block.size()) out.write(block.data(), block.size());
  out.write(block.data(), static_cast<std::streamsize>(count));
  out << tail;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// "<prefix><n>" CR LF for n from 0 to count - 1, after `head`.
void write_numbered_lines(const std::string& path, const std::string& head,
                          const std::string& prefix, long count) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string chunk;
  for (long n = 0; n < count; ++n) {
    chunk += prefix + std::to_string(n) + "\r\n";
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk;
}

// The same bytes on every run, written a megabyte at a time.
void write_random_file(const std::string& path, std::size_t size) {
  std::mt19937_64 random(20260101);
  std::ofstream out(path, std::ios::binary);
  std::string block;
  for (std::size_t done = 0; done < size; done += block.size()) {
    block.resize(std::min<std::size_t>(1 << 20, size - done));
    for (char& b : block) b = static_cast<char>(random());
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

// Freed memory is held back by AddressSanitizer for reuse checks; in a run
// that reads millions of items that would look like growth.
ChildSetup program_in(const std::string& dir, const std::string& program,
                      std::vector<std::string> args = {}) {
  ChildSetup setup;
  setup.program = dir + "/" + program;
  setup.args = std::move(args);
  setup.cwd = dir;
  const char* asan = std::getenv("ASAN_OPTIONS");
  setup.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":quarantine_size_mb=1";
  setup.unset_env = {"QFN_SCREEN", "COMSPEC"};
  return setup;
}

class Board {
 public:
  Board() {
    const RunResult kit =
        run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, dir_.path()}, {});
    if (kit.status != 0) throw std::runtime_error(kit.output);
    install(bin_path("vell"), "vell");
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return dir_.path(); }
  void install(const std::string& from, const std::string& name) const {
    write_file(file(name), read_file(from));
    chmod(file(name).c_str(), 0755);
  }
  // Only yearly.asc is truncated.
  void yearly_asc_only() const {
    write_file(file("rnkshr.cfg"),
               " 1 \r\n 0 \r\n 0 \r\n 0 \r\n 1 "
               "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n");
  }

 private:
  ScratchDir dir_;
};

ChildRun run_vell(const Board& board, const std::string& file) {
  return run_child(program_in(board.path(), "vell", {file}), "", 600);
}

ChildRun run_rnkshr(const Board& board) {
  return run_child(program_in(board.path(), "rnkshr"), "", 600);
}

long count_of(const std::string& text, char c) { return std::count(text.begin(), text.end(), c); }

void print_figure(const std::string& what, const ChildRun& run, unsigned long long count,
                  const char* unit) {
  std::printf("[ figures  ] %s: %llu %s, %.2f s CPU, %.2f s wall, %ld KB peak\n", what.c_str(),
              count, unit, run.cpu_seconds, run.wall_seconds, run.max_rss_kb);
}

// A line just short of the 1 MiB an item may take.
constexpr unsigned long long kLongLine = (1ull << 20) - 16;

unsigned long long huge_line() { return big_sizes() ? (1ull << 30) : 100ull << 20; }

TEST(ResourceUse, TheReaderCutsALongLineAtTheTextLimitAndEndsAHugeOneAtOnce) {
  Board board;
  write_file(board.file("small.vls"), "1\r\n07x\r\n14end\r\n");
  const ChildRun small = run_vell(board, "small.vls");
  ASSERT_EQ(small.status, 0) << small.output;

  write_long_file(board.file("long.vls"), "1\r\n07", 'x', kLongLine, "\r\n14end\r\n");
  const ChildRun long_line = run_vell(board, "long.vls");
  ASSERT_EQ(long_line.status, 0) << long_line.output.substr(0, 200);
  // The item is cut to the text limit, its colour digits included; the
  // next line is read as it would be after a short one.
  EXPECT_EQ(count_of(long_line.output, 'x'), static_cast<long>(kTextLimit - 2));
  EXPECT_EQ(long_line.output.substr(long_line.output.size() - 5), "\nend\n");
  EXPECT_LE(long_line.max_rss_kb, small.max_rss_kb + kMemoryAllowanceKb);

  if (free_bytes(board.path()) < huge_line() + (512ull << 20))
    GTEST_SKIP() << "not enough disk for " << huge_line() << " bytes";
  write_long_file(board.file("huge.vls"), "1\r\n07", 'x', huge_line(), "\r\n14end\r\n");
  const ChildRun huge = run_vell(board, "huge.vls");
  print_figure("vell, one line", huge, huge_line(), "bytes");
  EXPECT_EQ(huge.output.substr(huge.output.size() - 19), "Invalid Vell File!\n");
  EXPECT_LT(huge.wall_seconds, 1.0);
  EXPECT_LE(huge.max_rss_kb, small.max_rss_kb + kMemoryAllowanceKb);
}

TEST(ResourceUse, TheTruncatorReadsPastALongItemAndEndsAtAHugeOneWithTheCopyKept) {
  Board board;
  board.yearly_asc_only();
  std::string rest = "\r\nTop callers,2009\r\n";
  for (int i = 1; i <= 25; ++i) rest += std::to_string(i) + ". CALLER\r\n";
  write_file(board.file("yearly.asc"), "TITLE" + rest);
  const ChildRun small = run_rnkshr(board);
  ASSERT_EQ(small.status, 0) << small.output;
  const std::string expected = read_file(board.file("TRNYRLY.ASC"));

  write_long_file(board.file("yearly.asc"), "", 'T', kLongLine, rest);
  const ChildRun long_item = run_rnkshr(board);
  ASSERT_EQ(long_item.status, 0) << long_item.output;
  // The copy differs from the small run's in its stamp's time at most.
  const std::string copy = read_file(board.file("TRNYRLY.ASC"));
  const std::size_t stamp = expected.find("Generated on");
  EXPECT_EQ(copy.substr(0, stamp), expected.substr(0, stamp));
  EXPECT_EQ(copy.size(), expected.size());
  EXPECT_LE(long_item.max_rss_kb, small.max_rss_kb + kMemoryAllowanceKb);

  if (free_bytes(board.path()) < huge_line() + (512ull << 20))
    GTEST_SKIP() << "not enough disk for " << huge_line() << " bytes";
  write_long_file(board.file("yearly.asc"), "", 'T', huge_line(), rest);
  const ChildRun huge = run_rnkshr(board);
  print_figure("rnkshr, one line", huge, huge_line(), "bytes");
  EXPECT_EQ(huge.status, 1);
  EXPECT_NE(huge.output.find("6 String overflow"), std::string::npos) << huge.output;
  EXPECT_LT(huge.wall_seconds, 1.0);
  EXPECT_EQ(read_file(board.file("TRNYRLY.ASC")), copy);
}

TEST(ResourceUse, TheReaderShowsEveryShortLineInTimeLinearInTheFile) {
  Board board;
  const long lines = big_sizes() ? 10'000'000 : 1'000'000;
  write_numbered_lines(board.file("quarter.vls"), "0\r\n", "07line ", lines / 4);
  write_numbered_lines(board.file("all.vls"), "0\r\n", "07line ", lines);
  const ChildRun quarter = run_vell(board, "quarter.vls");
  const ChildRun all = run_vell(board, "all.vls");
  print_figure("vell, short lines", all, static_cast<unsigned long long>(lines), "lines");
  ASSERT_EQ(quarter.status, 0) << quarter.output.substr(0, 200);
  ASSERT_EQ(all.status, 0) << all.output.substr(0, 200);
  std::size_t shown = 0;
  for (long n = 0; n < lines; ++n) shown += 6 + std::to_string(n).size();
  EXPECT_EQ(all.output_size, shown);
  const std::string last = "\nline " + std::to_string(lines - 1) + "\n";
  EXPECT_EQ(all.output.substr(all.output.size() - last.size()), last);
  EXPECT_LE(all.max_rss_kb, quarter.max_rss_kb + kMemoryAllowanceKb);
  // Four times the lines may take four times the time, and some to spare;
  // work that grew with the square of the file would take sixteen.
  EXPECT_LE(all.cpu_seconds, 8 * quarter.cpu_seconds + 0.2)
      << quarter.cpu_seconds << " s for a quarter of the lines";
}

TEST(ResourceUse, TheTruncatorReadsOnlyTheHeadOfAFileOfManyLines) {
  Board board;
  board.yearly_asc_only();
  write_numbered_lines(board.file("yearly.asc"), "", "CALLER ", 30);
  const ChildRun small = run_rnkshr(board);
  ASSERT_EQ(small.status, 0) << small.output;
  const std::string expected = read_file(board.file("TRNYRLY.ASC"));

  const long lines = big_sizes() ? 10'000'000 : 1'000'000;
  write_numbered_lines(board.file("yearly.asc"), "", "CALLER ", lines);
  const ChildRun many = run_rnkshr(board);
  print_figure("rnkshr, short lines", many, static_cast<unsigned long long>(lines), "lines");
  ASSERT_EQ(many.status, 0) << many.output;
  const std::size_t stamp = expected.find("Generated on");
  EXPECT_EQ(read_file(board.file("TRNYRLY.ASC")).substr(0, stamp), expected.substr(0, stamp));
  // Twenty-three items are read whatever follows them.
  EXPECT_LE(many.cpu_seconds, small.cpu_seconds + 0.1);
  EXPECT_LE(many.max_rss_kb, small.max_rss_kb + kMemoryAllowanceKb);
}

TEST(ResourceUse, RandomBytesEndInTheUsualResultWithinTheUsualMemory) {
  Board board;
  board.yearly_asc_only();
  const std::size_t size = big_sizes() ? 256u << 20 : 8u << 20;
  write_file(board.file("small.vls"), "1\r\n07x\r\n");
  write_random_file(board.file("random.vls"), size);
  const ChildRun small_display = run_vell(board, "small.vls");
  const ChildRun shown = run_vell(board, "random.vls");
  print_figure("vell, random bytes", shown, size, "bytes");
  ASSERT_TRUE(shown.status == 0 || shown.status == 1) << shown.status;
  if (shown.status == 1) {
    EXPECT_EQ(shown.output.substr(shown.output.size() - 19), "Invalid Vell File!\n");
  }
  EXPECT_LE(shown.max_rss_kb, small_display.max_rss_kb + kMemoryAllowanceKb);

  write_file(board.file("yearly.asc"), read_file(source_path("data/board/yearly.asc")));
  const ChildRun small_truncation = run_rnkshr(board);
  ASSERT_EQ(small_truncation.status, 0) << small_truncation.output;
  write_random_file(board.file("yearly.asc"), size);
  const ChildRun truncated = run_rnkshr(board);
  print_figure("rnkshr, random bytes", truncated, size, "bytes");
  ASSERT_TRUE(truncated.status == 0 || truncated.status == 1) << truncated.output;
  if (truncated.status == 0) {
    EXPECT_NE(truncated.output.find("ASC/ANS files created successfully."), std::string::npos);
  } else {
    EXPECT_NE(truncated.output.find("The following error(s) have been detected:"),
              std::string::npos)
        << truncated.output;
  }
  EXPECT_LE(truncated.max_rss_kb, small_truncation.max_rss_kb + kMemoryAllowanceKb);
}

}  // namespace
}  // namespace qfn::testing
