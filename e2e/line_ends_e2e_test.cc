// Line ends as the terminal receives them: whatever the terminal's output
// processing does with a line feed, no line end arrives with a second CR
// before it ("\r\r\n"), in the reader's flowing output, in its messages,
// in the menu drawn over a reader that failed, and on a dumb terminal.
#include <gtest/gtest.h>

#include <string>

#include "testing/sample_board.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

struct LineEndCase {
  const char* name;
  const char* term;
  const char* program;
  std::vector<std::string> args;
  const char* keys;
  const char* shows;  // in the output once it has run
};

std::ostream& operator<<(std::ostream& out, const LineEndCase& c) { return out << c.name; }

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, NoCarriageReturnGoesBeforeALineEnd) {
  const LineEndCase& c = GetParam();
  SampleBoard board;
  write_file(board.file("lines.vls"), "0\r\n14one\r\n12two\r\n07three\r\n");
  std::remove(board.file("qfnbox.vls").c_str());
  ChildSetup setup = board.program(c.program, c.args);
  setup.terminal = true;
  setup.env["TERM"] = c.term;
  setup.env["LANG"] = "C.UTF-8";
  Child child(setup);
  child.send(c.keys);
  ASSERT_TRUE(child.wait_for(c.shows, 10000)) << child.output();
  child.wait_quiet(100, 3000);
  EXPECT_EQ(child.output().find("\r\r\n"), std::string::npos) << child.output();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LineEnds,
    ::testing::Values(
        LineEndCase{"ReaderLines", "xterm-256color", "vs.qfn", {"lines.vls"}, "", "three"},
        LineEndCase{"ReaderInvalidFile",
                    "xterm-256color",
                    "vs.qfn",
                    {"missing.vls"},
                    "",
                    "Invalid Vell File!"},
        LineEndCase{"ReaderUsageBlock", "xterm-256color", "vs.qfn", {}, "", "dislpayed: "},
        LineEndCase{
            "MenuWithoutFrame", "xterm-256color", "rnkshr", {"/C"}, "Q\rn", "Thanks for using"},
        LineEndCase{
            "MenuWithoutFrameOnLinux", "linux", "rnkshr", {"/C"}, "Q\rn", "Thanks for using"},
        LineEndCase{"ReaderOnADumbTerminal", "dumb", "vs.qfn", {"lines.vls"}, "", "three"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qfn::testing
