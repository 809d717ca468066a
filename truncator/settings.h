// The truncator's ten settings and their file, rnkshr.cfg in the current
// directory: five flag lines written as number texts, the save path ("NP"
// when empty) and four output names, one CR LF line each. Files are used on
// channel 1 only, one at a time; every failure is a RunError from the record
// files, raised to the caller unchanged.
#pragma once

#include "files/records.h"
#include "values/text.h"

namespace qfn {

struct Settings {
  // Flags are numbers: a value read from the file (5, -1, 0.5) is kept and
  // written back as it was; only is_set decides what it means.
  float add_pause = 0;
  float truncate_monthly_ans = 0;
  float truncate_monthly_asc = 0;
  float truncate_yearly_ans = 0;
  float truncate_yearly_asc = 0;
  Text save_path;  // prefix of every output name; empty or "NP" means none
  Text monthly_ans_name;
  Text monthly_asc_name;
  Text yearly_ans_name;
  Text yearly_asc_name;
};

// Reads rnkshr.cfg item by item (not line by line), so a comma in a line
// shifts the later values. A save path of "NP" in any case becomes empty.
// Raises 53 when the file is missing, 62 when it holds fewer than ten items.
Settings load_settings(ChannelTable& files);

// Replaces rnkshr.cfg with `settings` (an empty save path is stored as "NP",
// in `settings` too), holding the board lock (truncator/board_lock.h: 70
// when another run or save keeps it), whole or not at all
// (files/whole_file.h): a rnkshr.cfg that may not be written raises what
// opening it for output would (75 for a read-only file or another user's
// symlink, 68 for a FIFO or device) before anything is written; a failure
// part-way leaves the old file whole. A symlinked rnkshr.cfg stays a link,
// its target is replaced; a hard-linked one, or one in a directory that may
// not be written, is rewritten in place so that every name sees the save.
void save_settings(ChannelTable& files, Settings& settings);

// All five flags 1, save path "NP", the four default names. Memory only.
void restore_defaults(Settings& settings);

bool is_set(float flag);

}  // namespace qfn
