// Tests of the menu dialogs: each answer's setting, ignored keys, texts, no trace left.
#include "truncator/menu_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testing/fake_terminal.h"
#include "values/runerror.h"

namespace qfn {
namespace {

// Drives run_dialog on a fake terminal with the keys typed ahead, and checks the returned choice,
// the settings and the screen. DialogRun starts a console on a patterned screen and keeps a copy,
// so that remains of a box can be told from the original cells. The pattern comes from a fixed
// seed and is the same on each run. Two tests walk tables of cases, one for results and one for
// the texts shown; the others cover answers without a dialog and input that ends while a question
// is open.
ScreenImage patterned_screen(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> code(32, 254), attr(0, 255);
  ScreenImage image;
  for (Cell& cell : image.cells) {
    cell = Cell{static_cast<std::uint8_t>(code(random)), static_cast<std::uint8_t>(attr(random))};
  }
  image.row = 20;
  image.column = 1;
  return image;
}

// Three flags hold 5, -1 and 0.5, values the yes/no dialogs do not write, so both a real answer
// and a stray write to another flag become visible.
Settings loaded_settings() {
  Settings s;
  s.add_pause = 1;
  s.truncate_monthly_ans = 0;
  s.truncate_monthly_asc = 5;
  s.truncate_yearly_ans = -1;
  s.truncate_yearly_asc = 0.5f;
  s.save_path = "c:\\boards\\";
  s.monthly_ans_name = "mon.ans";
  s.monthly_asc_name = "mon.asc";
  s.yearly_ans_name = "yr.ans";
  s.yearly_asc_name = "yr.asc";
  return s;
}

// Joins the settings into one string, so a single comparison covers them all and a failure prints
// every value side by side. Flags appear with six decimals, which keeps 0.5 apart from 0 and 1.
std::string fields(const Settings& s) {
  return std::to_string(s.add_pause) + "|" + std::to_string(s.truncate_monthly_ans) + "|" +
         std::to_string(s.truncate_monthly_asc) + "|" + std::to_string(s.truncate_yearly_ans) +
         "|" + std::to_string(s.truncate_yearly_asc) + "|" + s.save_path + "|" +
         s.monthly_ans_name + "|" + s.monthly_asc_name + "|" + s.yearly_ans_name + "|" +
         s.yearly_asc_name;
}

struct DialogRun {
  testing::FakeTerminal terminal;
  Console console;
  Settings settings = loaded_settings();
  MenuState state;
  ScreenImage before;

  DialogRun(const std::string& answer, const std::string& keys) {
    start_console(console, terminal, patterned_screen(7), true);
    // Copied after start_console, so the reference is the screen exactly as the dialog finds it.
    before = console.image;
    // The keys must be queued before run(), because the dialog reads them while it runs and ends
    // with BreakRequest when they run out.
    terminal.type(keys);
    state.answer = answer;
  }
  MenuChoice run() { return run_dialog(console, settings, state); }
};

struct FlowCase {
  const char* answer;
  const char* keys;
  MenuChoice choice;
  // Working on a fresh copy of the loaded settings means that whatever this function leaves alone
  // is expected to be unchanged.
  std::function<void(Settings&)> change;  // applied to the loaded settings
};

// The keys include input that must be passed over or turned down. In "xn" the x is skipped and n
// answers; in "a,b\rlast\r" the first line is rejected and the second becomes the name. A path
// typed with its own backslash ends in two.
const FlowCase kFlows[] = {
    {"1", "xn", MenuChoice::kBackToMenu, [](Settings& s) { s.add_pause = 0; }},
    {"1", "\r 7y", MenuChoice::kBackToMenu, [](Settings& s) { s.add_pause = 1; }},
    {"2", "Y", MenuChoice::kBackToMenu, [](Settings& s) { s.truncate_monthly_ans = 1; }},
    {"3", "n", MenuChoice::kBackToMenu, [](Settings& s) { s.truncate_monthly_asc = 0; }},
    {"4", "y", MenuChoice::kBackToMenu, [](Settings& s) { s.truncate_yearly_ans = 1; }},
    {"5", "\x1bN", MenuChoice::kBackToMenu, [](Settings& s) { s.truncate_yearly_asc = 0; }},
    {"6", "d:\\sbbs\\text\r", MenuChoice::kBackToMenu,
     [](Settings& s) { s.save_path = "d:\\sbbs\\text\\"; }},
    {"6", "d:\\data\\\r", MenuChoice::kBackToMenu,
     [](Settings& s) { s.save_path = "d:\\data\\\\"; }},
    {"6", "\"  e:\\x  \"\r", MenuChoice::kBackToMenu, [](Settings& s) { s.save_path = "e:\\x\\"; }},
    {"6", "\r", MenuChoice::kBackToMenu, [](Settings& s) { s.save_path = "NP"; }},
    {"6", "   \r", MenuChoice::kBackToMenu, [](Settings& s) { s.save_path = "NP"; }},
    {"7", "Top.Ans\r", MenuChoice::kBackToMenu,
     [](Settings& s) { s.monthly_ans_name = "Top.Ans"; }},
    {"7", "\r", MenuChoice::kBackToMenu, [](Settings& s) { s.monthly_ans_name = "TRNMON.ANS"; }},
    {"8", "\r", MenuChoice::kBackToMenu, [](Settings& s) { s.monthly_asc_name = "TRNMON.ASC"; }},
    {"9", "\r", MenuChoice::kBackToMenu, [](Settings& s) { s.yearly_ans_name = "TRNYRLY.ANS"; }},
    {"10", "\r", MenuChoice::kBackToMenu, [](Settings& s) { s.yearly_asc_name = "TRNYRLY.ASC"; }},
    {"10", "a,b\rlast\r", MenuChoice::kBackToMenu, [](Settings& s) { s.yearly_asc_name = "last"; }},
    {"R", "y", MenuChoice::kBackToMenu, [](Settings& s) { restore_defaults(s); }},
    {"R", "x", MenuChoice::kBackToMenu, [](Settings&) {}},
    {"R", "\r", MenuChoice::kBackToMenu, [](Settings&) {}},
    {"Q", "c", MenuChoice::kBackToMenu, [](Settings&) {}},
    {"Q", "x", MenuChoice::kBackToMenu, [](Settings&) {}},
    {"Q", "y", MenuChoice::kSaveAndLeave, [](Settings&) {}},
    {"Q", "N", MenuChoice::kLeave, [](Settings&) {}},
};

TEST(MenuDialogs, EachAnswerChangesItsSettingAndLeavesNoTrace) {
  for (const FlowCase& c : kFlows) {
    SCOPED_TRACE(std::string(c.answer) + " with keys \"" + c.keys + "\"");
    DialogRun dialog(c.answer, c.keys);
    EXPECT_EQ(dialog.run(), c.choice);
    Settings expected = loaded_settings();
    c.change(expected);
    EXPECT_EQ(fields(dialog.settings), fields(expected));
    // Every typed key must have been used. For "xn" that is two, which shows that the ignored x
    // was read and that nothing was left for the menu prompt.
    EXPECT_EQ(dialog.terminal.keys_read, std::string(c.keys).size());
    if (c.choice == MenuChoice::kBackToMenu) {
      // Rows 2-19 come back; a rejected line's "Redo from start" may land
      // in column 1, outside the saved rectangle.
      for (int row = kSavedFirstRow; row <= kSavedLastRow; ++row)
        for (int column = kSavedFirstColumn; column <= kSavedLastColumn; ++column)
          ASSERT_EQ(dialog.console.image.at(row, column), dialog.before.at(row, column))
              << row << "," << column;
    } else {
      // 201 is the top left corner of the frame, drawn at row 6, column 20.
      EXPECT_EQ(dialog.console.image.at(6, 20).ch, 201) << "the box stays up when leaving";
    }
  }
}

TEST(MenuDialogs, AnswersNamingNoDialogChangeNothing) {
  // These are near misses: a leading zero, an inner blank, a number past the last item and
  // lower-case letters.
  for (const char* answer : {"", "0", "07", "1 0", "11", "S", "r", "q"}) {
    DialogRun dialog(answer, "y");
    EXPECT_EQ(dialog.run(), MenuChoice::kBackToMenu) << answer;
    EXPECT_EQ(fields(dialog.settings), fields(loaded_settings())) << answer;
    // With no box drawn, the whole image can be compared here, not just the saved rectangle.
    EXPECT_EQ(dialog.console.image, dialog.before) << answer;
    // The waiting "y" must stay unread, or a wrong menu answer would swallow the next key.
    EXPECT_EQ(dialog.terminal.keys_read, 0u) << answer;
  }
}

TEST(MenuDialogs, IgnoredKeysLeaveTheBoxAsItWas) {
  // With no keys at all, this run stops at the untouched question and serves as the reference
  // picture. The exception passes by close_box, so the box stays on the screen.
  DialogRun first("3", "");
  EXPECT_THROW(first.run(), BreakRequest);
  // The literal is split because a hex escape takes in all hex digits that follow: written
  // together, \x1b7 would be one escape instead of Escape and then 7.
  DialogRun after_keys("3",
                       "x\r\x1b"
                       "7");
  EXPECT_THROW(after_keys.run(), BreakRequest);
  EXPECT_EQ(after_keys.terminal.image, first.terminal.image);
}

struct Shown {
  int row;
  int column;
  const char* text;
  int attr;
};

struct ShownCase {
  const char* answer;
  const char* keys;  // the dialog's last key is read on the screen checked
  // One below the last inside row: 10 for the short box and 13 for the path box.
  int bottom_row;
  std::vector<Shown> texts;
};

// Colour 15 is what draw_popup_box leaves current, so most texts have it. The restore dialog
// changes to 14 for its warning and 7 for the keys, and the leave dialog is cut into pieces
// because its colour changes within the row.
const ShownCase kShown[] = {
    {"1", "y", 10, {{7, 21, "   Insert @PAUSE@ in truncated files?", 15}, {9, 37, " {Y/N}", 15}}},
    {"2", "y", 10, {{7, 21, "         Truncate MONTHLY.ANS?", 15}, {9, 37, " {Y/N}", 15}}},
    {"3", "y", 10, {{7, 21, "         Truncate MONTHLY.ASC?", 15}, {9, 37, " {Y/N}", 15}}},
    {"4", "y", 10, {{7, 21, "         Truncate YEARLY.ANS?", 15}, {9, 37, " {Y/N}", 15}}},
    {"5", "y", 10, {{7, 21, "         Truncate YEARLY.ASC?", 15}, {9, 37, " {Y/N}", 15}}},
    {"6",
     "\r",
     13,
     {{7, 21, "Enter path to save truncated files", 15},
      {8, 21, "(Ex: C:\\SBBS\\TEXT,blank for same ", 15},
      {9, 21, "as RNKSHR.EXE):", 15},
      {11, 21, "-> ", 15}}},
    {"7",
     "\r",
     10,
     {{7, 21, "New Filename for Truncated MONTHLY.ANS", 15},
      {8, 21, "(Blank for default):", 15},
      {9, 21, "-> ", 15}}},
    {"8", "\r", 10, {{7, 21, "New Filename for Truncated MONTHLY.ASC", 15}, {9, 21, "-> ", 15}}},
    {"9", "\r", 10, {{7, 21, "New Filename for Truncated YEARLY.ANS", 15}, {9, 21, "-> ", 15}}},
    {"10", "\r", 10, {{7, 21, "New Filename for Truncated YEARLY.ASC", 15}, {9, 21, "-> ", 15}}},
    {"R",
     "n",
     10,
     {{7, 21, "Restore ALL settings to default?", 15},
      {8, 21, "WARNING! This cannot be undone!", 14},
      {9, 21, "{Y/N}", 7}}},
    {"Q",
     "c",
     10,
     {{7, 21, "Save Changes?", 15},
      {9, 21, "{", 15},
      {9, 22, "Y", 14},
      {9, 23, "es, ", 15},
      {9, 27, "N", 14},
      {9, 28, "o, ", 15},
      {9, 31, "C", 14},
      {9, 32, "ancel}", 15}}},
};

TEST(MenuDialogs, ShowTheirTextsInTheBox) {
  for (const ShownCase& c : kShown) {
    SCOPED_TRACE(c.answer);
    DialogRun dialog(c.answer, c.keys);
    dialog.run();
    // By now the console's own image has the old screen back. The terminal's image still shows the
    // one on which the last key was read, and that is where the box can be checked.
    const ScreenImage& shown = dialog.terminal.image;
    EXPECT_EQ(shown.at(6, 20).ch, 201);
    // 200 and 188 are the bottom corners; finding them in this row proves the height of the box.
    EXPECT_EQ(shown.at(c.bottom_row, 20).ch, 200);
    EXPECT_EQ(shown.at(c.bottom_row, 61).ch, 188);
    for (const Shown& text : c.texts) {
      for (int i = 0; text.text[i] != 0; ++i) {
        const Cell cell = shown.at(text.row, text.column + i);
        ASSERT_EQ(cell.ch, static_cast<std::uint8_t>(text.text[i])) << text.text << " at " << i;
        ASSERT_EQ(cell.attr, text.attr) << text.text << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace qfn
