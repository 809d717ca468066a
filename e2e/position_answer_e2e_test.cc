// The start-up question to the terminal (where is the cursor?) on a slow
// link: the answer comes after the program stopped waiting for it, even
// after the program has ended. It must never reach the shell as typed text.
// The test is the terminal: a pseudo-terminal whose other side it holds, as
// the shell does, to see what is left to read there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "terminal/terminal_codes.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Terminal {
  int master = -1;
  int shell_side = -1;  // the shell's own descriptor for the terminal
  pid_t child = -1;
};

// Starts `program args` on a new 80 x 25 pseudo-terminal in the locale `lang`.
Terminal start_on_terminal(const std::string& program, const std::string& arg, const std::string& cwd,
                           const char* lang = "C.UTF-8") {
  Terminal terminal;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int slave = -1;
  EXPECT_EQ(openpty(&terminal.master, &slave, nullptr, nullptr, &size), 0);
  terminal.shell_side = dup(slave);
  terminal.child = fork();
  if (terminal.child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", lang, 1);
    for (const char* name : {"QFN_SCREEN", "QFN_ENCODING", "LC_ALL", "LC_CTYPE", "COMSPEC"}) unsetenv(name);
    execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  return terminal;
}

// What the program writes until `marker` has come (or `timeout_ms` passed).
std::string read_until(int fd, const std::string& marker, int timeout_ms) {
  std::string bytes;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (bytes.find(marker) == std::string::npos && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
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
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

TEST(PositionAnswer, ArrivingThreeHundredMillisecondsLateNeverReachesTheShell) {
  ScratchDir dir;
  Terminal terminal = start_on_terminal(bin_path("vell"), "missing.vls", dir.path());
  // The position query, then the start-up probe's second one.
  const std::string asked = read_until(terminal.master, std::string(codes::kPositionQuery), 3000);
  ASSERT_NE(asked.find(codes::kPositionQuery), std::string::npos) << asked;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string answer = codes::position_report(3, 1) + codes::position_report(3, 2);
  ASSERT_EQ(write(terminal.master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  EXPECT_NE(read_until(terminal.master, "Invalid Vell File!", 3000).find("Invalid"), std::string::npos);
  int status = 0;
  for (int tries = 0; tries < 300 && waitpid(terminal.child, &status, WNOHANG) == 0; ++tries) {
    read_until(terminal.master, "\x01", 10);  // keeps the output flowing
  }
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(left_for_the_shell(terminal.shell_side), "");
  close(terminal.shell_side);
  close(terminal.master);
}

// Where the locale does not say UTF-8 the answer decides what the frame is
// drawn in: an answer 400 ms late (a remote sysop's link) still does.
TEST(PositionAnswer, FourHundredMillisecondsLateUnderLangCStillDecidesUtf8) {
  ScratchDir dir;
  write_file(dir.file("qfnbox.vls"), read_file(source_path("data/qfnbox.vls")));
  Terminal terminal = start_on_terminal(bin_path("vell"), "qfnbox.vls", dir.path(), "C");
  const std::string asked = read_until(terminal.master, std::string(codes::kPositionQuery), 3000);
  ASSERT_NE(asked.find(codes::kPositionQuery), std::string::npos) << asked;
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // The probe's glyph moved the cursor one column: a UTF-8 terminal.
  const std::string answer = codes::position_report(3, 1) + codes::position_report(3, 2);
  ASSERT_EQ(write(terminal.master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  const std::string frame = read_until(terminal.master, "\xE2\x95\x9D", 3000);  // the bottom right corner
  EXPECT_NE(frame.find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos) << ::testing::PrintToString(frame);
  int status = 0;
  for (int tries = 0; tries < 300 && waitpid(terminal.child, &status, WNOHANG) == 0; ++tries) {
    read_until(terminal.master, "\x01", 10);
  }
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(left_for_the_shell(terminal.shell_side), "");
  close(terminal.shell_side);
  close(terminal.master);
}

}  // namespace
}  // namespace qfn::testing
