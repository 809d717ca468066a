// The reader as a user meets it: the built vell run in a scratch directory,
// started on a known screen through a screen file and its final screen read
// back cell by cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/screen_file.h"
#include "testing/test_support.h"
#include "values/maker_notice.h"

namespace qfn::testing {
namespace {

// Blink bit of a cell's attribute. File colours 16 to 31 are expected as the colour less 16 with
// this bit set, so 28 becomes 12 | 128 = 140 and 16 becomes 128, blinking black.
constexpr std::uint8_t kBlink = 128;
constexpr std::uint8_t kInvalidColour = 12;
// Expected for a bad line, an overflowing header and a missing file alike, each time in
// kInvalidColour and with exit status 1.
const std::string kInvalid = "Invalid Vell File!";

// Text written from (row, column) in one attribute.
struct Paint {
  // Rows and columns count from 1, as in ScreenImage::at. The text takes one cell per byte and
  // does not wrap, so an expected line longer than 80 characters has to be given as two paints.
  int row;
  int column;
  std::string text;
  std::uint8_t attr;
};

// Sets all cells, row 25 included, and then the cursor, so nothing in the image is left at its
// default.
ScreenImage filled(std::uint8_t ch, std::uint8_t attr, int row, int column) {
  ScreenImage image;
  for (Cell& cell : image.cells) cell = Cell{ch, attr};
  image.row = row;
  image.column = column;
  return image;
}

// Green dots with the cursor on row 3: whatever vell leaves alone shows.
ScreenImage dotted_screen() { return filled('.', 2, 3, 1); }
// What clearing in colour 7 gives.
ScreenImage cleared_screen() { return filled(' ', 7, 1, 1); }

// The image is taken by value, so the base screen stays unchanged for the caller. Paints are
// applied in order and a later one overwrites an earlier one, which lets a case blank whole rows
// first and then put text on them. The final cursor comes from the arguments alone and is not
// derived from the texts.
ScreenImage painted(ScreenImage image, const std::vector<Paint>& paints, int row, int column) {
  for (const Paint& p : paints) {
    for (std::size_t i = 0; i < p.text.size(); ++i) {
      image.at(p.row, p.column + static_cast<int>(i)) =
          Cell{static_cast<std::uint8_t>(p.text[i]), p.attr};
    }
  }
  image.row = row;
  image.column = column;
  return image;
}

// Both ends are included; first greater than last gives no paints. The spaces carry a colour
// because the comparison looks at attributes too.
std::vector<Paint> blank_rows(int first, int last, std::uint8_t attr) {
  std::vector<Paint> paints;
  for (int r = first; r <= last; ++r) paints.push_back({r, 1, std::string(80, ' '), attr});
  return paints;
}

// Lets a case table join paints inside an initializer. The order counts: the paints of b land on
// top of those of a.
std::vector<Paint> operator+(std::vector<Paint> a, const std::vector<Paint>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The attribute is printed as a decimal number and the character as its raw byte, so a control
// code or a byte above 127 goes into the failure message unescaped.
std::string cell_text(const Cell& cell) {
  return "'" + std::string(1, static_cast<char>(cell.ch)) + "'/" + std::to_string(cell.attr);
}

// Empty when equal; otherwise each differing row and its first differing
// cells (character and colour).
std::string differences(const ScreenImage& want, const ScreenImage& got) {
  std::string report;
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string cells;
    int shown = 0;
    for (int c = 1; c <= kScreenColumns; ++c) {
      // The counter moves only on differing cells, because an equal cell ends the condition first.
      // With six differences in a row, four are listed and the count still reaches 6.
      if (want.at(r, c) == got.at(r, c) || ++shown > 4) continue;
      cells += " col " + std::to_string(c) + " want " + cell_text(want.at(r, c)) + " got " +
               cell_text(got.at(r, c)) + ";";
    }
    // A count of 0 means the row matches, so it is left out of the report.
    if (shown == 0) continue;
    report += "row " + std::to_string(r) + "\n  want [" + row_text(want, r) + "]\n  got  [" +
              row_text(got, r) + "]\n " + cells + "\n";
  }
  // The cursor is part of the comparison: a screen with the right cells but the wrong final cursor
  // still gives a non-empty report.
  if (want.row != got.row || want.column != got.column) {
    report += "cursor want " + std::to_string(want.row) + "," + std::to_string(want.column) +
              " got " + std::to_string(got.row) + "," + std::to_string(got.column) + "\n";
  }
  return report;
}

// The status starts at -1, which no case expects, so a value that was never filled in cannot pass
// for a real ending.
struct Shown {
  int status = -1;
  std::string output;
  ScreenImage screen;
};

// The start screen must be in the file before the program runs, and the same file is read only
// after it has ended, since vell writes its final screen over it. A missing hand-back is recorded
// without stopping, so the caller's own comparison is still reported. The file lies in the scratch
// directory, so a test must not use the name screen.qfn for anything else.
Shown run_vell(const ScratchDir& dir, const std::vector<std::string>& args,
               const ScreenImage& start, const std::string& typed = "") {
  const std::string screen_file = dir.file("screen.qfn");
  write_screen_file(screen_file, start);
  RunOptions options;
  options.cwd = dir.path();
  // The typed text is the whole input; the default empty string means that a prompt meets the end
  // of input at once.
  options.input = typed;
  options.env[kScreenVariable] = screen_file;
  const RunResult result = run(bin_path("vell"), args, options);
  const HandedScreen back = read_screen_file(screen_file);
  EXPECT_TRUE(written_back(back)) << "vell did not hand its screen back";
  return Shown{result.status, result.output, back.image};
}

// A file named on the command line, shown on the dotted screen.
struct DisplayCase {
  const char* behaviour;
  std::string file;
  // Chooses the background for cells no paint covers: blanks in colour 7 when the header clears,
  // otherwise the green dots of the start screen.
  bool clears;
  std::vector<Paint> paints;
  int row;
  int column;
  int status;
};

// Each case gets a directory of its own, so no file or screen is carried over. The start cursor is
// at row 3, column 1: without a clear the first line is expected in row 3, with one in row 1. The
// trace names the case, as all cases of a table share the same checks.
void check_display(const DisplayCase& c) {
  SCOPED_TRACE(c.behaviour);
  ScratchDir dir;
  write_file(dir.file("show.vls"), c.file);
  const Shown shown = run_vell(dir, {"show.vls"}, dotted_screen());
  const ScreenImage want =
      painted(c.clears ? cleared_screen() : dotted_screen(), c.paints, c.row, c.column);
  const std::string d = differences(want, shown.screen);
  EXPECT_TRUE(d.empty()) << d;
  EXPECT_EQ(shown.status, c.status) << shown.output;
}

// In the worked example the comma splits 07Plain text, more into two items. The second loses its
// leading blank, so its first two characters, mo, are taken as the colour, which counts as 0, and
// re is printed in black. In the literals a hex escape is cut off from the letters after it, or C
// and D would be read as further hex digits, and the text with a NUL byte needs its explicit
// length of 10.
TEST(VellDisplay, ShowsEachLineInItsColourAndEndsWithStatus0) {
  // clang-format off
  const DisplayCase cases[] = {
      {"worked example: clear, comma split, quoted comma, blink",
       "1\r\n14 Welcome\r\n07Plain text, more\r\n\"12A, B\"\r\n28Blink\r\n", true,
       {{1, 1, " Welcome", 14}, {2, 1, "Plain text", 7}, {3, 1, "re", 0}, {4, 1, "A, B", 12},
        {5, 1, "Blink", 12 | kBlink}},
       6, 1, 0},
      {"header only clears and prints nothing", "1\r\n", true, {}, 1, 1, 0},
      {"item of exactly two characters prints an empty line", "1\r\n07A\r\n14\r\n07B\r\n", true,
       {{1, 1, "A", 7}, {3, 1, "B", 7}}, 4, 1, 0},
      {"00 is black, 16-31 blink", "1\r\n00A\r\n16B\r\n31C\r\n", true,
       {{1, 1, "A", 0}, {2, 1, "B", kBlink}, {3, 1, "C", 15 | kBlink}}, 4, 1, 0},
      {"trailing blanks dropped unless quoted", "1\r\n07X   \r\n\"14  Y  \"\r\n", true,
       {{1, 1, "X", 7}, {2, 1, "  Y  ", 14}}, 3, 1, 0},
      {"Ctrl-Z inside a line ends the file there", "1\r\n07AB\x1a" "CD\r\n07EF\r\n", true,
       {{1, 1, "AB", 7}}, 2, 1, 0},
      {"Ctrl-Z after the last line end", "1\r\n07A\r\n\x1a" "07B\r\n", true, {{1, 1, "A", 7}},
       2, 1, 0},
      {"LF-only line ends make one header item: 114Hi", "1\n14Hi\n", true, {}, 1, 1, 0},
      {"NUL bytes are dropped", std::string("1\r\n07A\0B\r\n", 10), true, {{1, 1, "AB", 7}}, 2,
       1, 0},
      {"a long line wraps", "1\r\n07" + std::string(100, 'a') + "\r\n", true,
       {{1, 1, std::string(80, 'a'), 7}, {2, 1, std::string(20, 'a'), 7}}, 3, 1, 0},
  };
  // clang-format on
  for (const DisplayCase& c : cases) check_display(c);
}

// The header is compared as a number: 0.5 clears although it is below 1, while a word or an empty
// line counts as 0. 1E999 overflows and fails before any clearing, so the message stands in row 3
// on the untouched dots.
TEST(VellDisplay, ClearsOnlyForAHeaderAboveZero) {
  // clang-format off
  const DisplayCase cases[] = {
      {"header 0", "0\r\n07Hi\r\n", false, {{3, 1, "Hi", 7}}, 4, 1, 0},
      {"header -1", "-1\r\n07Hi\r\n", false, {{3, 1, "Hi", 7}}, 4, 1, 0},
      {"header a word", "word\r\n07Hi\r\n", false, {{3, 1, "Hi", 7}}, 4, 1, 0},
      {"empty header line", "\r\n07Hi\r\n", false, {{3, 1, "Hi", 7}}, 4, 1, 0},
      {"header 0.5", "0.5\r\n07Hi\r\n", true, {{1, 1, "Hi", 7}}, 2, 1, 0},
      {"header beyond double precision", "1E999\r\n07Hi\r\n", false,
       {{3, 1, kInvalid, kInvalidColour}}, 4, 1, 1},
  };
  // clang-format on
  for (const DisplayCase& c : cases) check_display(c);
}

// The message takes the row the bad line would have had, and the 07C line after it must not
// appear. The colour is checked even when no text follows: 40 fails here, while 14 alone prints an
// empty line. Blanks after the last line end count as one more, bad item. A file without a header
// fails before the clear, so the dots stay.
TEST(VellDisplay, ABadLineEndsWithInvalidVellFileBelowTheLinesBefore) {
  // clang-format off
  const DisplayCase cases[] = {
      {"colour 32", "1\r\n07A\r\n32B\r\n07C\r\n", true,
       {{1, 1, "A", 7}, {2, 1, kInvalid, kInvalidColour}}, 3, 1, 1},
      {"colour -1", "1\r\n07A\r\n-1B\r\n07C\r\n", true,
       {{1, 1, "A", 7}, {2, 1, kInvalid, kInvalidColour}}, 3, 1, 1},
      {"two-character item with a bad colour", "1\r\n07A\r\n40\r\n07C\r\n", true,
       {{1, 1, "A", 7}, {2, 1, kInvalid, kInvalidColour}}, 3, 1, 1},
      {"item of one character", "1\r\n07A\r\n7\r\n07C\r\n", true,
       {{1, 1, "A", 7}, {2, 1, kInvalid, kInvalidColour}}, 3, 1, 1},
      {"empty line", "1\r\n07A\r\n\r\n07C\r\n", true,
       {{1, 1, "A", 7}, {2, 1, kInvalid, kInvalidColour}}, 3, 1, 1},
      {"line beginning with a comma", "1\r\n07A\r\n,07B\r\n", true,
       {{1, 1, "A", 7}, {2, 1, kInvalid, kInvalidColour}}, 3, 1, 1},
      {"type mark that does not fit", "1\r\n07A\r\n%xB\r\n", true,
       {{1, 1, "A", 7}, {2, 1, kInvalid, kInvalidColour}}, 3, 1, 1},
      {"blanks after the last line end", "1\r\n07A\r\n   ", true,
       {{1, 1, "A", 7}, {2, 1, kInvalid, kInvalidColour}}, 3, 1, 1},
      {"empty file", "", false, {{3, 1, kInvalid, kInvalidColour}}, 4, 1, 1},
      {"blanks only", "   ", false, {{3, 1, kInvalid, kInvalidColour}}, 4, 1, 1},
  };
  // clang-format on
  for (const DisplayCase& c : cases) check_display(c);
}

// Text from a file reaches the screen as the console prints it: control
// codes act on the model, everything else is a glyph.
TEST(VellDisplay, ControlCodesInTheTextActOnTheScreenModelOnly) {
  // clang-format off
  const DisplayCase cases[] = {
      {"ESC sequences are glyphs, the bell moves nothing",
       "0\r\n07\x1b[2J\x1b[31mX\x07Y\r\n", false, {{3, 1, "\x1b[2J\x1b[31mXY", 7}}, 4, 1, 0},
      {"form feed blanks rows 1-24 and homes", "0\r\n07AB\x0c" "CD\r\n", false,
       blank_rows(1, 24, 7) + std::vector<Paint>{{1, 1, "CD", 7}}, 2, 1, 0},
      {"tab to the next tab stop", "0\r\n07A\tB\r\n", false, {{3, 1, "A       B", 7}}, 4, 1, 0},
      {"code 11 homes", "0\r\n07AB\x0b" "C\r\n", false, {{3, 1, "AB", 7}, {1, 1, "C", 7}}, 2,
       1, 0},
      {"code 28 moves right over cells", "0\r\n07A\x1c\x1c" "B\r\n", false,
       {{3, 1, "A", 7}, {3, 4, "B", 7}}, 4, 1, 0},
      {"code 29 moves left", "0\r\n07AB\x1d\x1d" "C\r\n", false, {{3, 1, "CB", 7}}, 4, 1, 0},
      {"code 30 moves up", "0\r\n07\x1e" "A\r\n", false, {{2, 1, "A", 7}}, 3, 1, 0},
      {"code 31 moves down", "0\r\n07\x1f\x1f" "Z\r\n", false, {{5, 1, "Z", 7}}, 6, 1, 0},
      {"code 255 writes nothing", "0\r\n07A\xff" "B\r\n", false, {{3, 1, "AB", 7}}, 4, 1, 0},
      {"LF inside a quoted line", "0\r\n\"07A\nB\"\r\n", false,
       {{3, 1, "A", 7}, {4, 1, "B", 7}}, 5, 1, 0},
      {"CR LF inside a quoted line", "0\r\n\"07A\r\nB\"\r\n", false,
       {{3, 1, "A", 7}, {5, 1, "B", 7}}, 6, 1, 0},
  };
  // clang-format on
  for (const DisplayCase& c : cases) check_display(c);
}

// Looks at the raw output bytes instead of a screen file. The header is 0, so the reader has no
// clear of its own to send, and a clear sequence found here would have come from the file's text.
TEST(VellDisplay, SendsNoTerminalSequenceFromTheFile) {
  ScratchDir dir;
  write_file(dir.file("show.vls"), "0\r\n07\x1b[2J\x1b[31mX\x07\r\n");
  RunOptions options;
  options.cwd = dir.path();
  const RunResult result = run(bin_path("vell"), {"show.vls"}, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.find("\x1b[2J"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("\x1b[31m"), std::string::npos) << result.output;
}

TEST(VellDisplay, MoreLinesThanTheWindowScrollRows1To24) {
  ScratchDir dir;
  std::string file = "1\r\n";
  for (int i = 1; i <= 30; ++i) file += "07Line " + std::to_string(i) + "\r\n";
  write_file(dir.file("show.vls"), file);
  const Shown shown = run_vell(dir, {"show.vls"}, dotted_screen());
  std::vector<Paint> paints;
  for (int i = 8; i <= 30; ++i) paints.push_back({i - 7, 1, "Line " + std::to_string(i), 7});
  const std::string d = differences(painted(cleared_screen(), paints, 24, 1), shown.screen);
  EXPECT_TRUE(d.empty()) << d;
  EXPECT_EQ(shown.status, 0);
}

// Where the name comes from: command line, drop file BIG.VLS, or the user.
struct Row {
  std::string text;
  std::uint8_t attr;
};

// One start of vell on a blank screen with the cursor at 1,1, so the expected rows can be listed
// from the top.
struct StartCase {
  const char* behaviour;
  std::vector<std::string> args;
  // No value means that BIG.VLS does not exist; an empty string means that it exists with no bytes
  // in it. Both lead to the prompt, but by different conditions.
  std::optional<std::string> drop_file;
  std::string typed;
  std::vector<Row> rows;  // from row 1; the rest of the screen stays blank
  int row;
  int column;
  int status;
};

// The block fills rows 1 to 9, so the first added row is row 10, the prompt's second line with the
// answer behind it. The texts are compared cell by cell and must match the program's output letter
// for letter.
std::vector<Row> usage_then(std::vector<Row> more) {
  std::vector<Row> rows{{"Vellscope 3.0", 7},
                        {kMakerNotice, 7},
                        {"USAGE: vell vellfile.vls", 7},
                        {"", 7},
                        {"See README.TXT for more information", 7},
                        {"", 7},
                        {"No drop file or command line parems found...interactive mode enabled", 7},
                        {"", 7},
                        {"Enter the path and filename to the .VLS file to be", 7}};
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// Each file shows a different word, which tells which one was opened. The header 0 keeps the
// reader from clearing, so the usage block and the prompt can still be checked afterwards.
void lay_out_files(const ScratchDir& dir) {
  write_file(dir.file("show.vls"), "0\r\n14Shown\r\n");
  write_file(dir.file("other.vls"), "0\r\n14Other\r\n");
  write_file(dir.file("a b.vls"), "0\r\n14Spaced\r\n");
}

// A name that is given but missing ends in the error; the reader does not go on to the next
// source, even with a usable BIG.VLS present. In the break case the prompt's 11 characters and the
// 7 of *Break* leave the cursor in column 19 of row 10.
TEST(VellStartUp, TakesTheNameFromCommandLineDropFileOrPrompt) {
  // clang-format off
  const StartCase cases[] = {
      {"a name on the command line ignores BIG.VLS", {"show.vls"}, "other.vls\r\n", "",
       {{"Shown", 14}}, 2, 1, 0},
      {"a command line of blanks uses BIG.VLS", {"  "}, "other.vls\r\n", "", {{"Other", 14}}, 2,
       1, 0},
      {"only the first item of BIG.VLS counts", {}, "show.vls,other.vls\r\n", "",
       {{"Shown", 14}}, 2, 1, 0},
      {"two words on the command line are one name", {"a", "b.vls"}, std::nullopt, "",
       {{"Spaced", 14}}, 2, 1, 0},
      {"no drop file: usage block, then the typed name", {}, std::nullopt, "show.vls\n",
       usage_then({{"dislpayed: show.vls", 7}, {"Shown", 14}}), 12, 1, 0},
      {"an empty drop file counts as none", {}, "", "show.vls\n",
       usage_then({{"dislpayed: show.vls", 7}, {"Shown", 14}}), 12, 1, 0},
      {"a drop file starting with Ctrl-Z counts as none", {}, "\x1a" "show.vls\r\n",
       "other.vls\n", usage_then({{"dislpayed: other.vls", 7}, {"Other", 14}}), 12, 1, 0},
      {"a missing name on the command line", {"missing.vls"}, "show.vls\r\n", "",
       {{kInvalid, kInvalidColour}}, 2, 1, 1},
      {"BIG.VLS naming a missing file: no usage block", {}, "missing.vls\r\n", "",
       {{kInvalid, kInvalidColour}}, 2, 1, 1},
      {"Enter alone at the prompt", {}, std::nullopt, "\n",
       usage_then({{"dislpayed: ", 7}, {kInvalid, kInvalidColour}}), 12, 1, 1},
      {"end of input at the prompt is the break ending", {}, std::nullopt, "",
       usage_then({{"dislpayed: *Break*", 7}}), 10, 19, 130},
  };
  // clang-format on
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.behaviour);
    ScratchDir dir;
    lay_out_files(dir);
    // Tests whether a value is present, not whether it is empty, so the empty drop file is really
    // created.
    if (c.drop_file) write_file(dir.file("BIG.VLS"), *c.drop_file);
    const Shown shown = run_vell(dir, c.args, cleared_screen(), c.typed);
    std::vector<Paint> paints;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      paints.push_back({static_cast<int>(i) + 1, 1, c.rows[i].text, c.rows[i].attr});
    }
    const std::string d =
        differences(painted(cleared_screen(), paints, c.row, c.column), shown.screen);
    EXPECT_TRUE(d.empty()) << d;
    EXPECT_EQ(shown.status, c.status) << shown.output;
  }
}

// A comma makes two items where one is asked for, so the answer is refused and the second input
// line is read. The rows are counted back from the final cursor, so the test does not depend on
// how many lines the repeated question takes.
TEST(VellStartUp, ACommaAtThePromptAsksAgain) {
  ScratchDir dir;
  lay_out_files(dir);
  const Shown shown = run_vell(dir, {}, cleared_screen(), "show.vls,other.vls\nshow.vls\n");
  ASSERT_EQ(shown.status, 0) << shown.output;
  // The shown line stands right below the second prompt, which stands below
  // "Redo from start".
  const int last = shown.screen.row - 1;
  // Keeps last - 2 at row 1 or below, so the checks that follow stay on the screen.
  ASSERT_GE(last, 3);
  EXPECT_EQ(text_at(shown.screen, last, 1, 5), "Shown");
  EXPECT_EQ(text_at(shown.screen, last - 1, 1, 19), "dislpayed: show.vls");
  EXPECT_EQ(text_at(shown.screen, last - 2, 1, 15), "Redo from start");
  EXPECT_EQ(text_at(shown.screen, 10, 1, 29), "dislpayed: show.vls,other.vls");
}

// The configuration menu's frame: drawn in rows 1-20 and leaving blank every
// cell the menu writes its texts into.
TEST(MenuFrame, PaintsABoxAroundTheMenuPositions) {
  ScratchDir dir;
  // The shipped data file itself is tested, under a copy in the scratch directory, so a change to
  // the drawing shows up here.
  write_file(dir.file("qfnbox.vls"), read_file(source_path("data/qfnbox.vls")));
  const Shown shown = run_vell(dir, {"qfnbox.vls"}, dotted_screen());
  ASSERT_EQ(shown.status, 0) << shown.output;
  const ScreenImage& s = shown.screen;
  EXPECT_EQ(s.row, 21);
  EXPECT_EQ(s.column, 1);

  // A run of equal rows, both ends included: left is the character of column 1, right that of
  // column 80, and fill that of the 78 columns between.
  struct FrameRows {
    int first, last;
    int left, fill, right;
  };
  // The entries cover rows 1 to 25 without a gap. The last one expects blanks below the box, which
  // on a dotted start screen also proves that the file clears.
  const FrameRows frame[] = {
      {1, 1, 201, 205, 187},   {2, 2, 186, 32, 186},    {3, 3, 199, 196, 182},
      {4, 17, 186, 32, 186},   {18, 18, 199, 196, 182}, {19, 19, 186, 32, 186},
      {20, 20, 200, 205, 188}, {21, 25, 32, 32, 32},
  };
  for (const FrameRows& f : frame) {
    for (int r = f.first; r <= f.last; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        const int want = c == 1 ? f.left : c == kScreenColumns ? f.right : f.fill;
        EXPECT_EQ(s.at(r, c).ch, want) << "row " << r << ", column " << c;
        // Only the drawn characters must have colour 9; a blank cell may have any attribute.
        if (want != 32) {
          EXPECT_EQ(s.at(r, c).attr, 9) << "row " << r << ", column " << c;
        }
      }
    }
  }

  // Title, labels and values, dialog boxes, prompt line.
  struct Area {
    // Both ends are included in rows and columns.
    int first_row, last_row, first_column, last_column;
  };
  // These areas follow the menu's layout, not the drawing, and may overlap. They stay within
  // columns 2 to 79 and avoid the drawn rows 3 and 18, so if the frame and its table above are
  // changed together, this check still guards the places the menu writes to.
  const Area menu[] = {{2, 2, 2, 56},   {4, 8, 5, 37},   {10, 10, 5, 79}, {12, 13, 5, 79},
                       {15, 16, 4, 79}, {17, 17, 5, 40}, {6, 13, 20, 61}, {19, 19, 2, 60}};
  for (const Area& a : menu) {
    for (int r = a.first_row; r <= a.last_row; ++r) {
      for (int c = a.first_column; c <= a.last_column; ++c) {
        EXPECT_EQ(s.at(r, c).ch, ' ') << "row " << r << ", column " << c;
      }
    }
  }
}

}  // namespace
}  // namespace qfn::testing
