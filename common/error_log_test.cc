#include "common/error_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/test_support.h"

namespace qfn {
namespace {

TEST(ErrorLog, SameOpenFileComparesTheFileNotTheDescriptor) {
  testing::ScratchDir dir;
  testing::write_file(dir.file("log"), "");
  int first[2], second[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  const int copy = dup(first[1]);
  const int log_a = open(dir.file("log").c_str(), O_WRONLY);
  const int log_b = open(dir.file("log").c_str(), O_WRONLY | O_APPEND);
  const int closed = dup(first[1]);
  close(closed);

  EXPECT_TRUE(same_open_file(first[1], copy));     // 2>&1 onto one pipe
  EXPECT_TRUE(same_open_file(log_a, log_b));       // one log file opened twice
  EXPECT_FALSE(same_open_file(first[1], second[1]));
  EXPECT_FALSE(same_open_file(first[1], log_a));
  EXPECT_FALSE(same_open_file(first[1], closed));  // a closed descriptor is no file
  EXPECT_FALSE(same_open_file(closed, closed));
  for (int fd : {first[0], first[1], second[0], second[1], copy, log_a, log_b}) close(fd);
}

TEST(ErrorLog, LineIsWrittenWholeWithGlyphsForControlCodes) {
  const struct {
    GlyphEncoding encoding;
    std::string expected;
  } cases[] = {
      {GlyphEncoding::kUtf8, "rnkshr: error 53: File not found (A\xE2\x86\x90.ANS)\n"},
      {GlyphEncoding::kRawCp437, "rnkshr: error 53: File not found (A?.ANS)\n"},
  };
  for (const auto& c : cases) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    write_log_line(out[1], "rnkshr: error 53: File not found (A\x1b.ANS)", c.encoding);
    close(out[1]);
    char buffer[256];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    close(out[0]);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), c.expected);
  }
}

}  // namespace
}  // namespace qfn
