/*
 * Sends one log line through a pipe and compares the bytes that arrive in each encoding, with an
 * escape character in the file name to show how control codes come out.
 */
#include "common/error_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/test_support.h"

namespace qfn {
namespace {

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
    // The short line fits in the pipe's buffer, so writing first and reading afterwards cannot
    // block.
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
