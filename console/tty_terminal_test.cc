// Tests of the operator's terminal: modes put back, signals, the probe, resizes, output.
#include "console/tty_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "terminal/terminal_codes.h"
#include "testing/emulated_terminal.h"
#include "testing/terminal_replies.h"
#include "testing/terminal_targets.h"

namespace qfn {
namespace {

using namespace std::string_literals;

using Clock = std::chrono::steady_clock;

struct Pty {
  int master = -1;
  int slave = -1;
};

void set_window_size(int master, unsigned short columns, unsigned short rows) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  ioctl(master, TIOCSWINSZ, &size);
}

Pty open_pty(int columns, int rows) {
  Pty pty;
  pty.master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(pty.master, 0);
  EXPECT_EQ(grantpt(pty.master), 0);
  EXPECT_EQ(unlockpt(pty.master), 0);
  pty.slave = open(ptsname(pty.master), O_RDWR | O_NOCTTY);
  EXPECT_GE(pty.slave, 0);
  set_window_size(pty.master, static_cast<unsigned short>(columns),
                  static_cast<unsigned short>(rows));
  return pty;
}

void close_pty(Pty& pty) {
  if (pty.master >= 0) close(pty.master);
  if (pty.slave >= 0) close(pty.slave);
  pty = Pty{};
}

// What the master side receives until `marker` shows up (or the time runs out).
std::string read_until(int fd, std::string_view marker, int timeout_ms,
                       std::string* seen = nullptr) {
  std::string bytes;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while ((marker.empty() || bytes.find(marker) == std::string::npos) && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (poll(&p, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (seen) *seen += bytes;
  return bytes;
}

void send(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void tell(int report, const std::string& text) {
  const std::string line = text + "\n";
  [[maybe_unused]] ssize_t n = write(report, line.data(), line.size());
}

// A child process whose controlling terminal, standard input and output is
// a pty's slave, running `body` on a tty terminal made there; the test holds
// the master side and the slave (to read the modes), reads the lines the
// child tells it through `report`, and reaps it (killing it at the end if
// it still runs).
class TerminalChild {
 public:
  using Body = std::function<int(Terminal& terminal, int report)>;

  TerminalChild(const TerminalSetup& setup, const Body& body) : pty_(open_pty(80, 25)) {
    EXPECT_EQ(tcgetattr(pty_.slave, &original_), 0);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      close(pty_.master);
      setsid();
      ioctl(pty_.slave, TIOCSCTTY, 0);
      dup2(pty_.slave, 0);
      dup2(pty_.slave, 1);
      close(pty_.slave);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      int status;
      {
        const std::unique_ptr<Terminal> terminal = make_tty_terminal(0, 1, setup);
        status = body(*terminal, fds[1]);
      }
      _exit(status);
    }
    close(fds[1]);
    report_ = fds[0];
  }
  ~TerminalChild() {
    if (!reaped_) wait(0);
    close_pty(pty_);
  }
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;

  pid_t pid() const { return pid_; }
  int master() const { return pty_.master; }
  const termios& original_modes() const { return original_; }
  termios modes() const {
    termios now{};
    tcgetattr(pty_.slave, &now);
    return now;
  }

  // The next line the child tells.
  std::string report(int timeout_ms = 5000) { return read_until(report_, "\n", timeout_ms); }
  // Answers the start-up position query with `row`, `column`; what came
  // until the query is added to `seen`.
  void answer_position(int row = 1, int column = 1, std::string* seen = nullptr) {
    read_until(pty_.master, codes::kPositionQuery, 3000, seen);
    send(pty_.master, qfn::testing::position_report(row, column));
  }
  // The terminal hangs up: the master side is closed.
  void hang_up() {
    close(pty_.master);
    pty_.master = -1;
  }

  // The exit status, or 128 + signal; -1 when the child is still running at
  // the deadline (it is killed then).
  int wait(int timeout_ms = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    bool killed = false;
    while (!killed && waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        killed = true;
      } else {
        usleep(5000);
      }
    }
    close(report_);
    reaped_ = true;
    if (killed) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // True once the child has stopped (its stop reported to this process),
  // false when it has not by the deadline: a continue sent earlier would
  // come before the stop and be lost.
  bool wait_until_stopped(int timeout_ms = 5000) {
    return poll_until(timeout_ms, [this] {
      int status = 0;
      return waitpid(pid_, &status, WUNTRACED | WNOHANG) == pid_ && WIFSTOPPED(status);
    });
  }
  // True once the child waits for a key: the signal keys are off then.
  bool wait_until_reading_keys(int timeout_ms = 5000) {
    return poll_until(timeout_ms, [this] { return (modes().c_lflag & ISIG) == 0; });
  }
  // Types `keys` (signal keys among them) and returns once the terminal has
  // taken them in: a marker key typed after them has arrived, so the
  // signals they raise have been sent. The marker stays typed ahead.
  bool type_and_settle(std::string_view keys, int timeout_ms = 5000) {
    send(pty_.master, std::string(keys) + kMarker);
    return poll_until(timeout_ms, [this] {
      int waiting = 0;
      return ioctl(pty_.slave, FIONREAD, &waiting) == 0 && waiting > 0;
    });
  }
  static constexpr char kMarker = 'z';

 private:
  static bool poll_until(int timeout_ms, const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
      if (done()) return true;
      usleep(2000);
    }
    return done();
  }

  Pty pty_;
  termios original_{};
  pid_t pid_ = -1;
  int report_ = -1;
  bool reaped_ = false;
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

ScreenImage menu_image() {
  ScreenImage image;
  for (Cell& cell : image.cells) cell = Cell{32, 0x17};
  const std::string title = "Settings";
  for (std::size_t i = 0; i < title.size(); ++i)
    image.at(2, 10 + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(title[i]), 0x1E};
  image.row = 20;
  image.column = 5;
  return image;
}

// Colours, scroll region, autowrap and cursor back; the cursor where the
// menu's model has it.
const TerminalCaps& xterm_caps() {
  static const TerminalCaps caps = qfn::testing::caps_for("xterm-256color");
  return caps;
}

TerminalSetup xterm_setup() { return TerminalSetup{xterm_caps(), GlyphEncoding::kUtf8, false}; }

const std::string kLeftAsItWas = xterm_caps().sgr_reset + xterm_caps().autowrap_on +
                                 xterm_caps().cursor_shown + xterm_caps().move_to(20, 5);

// In the child: asks where the cursor is, takes two keys, draws the menu.
int start_and_draw(Terminal& terminal, int report) {
  const auto at = terminal.start_position();
  const int first = terminal.read_key();
  const int second = terminal.read_key();
  terminal.enter_full_screen();
  terminal.sync(menu_image(), 0, false);
  tell(report, (at ? std::to_string(at->row) + "," + std::to_string(at->column) : "none") + " " +
                   std::to_string(first) + " " + std::to_string(second));
  return 0;
}

// The test's side of start_and_draw: answers the position query with typing
// around it, and checks the terminal is raw meanwhile (no echo, no line
// editing; the signal keys stay on until a key is awaited).
void answer_start(TerminalChild& child, std::string& output) {
  read_until(child.master(), codes::kPositionQuery, 3000, &output);
  ASSERT_NE(output.find(codes::kPositionQuery), std::string::npos);
  const termios raw = child.modes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);
  EXPECT_EQ(raw.c_iflag & ICRNL, 0u);
  EXPECT_FALSE(same_modes(raw, child.original_modes()));
  send(child.master(), "a" + qfn::testing::position_report(30, 100) + "b");
  EXPECT_EQ(child.report(), "25,80 97 98\n");
}

// Holds the child at a point of its run until the test lets it go on.
struct Gate {
  int fds[2] = {-1, -1};
  Gate() { EXPECT_EQ(pipe(fds), 0); }
  ~Gate() {
    close(fds[0]);
    close(fds[1]);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  void wait() const {  // in the child
    char byte;
    [[maybe_unused]] ssize_t n = read(fds[0], &byte, 1);
  }
  void open() const { send(fds[1], "g"); }
};

TEST(TtyTerminal, FinishPutsTheTerminalBackAsItWas) {
  const Gate gate;
  TerminalChild child(xterm_setup(), [&](Terminal& terminal, int report) {
    start_and_draw(terminal, report);
    gate.wait();
    terminal.finish();
    return 0;
  });
  std::string output;
  answer_start(child, output);
  gate.open();
  EXPECT_EQ(child.wait(), 0);
  read_until(child.master(), "", 200, &output);
  EXPECT_TRUE(same_modes(child.modes(), child.original_modes()));
  const std::size_t drawn = output.rfind(codes::kAutowrapOff);
  ASSERT_NE(drawn, std::string::npos);
  EXPECT_NE(output.find("Settings", drawn), std::string::npos);
  EXPECT_TRUE(output.ends_with(kLeftAsItWas)) << ::testing::PrintToString(output.substr(drawn));
}

// An ending or a child's start takes the cursor to the model's cursor the
// cheapest way (from the end of "Settings" to the next row's start: LF CR);
// a signal's text, which may follow a write cut short, places it by row and
// column.
TEST(TtyTerminal, TheCursorGoesBackTheCheapestWayUnlessASignalEnds) {
  struct Ending {
    const char* name;
    std::string last;  // what the output ends with
  };
  const std::string modes =
      xterm_caps().sgr_reset + xterm_caps().autowrap_on + xterm_caps().cursor_shown;
  for (const Ending& ending : {Ending{"finish", modes + "\n\r"}, Ending{"child", modes + "\n\r"},
                               Ending{"signal", modes + xterm_caps().move_to(3, 1)}}) {
    const std::string name = ending.name;
    TerminalChild child(xterm_setup(), [&](Terminal& terminal, int report) {
      terminal.start_position();
      terminal.enter_full_screen();
      ScreenImage image = menu_image();
      image.row = 3;
      image.column = 1;
      terminal.sync(image, 0, false);
      tell(report, "drawn");
      if (name == "signal") terminal.read_key();
      if (name == "child") terminal.before_child();
      terminal.finish();
      return 0;
    });
    std::string output;
    child.answer_position(1, 1, &output);
    EXPECT_EQ(child.report(), "drawn\n") << name;
    if (name == "signal") kill(child.pid(), SIGTERM);
    child.wait();
    read_until(child.master(), "", 200, &output);
    const std::size_t drawn = output.rfind("Settings");
    ASSERT_NE(drawn, std::string::npos) << name;
    EXPECT_EQ(output.substr(drawn + 8), ending.last) << name;
  }
}

TEST(TtyTerminal, ExitSignalsPutTheTerminalBackThenEndTheProcess) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGABRT}) {
    TerminalChild child(xterm_setup(), [](Terminal& terminal, int report) {
      start_and_draw(terminal, report);
      terminal.read_key();
      return 0;
    });
    std::string output;
    answer_start(child, output);
    kill(child.pid(), signal_number);
    EXPECT_EQ(child.wait(), 128 + signal_number) << strsignal(signal_number);
    read_until(child.master(), codes::cursor_to(20, 5), 1000, &output);
    EXPECT_TRUE(same_modes(child.modes(), child.original_modes())) << strsignal(signal_number);
    EXPECT_NE(output.find(kLeftAsItWas, output.rfind("Settings")), std::string::npos)
        << strsignal(signal_number);
  }
}

// Where the entry can colour the cursor (Cs, Cr), or the terminal answered
// the start's question of its cursor's colour (as xterm does under an entry that cannot),
// the cursor gets a colour of its own once it is shown, and the terminal's
// own back at every ending: the program's end, an exit signal, a stop (and
// again after the continue), and a child program. A terminal that does not
// answer the question is left alone.
struct CursorColourCase {
  const char* entry;
  const char* answer;  // to the colour question, sent before the position
  std::string set, back;
};

TEST(TtyTerminal, TheCursorColourIsSetWhileShownAndPutBackAtEveryEnding) {
  const TerminalCaps urxvt = qfn::testing::caps_for("rxvt-unicode-256color");
  ASSERT_TRUE(urxvt.cursor_colour_set.empty());
  const std::vector<CursorColourCase> cases = {
      {"xterm-256color", "", xterm_caps().cursor_colour(kCursorColour),
       xterm_caps().cursor_colour_reset},
      {"rxvt-unicode-256color", "\x1b]12;rgb:0000/0000/0000\x07", "\x1b]12;#aaaaaa\x07",
       "\x1b]12;rgb:0000/0000/0000\x07"},
      {"rxvt-unicode-256color", "\x1b]12;rgb:ffff/ffff/ffff\x1b\\", "\x1b]12;#aaaaaa\x07",
       "\x1b]12;rgb:ffff/ffff/ffff\x07"},
  };
  for (const CursorColourCase& c : cases) {
    const TerminalSetup setup{qfn::testing::caps_for(c.entry), GlyphEncoding::kUtf8, false};
    const std::string set = c.set;
    const std::string back = c.back;
    ASSERT_FALSE(set.empty());
    for (const std::string ending : {"finish", "signal", "stop", "child"}) {
      const std::string name = std::string(c.entry) + " " + ending;
      TerminalChild child(setup, [&](Terminal& terminal, int report) {
        terminal.start_position();
        terminal.enter_full_screen();
        terminal.sync(menu_image(), 0, false);
        tell(report, "hidden");
        terminal.sync(menu_image(), 0, true);
        if (ending == "child") terminal.before_child();
        if (ending == "signal" || ending == "stop") terminal.read_key();
        terminal.finish();
        return 0;
      });
      // Everything kept: under load the answer may come too late, and the
      // program goes on past the question before it is read.
      std::string output;
      read_until(child.master(), codes::kPositionQuery, 3000, &output);
      send(child.master(), c.answer + qfn::testing::position_report(1, 1));
      EXPECT_EQ(child.report(), "hidden\n");
      read_until(child.master(), set, 3000, &output);
      const std::size_t coloured = output.find(set);
      ASSERT_NE(coloured, std::string::npos) << name;
      if (ending == "signal") kill(child.pid(), SIGTERM);
      if (ending == "stop") {
        kill(child.pid(), SIGTSTP);
        read_until(child.master(), back, 3000, &output);
        ASSERT_NE(output.find(back, coloured), std::string::npos) << name << ": back while stopped";
        ASSERT_TRUE(child.wait_until_stopped()) << name;
        const std::size_t stopped = output.size();
        kill(child.pid(), SIGCONT);
        read_until(child.master(), set, 3000, &output);
        EXPECT_NE(output.find(set, stopped), std::string::npos)
            << name << ": coloured again after the continue";
        send(child.master(), "x");
      }
      child.wait();
      read_until(child.master(), "", 200, &output);
      EXPECT_GT(output.rfind(back), output.rfind(set))
          << name << ": " << ::testing::PrintToString(output);
    }
  }
}

// An entry without Cs and Cr and a terminal that does not answer the
// question of its cursor's colour: the cursor keeps the terminal's colour.
TEST(TtyTerminal, NoCursorColourWhereTheEntryHasNone) {
  for (const char* entry : {"screen-256color", "linux"}) {
    EXPECT_TRUE(qfn::testing::caps_for(entry).cursor_colour(kCursorColour).empty()) << entry;
    const TerminalSetup setup{qfn::testing::caps_for(entry), GlyphEncoding::kUtf8, false};
    TerminalChild child(setup, [&](Terminal& terminal, int report) {
      terminal.start_position();
      terminal.enter_full_screen();
      terminal.sync(menu_image(), 0, true);
      terminal.finish();
      tell(report, "done");
      return 0;
    });
    std::string output;
    read_until(child.master(), codes::kPositionQuery, 3000, &output);
    EXPECT_NE(output.find("\x1b]12;?\x07"), std::string::npos)
        << entry << ": the question is asked";
    send(child.master(), qfn::testing::position_report(1, 1));
    EXPECT_EQ(child.report(), "done\n");
    child.wait();
    read_until(child.master(), "", 200, &output);
    EXPECT_EQ(output.find("\x1b]12;#"), std::string::npos)
        << entry << ": " << ::testing::PrintToString(output);
  }
  EXPECT_TRUE(conservative_caps().cursor_colour(kCursorColour).empty());
}

TEST(TtyTerminal, NoAnswerToThePositionQueryMeansNoStartPosition) {
  TerminalChild child(xterm_setup(), [](Terminal& terminal, int report) {
    const auto started = Clock::now();
    const bool none = !terminal.start_position().has_value();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    tell(report, std::string(none ? "none" : "some") + (waited < 1000 ? " quick" : " slow"));
    terminal.finish();
    return 0;
  });
  EXPECT_EQ(child.report(), "none quick\n");
  EXPECT_EQ(child.wait(), 0);
}

// An answer that comes after the wait is over is taken out of the keys.
TEST(TtyTerminal, ALateAnswerToThePositionQueryIsNoKey) {
  TerminalChild child(xterm_setup(), [](Terminal& terminal, int report) {
    const bool none = !terminal.start_position().has_value();
    tell(report, none ? "none" : "some");
    const int key = terminal.read_key();
    tell(report, std::to_string(key));
    terminal.finish();
    return 0;
  });
  EXPECT_EQ(child.report(), "none\n");
  send(child.master(),
       qfn::testing::position_report(4, 1) + qfn::testing::position_report(4, 2) + "x");
  EXPECT_EQ(child.report(), "120\n");
  EXPECT_EQ(child.wait(), 0);
}

// At a key wait Ctrl+C and Ctrl+Z are keys: the program's own, not signals.
TEST(TtyTerminal, SignalKeysAreKeysWhileAKeyIsAwaited) {
  TerminalChild child(xterm_setup(), [](Terminal& terminal, int report) {
    terminal.start_position();
    const int first = terminal.read_key();
    const int second = terminal.read_key();
    tell(report, std::to_string(first) + " " + std::to_string(second));
    terminal.finish();
    return 0;
  });
  child.answer_position();
  ASSERT_TRUE(child.wait_until_reading_keys());
  send(child.master(), "\x03\x1a");
  EXPECT_EQ(child.report(), "3 26\n");
  EXPECT_EQ(child.wait(), 0);
}

// Ctrl+C typed while no key is awaited (the terminal's signal keys are on
// then) is read as Ctrl+C at the next wait, and does not end the process.
TEST(TtyTerminal, CtrlCWhileNoKeyIsAwaitedIsTheBreakKey) {
  const Gate gate;
  TerminalChild child(xterm_setup(), [&](Terminal& terminal, int report) {
    terminal.start_position();
    tell(report, "busy");
    gate.wait();
    tell(report, std::to_string(terminal.read_key()));
    terminal.finish();
    return 0;
  });
  child.answer_position();
  EXPECT_EQ(child.report(), "busy\n");
  ASSERT_TRUE(child.type_and_settle("\x03"));
  gate.open();
  EXPECT_EQ(child.report(), "3\n");
  EXPECT_EQ(child.wait(), 0);
}

// The key prompt after an error discards what was typed before it: a Ctrl+C
// typed while no key was awaited included.
TEST(TtyTerminal, DiscardingTypeaheadDropsACtrlCTypedWhileBusy) {
  const Gate gate;
  TerminalChild child(xterm_setup(), [&](Terminal& terminal, int report) {
    terminal.start_position();
    tell(report, "busy");
    gate.wait();
    terminal.discard_typeahead();
    tell(report, "discarded");
    tell(report, std::to_string(terminal.read_key()));
    terminal.finish();
    return 0;
  });
  child.answer_position();
  EXPECT_EQ(child.report(), "busy\n");
  ASSERT_TRUE(child.type_and_settle("\x03"));
  gate.open();
  EXPECT_EQ(child.report(), "discarded\n");
  send(child.master(), "x");
  EXPECT_EQ(child.report(), "120\n");
  EXPECT_EQ(child.wait(), 0);
}

// How the terminal answers the probe that goes before the first text that
// covers it: the columns the cursor moved between the two position reports,
// or no second report, or garbage.
struct ProbeCase {
  const char* name;
  std::string answer;
  const char* found;  // what the program then knows of its terminal
};
void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class StartUpProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(StartUpProbe, TellsTheEncodingAndRepeatWithinTheQueryTime) {
  // The locale says UTF-8, so the answer is waited for briefly; what the
  // probe finds still goes.
  TerminalChild child(
      TerminalSetup{xterm_caps(), GlyphEncoding::kUtf8, false}, [](Terminal& terminal, int report) {
        const auto at = terminal.start_position();
        const auto started = Clock::now();
        terminal.before_glyphs(4);
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        const auto found = terminal.findings();
        tell(report, (at ? std::to_string(at->row) + "," + std::to_string(at->column)
                         : std::string("nowhere")) +
                         " " +
                         (found ? std::string(found->utf8 ? "utf8" : "bytes") +
                                      (found->repeat_works ? "+rep" : "")
                                : std::string("unknown")) +
                         (waited < 1000 ? " quick" : " slow"));
        terminal.finish();
        return 0;
      });
  std::string output;
  read_until(child.master(), xterm_caps().position_query, 3000, &output);
  EXPECT_EQ(output, xterm_caps().position_query) << "the start question alone";
  send(child.master(), qfn::testing::position_report(3, 7));
  output.clear();
  read_until(child.master(), xterm_caps().restore_cursor, 3000, &output);
  // The query, the glyph, REP once, the second query; then the cursor put
  // back, nothing erased: the text that follows covers it.
  const std::string probe = xterm_caps().position_query + xterm_caps().save_cursor + "\u28FF" +
                            xterm_caps().repeat_last(1) + xterm_caps().position_query +
                            xterm_caps().restore_cursor;
  EXPECT_EQ(output, probe) << ::testing::PrintToString(output);
  send(child.master(), GetParam().answer);
  EXPECT_EQ(child.report(), std::string(GetParam().found) + " quick\n");
  EXPECT_EQ(child.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StartUpProbe,
    ::testing::Values(
        ProbeCase{"Utf8WithRepeat",
                  qfn::testing::position_report(3, 7) + qfn::testing::position_report(3, 9),
                  "3,7 utf8+rep"},
        ProbeCase{"Utf8WithoutRepeat",
                  qfn::testing::position_report(3, 7) + qfn::testing::position_report(3, 8),
                  "3,7 utf8"},
        ProbeCase{"BytesWithoutRepeat",
                  qfn::testing::position_report(3, 7) + qfn::testing::position_report(3, 10),
                  "3,7 bytes"},
        ProbeCase{"BytesWithRepeat",
                  qfn::testing::position_report(3, 7) + qfn::testing::position_report(3, 11),
                  "3,7 bytes+rep"},
        ProbeCase{"WrappedAtTheEdge",
                  qfn::testing::position_report(3, 79) + qfn::testing::position_report(4, 2),
                  "3,7 unknown"},
        ProbeCase{"OneAnswerOnly", qfn::testing::position_report(3, 7), "3,7 unknown"},
        ProbeCase{"Garbage", "\x1b[;;R\x1b[99999999;1R", "3,7 unknown"},
        ProbeCase{"NoAnswer", "", "3,7 unknown"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Before a child the probe goes on the alternate screen from its first
// column, so its one report says how far the glyph moved.
TEST(TtyTerminal, TheProbeBeforeAChildTellsFromOneAnswerOnTheAlternateScreen) {
  struct Case {
    std::string answer;
    const char* found;
  };
  const TerminalCaps& caps = xterm_caps();
  ASSERT_FALSE(caps.alternate_screen_on.empty());
  for (const Case& c :
       {Case{qfn::testing::position_report(3, 2), "utf8"},
        Case{qfn::testing::position_report(3, 3), "utf8+rep"},
        Case{qfn::testing::position_report(3, 4), "bytes"},
        Case{qfn::testing::position_report(3, 5), "bytes+rep"},
        Case{qfn::testing::position_report(3, 9), "unknown"}, Case{"", "unknown"}}) {
    TerminalChild child(xterm_setup(), [](Terminal& terminal, int report) {
      terminal.start_position();
      terminal.before_child();
      const auto found = terminal.findings();
      tell(report,
           found ? std::string(found->utf8 ? "utf8" : "bytes") + (found->repeat_works ? "+rep" : "")
                 : std::string("unknown"));
      terminal.finish();
      return 0;
    });
    std::string output;
    child.answer_position(3, 7, &output);
    output.clear();
    read_until(child.master(), caps.alternate_screen_off, 3000, &output);
    EXPECT_EQ(output, caps.alternate_screen_on + caps.carriage_return + "\u28FF" +
                          caps.repeat_last(1) + caps.position_query + caps.alternate_screen_off)
        << ::testing::PrintToString(output);
    send(child.master(), c.answer);
    EXPECT_EQ(child.report(), std::string(c.found) + "\n") << ::testing::PrintToString(c.answer);
    EXPECT_EQ(child.wait(), 0);
  }
}

TEST(TtyTerminal, AForcedEncodingIsNeverProbed) {
  TerminalChild child(TerminalSetup{xterm_caps(), GlyphEncoding::kForcedCp437, true},
                      [](Terminal& terminal, int report) {
                        terminal.start_position();
                        tell(report, terminal.findings() ? "probed" : "not probed");
                        terminal.finish();
                        return 0;
                      });
  std::string output;
  child.answer_position(1, 1, &output);
  EXPECT_EQ(child.report(), "not probed\n");
  EXPECT_EQ(child.wait(), 0);
  read_until(child.master(), "", 100, &output);
  EXPECT_EQ(output.find(xterm_caps().save_cursor), std::string::npos);
}

TEST(TtyTerminal, HangingUpEndsAProgramWaitingForAKey) {
  TerminalChild child(xterm_setup(), [](Terminal& terminal, int report) {
    terminal.start_position();
    tell(report, "waiting");
    const int key = terminal.read_key();
    return key == kKeyEndOfInput && terminal.read_key() == kKeyEndOfInput ? 0 : 1;
  });
  child.answer_position();
  EXPECT_EQ(child.report(), "waiting\n");
  child.hang_up();
  const int status = child.wait(3000);
  EXPECT_TRUE(status == 0 || status == 128 + SIGHUP) << status;
}

// A child's whole run: the menu's screen, painted once, then held until q.
int paint_menu_until_q(Terminal& terminal, int report) {
  terminal.enter_full_screen();
  terminal.sync(menu_image(), 0, false);
  tell(report, "drawn");
  const int key = terminal.read_key();
  terminal.finish();
  return key == 'q' ? 0 : 1;
}

TEST(TtyTerminal, AResizeRepaintsWhileWaitingForAKey) {
  TerminalChild child(xterm_setup(), paint_menu_until_q);
  EXPECT_EQ(child.report(), "drawn\n");
  read_until(child.master(), "Settings", 3000);
  read_until(child.master(), "", 100);
  EXPECT_EQ(read_until(child.master(), "", 150), "");  // nothing more while nothing happens
  set_window_size(child.master(), 100, 30);
  EXPECT_NE(read_until(child.master(), "Settings", 3000).find("Settings"), std::string::npos);
  send(child.master(), "q");
  EXPECT_EQ(child.wait(), 0);
}

// While the program was stopped the shell wrote where it liked, in a window
// larger than the model past its 80 x 25 too, where the screen's painting
// again does not reach: the continue erases the whole window first.
TEST(TtyTerminal, AContinueInALargerWindowErasesItBeforePaintingAgain) {
  TerminalChild child(xterm_setup(), paint_menu_until_q);
  EXPECT_EQ(child.report(), "drawn\n");
  read_until(child.master(), "Settings", 3000);
  set_window_size(child.master(), 100, 32);
  read_until(child.master(), "Settings", 3000);
  read_until(child.master(), "", 100);
  kill(child.pid(), SIGTSTP);
  ASSERT_TRUE(child.wait_until_stopped());
  read_until(child.master(), "", 100);
  kill(child.pid(), SIGCONT);
  const std::string painted = read_until(child.master(), "Settings", 3000);
  const std::size_t erased = painted.find(xterm_caps().clear);
  ASSERT_NE(erased, std::string::npos) << ::testing::PrintToString(painted);
  EXPECT_LT(erased, painted.find("Settings"));
  send(child.master(), "q");
  EXPECT_EQ(child.wait(), 0);
}

// In-process: a terminal on a pty whose output the test reads byte for byte.
class TtyOutput : public ::testing::Test {
 protected:
  void SetUp() override { open(80); }
  void TearDown() override {
    terminal_.reset();
    close_pty(pty_);
  }
  void open(int columns) {
    terminal_.reset();
    close_pty(pty_);
    pty_ = open_pty(columns, 25);
    termios modes{};
    tcgetattr(pty_.slave, &modes);
    modes.c_oflag &= ~OPOST;  // the bytes as sent, no CR added to LF
    tcsetattr(pty_.slave, TCSANOW, &modes);
    terminal_ = make_tty_terminal(pty_.slave, pty_.slave, xterm_setup());
  }
  // Flushes what the terminal holds (a sync in flowing use) and returns it.
  std::string sent_after_sync(const ScreenImage& image) {
    terminal_->sync(image, 0, false);
    return read_until(pty_.master, "", 100);
  }
  void flow(std::string_view text, std::uint8_t attr = 7) {
    for (char ch : text) terminal_->flow_glyph(static_cast<std::uint8_t>(ch), attr);
  }

  Pty pty_;
  std::unique_ptr<Terminal> terminal_;
};

ScreenImage image_with_line(int row, std::string_view text, int column) {
  ScreenImage image;
  for (std::size_t i = 0; i < text.size(); ++i)
    image.at(row, 1 + static_cast<int>(i)).ch = static_cast<std::uint8_t>(text[i]);
  image.row = row;
  image.column = column;
  return image;
}

TEST_F(TtyOutput, FlowingTextIsOrdinaryTerminalOutput) {
  flow("Hi ");
  flow("there", 0x1E);
  terminal_->flow_newline();
  flow("ok");
  terminal_->bell();
  EXPECT_EQ(sent_after_sync(image_with_line(2, "ok", 3)), "Hi " + codes::sgr({93, 44}) + "there" +
                                                              codes::sgr({49}) + "\r\n" +
                                                              codes::sgr({39}) + "ok\a");
  terminal_->finish();
  EXPECT_EQ(read_until(pty_.master, "", 100), "");  // colours already back to the terminal's own
}

TEST_F(TtyOutput, ColumnEightyOfAnEightyColumnTerminalNeverWrapsByItself) {
  const std::string row(80, 'A');
  for (int columns : {80, 100}) {
    open(columns);
    flow(row);
    terminal_->flow_newline();
    flow("B");
    const std::string wrapped = row.substr(0, 79) + std::string(codes::kAutowrapOff) + "A" +
                                std::string(codes::kAutowrapOn) + "\r\nB";
    EXPECT_EQ(sent_after_sync(image_with_line(2, "B", 2)), columns == 80 ? wrapped : row + "\r\nB")
        << columns;
  }
}

TEST_F(TtyOutput, FlowingSyncRewritesOnlyWhatChangedOnTheCursorRow) {
  flow("Name? ");
  EXPECT_EQ(sent_after_sync(image_with_line(1, "Name? ", 7)), "Name? ");
  EXPECT_EQ(sent_after_sync(image_with_line(1, "Name? ab", 9)), "ab");
  EXPECT_EQ(sent_after_sync(image_with_line(1, "Name? a", 8)),
            "\b"s + std::string(codes::kEraseToLineEnd));
  EXPECT_EQ(sent_after_sync(image_with_line(1, "Name? xa", 8)), "\bxa\b");
  EXPECT_EQ(sent_after_sync(image_with_line(1, "Name? xa", 3)), codes::cursor_left(5));
  EXPECT_EQ(sent_after_sync(image_with_line(1, "Name? xa", 3)), "");
}

// A start on row 25 below a line of the shell's: the text flows on row 24
// and the rows above it scroll, through a scroll region where the entry
// has one (row 25 stays), else by scrolling the whole window (row 25 moves
// up with the rest); never over it.
TEST_F(TtyOutput, AStartOnTheLastRowNeverWritesOverIt) {
  struct Case {
    TerminalCaps caps;
    std::vector<std::pair<int, std::string>> rows;  // row and what it begins with
  };
  const std::vector<Case> cases = {
      {xterm_caps(), {{23, "      abcd"}, {24, "xy"}, {25, "bottom"}}},
      {conservative_caps(), {{23, "bottom"}, {24, "      abcd"}, {25, "xy"}}},
  };
  for (const Case& c : cases) {
    const std::string name = c.caps.entry.empty() ? "no scroll region" : c.caps.entry;
    terminal_.reset();
    send(pty_.master, qfn::testing::position_report(25, 7));  // answered before it is asked
    terminal_ = make_tty_terminal(pty_.slave, pty_.slave,
                                  TerminalSetup{c.caps, GlyphEncoding::kUtf8, true});
    ASSERT_TRUE(terminal_->start_position().has_value()) << name;
    flow("abcd");
    terminal_->flow_newline();
    flow("xy");
    ScreenImage image = image_with_line(24, "xy", 3);
    terminal_->sync(image, 0, false);
    testing::EmulatedTerminal screen;
    screen.feed(codes::cursor_to(25, 1) + "bottom");
    screen.feed(read_until(pty_.master, "", 100));
    for (const auto& [row, text] : c.rows) {
      std::string shown;
      for (int column = 1; column <= static_cast<int>(text.size()); ++column) {
        shown += static_cast<char>(screen.cell(row, column).ch);
      }
      EXPECT_EQ(shown, text) << name << ", row " << row;
    }
  }
}

TEST_F(TtyOutput, AChildThatDidNotReportItsScreenGetsItRepaintedOver) {
  testing::EmulatedTerminal screen;
  const ScreenImage image = menu_image();
  terminal_->enter_full_screen();
  terminal_->sync(image, 0, false);
  terminal_->before_child();
  std::string sent = read_until(pty_.master, "", 100);
  EXPECT_TRUE(sent.ends_with(kLeftAsItWas)) << ::testing::PrintToString(sent);
  screen.feed(sent);
  screen.feed(codes::cursor_to(2, 10) + "child wrote this");
  terminal_->after_child(image, true);  // told it is unchanged: nothing to draw
  EXPECT_LE(sent_after_sync(image).size(), 20u);
  terminal_->after_child(std::nullopt, true);
  sent = sent_after_sync(image);
  screen.feed(sent);
  std::string title;
  for (int c = 10; c < 26; ++c) title += static_cast<char>(screen.cell(2, c).ch);
  EXPECT_EQ(title, "Settings        ");
}

}  // namespace
}  // namespace qfn
