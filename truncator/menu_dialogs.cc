// How each configuration menu dialog asks in the pop-up box and changes its setting.
#include "truncator/menu_dialogs.h"

#include "truncator/stats_files.h"

namespace qfn {
namespace {

// Turns one menu answer into one dialog. run_dialog looks the answer up in the flag table, then in
// the name table, then among the single answers 6, R and Q. The dialog it finds runs between
// open_box and close_box, which share the cells kept in MenuState, so the screen has to be saved
// before the box is drawn over it. Only leaving the menu skips the restore. The tables hold member
// pointers, which lets one function serve every row.
constexpr int kShortBoxLastRow = 9;
// The path question fills rows 7 to 9 and its input stands on row 11, so this box reaches further
// down than the others.
constexpr int kPathBoxLastRow = 12;
constexpr int kTextColumn = 21;
constexpr int kYellow = 14;
constexpr int kGrey = 7;

struct FlagDialog {
  const char* answer;
  const char* question;
  float Settings::*flag;
};

constexpr FlagDialog kFlagDialogs[] = {
    {"1", "   Insert @PAUSE@ in truncated files?", &Settings::add_pause},
    {"2", "         Truncate MONTHLY.ANS?", &Settings::truncate_monthly_ans},
    {"3", "         Truncate MONTHLY.ASC?", &Settings::truncate_monthly_asc},
    {"4", "         Truncate YEARLY.ANS?", &Settings::truncate_yearly_ans},
    {"5", "         Truncate YEARLY.ASC?", &Settings::truncate_yearly_asc},
};

struct NameDialog {
  const char* answer;
  const char* title;
  Text Settings::*name;
};

const NameDialog kNameDialogs[] = {
    {"7", "New Filename for Truncated MONTHLY.ANS", &Settings::monthly_ans_name},
    {"8", "New Filename for Truncated MONTHLY.ASC", &Settings::monthly_asc_name},
    {"9", "New Filename for Truncated YEARLY.ANS", &Settings::yearly_ans_name},
    {"10", "New Filename for Truncated YEARLY.ASC", &Settings::yearly_asc_name},
};

Text upper_key(Console& console) { return upper_case(read_key(console)); }

void ask_flag(Console& console, Settings& settings, const FlagDialog& dialog) {
  print_line_at(console, 7, kTextColumn, dialog.question);
  print_line_at(console, 9, 37, " {Y/N}");
  for (;;) {  // any other key leaves the box as it is and waits on
    const Text key = upper_key(console);
    if (key == "Y" || key == "N") {
      // Stores exactly 1 or 0, so a loaded value such as 5 or -1 does not survive an answer.
      settings.*dialog.flag = key == "Y" ? 1 : 0;
      return;
    }
  }
}

void ask_path(Console& console, Settings& settings) {
  print_line_at(console, 7, kTextColumn, "Enter path to save truncated files");
  print_line_at(console, 8, kTextColumn, "(Ex: C:\\SBBS\\TEXT,blank for same ");
  print_line_at(console, 9, kTextColumn, "as RNKSHR.EXE):");
  locate(console, 11, kTextColumn);
  // Quotes around an answer keep its outer blanks, which is why the path is still trimmed below: "
  // e:\x  " typed in quotes is stored as e:\x\.
  const Text typed = prompt_line(console, "-> ");
  // The backslash goes on even when one was typed: the output name follows
  // the path directly.
  settings.save_path = typed.empty() ? Text("NP") : concat(trim_both(typed), "\\");
}

void ask_name(Console& console, Settings& settings, const NameDialog& dialog) {
  print_line_at(console, 7, kTextColumn, dialog.title);
  print_line_at(console, 8, kTextColumn, "(Blank for default):");
  locate(console, 9, kTextColumn);
  const Text typed = prompt_line(console, "-> ");
  // The member pointer also picks the default, so a blank answer gets the one belonging to this
  // field. A typed name is stored in the case it was typed.
  settings.*dialog.name = typed.empty() ? Text(default_output_name(dialog.name)) : typed;
}

void ask_restore(Console& console, Settings& settings) {
  print_line_at(console, 7, kTextColumn, "Restore ALL settings to default?");
  set_colour(console, kYellow);
  print_line_at(console, 8, kTextColumn, "WARNING! This cannot be undone!");
  set_colour(console, kGrey);
  print_line_at(console, 9, kTextColumn, "{Y/N}");
  // One key decides, without the waiting loop of ask_flag: Enter or any other key but Y keeps the
  // settings.
  if (upper_key(console) == "Y") restore_defaults(settings);
}

MenuChoice ask_leave(Console& console) {
  print_line_at(console, 7, kTextColumn, "Save Changes?");
  // The gaps at columns 22, 27 and 31 are filled by the three yellow letters below; changing this
  // text means moving those columns too.
  print_line_at(console, 9, kTextColumn, "{ es,  o,  ancel}");
  set_colour(console, kYellow);
  print_line_at(console, 9, 22, "Y");
  print_line_at(console, 9, 27, "N");
  print_line_at(console, 9, 31, "C");
  const Text key = upper_key(console);
  if (key == "Y") return MenuChoice::kSaveAndLeave;
  if (key == "N") return MenuChoice::kLeave;
  return MenuChoice::kBackToMenu;
}

void open_box(Console& console, MenuState& state, int last_inside_row) {
  // There is room for one saved screen, so a second box opened before close_box would overwrite
  // the first copy.
  save_region(console, state.saved);
  draw_popup_box(console, last_inside_row);
}

MenuChoice close_box(Console& console, const MenuState& state) {
  restore_region(console, state.saved);
  return MenuChoice::kBackToMenu;
}

}  // namespace

// Answers are compared exactly, so the caller must pass them upper-cased and without padding: "r"
// and "07" match nothing.
MenuChoice run_dialog(Console& console, Settings& settings, MenuState& state) {
  const Text& answer = state.answer;
  for (const FlagDialog& dialog : kFlagDialogs) {
    if (answer != dialog.answer) continue;
    open_box(console, state, kShortBoxLastRow);
    ask_flag(console, settings, dialog);
    return close_box(console, state);
  }
  for (const NameDialog& dialog : kNameDialogs) {
    if (answer != dialog.answer) continue;
    open_box(console, state, kShortBoxLastRow);
    ask_name(console, settings, dialog);
    return close_box(console, state);
  }
  if (answer == "6") {
    open_box(console, state, kPathBoxLastRow);
    ask_path(console, settings);
    return close_box(console, state);
  }
  if (answer == "R") {
    open_box(console, state, kShortBoxLastRow);
    ask_restore(console, settings);
    return close_box(console, state);
  }
  if (answer == "Q") {
    open_box(console, state, kShortBoxLastRow);
    const MenuChoice choice = ask_leave(console);
    return choice == MenuChoice::kBackToMenu ? close_box(console, state) : choice;
  }
  return MenuChoice::kBackToMenu;
}

}  // namespace qfn
