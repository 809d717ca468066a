// Tests of the operator's log: a line written whole, control codes as glyphs.
#include "program/error_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/test_support.h"

namespace qfn {
namespace {

// Byte 1B is a control code, so the log must carry a glyph in its place: the three UTF-8 bytes E2
// 86 90, or a plain ? in the raw encoding.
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
    // The write end is closed before the read, which would otherwise wait for an end of file that
    // never comes.
    close(out[1]);
    EXPECT_EQ(testing::read_to_end(out[0]), c.expected);
    close(out[0]);
  }
}

TEST(ErrorLog, TimeIsWrittenAsLogsSortIt) {
  // The last field, 99, is left out of the text and does not round the seconds up.
  EXPECT_EQ(log_time_text(LocalTime{2027, 1, 4, 4, 15, 1, 99}), "2027-01-04 04:15:01");
  EXPECT_EQ(log_time_text(LocalTime{2099, 12, 31, 23, 59, 59, 0}), "2099-12-31 23:59:59");
}

}  // namespace
}  // namespace qfn
