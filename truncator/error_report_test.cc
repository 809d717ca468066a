// Tests of the truncator's error report: its texts per code, its blocks and exit status.
#include "truncator/error_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/screen.h"
#include "testing/fake_terminal.h"
#include "values/maker_notice.h"
#include "values/runerror.h"

namespace qfn {
namespace {

using Lines = std::vector<std::string>;

TEST(ReportMessage, KnowsThirtyFourCodesEachUnderItsOwnNumberButTwo) {
  int known = 0;
  for (int code = 1; code <= 255; ++code) {
    const std::vector<Text> message = report_message(code);
    if (message.empty()) continue;
    ++known;
    // Code 2, the syntax error, prints 9; code 9 prints 9 too.
    const int shown = code == 2 ? 9 : code;
    // The space ends the number, so that 6 does not accept a line beginning with 61.
    EXPECT_TRUE(message.front().starts_with(std::to_string(shown) + " ")) << message.front();
  }
  EXPECT_EQ(known, 34);
}

// The log holds what the screen showed: for every code, the report's own
// text under the code itself (code 2's text begins with 9 on the screen).
TEST(ReportLogLine, CarriesTheReportsOwnTextForEveryCodeThenTheFileAndTheTime) {
  const LocalTime at{2027, 1, 4, 4, 15, 1, 50};
  for (int code = 1; code <= 255; ++code) {
    const std::vector<Text> message = report_message(code);
    const std::string text =
        message.empty() ? "ERROR UNKNOWN!" : message.front().substr(message.front().find(' ') + 1);
    EXPECT_EQ(
        report_log_line(code, "yearly.asc", "", at),
        "error " + std::to_string(code) + ": " + text + " (yearly.asc) at 2027-01-04 04:15:01");
  }
  EXPECT_EQ(report_log_line(6, "YEARLY.ANS", "", at),
            "error 6: String overflow (Your input was too many characters in legnth) (YEARLY.ANS) "
            "at 2027-01-04 04:15:01");
  EXPECT_EQ(report_log_line(75, "C:\\MENU\\TRNYRLY.ANS", "a link of another user", at),
            "error 75: Path/file access error (C:\\MENU\\TRNYRLY.ANS: a link of another user) at "
            "2027-01-04 04:15:01");
  EXPECT_EQ(report_log_line(70, "", "the board is busy", at),
            "error 70: Permission denied - Check to see if program files are read only (the board "
            "is busy) at "
            "2027-01-04 04:15:01");
  EXPECT_EQ(report_log_line(2, "", "", at), "error 2: Syntax error at 2027-01-04 04:15:01");
}

struct ReportCase {
  int code;
  Lines message;  // the lines between the heading and the closing block
};
// Found by GoogleTest through the parameter's namespace; a failing case then prints its code and
// lines.
void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << "code " << c.code << " reports " << ::testing::PrintToString(c.message);
}

class ErrorReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReport, PrintsTheRedBlockThenTheClosingLinesAndEndsWithStatus1) {
  const ReportCase& c = GetParam();
  Runtime rt;
  rt.module_name = "RNKSHR  ";
  auto terminal = std::make_unique<testing::FakeTerminal>();
  testing::FakeTerminal& fake = *terminal;
  rt.terminal = std::move(terminal);

  const int status = run_program(rt, [&c](Runtime& r) {
    // The trap has to be in place before the raise, or the default report would answer.
    error_trap(r, error_report);
    raise_error(static_cast<ErrorCode>(c.code));  // every row of the table, and codes beyond it
  });

  EXPECT_EQ(status, 1);
  Lines shown{"", "The following error(s) have been detected:", ""};
  shown.insert(shown.end(), c.message.begin(), c.message.end());
  shown.insert(shown.end(), {"", "For more information, see README.TXT", kMakerNotice});
  std::string expected;
  for (const auto& line : shown) expected += line + "\n";
  EXPECT_EQ(fake.flowed, expected);
  // The screen starts at row 1; every non-empty line's first cell tells its colour.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].empty()) continue;
    const int row = static_cast<int>(i) + 1;
    // The last two lines are the closing text in 7. Code 2 gives seven lines: rows 2 and 4 have
    // 12, rows 6 and 7 have 7, and the others are empty.
    const int colour = i < shown.size() - 2 ? 12 : 7;
    EXPECT_EQ(cell_colour(rt.console, row, 1), colour) << shown[i];
  }
  EXPECT_EQ(fake.keys_read, 0u);  // no key prompt
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorReport,
    ::testing::Values(
        ReportCase{2, {"9 Syntax error"}},
        ReportCase{11, {"11 Program attempted to divide by zero"}},
        ReportCase{6, {"6 String overflow (Your input was too many characters in legnth)"}},
        ReportCase{70, {"70 Permission denied - Check to see if program files are read only"}},
        ReportCase{4, {"4 Out of data"}},
        ReportCase{
            53,
            {"53 File not found", "Make sure YEARLY.ANS, YEARLY.ASC, MONTHLY.ANS, and MONTHLY.ASC",
             "are in the same directory as RNKSHR.EXE."}},
        ReportCase{5,
                   {"ERROR UNKNOWN!", "ERROR CODE -> 5 ", "",
                    "Report the above error code to Quillfen Systems. ",
                    "See README.TXT for more information"}},
        ReportCase{255,
                   {"ERROR UNKNOWN!", "ERROR CODE -> 255 ", "",
                    "Report the above error code to Quillfen Systems. ",
                    "See README.TXT for more information"}}),
    [](const auto& param_info) { return "Code" + std::to_string(param_info.param.code); });

}  // namespace
}  // namespace qfn
