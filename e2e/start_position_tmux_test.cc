// Where the programs start: a tmux pane full of a shell's lines, the cursor
// left at the bottom row, in the middle of a row, at the top or after a full
// row (a wrap pending), and the reader or the menu started there. What the
// pane shows after it is compared cell by cell, all 25 rows, with the model
// of a run that knew every one of those cells (started through the screen
// hand-over on a copy of the pane): the start-up probe leaves nothing, the
// output goes where the model puts it, and row 25 keeps the shell's text.
// Skipped without tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testing/screen_file.h"
#include "testing/test_support.h"
#include "testing/tmux_pane.h"

namespace qfn::testing {
namespace {

// What the program shows.
enum class Shows {
  kFileWithoutClear,  // a colour file with header 0
  kFileWithClear,     // one with header 1
  kMenuWithFrame,     // rnkshr /C with the shipped frame
  kMenuWithoutFrame,  // rnkshr /C, no qfnbox.vls
  kMenuOnShortFrame,  // rnkshr /C, a frame of header 0 and one short line
};

struct Start {
  const char* name;
  const char* term;
  const char* cursor;  // printf text after the shell's 25 lines that leaves the cursor there
  Shows shows;
};

std::ostream& operator<<(std::ostream& out, const Start& start) { return out << start.name; }

const char kShellLines[] = "seq -f 'shell line %02g' 24; printf 'bottom row text'; ";

class StartAnywhere : public ::testing::TestWithParam<Start> {
 protected:
  void SetUp() override {
    if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    const RunResult kit =
        run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, dir_.path()}, {});
    ASSERT_EQ(kit.status, 0) << kit.output;
    write_file(dir_.file("plain.vls"), "0\r\n14abcdefgh\r\n12zz\r\n");
    write_file(dir_.file("clears.vls"), "1\r\n14abcdefgh\r\n12zz\r\n");
    if (GetParam().shows == Shows::kMenuWithoutFrame) std::remove(dir_.file("qfnbox.vls").c_str());
    if (GetParam().shows == Shows::kMenuOnShortFrame)
      write_file(dir_.file("qfnbox.vls"), "0\r\n14ab\r\n");
  }

  bool menu() const {
    return GetParam().shows != Shows::kFileWithoutClear &&
           GetParam().shows != Shows::kFileWithClear;
  }

  std::vector<std::string> args() const {
    if (menu()) return {"/C"};
    return {GetParam().shows == Shows::kFileWithClear ? "clears.vls" : "plain.vls"};
  }

  // The model's final screen started on `start`; the menu's break ending
  // (its input runs out at the prompt) leaves "*Break*", which the pane,
  // still at the prompt, does not show.
  SeenScreen model_of(const ScreenImage& start) {
    const std::string screen = dir_.file("model.screen");
    const std::string settings = read_file(dir_.file("rnkshr.cfg"));
    write_screen_file(screen, start);
    const std::string program = menu() ? dir_.file("rnkshr") : dir_.file("vs.qfn");
    run(program, args(),
        {.cwd = dir_.path(),
         .input = "",
         .env = {{"QFN_SCREEN", screen}},
         .unset_env = {"COMSPEC"}});
    const ScreenImage image = read_screen_file(screen).image;
    std::remove(screen.c_str());
    write_file(dir_.file("rnkshr.cfg"), settings);
    SeenScreen seen = seen_from_model(image, kScreenColumns, kScreenRows);
    for (int row = 1; row <= kScreenRows; ++row) {
      const std::size_t at = row_text(image, row).find("*Break*");
      for (std::size_t i = 0; at != std::string::npos && i < 7; ++i)
        seen[row - 1][at + i].glyph.clear();
    }
    return seen;
  }

  ScratchDir dir_;
};

TEST_P(StartAnywhere, ChangesOnlyWhatTheModelWritesAndKeepsRow25) {
  const Start& start = GetParam();
  std::string command = "./vs.qfn " + args()[0];
  if (menu()) command = "./rnkshr /C";
  TmuxPane pane(80, 25, dir_.path(),
                "unset COMSPEC QFN_SCREEN; export TERM=" + std::string(start.term) +
                    " LANG=C.UTF-8; " + kShellLines + "printf '" + start.cursor +
                    "'; : > ready; while [ ! -e go ]; do sleep 0.05; done; " + command +
                    "; echo $? > status; sleep 60");
  ASSERT_TRUE(wait_for_file(dir_.file("ready"))) << pane.text();
  // The shell has written it all; tmux has shown it all once it stays.
  std::string cursor, shown;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string now = pane.display("#{cursor_y} #{cursor_x}") + pane.text();
    if (now == shown) break;
    shown = now;
    usleep(50'000);
  }
  // The cursor as tmux has it: 0-based, past the last column after a full row.
  cursor = pane.display("#{cursor_y} #{cursor_x}");
  const int row = std::stoi(cursor) + 1;
  const int column = std::min(std::stoi(cursor.substr(cursor.find(' ') + 1)) + 1, kScreenColumns);
  const SeenScreen expected = model_of(image_from_seen(pane.capture(), row, column));
  write_file(dir_.file("go"), "");
  if (menu()) {
    ASSERT_TRUE(pane.wait_for_text("Enter item number")) << pane.text();
  } else {
    ASSERT_TRUE(wait_for_file(dir_.file("status"))) << pane.text();
  }
  expect_seen(pane.wait_for(expected), expected, start.name);
}

const char kBottom[] = "";
const char kTopLeft[] = "\\033[H";
const char kMidRow[] = "\\033[12;30H";
const char kFullLastRow[] = "\\r%080d";
const char kFullMidRow[] = "\\033[8;1H%080d";

INSTANTIATE_TEST_SUITE_P(
    Starts, StartAnywhere,
    ::testing::Values(
        Start{"XtermBottomFile", "xterm-256color", kBottom, Shows::kFileWithoutClear},
        Start{"XtermBottomClearingFile", "xterm-256color", kBottom, Shows::kFileWithClear},
        Start{"XtermBottomMenu", "xterm-256color", kBottom, Shows::kMenuWithFrame},
        Start{"XtermBottomMenuWithoutFrame", "xterm-256color", kBottom, Shows::kMenuWithoutFrame},
        Start{"XtermBottomMenuOnShortFrame", "xterm-256color", kBottom, Shows::kMenuOnShortFrame},
        Start{"ScreenBottomFile", "screen-256color", kBottom, Shows::kFileWithoutClear},
        Start{"ScreenBottomClearingFile", "screen-256color", kBottom, Shows::kFileWithClear},
        Start{"ScreenBottomMenu", "screen-256color", kBottom, Shows::kMenuWithFrame},
        Start{"ScreenBottomMenuWithoutFrame", "screen-256color", kBottom, Shows::kMenuWithoutFrame},
        Start{"ScreenBottomMenuOnShortFrame", "screen-256color", kBottom, Shows::kMenuOnShortFrame},
        Start{"LinuxBottomFile", "linux", kBottom, Shows::kFileWithoutClear},
        Start{"LinuxBottomClearingFile", "linux", kBottom, Shows::kFileWithClear},
        Start{"LinuxBottomMenu", "linux", kBottom, Shows::kMenuWithFrame},
        Start{"LinuxBottomMenuWithoutFrame", "linux", kBottom, Shows::kMenuWithoutFrame},
        Start{"LinuxBottomMenuOnShortFrame", "linux", kBottom, Shows::kMenuOnShortFrame},
        Start{"XtermTopLeftFile", "xterm-256color", kTopLeft, Shows::kFileWithoutClear},
        Start{"XtermTopLeftMenuWithoutFrame", "xterm-256color", kTopLeft, Shows::kMenuWithoutFrame},
        Start{"XtermMidRowFile", "xterm-256color", kMidRow, Shows::kFileWithoutClear},
        Start{"XtermMidRowMenuWithoutFrame", "xterm-256color", kMidRow, Shows::kMenuWithoutFrame},
        Start{"XtermFullLastRowFile", "xterm-256color", kFullLastRow, Shows::kFileWithoutClear},
        Start{"XtermFullLastRowMenuWithoutFrame", "xterm-256color", kFullLastRow,
              Shows::kMenuWithoutFrame},
        Start{"XtermFullMidRowFile", "xterm-256color", kFullMidRow, Shows::kFileWithoutClear},
        Start{"ScreenFullMidRowFile", "screen-256color", kFullMidRow, Shows::kFileWithoutClear}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qfn::testing
