// How the menu form writes its labels and keys and redraws the values at each prompt.
#include "truncator/menu_form.h"

#include "values/maker_notice.h"

namespace qfn {
namespace {

// Paints the fixed part of the configuration menu once and its changing part at each prompt.
// draw_menu_form writes the labels and then the keys from two tables of positions. menu_prompt
// goes through a third table, whose functions turn each setting into display text, and then reads
// the answer. The settings are only read, so upper-casing and the words shown for flags and an
// unset path never reach the stored values.
constexpr int kLabelColour = 7;
constexpr int kKeyColour = 14;
constexpr int kValueColour = 14;
constexpr int kPromptColour = 15;
constexpr int kPromptRow = 19;
constexpr int kPromptColumn = 2;
// From column 2 this wipes columns 2 to 58; column 59 and beyond stay as they are.
constexpr int kPromptRowBlanks = 57;

struct PlacedText {
  int row;
  int column;
  const char* text;
};

constexpr PlacedText kLabels[] = {
    {4, 5, "{ } Add Synchronet @PAUSE@? = "},
    {5, 5, "{ } Truncate MONTHLY.ANS?   = "},
    {6, 5, "{ } Truncate MONTHLY.ASC?   = "},
    {7, 5, "{ } Truncate YEARLY.ANS?    = "},
    {8, 5, "{ } Truncate YEARLY.ASC?    = "},
    {10, 5, "{ } Path to save truncated files to: "},
    {12, 5, "{ } Truncated MONTHLY.ANS Filename = "},
    {13, 5, "{ } Truncated MONTHLY.ASC Filename = "},
    {15, 5, "{ } Truncated YEARLY.ANS Filename  = "},
    // One column further left, with room for a two-digit key.
    {16, 4, "{  } Truncated YEARLY.ASC Filename  = "},
    {17, 5, "{ } Restore all settings to defaults"},
};

// Each key sits one column right of its label's opening brace, so a label at column 5 has its key
// at 6 and the two-digit one starts at 5. Move a label and its key together.
constexpr PlacedText kKeys[] = {
    {4, 6, "1"},  {5, 6, "2"},  {6, 6, "3"},  {7, 6, "4"},   {8, 6, "5"},  {10, 6, "6"},
    {12, 6, "7"}, {13, 6, "8"}, {15, 6, "9"}, {16, 5, "10"}, {17, 6, "R"},
};

Text flag_shown(float flag) { return is_set(flag) ? "YES" : "NO"; }

Text path_shown(const Text& path) {
  const Text upper = upper_case(path);
  // The marker is compared after upper-casing, so "np" counts as well as "NP", and an empty path
  // reads the same.
  return upper.empty() || upper == "NP" ? Text("Same directory as RNKSHR.EXE") : upper;
}

struct ValueField {
  int row;
  int column;
  int blanks;
  Text (*shown)(const Settings&);
};

const ValueField kValueFields[] = {
    {4, 35, 3, [](const Settings& s) { return flag_shown(s.add_pause); }},
    {5, 35, 3, [](const Settings& s) { return flag_shown(s.truncate_monthly_ans); }},
    {6, 35, 3, [](const Settings& s) { return flag_shown(s.truncate_monthly_asc); }},
    {7, 35, 3, [](const Settings& s) { return flag_shown(s.truncate_yearly_ans); }},
    {8, 35, 3, [](const Settings& s) { return flag_shown(s.truncate_yearly_asc); }},
    {10, 42, 36, [](const Settings& s) { return path_shown(s.save_path); }},
    {12, 42, 36, [](const Settings& s) { return upper_case(s.monthly_ans_name); }},
    {13, 42, 36, [](const Settings& s) { return upper_case(s.monthly_asc_name); }},
    {15, 42, 35, [](const Settings& s) { return upper_case(s.yearly_ans_name); }},
    {16, 42, 35, [](const Settings& s) { return upper_case(s.yearly_asc_name); }},
};

}  // namespace

void draw_menu_form(Console& console) {
  set_colour(console, kLabelColour);
  print_line_at(
      console, 2, 2,
      concat(concat(concat("Rankshear ", version_text), " Configuration "), kMakerNotice));
  for (const PlacedText& label : kLabels)
    print_line_at(console, label.row, label.column, label.text);
  // Keys come after the labels, whose blanks between the braces would otherwise wipe them out.
  set_colour(console, kKeyColour);
  for (const PlacedText& key : kKeys) print_line_at(console, key.row, key.column, key.text);
}

Text menu_prompt(Console& console, const Settings& settings) {
  // Printed before any colour is set, so the blanks take whatever colour the caller left current.
  print_line_at(console, kPromptRow, kPromptColumn, repeat_char(kPromptRowBlanks, ' '));
  set_colour(console, kValueColour);
  for (const ValueField& field : kValueFields) {
    // Without the blanks a shorter value would leave the tail of the old one: NO over YES would
    // read NOS.
    print_line_at(console, field.row, field.column, repeat_char(field.blanks, ' '));
    print_line_at(console, field.row, field.column, field.shown(settings));
  }
  locate(console, kPromptRow, kPromptColumn);
  set_colour(console, kPromptColour);
  return upper_case(prompt_line(console, "Enter item number to modify, Q to Quit -> "));
}

}  // namespace qfn
