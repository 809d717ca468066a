// Tests of the menu form: labels and keys in place, the prompt and its value column.
#include "truncator/menu_form.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_terminal.h"
#include "values/maker_notice.h"

namespace qfn {
namespace {

// Checks the form cell by cell on a console whose screen is filled with a known character and
// colour. Each test calls the drawing function or the prompt and then reads the console's image
// back, comparing characters and colours together. Cells still holding the filler prove where a
// field ends. Prompt tests must type their answer first, since menu_prompt reads it before
// returning.
struct MenuFormTest : ::testing::Test {
  // A screen full of 'x' in colour 3, so every cell the form writes shows.
  void SetUp() override {
    ScreenImage image;
    for (Cell& cell : image.cells) cell = Cell{'x', 3};
    start_console(console, terminal, image, true);
  }
  std::string row_text(int row, int column, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) text += char(console.image.at(row, column + i).ch);
    return text;
  }
  void expect_text(int row, int column, const std::string& text, int attr) const {
    EXPECT_EQ(row_text(row, column, int(text.size())), text) << row << "," << column;
    // The text comparison reports and goes on, while the colour loop stops at the first wrong
    // cell, so one bad field gives one message and not one per column.
    for (int i = 0; i < int(text.size()); ++i)
      ASSERT_EQ(console.image.at(row, column + i).attr, attr) << row << "," << column + i;
  }
  testing::FakeTerminal terminal;
  Console console;
};

TEST_F(MenuFormTest, LabelsAndKeysLandInTheirPlaces) {
  draw_menu_form(console);
  expect_text(2, 2, std::string("Rankshear v1.0 Configuration ") + kMakerNotice, 7);
  struct Label {
    int row;
    const char* left;  // from column 4
    const char* key;
  };
  const Label labels[] = {
      {4, "x{", "1"},  {5, "x{", "2"},  {6, "x{", "3"},  {7, "x{", "4"},
      {8, "x{", "5"},  {10, "x{", "6"}, {12, "x{", "7"}, {13, "x{", "8"},
      {15, "x{", "9"}, {16, "{", "10"}, {17, "x{", "R"},
  };
  for (const Label& label : labels) {
    // The text left of the key gives its column: "x{" puts it at 6, and the lone "{" of row 16
    // puts the two-digit key at 5.
    const int key_column = 4 + int(std::string(label.left).size());
    EXPECT_EQ(row_text(label.row, 4, key_column - 4), label.left) << label.row;
    expect_text(label.row, key_column, label.key, 14);
    // The closing brace must still be there in the label colour, which shows that the key did not
    // run over it.
    EXPECT_EQ(console.image.at(label.row, key_column + int(std::string(label.key).size())),
              (Cell{'}', 7}));
  }
  expect_text(4, 8, " Add Synchronet @PAUSE@? = ", 7);
  expect_text(8, 8, " Truncate YEARLY.ASC?    = ", 7);
  expect_text(10, 8, " Path to save truncated files to: ", 7);
  expect_text(16, 8, " Truncated YEARLY.ASC Filename  = ", 7);
  expect_text(17, 8, " Restore all settings to defaults", 7);
  // A full row of filler under the title shows that the title did not wrap.
  EXPECT_EQ(row_text(3, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(console.attribute, 14);
}

TEST_F(MenuFormTest, PromptRedrawsValuesAndReturnsTheAnswerUpperCased) {
  Settings settings;
  // The flags cover more than 0 and 1: 5 and 0.5 are to show YES, while 0 and -1 show NO.
  settings.add_pause = 1;
  settings.truncate_monthly_ans = 0;
  settings.truncate_monthly_asc = 5;
  settings.truncate_yearly_ans = -1;
  settings.truncate_yearly_asc = 0.5f;
  settings.save_path = "c:\\sbbs\\text\\";
  settings.monthly_ans_name = "top.ans";
  settings.monthly_asc_name = "TRNMON.ASC";
  settings.yearly_ans_name = "Yr.Ans";
  settings.yearly_asc_name = "yr.asc";
  terminal.type(" q \r");
  EXPECT_EQ(menu_prompt(console, settings), "Q");

  struct Field {
    int row;
    int column;
    int width;  // the blanked field; the cell after it is left alone
    const char* value;
  };
  const Field fields[] = {
      {4, 35, 3, "YES"},       {5, 35, 3, "NO"},           {6, 35, 3, "YES"},
      {7, 35, 3, "NO"},        {8, 35, 3, "YES"},          {10, 42, 36, "C:\\SBBS\\TEXT\\"},
      {12, 42, 36, "TOP.ANS"}, {13, 42, 36, "TRNMON.ASC"}, {15, 42, 35, "YR.ANS"},
      {16, 42, 35, "YR.ASC"},
  };
  for (const Field& f : fields) {
    std::string expected = f.value;
    // Padding to the field's width makes the check cover the blanks behind a short value as well,
    // in the value colour.
    expected.resize(f.width, ' ');
    expect_text(f.row, f.column, expected, 14);
    EXPECT_EQ(console.image.at(f.row, f.column + f.width), (Cell{'x', 3})) << f.row;
    EXPECT_EQ(console.image.at(f.row, f.column - 1), (Cell{'x', 3})) << f.row;
  }
  expect_text(19, 2, "Enter item number to modify, Q to Quit -> ", 15);
  // The prompt takes 42 columns, 2 to 43, so typing starts at 44. Of the 15 cells up to column 58,
  // three hold the typed text with its blanks and twelve are still wiped.
  EXPECT_EQ(row_text(19, 44, 15), " q " + std::string(12, ' '))
      << "the typed line stays, then blanks";
  EXPECT_EQ(row_text(19, 59, 1), "x");
  EXPECT_EQ(row_text(19, 1, 1), "x");
  // Enter moved the cursor down from the prompt on row 19.
  EXPECT_EQ(console.image.row, 20);
}

TEST_F(MenuFormTest, AnEmptyOrMarkerPathShowsTheProgramDirectory) {
  for (const char* path : {"", "NP", "np", "Np"}) {
    Settings settings;
    settings.save_path = path;
    terminal.type("\r");
    EXPECT_EQ(menu_prompt(console, settings), "");
    // The text has 28 characters and the field 36, hence the eight blanks at the end.
    expect_text(10, 42, "Same directory as RNKSHR.EXE        ", 14);
  }
}

TEST_F(MenuFormTest, ThePromptRowIsBlankedInTheColourCurrentBeforeIt) {
  // Sets a colour the form does not use itself, so the blanks can only have got it from the
  // caller.
  set_colour(console, 4, 2);
  terminal.type("7\r");
  EXPECT_EQ(menu_prompt(console, Settings{}), "7");
  // Columns 46-58 keep the blanks of the current colour (red on green).
  EXPECT_EQ(console.image.at(19, 50), (Cell{' ', 4 + 16 * 2}));
}

}  // namespace
}  // namespace qfn
