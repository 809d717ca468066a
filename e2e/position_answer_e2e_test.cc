// The cursor position answer on a slow link: however late, it never reaches the shell.
//
// The start-up question to the terminal (where is the cursor?) on a slow
// link: the answer comes after the program stopped waiting for it, even
// after the program has ended. It must never reach the shell as typed text.
// The test is the terminal: a pseudo-terminal whose other side it holds, as
// the shell does, to see what is left to read there.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "terminal/terminal_codes.h"
#include "testing/fault_run.h"
#include "testing/terminal_replies.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

// `program arg` on a new 80 x 25 pseudo-terminal in the locale `lang`; the
// test answers the position query itself.
ChildSetup on_terminal(const std::string& program, const std::string& arg, const std::string& cwd,
                       const char* lang = "C.UTF-8") {
  ChildSetup setup;
  setup.program = program;
  setup.args = {arg};
  setup.cwd = cwd;
  setup.terminal = true;
  setup.answer_position = false;
  setup.env = {{"TERM", "xterm-256color"}, {"LANG", lang}};
  setup.unset_env = {"QFN_SCREEN", "QFN_ENCODING", "LC_ALL", "LC_CTYPE", "COMSPEC"};
  return setup;
}

// What the shell would read next from its terminal.
std::string left_for_the_shell(int fd) {
  termios modes{};
  tcgetattr(fd, &modes);
  modes.c_lflag &= ~(ICANON | ECHO);
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &modes);
  std::string bytes;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

// The position query, then after `late_ms` the answers to it and to the
// start-up probe's second one (the probe's glyph moved the cursor one
// column: a UTF-8 terminal).
void answer_late(Child& child, int late_ms) {
  ASSERT_TRUE(child.wait_for(codes::kPositionQuery, 3000)) << child.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
  child.send(testing::position_report(3, 1) + testing::position_report(3, 2));
}

TEST(PositionAnswer, ArrivingThreeHundredMillisecondsLateNeverReachesTheShell) {
  ScratchDir dir;
  Child child(on_terminal(bin_path("vell"), "missing.vls", dir.path()));
  answer_late(child, 300);
  EXPECT_TRUE(child.wait_for("Invalid Vell File!", 3000)) << child.output();
  EXPECT_TRUE(child.wait_exit(3000).has_value()) << "still running";
  EXPECT_EQ(left_for_the_shell(child.terminal_side()), "");
}

// Where the locale does not say UTF-8 the answer decides what the frame is
// drawn in: an answer 400 ms late (a remote sysop's link) still does.
TEST(PositionAnswer, FourHundredMillisecondsLateUnderLangCStillDecidesUtf8) {
  ScratchDir dir;
  write_file(dir.file("qfnbox.vls"), read_file(source_path("data/qfnbox.vls")));
  Child child(on_terminal(bin_path("vell"), "qfnbox.vls", dir.path(), "C"));
  answer_late(child, 400);
  // The probe goes before the reader's clear, asking again; its glyph moved
  // the cursor one column: a UTF-8 terminal.
  ASSERT_TRUE(child.wait_for("\xE2\xA3\xBF", 3000)) << ::testing::PrintToString(child.output());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  child.send(testing::position_report(3, 1) + testing::position_report(3, 2));
  child.wait_for("\xE2\x95\x9D", 3000);  // the bottom right corner
  EXPECT_NE(child.output().find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos)
      << ::testing::PrintToString(child.output());
  EXPECT_TRUE(child.wait_exit(3000).has_value()) << "still running";
  EXPECT_EQ(left_for_the_shell(child.terminal_side()), "");
}

}  // namespace
}  // namespace qfn::testing
