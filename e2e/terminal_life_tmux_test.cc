// The screen's life in a real terminal: a tmux pane that already shows a
// shell's lines, the programs started at its bottom row, and what the pane
// shows afterwards compared cell by cell with the model of a run that knew
// every one of those lines (started through the screen hand-over on a copy
// of the pane). Cells the program never wrote must still show what they
// showed. Then stops from outside, Ctrl+C while the program is busy, and
// the terminal's modes before and after. Skipped without tmux.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/screen_file.h"
#include "testing/test_support.h"
#include "testing/tmux_pane.h"

namespace qfn::testing {
namespace {

// The shell's lines: 24 of them, and a 25th the cursor stands after.
const char kPrefill[] =
    "for i in $(seq 1 24); do echo \"shell line $i\"; done; printf 'shell line 25'; ";
constexpr int kStartColumn = 14;

// The screen modes tmux keeps for the pane, as "cursor wrap top bottom".
const char kScreenModes[] =
    "#{cursor_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}";

class TerminalLife : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  }

  // A pane that shows the shell's lines, waits for the test to say go, runs
  // `command` and records its status and the terminal's modes after it.
  std::string prefilled(const std::string& command) {
    return "unset COMSPEC QFN_SCREEN; export TERM=xterm-256color LANG=C.UTF-8; stty -a > "
           "before.txt; " +
           std::string(kPrefill) + "while [ ! -e go ]; do sleep 0.05; done; " + command +
           "; status=$?; stty -a > after.txt; echo $status > status; sleep 60";
  }

  // The final model of `program args` started on `start` with `input`.
  ScreenImage model_of(const std::string& program, const std::vector<std::string>& args,
                       const ScreenImage& start, const std::string& input = "") {
    const std::string screen = dir_.file("model.screen");
    write_screen_file(screen, start);
    run(program, args,
        {.cwd = dir_.path(),
         .input = input,
         .env = {{"QFN_SCREEN", screen}},
         .unset_env = {"COMSPEC"}});
    const ScreenImage image = read_screen_file(screen).image;
    std::remove(screen.c_str());
    return image;
  }

  // The pane once the shell's lines are shown, before its command starts.
  ScreenImage prefilled_screen(TmuxPane& pane) {
    EXPECT_TRUE(pane.wait_for_text("shell line 25")) << pane.text();
    return image_from_seen(pane.capture(), kScreenRows, kStartColumn);
  }
  // The pane's command starts (after the model's run: both may use the
  // same files).
  void go() { write_file(dir_.file("go"), ""); }

  void expect_modes_restored() {
    ASSERT_TRUE(wait_for_file(dir_.file("after.txt")));
    EXPECT_EQ(read_file(dir_.file("after.txt")), read_file(dir_.file("before.txt")));
  }

  ScratchDir dir_;
};

// --- Cursor codes of a colour file that does not clear the screen ------------

struct CursorCode {
  const char* name;
  char code;
  bool after_full_row = false;  // the code follows 80 glyphs: a wrap is pending
};

std::ostream& operator<<(std::ostream& out, const CursorCode& c) { return out << c.name; }

class CursorCodeOnAShellScreen : public TerminalLife,
                                 public ::testing::WithParamInterface<CursorCode> {};

TEST_P(CursorCodeOnAShellScreen, LeavesEveryCellItDoesNotWriteAsItWas) {
  const std::string before_code = GetParam().after_full_row ? std::string(80, 'A') : "AB";
  write_file(dir_.file("codes.vls"), "0\r\n14" + before_code + GetParam().code + "CD\r\n");
  TmuxPane pane(80, 25, dir_.path(), prefilled(bin_path("vell") + " codes.vls"));
  const ScreenImage before = prefilled_screen(pane);
  SeenScreen expected = seen_from_model(model_of(bin_path("vell"), {"codes.vls"}, before), 80, 25);
  // The full row does not fit after the shell's line: its new line on row 25
  // is ordinary output, which scrolls the whole window (row 25 with it).
  if (GetParam().after_full_row) {
    for (Seen& cell : expected[kScreenRows - 1]) cell.glyph.clear();
  }
  const std::string modes_before = pane.display(kScreenModes);
  go();
  ASSERT_TRUE(wait_for_file(dir_.file("status"))) << pane.text();
  EXPECT_EQ(read_file(dir_.file("status")), "0\n");
  expect_seen(pane.wait_for(expected), expected, GetParam().name);
  if (GetParam().after_full_row) {
    // The wrap stays pending: left of it is column 80; after a move up the
    // next glyph starts the row below, the full row itself; a move down from
    // the window's last row is refused and the glyph starts a new row.
    const std::string rows = GetParam().code == '\x1d'   ? std::string(79, 'A') + "C\nD"
                             : GetParam().code == '\x1e' ? "CD" + std::string(78, 'A')
                                                         : std::string(80, 'A') + "\nCD";
    EXPECT_NE(pane.text().find(rows), std::string::npos) << pane.text();
  }
  EXPECT_EQ(pane.display(kScreenModes), modes_before);
  expect_modes_restored();
}

INSTANTIATE_TEST_SUITE_P(EachCode, CursorCodeOnAShellScreen,
                         ::testing::Values(CursorCode{"Home11", '\x0b'},
                                           CursorCode{"ClearWindow12", '\x0c'},
                                           CursorCode{"Right28", '\x1c'},
                                           CursorCode{"Left29", '\x1d'}, CursorCode{"Up30", '\x1e'},
                                           CursorCode{"Down31", '\x1f'},
                                           CursorCode{"LeftAfterAFullRow29", '\x1d', true},
                                           CursorCode{"UpAfterAFullRow30", '\x1e', true},
                                           CursorCode{"DownAfterAFullRow31", '\x1f', true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- The start-up question in the middle of a row ----------------------------

// The shell's line the cursor stands in, at column 5; a colour file that
// does not clear prints over it. Whether the probe goes (a text of 4 glyphs
// or more covers its cells) or not (a shorter one), every cell the program
// does not write shows what it showed.
struct MidRowStart {
  const char* name;
  const char* term;
  const char* text;
};

std::ostream& operator<<(std::ostream& out, const MidRowStart& c) { return out << c.name; }

class StartInTheMiddleOfARow : public TerminalLife,
                               public ::testing::WithParamInterface<MidRowStart> {};

TEST_P(StartInTheMiddleOfARow, ChangesNoCellTheProgramDoesNotWrite) {
  const MidRowStart& c = GetParam();
  write_file(dir_.file("mid.vls"), std::string("0\r\n14") + c.text + "\r\n");
  TmuxPane pane(
      80, 25, dir_.path(),
      "unset COMSPEC QFN_SCREEN; export TERM=" + std::string(c.term) +
          " LANG=C.UTF-8; for i in $(seq 1 10); do echo \"shell history line $i\"; done; "
          "printf 'shell history line 11\\r\\033[4C'; while [ ! -e go ]; do sleep 0.05; done; " +
          bin_path("vell") + " mid.vls; echo $? > status; sleep 60");
  ASSERT_TRUE(pane.wait_for_text("shell history line 11")) << pane.text();
  const ScreenImage before = image_from_seen(pane.capture(), 11, 5);
  const SeenScreen expected =
      seen_from_model(model_of(bin_path("vell"), {"mid.vls"}, before), 80, 25);
  go();
  ASSERT_TRUE(wait_for_file(dir_.file("status"))) << pane.text();
  SeenScreen shown = pane.wait_for(expected);
  expect_seen(shown, expected, c.name);
}

INSTANTIATE_TEST_SUITE_P(Terms, StartInTheMiddleOfARow,
                         ::testing::Values(MidRowStart{"XtermShortText", "xterm-256color", "ab"},
                                           MidRowStart{"XtermLongText", "xterm-256color", "ab CD"},
                                           MidRowStart{"ScreenShortText", "screen-256color", "ab"},
                                           MidRowStart{"ScreenLongText", "screen-256color",
                                                       "ab CD"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- A program of another kind run through run_command -----------------------

// What it prints stays; the parent goes on where it left the cursor and
// reads its cells back as spaces in colour 7.
TEST_F(TerminalLife, AForeignChildsOutputStaysAndTheParentGoesOnWhereItEnded) {
  write_file(dir_.file("noisy"), "#!/bin/sh\necho drawn by a stranger\n");
  ASSERT_EQ(chmod(dir_.file("noisy").c_str(), 0755), 0);
  TmuxPane pane(
      80, 25, dir_.path(),
      "unset QFN_SCREEN; export TERM=xterm-256color LANG=C.UTF-8 COMSPEC=./noisy; stty -a > "
      "before.txt; " +
          bin_path("console_probe") +
          " child anything; status=$?; stty -a > after.txt; echo $status > status; sleep 60");
  ASSERT_TRUE(wait_for_file(dir_.file("status"))) << pane.text();
  EXPECT_EQ(read_file(dir_.file("status")), "0\n");
  ASSERT_TRUE(pane.wait_for_text("cell 1,1 = 32 7")) << pane.text();
  std::vector<std::string> rows;
  std::istringstream lines(pane.text());
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_GE(rows.size(), 21u) << pane.text();
  EXPECT_EQ(rows[0], "PARENTdrawn by a stranger");
  EXPECT_EQ(rows[1], "AFTER");
  EXPECT_EQ(rows[19], "cell 10,20 = 32 7");
  EXPECT_EQ(rows[20], "cell 1,1 = 32 7");
  expect_modes_restored();
}

// --- The menu ----------------------------------------------------------------

class MenuInATerminal : public TerminalLife {
 protected:
  void SetUp() override {
    TerminalLife::SetUp();
    if (IsSkipped()) return;
    const RunResult kit =
        run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, dir_.path()}, {});
    ASSERT_EQ(kit.status, 0) << kit.output;
  }

  // The model at the menu prompt, when its keys have run out: the break
  // ending's "*Break*" at the prompt's cursor is left open.
  SeenScreen menu_model(const ScreenImage& start, const std::string& keys) {
    const std::string settings = read_file(dir_.file("rnkshr.cfg"));
    const ScreenImage image = model_of(dir_.file("rnkshr"), {"/C"}, start, keys);
    write_file(dir_.file("rnkshr.cfg"), settings);
    SeenScreen seen = seen_from_model(image, 80, 25);
    for (int row = 1; row <= kScreenRows; ++row) {
      const std::size_t at = row_text(image, row).find("*Break*");
      for (std::size_t i = 0; at != std::string::npos && i < 7; ++i)
        seen[row - 1][at + i].glyph.clear();
    }
    return seen;
  }
};

TEST_F(MenuInATerminal, WithoutItsFrameIsDrawnOverTheShellAndWhatTheCommandsPrinted) {
  std::remove(dir_.file("qfnbox.vls").c_str());
  TmuxPane pane(80, 25, dir_.path(), prefilled("./rnkshr /C"));
  SeenScreen expected = menu_model(prefilled_screen(pane), "");
  go();
  // The window scrolls once before the commands run (the start on row 25),
  // and the reader's message, on row 24, scrolls rows 1-24 again: row 25
  // keeps the shell's line throughout.
  ASSERT_TRUE(pane.wait_for_text("Enter item number")) << pane.text();
  const SeenScreen shown = pane.wait_for(expected);
  expect_seen(shown, expected, "menu without its frame");
  EXPECT_NE(pane.text().find("             Invalid Vell File!\n"), std::string::npos)
      << pane.text();
  EXPECT_NE(pane.text().find("shell line 5"), std::string::npos) << pane.text();
  EXPECT_NE(pane.text().find("\nshell line 25"), std::string::npos) << pane.text();
}

// Closing a dialog paints back only what the box covered: the shell's lines
// and the commands' messages around it stay as they were.
TEST_F(MenuInATerminal, ADialogClosedWithoutItsFrameLeavesEveryCellOutsideTheBoxAsItWas) {
  std::remove(dir_.file("qfnbox.vls").c_str());
  TmuxPane pane(80, 25, dir_.path(), prefilled("./rnkshr /C"));
  SeenScreen expected = menu_model(prefilled_screen(pane), "1\rn");
  go();
  ASSERT_TRUE(pane.wait_for_text("Enter item number")) << pane.text();
  pane.send_literal("1\r");
  ASSERT_TRUE(pane.wait_for_text("Insert @PAUSE@")) << pane.text();
  pane.send_literal("n");
  expect_seen(pane.wait_for(expected), expected, "after a Y/N dialog");
  EXPECT_NE(pane.text().find("Invalid Vell File!"), std::string::npos) << pane.text();
}

// A window too small shows the notice; grown to 80 x 25 it shows the whole
// menu, the notice gone.
TEST_F(MenuInATerminal, AWindowGrownTo80By25ShowsTheWholeMenu) {
  ScreenImage blank;
  const SeenScreen expected = menu_model(blank, "");
  TmuxPane pane(60, 20, dir_.path(),
                "unset COMSPEC QFN_SCREEN; TERM=xterm-256color LANG=C.UTF-8 ./rnkshr /C; sleep 60");
  ASSERT_TRUE(pane.wait_for_text("This window is 60 x 20; these programs need 80 x 25"))
      << pane.text();
  pane.resize(80, 25);
  expect_seen(pane.wait_for(expected), expected, "grown to 80 x 25");
  EXPECT_EQ(pane.text().find("these programs need"), std::string::npos) << pane.text();
}

// A window that shrinks and grows again: tmux re-wraps the lines it had
// when its width changes, so the menu's rows spill past column 80 and below
// row 25 unless the window is erased; every cell shows what the model has,
// the rest of the larger window blank.
TEST_F(MenuInATerminal, AWindowShrunkAndGrownShowsTheMenuAndNothingElse) {
  ScreenImage blank;
  const SeenScreen expected = menu_model(blank, "");
  TmuxPane pane(80, 25, dir_.path(),
                "unset COMSPEC QFN_SCREEN; export TERM=xterm-256color LANG=C.UTF-8; seq 1 30; "
                "./rnkshr /C; sleep 60");
  ASSERT_TRUE(pane.wait_for_text("Enter item number")) << pane.text();
  expect_seen(pane.wait_for(expected), expected, "at 80 x 25");
  pane.resize(60, 20);
  ASSERT_TRUE(pane.wait_for_text("This window is 60 x 20; these programs need 80 x 25"))
      << pane.text();
  pane.resize(100, 32);
  SeenScreen grown = expected;
  for (auto& row : grown) row.resize(100, Seen{" ", 7, 0, false, false});
  grown.resize(32, std::vector<Seen>(100, Seen{" ", 7, 0, false, false}));
  expect_seen(pane.wait_for(grown), grown, "grown to 100 x 32");
  pane.resize(80, 25);
  expect_seen(pane.wait_for(expected), expected, "back at 80 x 25");
}

// The exit screen in a window of another size than 80 x 25: the clear takes
// the whole window with it (the shell's lines past column 80 and row 25),
// and the notice of a small window goes with the program.
struct ExitWindow {
  const char* name;
  int width, height;
};

std::ostream& operator<<(std::ostream& out, const ExitWindow& window) { return out << window.name; }

class ExitScreenInAWindow : public MenuInATerminal,
                            public ::testing::WithParamInterface<ExitWindow> {};

TEST_P(ExitScreenInAWindow, LeavesNothingOldAndNoNotice) {
  const ExitWindow& window = GetParam();
  const std::string wide_line(100, '#');
  TmuxPane pane(
      window.width, window.height, dir_.path(),
      "unset COMSPEC QFN_SCREEN; export TERM=xterm-256color LANG=C.UTF-8; for i in $(seq 1 " +
          std::to_string(window.height - 1) + "); do echo \"shell line $i " + wide_line +
          "\" | cut -c1-" + std::to_string(window.width) +
          "; done; ./rnkshr /C; echo \"[exit $?]\"; sleep 60");
  ASSERT_TRUE(pane.wait_for_text("\xE2\x95\x91")) << pane.text();  // the frame
  pane.send_literal("Q\r");
  ASSERT_TRUE(pane.wait_for_text("Save Changes?")) << pane.text();
  pane.send_literal("n");
  ASSERT_TRUE(pane.wait_for_text("[exit 0]")) << pane.text();
  std::vector<std::string> rows;
  std::istringstream lines(pane.text());
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_GE(rows.size(), 2u) << pane.text();
  std::string first_row =
      std::string("Thanks for using Quillfen Systems       software!").substr(0, window.width);
  first_row.erase(first_row.find_last_not_of(' ') + 1);
  EXPECT_EQ(rows[0], first_row) << pane.text();
  EXPECT_EQ(rows[1], "[exit 0]") << pane.text();
  for (std::size_t row = 2; row < rows.size(); ++row)
    EXPECT_EQ(rows[row], "") << "row " << row + 1 << "\n" << pane.text();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExitScreenInAWindow,
                         ::testing::Values(ExitWindow{"Large120x40", 120, 40},
                                           ExitWindow{"Narrow60x20", 60, 20},
                                           ExitWindow{"Narrow40x20", 40, 20},
                                           ExitWindow{"Flat50x10", 50, 10}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A stop from outside at `keys` (the menu prompt, an open dialog): the
// terminal is the shell's again while the menu is stopped; after the
// continue the whole screen comes back (over what was written meanwhile),
// the keys work, and at the end the terminal is as before.
struct StopPlace {
  const char* name;
  const char* keys;    // brings the menu there
  const char* shows;   // then on the screen
  const char* answer;  // goes on from there
};

std::ostream& operator<<(std::ostream& out, const StopPlace& place) { return out << place.name; }

class StopFromOutside : public MenuInATerminal, public ::testing::WithParamInterface<StopPlace> {};

int stopped_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

bool wait_for_state(pid_t pid, char state) {
  for (int tries = 0; tries < 200; ++tries) {
    if (stopped_state(pid) == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST_P(StopFromOutside, GivesTheTerminalBackThenTakesItAgainAndRepaints) {
  const StopPlace& place = GetParam();
  TmuxPane pane(
      80, 25, dir_.path(),
      "unset COMSPEC QFN_SCREEN; export TERM=xterm-256color LANG=C.UTF-8; stty -a > before.txt; "
      "sh -c 'echo $$ > pid; exec ./rnkshr /C'; status=$?; stty -a > after.txt; echo $status > "
      "status; sleep 60");
  ASSERT_TRUE(pane.wait_for_text("Enter item number")) << pane.text();
  ASSERT_TRUE(wait_for_file(dir_.file("pid")));
  const pid_t pid = std::stoi(read_file(dir_.file("pid")));
  const std::string tty = pane.display("#{pane_tty}");
  const std::string shell_modes = read_file(dir_.file("before.txt"));
  pane.send_literal(place.keys);
  ASSERT_TRUE(pane.wait_for_text(place.shows)) << pane.text();
  const SeenScreen menu = pane.capture();

  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(wait_for_state(pid, 'T')) << "not stopped";
  EXPECT_EQ(run("/bin/stty", {"-a", "-F", tty}, {}).output, shell_modes) << "modes while stopped";
  EXPECT_EQ(pane.display(kScreenModes), "1 1 0 24") << "screen modes while stopped";
  write_file(tty, "\x1b[Hwritten while stopped\r\n");

  ASSERT_EQ(kill(pid, SIGCONT), 0);
  expect_seen(pane.wait_for(menu), menu, std::string(place.name) + " after the continue");
  EXPECT_NE(run("/bin/stty", {"-a", "-F", tty}, {}).output, shell_modes)
      << "the menu's modes again";
  pane.send_literal(place.answer);
  ASSERT_TRUE(pane.wait_for_text("Save Changes?")) << pane.text();
  pane.send_literal("n");
  ASSERT_TRUE(wait_for_file(dir_.file("status"))) << pane.text();
  EXPECT_EQ(read_file(dir_.file("status")), "0\n");
  EXPECT_EQ(pane.display(kScreenModes), "1 1 0 24");
  expect_modes_restored();
}

INSTANTIATE_TEST_SUITE_P(Places, StopFromOutside,
                         ::testing::Values(StopPlace{"AtTheMenuPrompt", "", "Enter item number",
                                                     "Q\r"},
                                           StopPlace{"InADialog", "1\r", "Insert @PAUSE@", "nQ\r"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Ctrl+C while no key is awaited ------------------------------------------

TEST_F(TerminalLife, CtrlCWhileTheReaderIsBusyIsTheBreakEnding) {
  // Far more lines than the reader shows in the time the test waits.
  std::string lines = "0\r\n";
  for (int i = 0; i < 400000; ++i) lines += "07a line of the long file\r\n";
  write_file(dir_.file("long.vls"), lines);
  TmuxPane pane(
      80, 25, dir_.path(),
      "unset COMSPEC QFN_SCREEN; export TERM=xterm-256color LANG=C.UTF-8; stty -a > before.txt; " +
          bin_path("vell") +
          " long.vls; status=$?; stty -a > after.txt; echo $status > status; sleep 60");
  ASSERT_TRUE(pane.wait_for_text("a line of the long file")) << pane.text();
  pane.send_key("C-c");
  ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system")) << pane.text();
  EXPECT_NE(pane.text().find("*Break*"), std::string::npos) << pane.text();
  // Keys typed during the prompt's short pause are discarded: keep pressing.
  for (int tries = 0; tries < 50 && !file_exists(dir_.file("status")); ++tries) {
    pane.send_literal("k");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(wait_for_file(dir_.file("status"))) << pane.text();
  EXPECT_EQ(read_file(dir_.file("status")), "130\n");
  expect_modes_restored();
}

}  // namespace
}  // namespace qfn::testing
