// The configuration menu as the operator meets it: rnkshr /C in a board laid
// out by the kit, keys on standard input, and the final screen read back
// through the screen hand-over. When the keys run out at a prompt the
// program takes the break ending, so the screen then shows the menu as it
// stood (with "*Break*" at the prompt's cursor).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "testing/screen_file.h"
#include "testing/test_support.h"
#include "values/maker_notice.h"

namespace qfn::testing {
namespace {

// What restore_defaults saves: 79 bytes.
const std::string kDefaultSettings =
    " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";
// Same layout as the defaults: items 1 to 5 as flags, the path of item 6, then the names of items
// 7 to 10, each ended by CR LF. Items 3 and 5 have their default of 1, so only the other eight can
// show that defaults were restored.
const std::string kCustomSettings =
    " 0 \r\n 0 \r\n 1 \r\n 0 \r\n 1 "
    "\r\nc:\\sbbs\\text\\\r\nmon.ans\r\nmon.asc\r\nyr.ans\r\nyr.asc\r\n";

struct Outcome {
  int status;
  ScreenImage screen;
  std::string output;
};

// A board installed by the kit in its own scratch directory. Runs on one object share rnkshr.cfg,
// so a run that saves changes the start of the next; tests that save need a new Board per case.
class Board {
 public:
  explicit Board(const std::string& settings = kDefaultSettings) {
    const RunResult kit =
        run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, dir_.path()}, {});
    // A constructor can't use the ASSERT macros, which return from the function, so a failed
    // install is only recorded and the settings are still written.
    if (kit.status != 0) ADD_FAILURE() << kit.output;
    write_file(dir_.file("rnkshr.cfg"), settings);
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string settings() const { return read_file(file("rnkshr.cfg")); }

  // Runs `program` in the board on a blank screen; returns its last screen.
  Outcome run_on_screen(const std::string& program, const std::vector<std::string>& args,
                        const std::string& keys) const {
    const std::string screen = file("screen.handover");
    // Each run gets a fresh blank screen file, removed again once it is read, so nothing from one
    // run shows in the next.
    write_screen_file(screen);
    const RunResult result = run(file(program), args,
                                 {.cwd = dir_.path(),
                                  .input = keys,
                                  .env = {{"QFN_SCREEN", screen}},
                                  .unset_env = {"COMSPEC"}});
    const HandedScreen shown = read_screen_file(screen);
    std::remove(screen.c_str());
    EXPECT_TRUE(written_back(shown)) << result.output;
    return {result.status, shown.image, result.output};
  }
  // The status tells how the run ended: 130 when the keys ran out, 0 when the operator left
  // through Q.
  Outcome run_menu(const std::string& keys) const { return run_on_screen("rnkshr", {"/C"}, keys); }

 private:
  ScratchDir dir_;
};

void expect_text(const ScreenImage& screen, int row, int column, const std::string& text,
                 int attr) {
  // The text is compared in one piece and the colour cell by cell, blanks included, so a text
  // padded to the field's width also checks how far the field was blanked.
  EXPECT_EQ(text_at(screen, row, column, int(text.size())), text) << row << "," << column;
  for (int i = 0; i < int(text.size()); ++i)
    EXPECT_EQ(screen.at(row, column + i).attr, attr) << row << "," << column + i;
}

// Where a value field starts and how wide it is blanked.
std::pair<int, int> value_field(int row) {
  // Rows 4 to 8 hold YES or NO in columns 35 to 37. Rows 10 to 13 run from 42 to 77, rows 15 and
  // 16 from 42 to 76. The written lambda in the first test has the same limits and must change
  // with these.
  if (row <= 8) return {35, 3};
  return {42, row >= 15 ? 35 : 36};
}

// `base` with the value fields in `values` (row, shown text) written in.
ScreenImage with_values(ScreenImage base, const std::vector<std::pair<int, std::string>>& values) {
  for (const auto& [row, value] : values) {
    const auto [column, width] = value_field(row);
    std::string padded = value;
    // Padding matters: NO becomes "NO ", which covers the S of the YES in base. A longer value
    // would be cut to the width.
    padded.resize(width, ' ');
    for (int i = 0; i < width; ++i) base.at(row, column + i) = Cell{std::uint8_t(padded[i]), 14};
  }
  return base;
}

// Equal cell for cell. The blanks after the prompt take whatever colour was
// current when the row was blanked, which a dialog changes; they are still
// blanks, so only their characters are compared.
void expect_same_screen(const ScreenImage& shown, const ScreenImage& expected) {
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(row_text(shown, row), row_text(expected, row)) << "row " << row;
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (row == 19 && column >= 44 && column <= 58) continue;
      EXPECT_EQ(shown.at(row, column).attr, expected.at(row, column).attr) << row << "," << column;
    }
  }
}

TEST(MenuE2e, FormIsWrittenOverTheReadersFrame) {
  const Board board;
  const Outcome frame = board.run_on_screen("vs.qfn", {"qfnbox.vls"}, "");
  ASSERT_EQ(frame.status, 0) << frame.output;
  const Outcome menu = board.run_menu("");
  EXPECT_EQ(menu.status, 130) << menu.output;
  const ScreenImage& shown = menu.screen;

  expect_text(shown, 2, 2, std::string("Rankshear v1.0 Configuration ") + kMakerNotice, 7);
  struct Line {
    int row;
    int column;
    const char* text;
    int attr;
  };
  // The two digits of item 10 shift its opening brace to column 4, where the others have theirs in
  // column 5; the closing brace stays in column 7.
  const Line lines[] = {
      {4, 5, "{", 7},
      {4, 6, "1", 14},
      {4, 7, "} Add Synchronet @PAUSE@? = ", 7},
      {4, 35, "YES", 14},
      {5, 6, "2", 14},
      {5, 7, "} Truncate MONTHLY.ANS?   = ", 7},
      {5, 35, "YES", 14},
      {6, 6, "3", 14},
      {6, 7, "} Truncate MONTHLY.ASC?   = ", 7},
      {6, 35, "YES", 14},
      {7, 6, "4", 14},
      {7, 7, "} Truncate YEARLY.ANS?    = ", 7},
      {7, 35, "YES", 14},
      {8, 6, "5", 14},
      {8, 7, "} Truncate YEARLY.ASC?    = ", 7},
      {8, 35, "YES", 14},
      {10, 6, "6", 14},
      {10, 7, "} Path to save truncated files to: ", 7},
      {10, 42, "Same directory as RNKSHR.EXE        ", 14},
      {12, 6, "7", 14},
      {12, 7, "} Truncated MONTHLY.ANS Filename = ", 7},
      {12, 42, "TRNMON.ANS                          ", 14},
      {13, 6, "8", 14},
      {13, 42, "TRNMON.ASC", 14},
      {15, 6, "9", 14},
      {15, 7, "} Truncated YEARLY.ANS Filename  = ", 7},
      {15, 42, "TRNYRLY.ANS                        ", 14},
      {16, 4, "{", 7},
      {16, 5, "10", 14},
      {16, 7, "} Truncated YEARLY.ASC Filename  = ", 7},
      {16, 42, "TRNYRLY.ASC", 14},
      {17, 6, "R", 14},
      {17, 7, "} Restore all settings to defaults", 7},
      {19, 2, "Enter item number to modify, Q to Quit -> ", 15},
  };
  for (const Line& line : lines) expect_text(shown, line.row, line.column, line.text, line.attr);
  // The prompt is 42 characters long from column 2, so it ends in column 43 and the cursor waits
  // at 44.
  EXPECT_EQ(text_at(shown, 19, 44, 7), "*Break*");

  // Everywhere the menu writes nothing, the frame shows as the reader left it.
  const auto written = [](int row, int column) {
    switch (row) {
      case 2:
        return column >= 2 && column <= 55;
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
        return column >= 5 && column <= 37;
      case 10:
      case 12:
      case 13:
        return column >= 5 && column <= 77;
      case 15:
      case 16:
        return column >= 4 && column <= 76;
      case 17:
        return column >= 5 && column <= 40;
      case 19:
        return column >= 2 && column <= 58;
      default:
        return false;
    }
  };
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (written(row, column)) continue;
      ASSERT_EQ(shown.at(row, column), frame.screen.at(row, column)) << row << "," << column;
    }
  }
  EXPECT_EQ(board.settings(), kDefaultSettings);
}

struct PendingCase {
  const char* what;
  const char* keys;
  std::vector<std::pair<int, std::string>> values;  // fields that differ from the start
};

// Items 1 to 5 take a single key, the rest an answer ended by Enter. An empty answer brings back
// the default, not the value before it. A path gets a backslash at its end even where one was
// typed. Blanks around an item number are dropped, but 07 and "1 0" name no item. In the "R then
// Y" case item 1, the path and a name are changed first, and y takes all three back.
const PendingCase kPending[] = {
    {"1 then n", "1\rn", {{4, "NO"}}},
    {"2 then N", "2\rN", {{5, "NO"}}},
    {"3 ignores x and Enter, then n", "3\rx\rn", {{6, "NO"}}},
    {"4 no, then yes again", "4\rn4\rY", {}},
    {"5 then n", "5\rn", {{8, "NO"}}},
    {"6 with a lower-case path", "6\rc:\\sbbs\\text\r", {{10, "C:\\SBBS\\TEXT\\"}}},
    {"6 with a trailing backslash", "6\rd:\\out\\\r", {{10, "D:\\OUT\\\\"}}},
    {"6 emptied again", "6\rd:\\out\r6\r\r", {}},
    {"7 with a name", "7\rtop.ans\r", {{12, "TOP.ANS"}}},
    {"7 emptied again", "7\rtop.ans\r7\r\r", {}},
    {"8, 9 and 10 with names",
     "8\ra.asc\r9\rb.ans\r10\rc.asc\r",
     {{13, "A.ASC"}, {15, "B.ANS"}, {16, "C.ASC"}}},
    {"7 with blanks around the answer", " 7 \rx.ans\r", {{12, "X.ANS"}}},
    {"answers naming no item", "07\r1 0\r\r0\r11\r", {}},
    {"R then another key", "1\rnr\rx", {{4, "NO"}}},
    {"R then Y", "1\rn6\rd:\\x\r7\rm\rR\ry", {}},
    {"Q then C", "1\rnq\rc", {{4, "NO"}}},
    {"Q then another key", "1\rnQ\r\x1b", {{4, "NO"}}},
};

TEST(MenuE2e, ChangesShowInTheValueColumnAndWaitForSaving) {
  const Board board;
  // Every case must end at the main prompt: this run without keys has its *Break* there, and row
  // 19 is compared as text. No case may save, since all of them share one board.
  const ScreenImage start = board.run_menu("").screen;
  for (const PendingCase& c : kPending) {
    SCOPED_TRACE(c.what);
    const Outcome menu = board.run_menu(c.keys);
    EXPECT_EQ(menu.status, 130) << menu.output;
    expect_same_screen(menu.screen, with_values(start, c.values));
    EXPECT_EQ(board.settings(), kDefaultSettings);
  }
}

TEST(MenuE2e, RestoreShowsEveryDefaultOnlyAfterY) {
  const Board defaults;
  const Board custom(kCustomSettings);
  const ScreenImage custom_start = custom.run_menu("").screen;
  expect_text(custom_start, 10, 42, "C:\\SBBS\\TEXT\\", 14);
  expect_text(custom_start, 4, 35, "NO ", 14);

  expect_same_screen(custom.run_menu("r\rn").screen, custom_start);
  expect_same_screen(custom.run_menu("r\ry").screen, defaults.run_menu("").screen);
  // A y at the R dialog changes the form only; the file waits for a save.
  EXPECT_EQ(custom.settings(), kCustomSettings);
}

struct LeavingCase {
  const char* what;
  const char* keys;
  std::string saved;  // rnkshr.cfg afterwards
};

// In the last case items 1 and 4 take the flags from 0 0 1 0 1 to 1 0 1 1 1, the empty path answer
// is stored as NP, and Top.Ans keeps its letter case although the form shows names in capitals.
// The other three names stay as they were.
const LeavingCase kLeaving[] = {
    {"Q then N drops the changes", "1\ry6\r\r7\rnew.ans\rq\rn", kCustomSettings},
    {"R then Q then Y writes the defaults", "r\ryq\ry", kDefaultSettings},
    {"Q then Y writes what was changed, names as typed", "1\ry4\ry6\r\r7\rTop.Ans\rQ\rY",
     " 1 \r\n 0 \r\n 1 \r\n 1 \r\n 1 \r\nNP\r\nTop.Ans\r\nmon.asc\r\nyr.ans\r\nyr.asc\r\n"},
};

TEST(MenuE2e, LeavingSavesOnlyOnYAndShowsTheExitScreen) {
  for (const LeavingCase& c : kLeaving) {
    SCOPED_TRACE(c.what);
    // A new board for each case, because two of the three write the file.
    const Board board(kCustomSettings);
    const Outcome menu = board.run_menu(c.keys);
    EXPECT_EQ(menu.status, 0) << menu.output;
    EXPECT_EQ(board.settings(), c.saved);

    // The pieces cover row 1 without a gap: 16 + 1 + 16 + 7 + 9 + 31 = 80 columns, so a stray
    // character or colour anywhere in it fails.
    const ScreenImage& shown = menu.screen;
    expect_text(shown, 1, 1, "Thanks for using", 7);
    expect_text(shown, 1, 17, " ", 14);
    expect_text(shown, 1, 18, "Quillfen Systems", 9);
    expect_text(shown, 1, 34, std::string(7, ' '), 14);
    expect_text(shown, 1, 41, "software!", 7);
    expect_text(shown, 1, 50, std::string(31, ' '), 14);
    // The screen was cleared in the colour of the Q dialog's letters.
    for (int row = 2; row <= kScreenRows; ++row)
      expect_text(shown, row, 1, std::string(80, ' '), 14);
    EXPECT_EQ(shown.row, 2);
    EXPECT_EQ(shown.column, 1);
  }
}

TEST(MenuE2e, MenuComesUpOverWhatTheInterpreterSaysWithoutTheReader) {
  const Board board;
  // With vs.qfn gone the rename at the menu's start fails, and there is no reader to draw the
  // frame.
  ASSERT_EQ(std::remove(board.file("vs.qfn").c_str()), 0);
  // The interpreter's own complaint about the first command, on a blank screen.
  const Outcome complaint = board.run_on_screen("qfncmd", {"/C", "rename vs.qfn vell.exe"}, "");
  // Guards the comparison of the two first rows below, which two blank rows would pass.
  ASSERT_NE(row_text(complaint.screen, 1), std::string(80, ' '));

  // Item 1 is set to NO, then the Q dialog is opened and closed with c, so the checks see the form
  // after a dialog has been over it.
  const Outcome menu = board.run_menu("1\rnq\rc");
  EXPECT_EQ(menu.status, 130) << menu.output;
  EXPECT_EQ(row_text(menu.screen, 1), row_text(complaint.screen, 1));
  expect_text(menu.screen, 2, 2, "Rankshear v1.0 Configuration ", 7);
  expect_text(menu.screen, 4, 35, "NO ", 14);
  EXPECT_EQ(text_at(menu.screen, 17, 5, 36), "{R} Restore all settings to defaults");
  expect_text(menu.screen, 19, 2, "Enter item number to modify, Q to Quit -> ", 15);
}

TEST(MenuE2e, MenuComesUpOverTheReadersComplaintWithoutTheFrame) {
  const Board board;
  // The reader is still there but its frame file is not, so its message stands on row 1 and the
  // form comes up over that.
  ASSERT_EQ(std::remove(board.file("qfnbox.vls").c_str()), 0);
  const Outcome menu = board.run_menu("1\rnq\rc");
  EXPECT_EQ(menu.status, 130) << menu.output;
  EXPECT_EQ(text_at(menu.screen, 1, 1, 18), "Invalid Vell File!");
  expect_text(menu.screen, 4, 35, "NO ", 14);
  expect_text(menu.screen, 19, 2, "Enter item number to modify, Q to Quit -> ", 15);
  // The menu's start renames the reader, so even a run that ends by the break must have undone the
  // rename.
  EXPECT_TRUE(file_exists(board.file("vs.qfn"))) << "the reader got its stored name back";
}

}  // namespace
}  // namespace qfn::testing
