// The truncation run: the truncator's main step. It loads the settings,
// opens the configuration menu for "/CONFIG" or "/C", and otherwise cuts
// each enabled statistics file down to the items before the board's pause
// code (at most twenty lines) and writes the copy with a date stamp and a
// trailer line. Until the error report is installed (after the command line
// is examined) a RunError goes to the default error report; afterwards to
// error_report. There is no retry and no skipping of a failing file.
#pragma once

#include <array>

#include "files/records.h"
#include "program/program.h"
#include "truncator/settings.h"
#include "truncator/stats_files.h"
#include "values/text.h"

namespace qfn {

inline constexpr int kItemSlots = 23;

// What the run keeps from start to end. One item table serves the four
// files in turn and is not cleared between them; a file only ever writes
// slots it has filled itself.
struct Truncator {
  Settings settings;
  std::array<Text, kItemSlots> item_table;  // slot i is item_table[i - 1]
  bool pause_found = false;
  int pause_index = 0;  // slot of the pause code, 0 when none was found
};

// What --help and --version print.
extern const ProgramAbout kTruncatorAbout;

// Whether the command line asks for the configuration menu ("/CONFIG" or
// "/C" after upper-casing) rather than a truncation.
bool asks_for_menu(const Runtime& rt);

// The main step. A truncation's end is the program's end, as a program's
// last line is; the menu and a report end it through end_program.
void truncation_run(Runtime& rt, Truncator& state);

}  // namespace qfn
