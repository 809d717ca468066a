// Screens in a text file, so that the ncurses peer can draw the same screens.
//
// A sequence of screens in a text file, so that another program (the
// ncurses peer) can draw the same screens. One header line per screen,
// "screen ROW COLUMN VISIBLE", then 2000 lines "CODEPOINT FG BG BLINK",
// row by row from the top left.
#pragma once

#include <string>
#include <vector>

#include "bench/screen_model.h"

namespace qfn::bench {

// Both raise std::runtime_error when the file cannot be written or read.
void write_screens(const std::string& path, const std::vector<Screen>& screens);
std::vector<Screen> read_screens(const std::string& path);

}  // namespace qfn::bench
