// The truncation run: the truncator's main step. It loads the settings,
// opens the configuration menu for "/CONFIG" or "/C", and otherwise cuts
// each enabled statistics file down to the items before the board's pause
// code (at most twenty lines) and writes the copy with a date stamp and a
// trailer line. Until the error report is installed (after the command line
// is examined) a RunError goes to the default error report; afterwards to
// error_report. There is no retry and no skipping of a failing file.
#pragma once

#include <array>

#include "common/program.h"
#include "common/records.h"
#include "common/text.h"
#include "truncator/settings.h"
#include "truncator/stats_files.h"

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

// The main step. Ends the program through end_program, the menu or a report.
// What --help and --version print.
extern const ProgramAbout kTruncatorAbout;

[[noreturn]] void truncation_run(Runtime& rt, Truncator& state);

// One row: reads up to 23 items of the source (stopping at the pause code),
// then replaces the output, whole (common/whole_file.h), with the kept
// items, an empty line, the stamp line, the trailer line and "@PAUSE@" when
// add_pause is set. A failure at any point, a full disk included, leaves
// the previous output as it was. Raises what the record files raise (53
// missing source, 62 a short source without pause code, 6 an item that
// never ends) and 5 when the joined header passes the text limit.
void truncate_stats_file(ChannelTable& files, Truncator& state, const StatsFile& row);

}  // namespace qfn
